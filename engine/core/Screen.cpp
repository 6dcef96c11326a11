/*
 * Keeps one size for the whole process in plain globals, so each call to the setter replaces it
 * for every reader.
 */
#include "engine/core/Screen.h"

#include <algorithm>

namespace keel::engine {
namespace {

int width = Screen::kDefaultWidth;
int height = Screen::kDefaultHeight;

}  // namespace

int Screen::Width() { return width; }
int Screen::Height() { return height; }

void Screen::SetResolution(int w, int h) {
    width = std::max(w, 1);
    height = std::max(h, 1);
}

}  // namespace keel::engine
