#pragma once
// UtilsExtend: number, time and text formatting, and the shell's clocks.
#include <cstdint>

namespace keel::UtilsExtend {

// Whole milliseconds from the local wall-clock time of the Unix epoch to the local now,
// rounded to nearest, halves to even. Reads engine::Clock; callable from any thread.
int64_t CurTimeOfMills();
// Whole seconds on the same base, rounded to nearest, halves to even.
int64_t CurTimeOfSeconds();

}  // namespace keel::UtilsExtend
