#pragma once
// The frame number BetterList's pool ages its arrays by: the count of frames since start,
// as a 32-bit integer.

namespace keel {

int BetterListFrame();

}  // namespace keel
