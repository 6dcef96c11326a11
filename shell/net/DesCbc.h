#pragma once
// The DES-CBC primitive lives in shell/core (the byte helpers use it too, and core sits below
// net); this header keeps the name the network code and its users include.
#include "shell/core/DesCbc.h"  // IWYU pragma: export
