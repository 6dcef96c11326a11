#pragma once
// Encoded audio kept as its file bytes. For a RIFF/WAVE file the format (channels, sample rate,
// sample frames) is read from its header; other encodings report 0 for all three.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/assets/Asset.h"

namespace keel::engine {

class AudioClip final : public Asset {
public:
    static constexpr AssetType kType = AssetType::AudioClip;
    // Throws AssetError for a WAVE file whose header is cut short or inconsistent.
    AudioClip(std::string name, std::vector<uint8_t> bytes);

    std::span<const uint8_t> Bytes() const { return bytes_; }
    int Channels() const { return channels_; }
    int Frequency() const { return frequency_; }
    int64_t Samples() const { return samples_; }
    // Seconds of audio; 0 when the format is unknown.
    double Length() const { return frequency_ > 0 ? static_cast<double>(samples_) / frequency_ : 0.0; }

private:
    void ReadWaveHeader();

    std::vector<uint8_t> bytes_;
    int channels_ = 0;
    int frequency_ = 0;
    int64_t samples_ = 0;
};

}  // namespace keel::engine
