#pragma once
// KEEL_ASSERTS: 1 where the engine checks its contracts at their entry (a dead Ref dereferenced),
// 0 where it does not. The build sets it (CMake option KEEL_ASSERTS: on in the sanitizer presets
// and Debug builds, off in release); a build that leaves it unset checks unless NDEBUG is defined.
// Every part of one program must be built with the same value.
#if !defined(KEEL_ASSERTS)
#if defined(NDEBUG)
#define KEEL_ASSERTS 0
#else
#define KEEL_ASSERTS 1
#endif
#endif
