#include "media/ffmpeg_log.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "media/decoder_complaints.h"
#include "media/stream_decoder.h"

namespace {

// Puts back the level the test program set, whatever a test did.
struct LevelRestorer {
    ~LevelRestorer() { setFfmpegLogLevel(FfmpegLogLevel::Quiet); }
};

}  // namespace

// The level is the program's: opening decoders, as the preview and the diagnosis do, leaves it.
TEST(FfmpegLog, OpeningADecoderKeepsTheProgramsLevel) {
    const LevelRestorer restore;
    setFfmpegLogLevel(FfmpegLogLevel::Default);
    for (const bool hevc : {false, true}) {
        CodecContextPtr context;
        ASSERT_EQ(openStreamDecoder(hevc, context), 0);
        EXPECT_EQ(av_log_get_level(), AV_LOG_INFO) << (hevc ? "H.265" : "H.264");
    }
    setFfmpegLogLevel(FfmpegLogLevel::Quiet);
    EXPECT_EQ(av_log_get_level(), AV_LOG_QUIET);
}

// Complaints are counted whatever the level, so a quiet program still learns of a faulty picture.
TEST(FfmpegLog, ComplaintsAreCountedAtAnyLevel) {
    const LevelRestorer restore;
    for (const FfmpegLogLevel level : {FfmpegLogLevel::Quiet, FfmpegLogLevel::Default}) {
        setFfmpegLogLevel(level);
        const DecoderComplaints complaints;
        av_log(nullptr, AV_LOG_ERROR, "a complaint\n");
        av_log(nullptr, AV_LOG_DEBUG, "not a complaint\n");
        EXPECT_EQ(complaints.count(), 1);
    }
}

namespace {
struct LineCase {
    const char* name;
    int level;
    const char* format;  // with one number to fill in, as the decoders log them
    int ofOwnData;
    int missingReferences;
};
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
class DecoderLines : public ::testing::TestWithParam<LineCase> {};
}  // namespace

// A line that says a reference is missing is told apart from complaints of the picture's own
// data, at whatever level it comes; any line of error level still counts as a complaint.
TEST_P(DecoderLines, AreToldApartByWhatTheySay) {
    const LineCase& c = GetParam();
    const DecoderComplaints complaints;
    av_log(nullptr, c.level, c.format, 12);
    EXPECT_EQ(complaints.count(), c.level <= AV_LOG_ERROR ? 1 : 0);
    EXPECT_EQ(complaints.ofOwnData(), c.ofOwnData);
    EXPECT_EQ(complaints.missingReferences(), c.missingReferences);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, DecoderLines,
    ::testing::Values(LineCase{"co_located", AV_LOG_ERROR, "co located POCs unavailable\n", 0, 1},
                      LineCase{"missing_reference", AV_LOG_ERROR, "Missing reference picture, default is %d\n", 0, 1},
                      LineCase{"frame_num_gap", AV_LOG_DEBUG, "Frame num gap %d 9\n", 0, 1},
                      LineCase{"hevc_missing_reference", AV_LOG_ERROR, "Could not find ref with POC %d\n", 0, 1},
                      LineCase{"macroblock_error", AV_LOG_ERROR, "error while decoding MB %d 3, bytestream 7\n", 1, 0},
                      LineCase{"concealment", AV_LOG_ERROR, "concealing %d DC, 0 AC, 0 MV errors in P frame\n", 1,
                               0},
                      LineCase{"information", AV_LOG_INFO, "Reinit context to %dx240, pix_fmt: yuv420p\n", 0, 0}),
    [](const auto& info) { return std::string(info.param.name); });
