/*
 * Encodes a known sine tone in several formats and checks that probing and decoding report what
 * went in. ProbeAudio and DecodeAudio get the same bytes, so their channel counts and lengths can
 * be held against each other. Input that is not audio must make both throw, and the decoder's
 * message must begin with the name passed in.
 */
#include "engine/audio/AudioDecoder.h"

#include <gtest/gtest.h>

#include "AudioClips.h"

namespace keel::engine {
namespace {

struct Encoded {
    const char* container;
    int format;
    int rate;
};
// GoogleTest finds this by argument type and uses it to print the parameter. The coding is added
// for Opus and Vorbis because both cases share the container name OGG.
void PrintTo(const Encoded& e, std::ostream* out) {
    const int coding = e.format & SF_FORMAT_SUBMASK;
    *out << e.container
         << (coding == SF_FORMAT_OPUS     ? " Opus"
             : coding == SF_FORMAT_VORBIS ? " Vorbis"
                                          : "")
         << " at " << e.rate << " Hz";
}

class AudioDecoderFormats : public ::testing::TestWithParam<Encoded> {};

TEST_P(AudioDecoderFormats, ProbeAndDecodeAgreeWithWhatWasEncoded) {
    const Encoded& e = GetParam();
    const auto bytes = test::Encode(test::Sine(300, 0.5, e.rate, 0.5F), e.rate, e.format);
    const AudioFormat format = ProbeAudio(bytes, "clip");
    EXPECT_EQ(format.container, e.container);
    EXPECT_EQ(format.channels, 1);
    EXPECT_EQ(format.rate, e.rate);
    EXPECT_NEAR(format.Seconds(), 0.5, 0.01);
    const PcmAudio pcm = DecodeAudio(bytes, "clip");
    EXPECT_EQ(pcm.channels, 1);
    EXPECT_NEAR(pcm.Seconds(), 0.5, 0.01);
    // 300 Hz for 0.5 s is 150 whole periods, so the measured amplitude should match the encoded
    // 0.5; the tolerance leaves room for the lossy codecs.
    EXPECT_NEAR(test::AmplitudeAt(pcm.samples, 300, e.rate), 0.5, 0.02);
}

INSTANTIATE_TEST_SUITE_P(Containers, AudioDecoderFormats,
                         ::testing::Values(Encoded{"WAV", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 22050},
                                           Encoded{"OGG", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 44100},
                                           Encoded{"OGG", SF_FORMAT_OGG | SF_FORMAT_OPUS, 48000},
                                           Encoded{"FLAC", SF_FORMAT_FLAC | SF_FORMAT_PCM_24, 48000}));

TEST(AudioDecoder, BytesThatAreNotAudioAreRefusedByName) {
    const std::vector<uint8_t> text{'n', 'o', 't', ' ', 'a', 'u', 'd', 'i', 'o'};
    const auto wav = test::Encode(test::Sine(300, 0.5, 8000, 0.5F), 8000, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
    // Twenty bytes hold the RIFF header (12) and the head of the first chunk (8), but none of the
    // format fields.
    const std::vector<uint8_t> headerOnly(wav.begin(), wav.begin() + 20);
    for (const auto& bytes : {text, headerOnly, std::vector<uint8_t>{}}) {
        try {
            DecodeAudio(bytes, "click.wav");
            ADD_FAILURE() << "decoded " << bytes.size() << " bytes";
        } catch (const AudioDecodeError& e) {
            // With start position 0, rfind matches only at the front of the text, so the name has
            // to come first.
            EXPECT_EQ(std::string(e.what()).rfind("click.wav: ", 0), 0U) << e.what();
        }
        EXPECT_THROW(ProbeAudio(bytes, "click.wav"), AudioDecodeError);
    }
}

}  // namespace
}  // namespace keel::engine
