#pragma once
// The frame number BetterList's pool ages its arrays by: the count of frames since start.

namespace keel {

int BetterListFrame();

// Stand-in frame counter until the engine's frame loop is available.
void AdvanceBetterListFrame(int frames);

}  // namespace keel
