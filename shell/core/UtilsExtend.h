#pragma once
// UtilsExtend: the shell's static helpers, one header per area.
#include "shell/core/Bytes.h"         // byte order, float bits, base64, hex, MD5, UUID, payload cipher
#include "shell/core/Format.h"        // numbers, durations, dates, colours, rich text; the clocks
#include "shell/core/ListPool.h"      // thread-safe pool of lists
#include "shell/core/RandomNames.h"   // random names and ranges
#include "shell/core/SceneHelpers.h"  // scene graph, input and UI helpers; Vector, VectorDot
#include "shell/core/TweenHelpers.h"  // tweens of UI values, parabolas, curves, end-of-animation callbacks
