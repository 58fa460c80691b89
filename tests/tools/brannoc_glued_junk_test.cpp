// Bytes that are not sound reach the re-framer glued to a frame (the head of a refused picture,
// noise, zeros): the decoder may read them together with the head of the frame behind them, or
// with the whole frame, as one frame. Every frame of the recording comes back byte for byte, and
// the junk is dropped, wherever it stands.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "media/work_file_names.h"
#include "mp4/bit_writer.h"
#include "tests/support/test_files.h"
#include "tests/support/aac_fixtures.h"

using namespace testsupport;

namespace {

enum class Place { InsideARun, BeforeTheFirstFrame, BehindTheLastFrame, BeforeTheLastFrame };

struct GluedCase {
    const char* name;
    AacSource source;
    std::string (*junk)();
    Place place;
};
void PrintTo(const GluedCase& c, std::ostream* os) { *os << c.name; }

// The frame the junk stands in front of (frames: behind the last one).
std::size_t frameBehindTheJunk(Place place, std::size_t frames) {
    switch (place) {
    case Place::InsideARun: return 6;
    case Place::BeforeTheFirstFrame: return 0;
    case Place::BehindTheLastFrame: return frames;
    case Place::BeforeTheLastFrame: return frames - 1;
    }
    return 0;
}

// The size of the picture head the engine once handed over with the sound.
constexpr std::size_t kPictureHead = 375;

std::string pictureHeadReachingTheFrame() { return endingInADataElement(pictureHead(kPictureHead)); }
std::string plainPictureHead() { return pictureHead(kPictureHead); }
std::string noiseReachingTheFrame() { return endingInADataElement(randomBytes(300, 11)); }
std::string noise() { return randomBytes(300, 12); }
std::string zeros() { return std::string(40, '\0'); }
// Too short for a run the walk passes over: a mono decoder reads them as a single-channel element
// that runs on into the head of the frame behind them (this tone's seventh frame).
std::string fewZeros() { return std::string("\0\0\0\0\0\xE6", 6); }
// Eight silent single-channel elements of 29 bits each: 29 bytes, so the frame behind them starts
// where they end and a mono decoder reads them and the frame as one frame of nine channels.
std::string singleChannelElements() {
    mp4::BitWriter bits;
    for (int i = 0; i < 8; ++i) {
        bits.put(0, 3);    // single channel element
        bits.put(0, 4);    // tag
        bits.put(100, 8);  // global gain
        bits.put(0, 14);   // long window, no bands, no tools
    }
    return std::string(bits.bytes().begin(), bits.bytes().end());
}
// A zeroed region, then the picture head: the walk passes the region in one step and stands at
// the head.
std::string zeroedRegionThenPictureHead() { return std::string(4000, '\0') + pictureHeadReachingTheFrame(); }

const GluedCase kCases[] = {
    {"stereo_picture_head_reaching_the_frame", {48000, 2}, pictureHeadReachingTheFrame, Place::InsideARun},
    {"mono_picture_head_reaching_the_frame", {44100, 1}, pictureHeadReachingTheFrame, Place::InsideARun},
    {"surround_5_1_picture_head_reaching_the_frame", {32000, 6}, pictureHeadReachingTheFrame, Place::InsideARun},
    {"quad_picture_head_reaching_the_frame", quadSource(), pictureHeadReachingTheFrame, Place::InsideARun},
    {"stereo_zeroed_region_then_picture_head", {48000, 2}, zeroedRegionThenPictureHead, Place::InsideARun},
    {"stereo_picture_head", {48000, 2}, plainPictureHead, Place::InsideARun},
    {"stereo_noise_reaching_the_frame", {48000, 2}, noiseReachingTheFrame, Place::InsideARun},
    {"mono_noise", {44100, 1}, noise, Place::InsideARun},
    // A mono decoder reads zero bytes as single-channel elements and runs on into the frame.
    {"mono_zeros", {44100, 1}, zeros, Place::InsideARun},
    {"stereo_zeros", {48000, 2}, zeros, Place::InsideARun},
    // Right behind the frame before: the glued frame starts where that frame ends.
    {"mono_single_channel_elements", {44100, 1}, singleChannelElements, Place::InsideARun},
    {"mono_few_zeros", {44100, 1}, fewZeros, Place::InsideARun},
    {"junk_then_run_stereo", {48000, 2}, pictureHeadReachingTheFrame, Place::BeforeTheFirstFrame},
    {"junk_then_run_mono", {44100, 1}, pictureHeadReachingTheFrame, Place::BeforeTheFirstFrame},
    {"run_then_picture_head", {48000, 2}, plainPictureHead, Place::BehindTheLastFrame},
    {"run_then_noise", {44100, 1}, noise, Place::BehindTheLastFrame},
    {"junk_then_the_frame_that_ends_the_input", {48000, 2}, noiseReachingTheFrame, Place::BeforeTheLastFrame},
};

// Where two frame lists part, for the failure message.
std::string firstDifference(const std::vector<std::string>& got, const std::vector<std::string>& wanted) {
    std::size_t i = 0;
    while (i < got.size() && i < wanted.size() && got[i] == wanted[i]) ++i;
    if (i == got.size() && i == wanted.size()) return "same frames";
    return "frame " + std::to_string(i) + ": " + (i < got.size() ? std::to_string(got[i].size()) : "no") +
           " bytes, the recording's " + (i < wanted.size() ? std::to_string(wanted[i].size()) : "none") + " (" +
           std::to_string(got.size()) + " frames of " + std::to_string(wanted.size()) + ")";
}

class BrannocGluedJunk : public ::testing::TestWithParam<GluedCase> {};

}  // namespace

TEST_P(BrannocGluedJunk, JunkIsDroppedAndEveryFrameKept) {
    const GluedCase& c = GetParam();
    TempDir dir;
    const std::string original = readFile(makeAdts(dir, c.source));
    const auto frames = adtsFrames(original);
    ASSERT_GT(frames.size(), 20u);
    const std::string input = dir.file("out-audio.raw");
    ASSERT_TRUE(writeFile(input, engineAudioWith(frames, frameBehindTheJunk(c.place, frames.size()), c.junk())));

    const ProcessResult r = runBrannoc(input);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string output = readFile(input + kCheckedAudioSuffix);
    EXPECT_TRUE(output == original) << firstDifference(adtsFrames(output), frames);
}

INSTANTIATE_TEST_SUITE_P(Junk, BrannocGluedJunk, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });
