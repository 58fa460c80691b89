// What of a junk run is sound: AAC frames that chain from either end of the run, never junk that
// decodes together with a real frame; uncompressed sound whole when its length is the stream's
// packets, else whole packets at either end that change as sound does.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "media/aac_audio_header.h"
#include "media/aac_frame_probe.h"
#include "repair/sound_in_junk.h"
#include "tests/support/aac_fixtures.h"
#include "tests/support/test_files.h"

namespace {

using namespace testsupport;

// A half-open byte range [begin, end) of the run. Equality compares both ends, so EXPECT_EQ can
// compare whole vectors of parts.
struct Part {
    std::int64_t begin;
    std::int64_t end;
    bool operator==(const Part& o) const { return begin == o.begin && end == o.end; }
};
// gtest prints each part as [begin,end) through this operator when an expectation fails.
std::ostream& operator<<(std::ostream& os, const Part& p) { return os << '[' << p.begin << ',' << p.end << ')'; }

// The run is taken by value so that soundInRun gets a mutable byte pointer into this copy. Only
// the begin and end of each SoundPart are kept, in the order soundInRun returns them.
std::vector<Part> partsOf(std::string run, const RunFormats& formats, const MediaInfo& media, const AudioRunBook& book,
                          aac::FrameProbe* probe) {
    std::vector<Part> parts;
    for (const SoundPart& p : soundInRun(reinterpret_cast<std::uint8_t*>(run.data()), std::int64_t(run.size()), formats,
                                         media, book, probe))
        parts.push_back({p.begin, p.end});
    return parts;
}

class AacRunsTest : public ::testing::Test {
protected:
    // Builds a 48 kHz stereo ADTS tone and cuts frame 0's lead off every frame, so raw_ holds
    // frames as the repair engine leaves them. The probe is then set up from frame 0's audio
    // header. At least 20 frames are required because the cases use frames 10 to 18.
    void SetUp() override {
        const std::string adts = readFile(makeAdts(dir_, {48000, 2}));
        const std::vector<std::string> frames = adtsFrames(adts);
        ASSERT_GE(frames.size(), 20u);
        const std::size_t lead = leadSize(frames[0]);
        for (const std::string& f : frames) raw_.push_back(f.substr(lead));
        aac::AdtsConfig config;
        ASSERT_TRUE(aac::parseAudioHeader(reinterpret_cast<const std::uint8_t*>(frames[0].data()), lead, config));
        ASSERT_TRUE(probe_.init(config));
        formats_.audio = AudioCoding::Coded;
        // The coded-sound check starts from the first element of the layout parsed from the
        // header.
        formats_.aacFirstElement = config.layout.front();
    }
    // Frames [from, to) back to back.
    std::string frames(std::size_t from, std::size_t to) const {
        std::string out;
        for (std::size_t i = from; i < to; ++i) out += raw_[i];
        return out;
    }
    std::vector<Part> parts(const std::string& run) { return partsOf(run, formats_, media_, book_, &probe_); }

    TempDir dir_;
    std::vector<std::string> raw_;
    aac::FrameProbe probe_;
    RunFormats formats_;
    MediaInfo media_;
    AudioRunBook book_;
};

TEST_F(AacRunsTest, OnlyTheFramesBesideWhatIsNoSoundAreSound) {
    // Frames 10 to 17 back to back; n is their length in bytes, and every expected part is
    // measured in it.
    const std::string sound = frames(10, 18);
    const std::string head = pictureHead(375);
    // Of 300 noise bytes, the last 202 become a data stream element header and its 200-byte
    // payload. Placed before frame 10, the decoder reads element and frame as one frame, yet the
    // expected part still starts at glued.size().
    const std::string glued = endingInADataElement(randomBytes(300, 7));
    const std::string first = frames(10, 14), second = frames(14, 18);
    const std::string junk = randomBytes(300, 11);
    const std::int64_t n = std::int64_t(sound.size());
    struct Case {
        const char* name;
        std::string run;
        std::vector<Part> expected;
    };
    const std::vector<Case> cases = {
        {"frames alone", sound, {{0, n}}},
        {"a refused picture's head before them", head + sound, {{375, 375 + n}}},
        {"a refused picture's head behind them", sound + head, {{0, n}}},
        {"junk whose data element reaches the first frame", glued + sound,
         {{std::int64_t(glued.size()), std::int64_t(glued.size()) + n}}},
        {"junk between two runs", first + junk + second,
         {{0, std::int64_t(first.size())}, {std::int64_t(first.size() + junk.size()), std::int64_t(first.size() + junk.size() + second.size())}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parts(c.run), c.expected);
    }
}

// 16-bit stereo samples of a tone, or of loud noise.
std::string samples(std::size_t frames, bool noise, unsigned seed = 1) {
    // Each sample frame is 4 bytes: two channels, low byte first. The tone puts 8000*sin(0.05*i)
    // on both channels. Noise keeps the low 16 bits of each mt19937 output, so 2048 frames give
    // 8192 bytes and 341 give 1364.
    std::mt19937 random(seed);
    std::string out;
    for (std::size_t i = 0; i < frames; ++i) {
        for (int channel = 0; channel < 2; ++channel) {
            const auto value = noise ? std::int16_t(random()) : std::int16_t(8000 * std::sin(0.05 * double(i)));
            out.push_back(char(value & 0xFF));
            out.push_back(char((value >> 8) & 0xFF));
        }
    }
    return out;
}

TEST(PcmRuns, WholePacketsOfTheStreamAreSoundWhateverTheyHold) {
    MediaInfo media;
    media.bitsPerSample = 16;
    media.channels = 2;
    RunFormats formats;
    formats.audio = AudioCoding::Pcm;
    AudioRunBook book;
    book.chunkSampleCount = 8192;
    book.chunkByteCount = 8192;
    // One packet is 1,024 frames of 4 bytes, so 4096 bytes; two packets make the 8192-byte chunk,
    // which is sound whole whether tone or noise.
    book.runStep = 4096;  // runs of one and two packets of 1,024 sample frames were kept
    const std::string unitBytes = randomBytes(304, 3);
    const std::string partial = samples(341, false);
    struct Case {
        const char* name;
        std::string run;
        std::vector<Part> expected;
    };
    const std::string tone = samples(2048, false), loud = samples(2048, true), packet = samples(1024, false);
    // 8192 + 304 + 1364 + 4096 = 13956 bytes. The whole chunk at the front and the last 4096-byte
    // packet are expected; the unit bytes and the 1364-byte part between them are not.
    const std::int64_t mixed = std::int64_t(tone.size() + unitBytes.size() + partial.size() + packet.size());
    const std::vector<Case> cases = {
        {"two packets of a tone", tone, {{0, 8192}}},
        {"two packets of loud noise", loud, {{0, 8192}}},
        {"packets beside a unit's bytes and a packet's part", tone + unitBytes + partial + packet,
         {{0, 8192}, {mixed - 4096, mixed}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // No AAC probe is passed for uncompressed sound.
        EXPECT_EQ(partsOf(c.run, formats, media, book, nullptr), c.expected);
    }
}

}  // namespace
