#pragma once
// The size of the screen in pixels. A front-end sets it from its window; tests set it directly.
// Screen-space canvases are sized to it. Main thread only.
namespace keel::engine {

class Screen {
public:
    static constexpr int kDefaultWidth = 1080;
    static constexpr int kDefaultHeight = 1920;

    static int Width();
    static int Height();
    // Values below 1 are taken as 1.
    static void SetResolution(int width, int height);
};

}  // namespace keel::engine
