#pragma once
// Moved to the public shell/net/AsioPrelude.h; this name stays for the code that still includes it.
#include "shell/net/AsioPrelude.h"
