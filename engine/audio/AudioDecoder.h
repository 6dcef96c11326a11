#pragma once
// Decodes an audio clip's file bytes into float samples (libsndfile): RIFF/WAVE (PCM, float,
// A-law, mu-law, IMA/MS ADPCM), Ogg Vorbis, Ogg Opus and FLAC. The format is read from the bytes,
// never from the clip's name.
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace keel::engine {

class AudioDecodeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Decoded audio: interleaved samples in [-1, 1], `channels` to a frame.
struct PcmAudio {
    int channels = 0;
    int rate = 0;
    std::vector<float> samples;

    int64_t Frames() const { return channels > 0 ? static_cast<int64_t>(samples.size()) / channels : 0; }
    double Seconds() const { return rate > 0 ? static_cast<double>(Frames()) / rate : 0.0; }
};

// What the bytes hold without decoding them: channels, rate and frames from the stream's header.
struct AudioFormat {
    int channels = 0;
    int rate = 0;
    int64_t frames = 0;
    std::string container;  // "WAV", "OGG", "FLAC", ...

    double Seconds() const { return rate > 0 ? static_cast<double>(frames) / rate : 0.0; }
};

// Both throw AudioDecodeError naming `name` and what is wrong when the bytes are not audio the
// decoder reads, or a stream breaks off part way.
AudioFormat ProbeAudio(std::span<const uint8_t> bytes, const std::string& name);
PcmAudio DecodeAudio(std::span<const uint8_t> bytes, const std::string& name);

}  // namespace keel::engine
