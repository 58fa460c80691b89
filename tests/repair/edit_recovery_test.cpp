// Damage done to a recording's media data, and the recording cut: the engine must give back
// exactly the units that lay whole before the cut and untouched by the damage, in order, and
// the audio packets likewise, and nothing else. The damage: junk of short units whose headers
// parse, length words raised within the reference's range, box headers, a stray byte behind
// the first picture of a chunk, a file-system fragment lost, bytes laid over the edges of
// sound; and clean cuts of large pictures with B-frames and of a stream with filler units.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "repair/video_repair.h"
#include "tests/support/damaged_recordings.h"
#include "tests/support/encoder_recordings.h"
#include "tests/support/recovery_comparison.h"
#include "tests/support/recovery_harness.h"
#include "tests/support/test_files.h"

namespace {

using namespace testsupport;
using namespace recovery;

Spot unitOfType(int type, int index, double fraction) { return {SpotKind::UnitOfType, fraction, 0, index, type}; }
Spot behindFirstPictureOfChunk(int chunk) { return {SpotKind::BehindChunkFirstPicture, 0, 0, chunk}; }

// Slice types whose units a reference holds larger ones of than the recording's (the key
// frames of both are the same pictures, and so the same size): x264's non-IDR slices, x265's
// trailing slices, referenced and not.
constexpr int kH264Slice = 1;
constexpr int kH265TrailN = 0, kH265TrailR = 1;

std::vector<RecordingCase> editCases() {
    std::vector<RecordingCase> cases = {
        // Clean cuts: large pictures with B-frames.
        takeWith(Take::X264Aac1080p),
        takeWith(Take::X265Aac720p),
        // Big-endian PCM, which the engine swaps, and a fragment of it lost.
        takeWith(Take::X264TwosMov),
        takeWith(Take::X264TwosMov, removed(64 * kKiB, {SpotKind::IntoSlice, 0.3, 300})),
        // Junk that confirms itself, put in between two frames.
        takeWith(Take::X264Aac, shortUnits(1 * kMiB)),
        takeWith(Take::X265Aac, shortUnits(1 * kMiB)),
        takeWith(Take::X264Aac, shortUnits(8 * kMiB)),
        // Length words raised, each staying within the largest unit of its type the reference holds.
        takeWith(Take::X264Aac, raisedLength(1, unitOfType(kH264Slice, 0, 0.3))),
        takeWith(Take::X264Aac, raisedLength(16, unitOfType(kH264Slice, 3, 0.3))),
        takeWith(Take::X264Aac, raisedLength(200, unitOfType(kH264Slice, 5, 0.5))),
        takeWith(Take::X264Aac, raisedLength(0, unitOfType(kH264Slice, 2, 0.4))),
        takeWith(Take::X264Aac, raisedLength(4, unitOfType(kH264Slice, 8, 0.6))),
        takeWith(Take::X265Aac, raisedLength(1, unitOfType(kH265TrailR, 0, 0.3))),
        takeWith(Take::X265Aac, raisedLength(64, unitOfType(kH265TrailR, 4, 0.5))),
        takeWith(Take::X265Aac, raisedLength(16, unitOfType(kH265TrailN, 1, 0.3))),
        takeWith(Take::X265Aac, raisedLength(0, unitOfType(kH265TrailN, 2, 0.4))),
        takeWith(Take::X265Aac, raisedLength(0, unitOfType(kH265TrailR, 6, 0.5))),
        // Box headers in the media data: they destroy nothing.
        takeWith(Take::X264Aac, boxHeader("free", 1 * kMiB)),
        takeWith(Take::X264Aac, boxHeader("skip", 1 * kMiB)),
        takeWith(Take::X264Aac, boxHeader("wide", 1 * kMiB)),
        takeWith(Take::X264Aac, boxHeader("moov", 1 * kMiB)),
        takeWith(Take::X264Aac, boxHeader("free", 8 * kMiB)),
        takeWith(Take::X264Aac, boxHeader("skip", 16 * kMiB)),
        // Filler units behind the pictures: every one of them comes back.
        takeWith(Take::X264CbrFiller),
        // A stray byte right behind the first picture of a video chunk; the chunked recordings
        // undamaged, to tell the stray byte's faults from the chunks'.
        takeWith(Take::X264AacChunked),
        takeWith(Take::X264PcmMovChunked),
        takeWith(Take::X264AacChunked, inserted(randomBytes(1), behindFirstPictureOfChunk(1))),
        takeWith(Take::X264AacChunked, inserted(randomBytes(1), behindFirstPictureOfChunk(2))),
        takeWith(Take::X264AacChunked, inserted(randomBytes(1), behindFirstPictureOfChunk(3))),
        takeWith(Take::X264PcmMovChunked, inserted(randomBytes(1), behindFirstPictureOfChunk(1))),
        takeWith(Take::X264PcmMovChunked, inserted(randomBytes(1), behindFirstPictureOfChunk(2))),
        takeWith(Take::X264PcmMovChunked, inserted(randomBytes(1), behindFirstPictureOfChunk(3))),
    };
    for (const Take take : {Take::X264Aac720p, Take::X264PcmMov720p})
        for (const RecordingCase& c : lostFragments(take)) cases.push_back(c);
    for (const RecordingCase& c : soundAtTheEdgesOfDamage()) cases.push_back(c);
    return cases;
}

class EditRecovery : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(EditRecovery, GivesBackExactlyTheIntactUnitsAndPackets) {
    const RecordingCase& c = GetParam();
    TempDir dir;
    const DamagedRecording clips = damagedRecording(c, dir);
    ASSERT_FALSE(clips.damaged.empty());
    videoRepair engine;
    ReferenceHeaders headers;
    ASSERT_NO_FATAL_FAILURE(repairWithReference(engine, clips.reference, clips.damaged, dir, headers));
    const ExpectedRecovery expected = expectedOf(clips);
    ASSERT_GT(expected.pictures.size(), 25u);

    const std::string stream = readFile(engine.videoOutputPath.toStdString());
    ASSERT_EQ(stream.compare(0, headers.video.size(), headers.video), 0) << "the stream opens with the reference's header";
    EXPECT_TRUE(sameUnits(annexBUnits(stream.substr(headers.video.size())), expected, clips.hevc));
    EXPECT_TRUE(sameSound(recoveredSound(engine, headers), expected, c.settings.audio));
}

INSTANTIATE_TEST_SUITE_P(Edits, EditRecovery, ::testing::ValuesIn(editCases()),
                         [](const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

// What the rows above rely on in their recordings.
TEST(EditRecordings, ChunkedTakesHoldVideoChunksOfAboutASecond) {
    for (const Take take : {Take::X264AacChunked, Take::X264PcmMovChunked}) {
        TempDir dir;
        const RecordingCase c = takeWith(take);
        const DamagedRecording clips = damagedRecording(c, dir);
        ASSERT_FALSE(clips.recording.empty());
        const std::vector<int> runs = runLengths(layoutOf(clips.recording, false), false);
        const auto secondLong = std::count_if(runs.begin(), runs.end(), [&](int n) { return n >= c.settings.fps / 2; });
        EXPECT_GE(secondLong, 4) << c.name << ": video runs of " << ::testing::PrintToString(runs);
    }
}

TEST(EditRecordings, ConstantRateTakeHoldsFillerUnitsBeforeTheCut) {
    TempDir dir;
    const DamagedRecording clips = damagedRecording(takeWith(Take::X264CbrFiller), dir);
    ASSERT_FALSE(clips.recording.empty());
    const ExpectedRecovery expected = expectedOf(clips);
    constexpr int kFiller = 12;
    const auto fillers = std::count_if(expected.units.begin(), expected.units.end(),
                                       [](const std::string& nal) { return nalType(nal, false) == kFiller; });
    EXPECT_GT(fillers, 25);
}

}  // namespace
