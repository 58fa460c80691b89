// The playback check on streams of real clips: their pictures behind their own parameter sets,
// behind those of a clip of other settings, and with parts of the stream missing.
#include "repair/playback_check.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "media/start_codes.h"
#include "mp4/nal_header.h"
#include "tests/support/test_clips.h"
#include "tests/support/test_files.h"
#include "tests/support/test_process.h"

namespace {

using namespace testsupport;

// Over 48 pictures, so that the whole of the check's reach is pictures. x265 on threads encodes
// differently from one machine to the next, and under another reference's parameter sets the
// decoder's complaints depend on the encoding: one thread makes every machine's clip the same.
// `x265` adds parameters of that encoder.
ClipSettings clipOf(VideoCodec codec, int width, int height, std::vector<std::string> extra = {},
                    const std::string& x265 = "") {
    if (codec == VideoCodec::H265)
        extra.insert(extra.end(),
                     {"-x265-params", "log-level=error:pools=1:frame-threads=1" + (x265.empty() ? "" : ":" + x265)});
    ClipSettings settings = clipSettings(codec, AudioCodec::None, Container::Mp4, std::move(extra));
    settings.seconds = 2.4;
    settings.width = width;
    settings.height = height;
    return settings;
}

bool isHevc(const ClipSettings& settings) { return settings.video == VideoCodec::H265; }

// The clip's video as the repair writes it: one Annex B stream.
std::string annexBStream(const ClipSettings& settings) {
    const std::string source = clip(settings);
    if (source.empty()) return {};
    const std::string stream = source + (isHevc(settings) ? ".hevc" : ".h264");
    const bool made = produceOnce(stream, [&](const std::string& out) {
        const char* filter = isHevc(settings) ? "hevc_mp4toannexb" : "h264_mp4toannexb";
        return runProcess({"ffmpeg", "-nostdin", "-v", "error", "-i", source, "-an", "-c:v", "copy", "-bsf:v", filter,
                           "-f", isHevc(settings) ? "hevc" : "h264", "-y", out})
                   .exitCode == 0;
    });
    return made ? readFile(stream) : std::string();
}

// The stream's NAL units, each with its start code.
std::vector<std::string> unitsOf(const std::string& stream) {
    std::vector<NalRange> ranges;
    splitNalUnits(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), ranges);
    std::vector<std::string> units;
    for (std::size_t i = 0; i < ranges.size(); ++i) {
        const std::size_t end = i + 1 < ranges.size() ? ranges[i + 1].startCode : stream.size();
        units.push_back(stream.substr(ranges[i].startCode, end - ranges[i].startCode));
    }
    return units;
}

// The NAL type of a unit as unitsOf gives it.
int typeOf(const std::string& unit, bool hevc) {
    const std::size_t header = unit.find('\1') + 1;
    return mp4::nalTypeOf(static_cast<std::uint8_t>(unit[header]), hevc);
}

bool isParameterSet(const std::string& unit, bool hevc) {
    const int type = typeOf(unit, hevc);
    return hevc ? type >= 32 && type <= 34 : type == 7 || type == 8;
}

struct Split {
    std::string parameterSets;  // every parameter set, in order
    std::string pictures;       // everything else
};

Split split(const std::string& stream, bool hevc) {
    Split parts;
    for (const std::string& unit : unitsOf(stream)) (isParameterSet(unit, hevc) ? parts.parameterSets : parts.pictures) += unit;
    return parts;
}

PlaybackCheck check(const std::string& stream, bool hevc, bool cutShort = false) {
    return checkFirstPictures(reinterpret_cast<const std::uint8_t*>(stream.data()), stream.size(), hevc, cutShort);
}

bool isSlice(const std::string& unit, bool hevc) { return mp4::isPictureType(typeOf(unit, hevc), hevc); }

// Whether a slice unit is its picture's first: H.264 first_mb_in_slice 0, H.265
// first_slice_segment_in_pic_flag.
bool startsAPicture(const std::string& unit, bool hevc) {
    const std::size_t header = unit.find('\1') + 1;
    return isSlice(unit, hevc) && (static_cast<std::uint8_t>(unit[header + (hevc ? 2 : 1)]) & 0x80) != 0;
}

// The slice units of an H.265 stream per picture that starts in it.
double slicesPerPicture(const std::string& stream) {
    int slices = 0;
    int pictures = 0;
    for (const std::string& unit : unitsOf(stream)) {
        slices += isSlice(unit, true);
        pictures += startsAPicture(unit, true);
    }
    return pictures == 0 ? 0 : double(slices) / pictures;
}

// What the check makes of a stream.
enum class Verdict {
    Plays,
    FaultyPictures,      // the decoder (or, H.265, the entry points) finds most pictures faulty
    SlicesBelowPicture,  // H.264: every picture decodes clean, but the key picture fills a row more
};

struct FitCase {
    const char* name;
    ClipSettings recording;
    ClipSettings reference;  // whose parameter sets open the stream
    Verdict verdict;
    // Faulty pictures at least, for a stream of faulty pictures: all of them where the H.265
    // slices' entry points tell the picture size. (Where a reference's slices are cut otherwise,
    // the later segments' headers misread under its parameter sets and tell nothing for
    // certain; the decoder complains of those pictures instead.)
    int leastFaulty = toleratedFaults(kCheckedPictures) + 1;
    int slicesPerPicture = 1;  // of an H.265 recording
};

void PrintTo(const FitCase& c, std::ostream* os) { *os << c.name; }
class ParameterSetsOfAReference : public ::testing::TestWithParam<FitCase> {};

ClipSettings h264(int width, int height, std::vector<std::string> extra = {}) {
    return clipOf(VideoCodec::H264, width, height, std::move(extra));
}
const std::vector<std::string> kBaseline = {"-profile:v", "baseline"};
const std::vector<std::string> kFourSlices = {"-slices", "4"};
const std::vector<std::string> kMbaff = {"-flags", "+ildct+ilme"};

}  // namespace

// The pictures behind the parameter sets of their own settings play; behind those of another
// size or profile they fail. H.264 pictures behind a reference a row of macroblocks (or a few)
// shorter decode clean: the decoder stops each slice where the picture is full. The key picture
// decoded under the reference's SPS made a row taller tells them. Under H.265 the decoder takes
// most pictures of another size without a complaint (and under a smaller picture's parameter
// sets it decodes the top of each and never looks at the rest), but the wavefront entry points
// x265 writes in every slice segment, one per CTB row, do not match the rows of another picture
// size: every picture fails.
TEST_P(ParameterSetsOfAReference, DecideWhetherTheStreamPlays) {
    const FitCase& c = GetParam();
    const bool hevc = isHevc(c.recording);
    const std::string recording = annexBStream(c.recording);
    const std::string reference = annexBStream(c.reference);
    ASSERT_FALSE(recording.empty());
    ASSERT_FALSE(reference.empty());
    if (hevc) {
        ASSERT_DOUBLE_EQ(slicesPerPicture(recording), c.slicesPerPicture);
    }
    const PlaybackCheck result = check(split(reference, hevc).parameterSets + split(recording, hevc).pictures, hevc);
    EXPECT_TRUE(result.checked);
    EXPECT_EQ(result.pictures, kCheckedPictures);
    EXPECT_EQ(result.plays(), c.verdict == Verdict::Plays) << result.faultyPictures << " faulty pictures";
    switch (c.verdict) {
        case Verdict::Plays:
            EXPECT_EQ(result.faultyPictures, 0);
            EXPECT_FALSE(result.slicesBelowPicture);
            break;
        case Verdict::FaultyPictures: EXPECT_GE(result.faultyPictures, c.leastFaulty); break;
        case Verdict::SlicesBelowPicture:
            EXPECT_EQ(result.faultyPictures, 0) << "the decoder told the smaller picture itself";
            EXPECT_TRUE(result.slicesBelowPicture);
            break;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, ParameterSetsOfAReference,
    ::testing::Values(
        FitCase{"h264_own_settings", h264(320, 240), h264(320, 240), Verdict::Plays},
        FitCase{"h264_baseline_own_settings", h264(320, 240, kBaseline), h264(320, 240, kBaseline), Verdict::Plays},
        FitCase{"h264_main_own_settings", h264(320, 240, {"-profile:v", "main"}),
                h264(320, 240, {"-profile:v", "main"}), Verdict::Plays},
        FitCase{"h264_without_b_frames_own_settings", clipOf(VideoCodec::H264NoBFrames, 320, 240),
                clipOf(VideoCodec::H264NoBFrames, 320, 240), Verdict::Plays},
        FitCase{"h264_four_slices_own_settings", h264(320, 240, kFourSlices), h264(320, 240, kFourSlices),
                Verdict::Plays},
        FitCase{"h264_mbaff_own_settings", h264(320, 240, kMbaff), h264(320, 240, kMbaff), Verdict::Plays},
        FitCase{"h264_720p_own_settings", h264(1280, 720), h264(1280, 720), Verdict::Plays},
        FitCase{"h264_larger_reference", h264(320, 240), h264(640, 480, {"-profile:v", "high"}),
                Verdict::FaultyPictures},
        FitCase{"h264_smaller_reference", h264(640, 480), h264(320, 240), Verdict::FaultyPictures},
        FitCase{"h264_baseline_reference_of_the_same_size", h264(320, 240), h264(320, 240, kBaseline),
                Verdict::FaultyPictures},
        FitCase{"h264_720p_high_behind_a_360p_baseline_reference", h264(1280, 720, {"-profile:v", "high"}),
                h264(640, 360, kBaseline), Verdict::FaultyPictures},
        // Slices are missing for the reference's last row: the decoder conceals it in every picture.
        FitCase{"h264_720p_behind_a_reference_a_row_taller", h264(1280, 720), h264(1280, 736),
                Verdict::FaultyPictures, kCheckedPictures},
        FitCase{"h264_720p_behind_a_reference_a_row_shorter", h264(1280, 720), h264(1280, 704),
                Verdict::SlicesBelowPicture},
        FitCase{"h264_720p_behind_a_reference_two_rows_shorter", h264(1280, 720), h264(1280, 688),
                Verdict::SlicesBelowPicture},
        FitCase{"h264_baseline_behind_a_reference_a_row_shorter", h264(320, 240, kBaseline),
                h264(320, 224, kBaseline), Verdict::SlicesBelowPicture},
        FitCase{"h264_four_slices_behind_a_reference_a_row_shorter", h264(320, 240, kFourSlices),
                h264(320, 224, kFourSlices), Verdict::SlicesBelowPicture},
        FitCase{"h264_mbaff_behind_a_reference_a_pair_of_rows_shorter", h264(320, 240, kMbaff), h264(320, 224, kMbaff),
                Verdict::SlicesBelowPicture},
        // The later slices start past the reference's last macroblock: the decoder refuses them.
        FitCase{"h264_four_slices_behind_a_reference_of_half_the_height", h264(320, 240, kFourSlices),
                h264(320, 128, kFourSlices), Verdict::FaultyPictures, kCheckedPictures},
        FitCase{"h265_own_settings", clipOf(VideoCodec::H265, 320, 240), clipOf(VideoCodec::H265, 320, 240),
                Verdict::Plays},
        FitCase{"h265_larger_reference", clipOf(VideoCodec::H265, 320, 240), clipOf(VideoCodec::H265, 640, 480),
                Verdict::FaultyPictures, kCheckedPictures},
        FitCase{"h265_smaller_reference", clipOf(VideoCodec::H265, 640, 480), clipOf(VideoCodec::H265, 320, 240),
                Verdict::FaultyPictures, kCheckedPictures},
        FitCase{"h265_four_slices_own_settings", clipOf(VideoCodec::H265, 320, 240, {}, "slices=4"),
                clipOf(VideoCodec::H265, 320, 240, {}, "slices=4"), Verdict::Plays, 0, 4},
        FitCase{"h265_four_slices_larger_reference", clipOf(VideoCodec::H265, 320, 240, {}, "slices=4"),
                clipOf(VideoCodec::H265, 640, 480, {}, "slices=4"), Verdict::FaultyPictures,
                toleratedFaults(kCheckedPictures) + 1, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream that lost its first key picture (the damage took the start of the data) still
// plays: the pictures before the next key picture lack their references, not their fit.
TEST(PlaybackCheck, AStreamWithoutItsFirstKeyPicturePlays) {
    const std::string stream = annexBStream(clipOf(VideoCodec::H264, 320, 240, {"-g", "300"}));
    ASSERT_FALSE(stream.empty());
    std::string rest;
    bool keyDropped = false;
    for (const std::string& unit : unitsOf(stream)) {
        if (typeOf(unit, false) == 5 && !keyDropped) {
            keyDropped = true;
            continue;
        }
        rest += unit;
    }
    ASSERT_TRUE(keyDropped);
    const PlaybackCheck result = check(rest, false);
    EXPECT_TRUE(result.plays()) << result.faultyPictures << " faulty pictures";
    EXPECT_EQ(result.faultyPictures, 0);
}

namespace {

// The stream without the slices of its pictures `first` to `last` (in decode order, from 1), as
// damage that destroyed them leaves it: the pictures behind refer to ones that are gone.
std::string withoutPictures(const std::string& stream, bool hevc, int first, int last) {
    std::string out;
    int picture = 0;
    for (const std::string& unit : unitsOf(stream)) {
        picture += startsAPicture(unit, hevc);
        if (!isSlice(unit, hevc) || picture < first || picture > last) out += unit;
    }
    return out;
}

// The damage takes `lost` pictures from the 16th on. Eight leave the pictures behind them without
// references; twenty take more than half the range of H.264 picture order counts that x264
// writes (64, two to a frame), so the decoder puts the pictures behind them before the ones it
// showed and leaves most of them out. The recording is long enough for 48 pictures to remain.
constexpr int kFirstLost = 16;
constexpr double kRecordingSeconds = 4;

struct LossCase {
    const char* name;
    ClipSettings recording;
    ClipSettings reference;  // whose parameter sets open the stream
    int lost;
    bool plays;
};
void PrintTo(const LossCase& c, std::ostream* os) { *os << c.name; }
class PicturesLostInTheMiddle : public ::testing::TestWithParam<LossCase> {};

LossCase lossOf(const char* name, ClipSettings recording, const ClipSettings& reference, int lost, bool plays) {
    recording.seconds = kRecordingSeconds;
    return {name, std::move(recording), reference, lost, plays};
}

}  // namespace

// Pictures whose references the damage took say nothing of whether the reference fits: the
// decoder complains of them, or leaves them out of its output, though their slices decode. Behind
// the recording's own parameter sets the stream plays without a faulty picture; behind those of
// other settings the pictures' own data still fails.
TEST_P(PicturesLostInTheMiddle, TellNothingOfTheReferencesFit) {
    const LossCase& c = GetParam();
    const bool hevc = isHevc(c.recording);
    const std::string recording = annexBStream(c.recording);
    const std::string reference = annexBStream(c.reference);
    ASSERT_FALSE(recording.empty());
    ASSERT_FALSE(reference.empty());
    const std::string pictures = split(recording, hevc).pictures;
    const std::string damaged = withoutPictures(pictures, hevc, kFirstLost, kFirstLost + c.lost - 1);
    const PlaybackCheck result = check(split(reference, hevc).parameterSets + damaged, hevc);
    ASSERT_TRUE(result.checked);
    EXPECT_EQ(result.pictures, kCheckedPictures);
    EXPECT_EQ(result.plays(), c.plays) << result.faultyPictures << " faulty pictures";
    if (c.plays) EXPECT_EQ(result.faultyPictures, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Streams, PicturesLostInTheMiddle,
    ::testing::Values(
        lossOf("h264_8_lost_own_settings", h264(320, 240), h264(320, 240), 8, true),
        lossOf("h264_20_lost_own_settings", h264(320, 240), h264(320, 240), 20, true),
        lossOf("h264_720p_high_20_lost_own_settings", h264(1280, 720, {"-profile:v", "high"}),
               h264(1280, 720, {"-profile:v", "high"}), 20, true),
        lossOf("h264_four_slices_8_lost_own_settings", h264(320, 240, kFourSlices), h264(320, 240, kFourSlices), 8,
               true),
        lossOf("h265_8_lost_own_settings", clipOf(VideoCodec::H265, 320, 240), clipOf(VideoCodec::H265, 320, 240), 8,
               true),
        lossOf("h265_20_lost_own_settings", clipOf(VideoCodec::H265, 320, 240), clipOf(VideoCodec::H265, 320, 240),
               20, true),
        lossOf("h264_20_lost_larger_reference", h264(320, 240), h264(640, 480, {"-profile:v", "high"}), 20, false),
        lossOf("h264_20_lost_baseline_reference_of_the_same_size", h264(320, 240), h264(320, 240, kBaseline), 20,
               false),
        lossOf("h264_720p_high_20_lost_behind_a_360p_baseline_reference", h264(1280, 720, {"-profile:v", "high"}),
               h264(640, 360, kBaseline), 20, false),
        lossOf("h264_720p_8_lost_behind_a_reference_a_row_taller", h264(1280, 720), h264(1280, 736), 8, false),
        lossOf("h265_20_lost_larger_reference", clipOf(VideoCodec::H265, 320, 240),
               clipOf(VideoCodec::H265, 640, 480), 20, false)),
    [](const auto& info) { return std::string(info.param.name); });

// The H.264 stream of one slice per picture up to its `count`-th picture (from 1), the pictures
// in `spoilt` (counted from 1 too) with their slice cut in the middle, as damage leaves them.
std::string firstPictures(const std::string& stream, int count, const std::vector<int>& spoilt = {}) {
    std::string out;
    int pictures = 0;
    for (const std::string& unit : unitsOf(stream)) {
        const int type = typeOf(unit, false);
        const bool slice = type == 1 || type == 5;
        pictures += slice;
        const bool spoil = slice && std::find(spoilt.begin(), spoilt.end(), pictures) != spoilt.end();
        out += spoil ? unit.substr(0, unit.size() / 2) : unit;
        if (slice && pictures == count) return out;
    }
    ADD_FAILURE() << "the stream has only " << pictures << " pictures";
    return out;
}

TEST(PlaybackCheck, StreamsWithoutAWholePictureDoNotPlayOrAreNotJudged) {
    const std::string stream = annexBStream(clipOf(VideoCodec::H264, 320, 240));
    ASSERT_FALSE(stream.empty());
    EXPECT_FALSE(check(split(stream, false).parameterSets, false).plays());
    EXPECT_FALSE(check("", false).plays());
    // The bytes of a stream that goes on end inside its first picture: nothing whole to try,
    // and nothing claimed.
    const PlaybackCheck firstCut = check(firstPictures(stream, 1, {1}), false, true);
    EXPECT_FALSE(firstCut.checked);
    EXPECT_TRUE(firstCut.plays());
}

// Bytes read from a stream that goes on may end inside a picture: that one is not tried, so a
// read cut short never makes a picture faulty.
TEST(PlaybackCheck, APictureTheReadCutsIsNotTried) {
    const std::string stream = annexBStream(clipOf(VideoCodec::H264, 320, 240));
    ASSERT_FALSE(stream.empty());
    const PlaybackCheck result = check(firstPictures(stream, 4, {4}), false, true);
    EXPECT_EQ(result.pictures, 3);
    EXPECT_EQ(result.faultyPictures, 0);
    EXPECT_TRUE(result.plays());
}


namespace {
struct ShareCase {
    const char* name;
    int pictures;
    std::vector<int> spoilt;  // counted from 1
    bool plays;
};
void PrintTo(const ShareCase& c, std::ostream* os) { *os << c.name; }
class FaultyPictures : public ::testing::TestWithParam<ShareCase> {};
}  // namespace

// A stream plays while its faulty pictures are a small share of it: the damage may spoil one
// here and there. Of one or two pictures none may be faulty; from three on one may; beyond 20
// five percent may.
TEST_P(FaultyPictures, PassWhileTheyAreASmallShare) {
    const ShareCase& c = GetParam();
    const std::string stream = annexBStream(clipOf(VideoCodec::H264, 320, 240));
    ASSERT_FALSE(stream.empty());
    const PlaybackCheck result = check(firstPictures(stream, c.pictures, c.spoilt), false);
    ASSERT_TRUE(result.checked);
    ASSERT_EQ(result.pictures, c.pictures);
    EXPECT_EQ(result.faultyPictures, int(c.spoilt.size()));
    EXPECT_FALSE(result.slicesBelowPicture);
    EXPECT_EQ(result.plays(), c.plays);
}

INSTANTIATE_TEST_SUITE_P(Shares, FaultyPictures,
                         ::testing::Values(ShareCase{"none_of_1", 1, {}, true}, ShareCase{"1_of_1", 1, {1}, false},
                                           ShareCase{"1_of_2", 2, {2}, false}, ShareCase{"1_of_3", 3, {2}, true},
                                           ShareCase{"2_of_3", 3, {2, 3}, false},
                                           ShareCase{"2_of_39", 39, {10, 30}, false},
                                           ShareCase{"2_of_40", 40, {10, 30}, true},
                                           ShareCase{"1_of_48", 48, {20}, true},
                                           ShareCase{"2_of_48", 48, {20, 40}, true},
                                           ShareCase{"3_of_48", 48, {10, 20, 30}, false}),
                         [](const auto& info) { return std::string(info.param.name); });
