#include "shell/core/BetterListFrame.h"

namespace keel {
namespace {
int standInFrame = 0;
}

int BetterListFrame() { return standInFrame; }

void AdvanceBetterListFrame(int frames) { standInFrame += frames; }

}  // namespace keel
