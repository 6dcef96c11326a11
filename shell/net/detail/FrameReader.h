#pragma once
// The frame format moved to the public shell/net/NetFrame.h; this name stays for the code that
// still includes it.
#include "shell/net/NetFrame.h"
