// The clean-cut campaign: recordings of many encoder, picture and sound settings, each only cut
// off at some point of its bytes. The engine's raw streams and the whole job's repaired file
// must both hold every NAL unit and audio packet that lay whole before the cut, byte for byte
// and in order, and nothing else. A handful of small rows run every time; the whole campaign
// runs when VANTOREL_CAMPAIGN=all (bench/clean-cut-campaign.sh runs its rows side by side and
// sums up the "[campaign]" line each row prints).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "jobs/unit_file.h"
#include "repair/video_repair.h"
#include "tests/jobs/job_harness.h"
#include "tests/support/clean_cut_campaign.h"
#include "tests/support/clean_cut_comparison.h"
#include "tests/support/recovery_harness.h"
#include "tests/support/test_files.h"
#include "tests/support/test_frames.h"

using namespace testsupport;

namespace {

std::vector<RecordingCase> wholeCampaignWhenAsked() {
    const char* asked = std::getenv("VANTOREL_CAMPAIGN");
    return asked && std::string(asked) == "all" ? cleanCutCampaign() : std::vector<RecordingCase>{};
}

// The engine writes PCM little-endian: big-endian samples are compared swapped.
std::vector<std::string> asWritten(std::vector<std::string> packets, AudioCodec audio) {
    if (audio == AudioCodec::PcmS16be)
        for (std::string& p : packets) p = swappedPairs(p);
    return packets;
}

// What the engine gave back, run in process with Ordwick's description of the reference.
struct EngineRun {
    UnitComparison units;
    SoundComparison sound;
    std::vector<std::string> headerUnits;  // the reference's parameter sets the stream opens with
};

void runEngine(const RecordingCase& c, const DamagedRecording& clips, const recovery::BeforeCut& before,
               const TempDir& dir, EngineRun& run) {
    const bool hevc = c.settings.video == VideoCodec::H265;
    videoRepair engine;
    recovery::ReferenceHeaders headers;
    ASSERT_NO_FATAL_FAILURE(recovery::repairWithReference(engine, clips.reference, clips.damaged, dir, headers));
    const std::string stream = readFile(engine.videoOutputPath.toStdString());
    ASSERT_EQ(stream.compare(0, headers.video.size(), headers.video), 0) << "the stream opens with the reference's header";
    run.headerUnits = recovery::annexBUnits(headers.video);
    run.units = compareUnits(before.units, recovery::annexBUnits(stream.substr(headers.video.size())), hevc);
    const std::vector<std::string> partial = asWritten({before.partialAudio}, c.settings.audio);
    run.sound = compareSound(asWritten(before.audioPackets, c.settings.audio), partial.front(),
                             recovery::recoveredSound(engine, headers));
}

// The units of the repaired file's video samples, without the reference's parameter sets that
// the engine's stream opened with (the recording's own samples carry none).
std::vector<std::string> repairedUnits(const std::string& repaired, const std::vector<std::string>& headerUnits) {
    std::vector<std::string> units = videoSampleUnits(repaired);
    std::size_t header = 0;
    while (header < units.size() &&
           std::find(headerUnits.begin(), headerUnits.end(), units[header]) != headerUnits.end())
        ++header;
    units.erase(units.begin(), units.begin() + std::ptrdiff_t(header));
    return units;
}

// What the whole job left: its end, the units of its file and its sound against the recording's.
struct JobRun {
    bool ok = false;
    std::string status;
    UnitComparison units;
    bool soundClean = false;
    std::string sound;  // for the report line
    std::string soundDetails;
};

// AAC reaches the repaired file packet for packet: the checksums, one for one.
void compareAacPackets(const std::vector<std::string>& expected, const std::vector<std::string>& written, JobRun& run) {
    const ListComparison packets = compareLists(expected, written);
    run.soundClean = packets.exact;
    run.sound = "packets lost " + std::to_string(packets.lost.size()) + " added " + std::to_string(packets.added.size()) +
                (packets.exact || !packets.lost.empty() || !packets.added.empty() ? "" : " out of order");
    run.soundDetails = "AAC packets " + std::to_string(written.size()) + " in the repaired file, " +
                       std::to_string(expected.size()) + " before the cut; the first that differs is #" +
                       std::to_string(packets.departs);
}

void runJob(const RecordingCase& c, const recovery::BeforeCut& before, const std::vector<std::string>& headerUnits,
            JobRun& run) {
    const bool hevc = c.settings.video == VideoCodec::H265;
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
    run.units = compareUnits(before.units, made ? repairedUnits(repaired, headerUnits) : std::vector<std::string>{}, hevc);
    const bool aac = c.settings.audio == AudioCodec::Aac;
    const jobtest::SoundBeforeCut sound = jobtest::soundBeforeCut(job.clips.recording, job.clips.cut, aac);
    if (aac) {
        compareAacPackets(sound.packets, made ? audioPacketHashes(repaired) : std::vector<std::string>{}, run);
        return;
    }
    // PCM is encoded to AAC on the way: its length tells.
    const ::testing::AssertionResult length =
        jobtest::lastsAsTheSoundBeforeTheCut(made ? jobtest::probeStream(repaired, "a").seconds : 0, sound);
    run.soundClean = bool(length);
    run.sound = run.soundClean ? "length ok" : "length off";
    run.soundDetails = length.message();
}

// The row's line of the campaign's report.
std::string reportLine(const RecordingCase& c, const Seams& seams, const EngineRun& engine, const JobRun& job) {
    std::ostringstream line;
    line << "[campaign] " << c.name << " | seams " << seams.count << " (" << seams.beforeLongSample
         << " before 64-128k) | units " << unitSummary(engine.units)
         << " | sound packets " << engine.sound.packets << " lost " << engine.sound.lost << " bytes added "
         << engine.sound.bytesAdded << " | job " << (job.ok ? "ok" : job.status) << " units "
         << unitSummary(job.units) << " | job sound " << job.sound;
    return line.str();
}

class CleanCutCampaign : public ::testing::TestWithParam<RecordingCase> {};

TEST_P(CleanCutCampaign, EveryUnitAndAudioPacketBeforeTheCutComesBackAndNothingElse) {
    const RecordingCase& c = GetParam();
    const bool hevc = c.settings.video == VideoCodec::H265;
    const TempDir dir;
    const DamagedRecording clips = damagedRecording(c, dir);
    ASSERT_FALSE(clips.damaged.empty());
    const recovery::BeforeCut before = recovery::beforeCut(clips.recording, clips.cut, hevc);
    ASSERT_GT(before.wholeVideoPackets, 0);
    const Seams seams = seamsBeforeCut(clips.recording, clips.cut);

    EngineRun engine;
    ASSERT_NO_FATAL_FAILURE(runEngine(c, clips, before, dir, engine));
    JobRun job;
    ASSERT_NO_FATAL_FAILURE(runJob(c, before, engine.headerUnits, job));
    std::cout << reportLine(c, seams, engine, job) << std::endl;

    EXPECT_TRUE(engine.units.clean()) << "engine: " << engine.units.details;
    EXPECT_TRUE(engine.sound.clean()) << "engine: " << engine.sound.details;
    EXPECT_TRUE(job.ok) << job.status;
    EXPECT_TRUE(job.units.clean()) << "job: " << job.units.details;
    EXPECT_TRUE(job.soundClean) << "job: " << job.soundDetails;
}

std::string rowName(const ::testing::TestParamInfo<RecordingCase>& info) { return info.param.name; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Fast, CleanCutCampaign, ::testing::ValuesIn(cleanCutFastRows()), rowName);
INSTANTIATE_TEST_SUITE_P(All, CleanCutCampaign, ::testing::ValuesIn(wholeCampaignWhenAsked()), rowName);
