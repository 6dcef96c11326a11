#pragma once
// Clips for the audio tests: a sine tone encoded by libsndfile into the format asked for
// (WAV, Ogg Vorbis, FLAC), and a look at mixed output: a tone's amplitude at a frequency, the
// frequency from its rising zero crossings.
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace keel::test {

inline std::vector<float> Sine(double hz, double seconds, int rate, float amplitude) {
    std::vector<float> s(static_cast<size_t>(std::lround(seconds * rate)));
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = amplitude * static_cast<float>(std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / rate));
    return s;
}

// The mono samples in a file of the format (SF_FORMAT_*), read back as bytes.
inline std::vector<uint8_t> Encode(const std::vector<float>& samples, int rate, int format) {
    const auto path = std::filesystem::temp_directory_path() / ("keel-clip-" + std::to_string(getpid()));
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = 1;
    info.format = format;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    if (f == nullptr) return {};
    sf_writef_float(f, samples.data(), static_cast<sf_count_t>(samples.size()));
    sf_close(f);
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::filesystem::remove(path);
    return bytes;
}

// The amplitude of the component at `hz` in the samples (best over a whole number of periods).
inline double AmplitudeAt(const std::vector<float>& x, double hz, int rate) {
    double re = 0, im = 0;
    for (size_t n = 0; n < x.size(); ++n) {
        const double w = 2 * std::numbers::pi * hz * static_cast<double>(n) / rate;
        re += x[n] * std::cos(w);
        im += x[n] * std::sin(w);
    }
    return 2 * std::hypot(re, im) / static_cast<double>(x.size());
}

// Where the signal rises through zero, in fractional frames.
inline std::vector<double> RisingCrossings(const std::vector<float>& x) {
    std::vector<double> at;
    for (size_t n = 0; n + 1 < x.size(); ++n)
        if (x[n] < 0 && x[n + 1] >= 0) at.push_back(static_cast<double>(n) + x[n] / (x[n] - x[n + 1]));
    return at;
}

inline double FrequencyOf(const std::vector<float>& x, int rate) {
    const auto at = RisingCrossings(x);
    if (at.size() < 2) return 0;
    return static_cast<double>(at.size() - 1) * rate / (at.back() - at.front());
}

}  // namespace keel::test
