#pragma once
// A playback position that runs for a length of time: playing, paused or stopped. Reaching the
// end wraps around when looping and stops (back at 0) otherwise. Shared by the components that
// play something over time (particle systems, audio sources).
#include <cmath>

namespace keel::engine {

class Playback {
public:
    bool IsPlaying() const { return playing_ && !paused_; }
    bool IsPaused() const { return playing_ && paused_; }
    bool IsStopped() const { return !playing_; }
    // Seconds from the start.
    double Time() const { return time_; }
    void SetTime(double seconds) { time_ = seconds < 0 ? 0 : seconds; }

    // From the start unless paused, where it goes on from where it was.
    void Play() {
        if (!playing_) time_ = 0;
        playing_ = true;
        paused_ = false;
    }
    void Pause() {
        if (playing_) paused_ = true;
    }
    void Stop() {
        playing_ = false;
        paused_ = false;
        time_ = 0;
    }

    void Advance(double seconds, double length, bool loop) {
        if (!IsPlaying()) return;
        time_ += seconds;
        if (time_ < length) return;
        if (loop && length > 0)
            time_ = std::fmod(time_, length);
        else
            Stop();
    }

private:
    double time_ = 0;
    bool playing_ = false;
    bool paused_ = false;
};

}  // namespace keel::engine
