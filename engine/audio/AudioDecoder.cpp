/*
 * Turns encoded audio held in memory into header facts or float samples, with libsndfile doing the
 * parsing. A Reader opens the bytes through callbacks that move a cursor over them, and its
 * constructor throws unless a stream with channels and a sample rate results. ProbeAudio stops
 * there and reports the header, while DecodeAudio goes on to pull the samples out in chunks. The
 * bytes are viewed, not copied, so the caller keeps them alive until the call returns.
 */
#include "engine/audio/AudioDecoder.h"

#include <sndfile.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace keel::engine {
namespace {

// libsndfile reads through these callbacks from the bytes in memory.
struct MemoryFile {
    std::span<const uint8_t> bytes;
    sf_count_t at = 0;
};

sf_count_t Length(void* user) { return static_cast<sf_count_t>(static_cast<MemoryFile*>(user)->bytes.size()); }

// A target outside 0..size is refused and leaves the cursor where it was, so Read never finds it
// past the end. With 100 bytes and the cursor at 40, SEEK_CUR by 10 gives 50, while SEEK_END by 1
// gives 101 and returns -1.
sf_count_t Seek(sf_count_t offset, int whence, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    const auto size = static_cast<sf_count_t>(file->bytes.size());
    sf_count_t to = offset;
    if (whence == SEEK_CUR) to += file->at;
    if (whence == SEEK_END) to += size;
    if (to < 0 || to > size) return -1;
    file->at = to;
    return to;
}

sf_count_t Read(void* out, sf_count_t count, void* user) {
    auto* file = static_cast<MemoryFile*>(user);
    // Near the end only what is left is copied: at 90 of 100 bytes a request for 64 yields 10, and
    // the next yields 0, which reads as end of file.
    const sf_count_t n = std::clamp<sf_count_t>(count, 0, static_cast<sf_count_t>(file->bytes.size()) - file->at);
    if (n > 0) std::memcpy(out, file->bytes.data() + file->at, static_cast<size_t>(n));
    file->at += n;
    return n;
}

sf_count_t Write(const void*, sf_count_t, void*) { return 0; }
sf_count_t Tell(void* user) { return static_cast<MemoryFile*>(user)->at; }

struct Closer {
    void operator()(SNDFILE* f) const { sf_close(f); }
};

std::string ContainerName(int format) {
    switch (format & SF_FORMAT_TYPEMASK) {
        case SF_FORMAT_WAV:
        case SF_FORMAT_WAVEX:
            return "WAV";
        case SF_FORMAT_OGG:
            return "OGG";
        case SF_FORMAT_FLAC:
            return "FLAC";
        case SF_FORMAT_MPEG:
            return "MP3";
        case SF_FORMAT_AIFF:
            return "AIFF";
        default:
            return "OTHER";
    }
}

class Reader {
public:
    Reader(std::span<const uint8_t> bytes, const std::string& name) : name_(name), file_{bytes} {
        SF_VIRTUAL_IO io{Length, Seek, Read, Write, Tell};
        // libsndfile keeps the address of file_ for its later callbacks, so a Reader has to stay
        // in place while its handle is open.
        handle_.reset(sf_open_virtual(&io, SFM_READ, &info_, &file_));
        if (!handle_) throw AudioDecodeError(name + ": not audio the decoder reads (" + sf_strerror(nullptr) + ")");
        if (info_.channels <= 0 || info_.samplerate <= 0)
            throw AudioDecodeError(name + ": no channels or no sample rate");
    }

    const SF_INFO& Info() const { return info_; }

    PcmAudio Decode() {
        PcmAudio pcm{info_.channels, info_.samplerate, {}};
        // The header's frame count is a hint (some streams do not know it); read to the end.
        if (info_.frames > 0 && info_.frames < (int64_t{1} << 32))
            pcm.samples.reserve(static_cast<size_t>(info_.frames * info_.channels));
        std::vector<float> chunk(static_cast<size_t>(4096 * info_.channels));
        for (;;) {
            // Counts here are in frames, not samples: for stereo, 4096 frames fill all 8192 floats
            // of the chunk.
            const sf_count_t got = sf_readf_float(handle_.get(), chunk.data(), 4096);
            if (got <= 0) break;
            pcm.samples.insert(pcm.samples.end(), chunk.begin(), chunk.begin() + got * info_.channels);
        }
        // The loop ends the same way at the end of the stream and on an error; only the handle's
        // error state tells them apart.
        if (sf_error(handle_.get()) != SF_ERR_NO_ERROR)
            throw AudioDecodeError(name_ + ": the stream breaks off (" + sf_strerror(handle_.get()) + ")");
        if (pcm.samples.empty()) throw AudioDecodeError(name_ + ": no samples");
        return pcm;
    }

private:
    std::string name_;
    MemoryFile file_;
    SF_INFO info_{};
    // Declared last so that it is destroyed first, while the file_ its callbacks use still exists.
    std::unique_ptr<SNDFILE, Closer> handle_;
};

}  // namespace

AudioFormat ProbeAudio(std::span<const uint8_t> bytes, const std::string& name) {
    const Reader reader(bytes, name);
    const SF_INFO& info = reader.Info();
    return {info.channels, info.samplerate, info.frames, ContainerName(info.format)};
}

PcmAudio DecodeAudio(std::span<const uint8_t> bytes, const std::string& name) { return Reader(bytes, name).Decode(); }

}  // namespace keel::engine
