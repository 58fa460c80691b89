// Damaged recordings through the whole repair job, as the window starts it: the repaired file
// decodes without a complaint, shows every frame that lay whole before the cut and holds the
// sound before the cut; a file of random bytes alone never ends as a success. Damage done to
// the media data (a lost fragment, bytes laid over the edges of sound) and clean cuts of large
// pictures and of filler units: the repaired file holds exactly the units and AAC packets that
// lay intact before the cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "tests/jobs/job_harness.h"
#include "tests/support/damaged_recordings.h"
#include "tests/support/recovery_comparison.h"
#include "tests/support/recovery_harness.h"
#include "tests/support/test_files.h"
#include "tests/support/test_frames.h"

using namespace jobtest;
using namespace testsupport;

namespace {

const std::vector<RecordingCase>& damageJobs() {
    static const std::vector<RecordingCase> cases = {
        takeWith(Take::X264Aac),
        takeWith(Take::X264PcmMov),
        takeWith(Take::X264Aac, randomBytes(300 * kKiB)),
        takeWith(Take::X264Aac, unitLikeBytes(64 * kKiB)),
        takeWith(Take::X264Aac, runOf(0xFF, 2 * kMiB)),
        takeWith(Take::X264AacMono, runOf(0x00, 2 * kMiB)),
        takeWith(Take::X264PcmMov, runOf(0xFF, 2 * kMiB)),
        takeWith(Take::X265Aac, randomBytes(300 * kKiB)),
        takeWith(Take::X265OpenGopHev1),
        takeWith(Take::X264FourSlices),
        takeWith(Take::X264StillScene),
    };
    return cases;
}

const std::vector<RecordingCase>& editJobs() {
    static const std::vector<RecordingCase> cases = [] {
        std::vector<RecordingCase> rows = {takeWith(Take::X264Aac1080p), takeWith(Take::X264CbrFiller)};
        for (const RecordingCase& c : lostFragments(Take::X264Aac720p)) rows.push_back(c);
        for (const RecordingCase& c : soundAtTheEdgesOfDamage()) rows.push_back(c);
        return rows;
    }();
    return cases;
}

// The case's job, run to its end.
class DamageJobTest : public ::testing::TestWithParam<RecordingCase> {
protected:
    void runToTheEnd() {
        job_ = runRecordingJob(GetParam(), dir_);
        ASSERT_FALSE(job_.clips.damaged.empty());
        ASSERT_TRUE(job_.run.finished);
    }

    TempDir dir_;
    RecordingJob job_;
};
class DamageJob : public DamageJobTest {};
class DamageAloneJob : public DamageJobTest {};
class DamageEditJob : public DamageJobTest {};

}  // namespace

TEST_P(DamageJob, RepairedFileDecodesWithoutErrorsAndHoldsTheSound) {
    const RecordingCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(runToTheEnd());
    const RecordingJob& r = job_;
    EXPECT_EQ(r.run.endStatuses, std::vector<int>{unitFile::kStatusOk});
    const std::string repaired = r.job->outputPath.get();
    ASSERT_TRUE(fileExists(repaired));

    EXPECT_EQ(decodeErrors(repaired), "");
    const ExpectedRecovery expected = expectedOf(r.clips);
    EXPECT_EQ(decodedFrames(repaired).hashes.size(), std::size_t(expected.wholeVideoPackets));
    EXPECT_TRUE(lastsAsTheSoundBeforeTheCut(probeStream(repaired, "a").seconds, expected));
    // AAC reaches the repaired file as recorded, packet for packet.
    if (c.settings.audio == AudioCodec::Aac) {
        EXPECT_TRUE(sameStoredPackets(audioPacketHashes(repaired), audioPacketHashes(r.clips.recording), expected));
    }
}

INSTANTIATE_TEST_SUITE_P(Damage, DamageJob, ::testing::ValuesIn(damageJobs()),
                         [](const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

// A file of random bytes holds nothing to repair: whatever the job leaves, it is no success.
TEST_P(DamageAloneJob, NeverEndsAsASuccess) {
    ASSERT_NO_FATAL_FAILURE(runToTheEnd());
    const RecordingJob& r = job_;
    ASSERT_FALSE(r.run.endStatuses.empty());
    EXPECT_EQ(std::count(r.run.endStatuses.begin(), r.run.endStatuses.end(), unitFile::kStatusOk), 0);
    EXPECT_FALSE(r.job->isRepaired);
}

INSTANTIATE_TEST_SUITE_P(Damage, DamageAloneJob,
                         ::testing::Values(damageAlone(Take::X264Aac, randomBytes(2 * kMiB))),
                         [](const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });

// Unit for unit and AAC packet for packet, what lay intact before the cut.
TEST_P(DamageEditJob, RepairedFileHoldsExactlyTheIntactUnitsAndPackets) {
    ASSERT_NO_FATAL_FAILURE(runToTheEnd());
    const RecordingJob& r = job_;
    std::string texts;
    for (const std::string& event : r.run.events)
        if (event.rfind("text:", 0) == 0) texts += "\n  " + event.substr(5);
    EXPECT_EQ(r.run.endStatuses, std::vector<int>{unitFile::kStatusOk}) << "the job's status texts:" << texts;
    const std::string repaired = r.job->outputPath.get();
    ASSERT_TRUE(fileExists(repaired));
    const ExpectedRecovery expected = expectedOf(r.clips);
    recovery::ReferenceHeaders headers;
    ASSERT_NO_FATAL_FAILURE(recovery::describeReference(r.clips.reference, dir_, headers));
    const std::vector<std::string> units = repairedVideoUnits(repaired, recovery::annexBUnits(headers.video), r.clips.hevc);
    EXPECT_TRUE(sameUnits(units, expected, r.clips.hevc));
    EXPECT_TRUE(sameStoredPackets(audioPacketHashes(repaired), audioPacketHashes(r.clips.recording), expected));
}

INSTANTIATE_TEST_SUITE_P(Edits, DamageEditJob, ::testing::ValuesIn(editJobs()),
                         [](const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; });
