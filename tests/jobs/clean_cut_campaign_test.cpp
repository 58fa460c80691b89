// The clean-cut campaign: recordings of many encoder, picture and sound settings, each only cut
// off at some point of its bytes. The engine's raw streams and the whole job's repaired file
// must both hold every NAL unit and audio packet that lay whole before the cut, byte for byte
// and in order, and nothing else. A handful of small rows run every time; the whole campaign
// runs when VANTOREL_CAMPAIGN=all (bench/clean-cut-campaign.sh runs its rows side by side and
// sums up the "[campaign]" line each row prints).
#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/unit_file.h"
#include "repair/video_repair.h"
#include "tests/jobs/job_harness.h"
#include "tests/support/clean_cut_campaign.h"
#include "tests/support/recovery_comparison.h"
#include "tests/support/recovery_harness.h"
#include "tests/support/test_files.h"
#include "tests/support/test_frames.h"

using namespace testsupport;

namespace {

std::vector<RecordingCase> wholeCampaignWhenAsked() {
    const char* asked = std::getenv("VANTOREL_CAMPAIGN");
    return asked && std::string(asked) == "all" ? cleanCutCampaign() : std::vector<RecordingCase>{};
}

// What the engine gave back, run in process with Ordwick's description of the reference.
struct EngineRun {
    UnitComparison units;
    SoundComparison sound;
    std::vector<std::string> headerUnits;  // the reference's header the stream opens with
};

void runEngine(const RecordingCase& c, const DamagedRecording& clips, const ExpectedRecovery& expected,
               const TempDir& dir, EngineRun& run) {
    videoRepair engine;
    recovery::ReferenceHeaders headers;
    ASSERT_NO_FATAL_FAILURE(recovery::repairWithReference(engine, clips.reference, clips.damaged, dir, headers));
    const std::string stream = readFile(engine.videoOutputPath.toStdString());
    ASSERT_EQ(stream.compare(0, headers.video.size(), headers.video), 0) << "the stream opens with the reference's header";
    run.headerUnits = recovery::annexBUnits(headers.video);
    run.units = compareUnits(recovery::annexBUnits(stream.substr(headers.video.size())), expected, clips.hevc);
    run.sound = compareSound(recovery::recoveredSound(engine, headers), expected, c.settings.audio);
}

// What the whole job left: its end, the units of its file and its sound against the recording's.
struct JobRun {
    bool ok = false;
    std::string status;
    UnitComparison units;
    bool soundExact = false;
    std::string sound;  // for the report line
    std::string soundReport;
};

void runJob(const RecordingCase& c, const ExpectedRecovery& expected, const std::vector<std::string>& headerUnits,
            JobRun& run) {
    const TempDir dir;
    const jobtest::RecordingJob job = jobtest::runRecordingJob(c, dir);
    ASSERT_FALSE(job.clips.damaged.empty());
    ASSERT_TRUE(job.run.finished);
    std::ostringstream status;
    for (int s : job.run.endStatuses) status << "status " << s << ' ';
    status << (job.job->isRepaired ? "repaired" : "not repaired");
    run.status = status.str();
    run.ok = job.run.endStatuses == std::vector<int>{unitFile::kStatusOk} && job.job->isRepaired;
    const std::string repaired = job.job->outputPath.get();
    const bool made = fileExists(repaired);
    const std::vector<std::string> none;
    const bool hevc = job.clips.hevc;
    run.units = compareUnits(made ? jobtest::repairedVideoUnits(repaired, headerUnits, hevc) : none, expected, hevc);
    if (c.settings.audio == AudioCodec::Aac) {
        // AAC reaches the repaired file packet for packet: the checksums, one for one.
        const PacketComparison packets = compareStoredPackets(made ? audioPacketHashes(repaired) : none,
                                                              audioPacketHashes(job.clips.recording), expected);
        run.soundExact = packets.exact();
        run.sound = packetSummary(packets);
        run.soundReport = packets.report;
        return;
    }
    // PCM is encoded to AAC on the way: its length tells.
    const ::testing::AssertionResult length =
        jobtest::lastsAsTheSoundBeforeTheCut(made ? jobtest::probeStream(repaired, "a").seconds : 0, expected);
    run.soundExact = bool(length);
    run.sound = run.soundExact ? "length ok" : "length off";
    run.soundReport = length.message();
}

// The row's line of the campaign's report.
std::string reportLine(const RecordingCase& c, const Seams& seams, const EngineRun& engine, const JobRun& job) {
    std::ostringstream line;
    line << "[campaign] " << c.name << " | seams " << seams.count << " (" << seams.beforeLongSample
         << " before 64-128k) | units " << unitSummary(engine.units)
         << " | sound " << soundSummary(engine.sound) << " | job " << (job.ok ? "ok" : job.status) << " units "
         << unitSummary(job.units) << " | job sound " << job.sound;
    return line.str();
}

class CleanCutCampaign : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(CleanCutCampaign, EveryUnitAndAudioPacketBeforeTheCutComesBackAndNothingElse) {
    const RecordingCase& c = GetParam();
    const TempDir dir;
    const DamagedRecording clips = damagedRecording(c, dir);
    ASSERT_FALSE(clips.damaged.empty());
    const ExpectedRecovery expected = expectedOf(clips);
    ASSERT_GT(expected.wholeVideoPackets, 0);
    const Seams seams = seamsBeforeCut(layoutOf(clips.recording, clips.hevc), clips.cut);

    EngineRun engine;
    ASSERT_NO_FATAL_FAILURE(runEngine(c, clips, expected, dir, engine));
    JobRun job;
    ASSERT_NO_FATAL_FAILURE(runJob(c, expected, engine.headerUnits, job));
    std::cout << reportLine(c, seams, engine, job) << std::endl;

    EXPECT_TRUE(engine.units.exact()) << "engine: " << engine.units.report;
    EXPECT_TRUE(engine.sound.exact()) << "engine: " << engine.sound.report;
    EXPECT_TRUE(job.ok) << job.status;
    EXPECT_TRUE(job.units.exact()) << "job: " << job.units.report;
    EXPECT_TRUE(job.soundExact) << "job: " << job.soundReport;
}

std::string rowName(const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Fast, CleanCutCampaign, ::testing::ValuesIn(cleanCutFastRows()), rowName);
INSTANTIATE_TEST_SUITE_P(All, CleanCutCampaign, ::testing::ValuesIn(wholeCampaignWhenAsked()), rowName);
