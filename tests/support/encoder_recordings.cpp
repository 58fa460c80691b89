/*
 * Builds the table of encoder recordings and turns a case into files: a healthy reference, a
 * healthy longer recording, and a damaged file. The damaged file is either a clip cut at a
 * fraction of the recording's bytes, or a copy written with the case's edit. damagedRecording
 * finds the cut point in the recording's packets, places the edit with placeEdit and writes the
 * copy with writeEditedCopy. expectedOf then reads the same healthy recording, cut and edited
 * range to say what a repair must give back.
 */
#include "tests/support/encoder_recordings.h"

#include <gtest/gtest.h>


#include "mp4/nal_header.h"
#include "tests/support/clip_packets.h"
#include "tests/support/test_files.h"

namespace testsupport {

namespace {

// The fraction of the recording's bytes that Cut::SeventyPercent keeps, and below which both
// cut-finding helpers skip packets.
constexpr double kCut = 0.7;

ClipSettings settings(VideoCodec video, AudioCodec audio, Container container, std::vector<std::string> extra,
                      int channels = 2) {
    ClipSettings s = clipSettings(video, audio, container, std::move(extra));
    // The channel count goes onto the built settings, stereo unless a row asks for 6 or 4.
    s.audioChannels = channels;
    return s;
}

ClipSettings lasting(ClipSettings s, double seconds) {
    // The settings come by value, so the reference and the recording each get their own length
    // from one shared ClipSettings.
    s.seconds = seconds;
    return s;
}

// Inside a sample of several units near 70% of the recording's bytes: after two of its units,
// in the middle of the third.
std::int64_t cutThroughPicture(const std::string& recording, const std::vector<clippackets::MediaPacket>& packets) {
    const std::string bytes = readFile(recording);
    for (const clippackets::MediaPacket& p : packets) {
        // Audio packets and those starting below 70% of the file size are skipped; the first video
        // packet left with three or more units is used.
        if (p.audio || double(p.pos) < kCut * double(bytes.size())) continue;
        const auto units = clippackets::lengthPrefixedUnits(bytes.substr(std::size_t(p.pos), std::size_t(p.size)));
        // Unit offsets count from the packet start, since only its bytes were split. units[1].end
        // is where the third unit's length word starts, +4 steps over that word, and half its NAL
        // lands mid-unit. Example: a packet at 700000 with units[1].end 1200 and a 3000-byte third
        // NAL gives 700000 + 1200 + 4 + 1500 = 702704.
        if (units.size() >= 3) return p.pos + std::int64_t(units[1].end + 4 + units[2].nal.size() / 2);
    }
    // With no such packet the test is failed but runs on, with a cut of 0.
    ADD_FAILURE() << "no sample of three units after 70% of " << recording;
    return 0;
}

// `kept` bytes into the first picture slice (of over 200 bytes) of a video sample near 70% of the
// recording's bytes.
std::int64_t cutIntoSlice(const std::string& recording, const std::vector<clippackets::MediaPacket>& packets,
                          bool hevc, std::int64_t kept) {
    const std::string bytes = readFile(recording);
    for (const clippackets::MediaPacket& p : packets) {
        if (p.audio || double(p.pos) < kCut * double(bytes.size())) continue;
        // Offset in the packet of the current unit's length word: the previous unit's end, 0 for
        // the first.
        std::int64_t unitAt = 0;
        for (const auto& unit : clippackets::lengthPrefixedUnits(bytes.substr(std::size_t(p.pos), std::size_t(p.size)))) {
            // The first picture-type unit with a NAL over 200 bytes is taken, and other units only
            // move unitAt on. Example: a slice at packet offset 48, in a packet at 900000, with
            // kept 300 gives 900000 + 48 + 4 + 300 = 900352.
            if (mp4::isPictureType(mp4::nalTypeOf(std::uint8_t(unit.nal[0]), hevc), hevc) && unit.nal.size() > 200)
                return p.pos + unitAt + 4 + kept;
            unitAt = std::int64_t(unit.end);
        }
    }
    ADD_FAILURE() << "no picture slice after 70% of " << recording;
    return 0;
}

// The reference lasts 1.6 s and the recording 4 s. x264 gets a key frame every 2 s, so that the
// reference holds one IDR picture and the recording several (x264 alternates idr_pic_id); x265
// one every second, so that the reference shows a CRA picture as well.
const std::vector<std::string> kX264Defaults = {"-preset", "medium", "-crf", "23", "-g", "50"};
const std::vector<std::string> kX265Defaults = {"-preset", "medium", "-x265-params", "log-level=error:keyint=25"};

}  // namespace

const std::vector<RecordingCase>& encoderRecordings() {
    // Built once on the first call; every caller shares this vector.
    static const std::vector<RecordingCase> cases = {
        {"x264_defaults_aac", settings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4, kX264Defaults)},
        {"x264_baseline_aac",
         settings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4, {"-profile:v", "baseline", "-g", "50"})},
        {"x264_aud_aac", settings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4, {"-x264-params", "aud=1:keyint=50"})},
        {"x264_high_pcm_mov_2997",
         settings(VideoCodec::H264, AudioCodec::PcmS16le, Container::Mov, {"-b:v", "6M", "-r", "30000/1001", "-g", "60"})},
        {"x264_aac_51", settings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4, kX264Defaults, 6)},
        {"x264_ima_adpcm_mov", settings(VideoCodec::H264, AudioCodec::ImaAdpcmWav, Container::Mov, {"-g", "25"})},
        {"x264_ima_adpcm_qt_mov", settings(VideoCodec::H264, AudioCodec::ImaAdpcmQt, Container::Mov, {"-g", "25"})},
        {"x264_camera_gop_pyramid_aac",
         settings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4,
                  {"-g", "15", "-bf", "2", "-x264-params", "b-pyramid=normal:open-gop=1", "-b:v", "3M"})},
        {"x264_hole_of_zeros_aac", settings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4, kX264Defaults),
         inserted(runOf(0, 40 << 20))},
        {"x265_defaults_aac", settings(VideoCodec::H265, AudioCodec::Aac, Container::Mp4, kX265Defaults)},
        {"x265_noisy_aac",
         settings(VideoCodec::H265, AudioCodec::Aac, Container::Mp4,
                  {"-b:v", "4M", "-x265-params", "log-level=error:keyint=25", "-vf", "noise=alls=40:allf=t"})},
        {"x265_pcm_mov", settings(VideoCodec::H265, AudioCodec::PcmS16le, Container::Mov, kX265Defaults)},
        // Quad sound: the encoder gives it channel configuration 0 and a program config element.
        {"x264_aac_quad",
         settings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4, {"-g", "50", "-channel_layout", "quad"}, 4)},
    };
    return cases;
}

DamagedRecording damagedRecording(const RecordingCase& c, const TempDir& dir) {
    DamagedRecording r;
    // Only the recording gets recordingArgs, after the row's own extra arguments.
    ClipSettings recordingSettings = lasting(c.settings, c.recordingSeconds);
    recordingSettings.extraArgs.insert(recordingSettings.extraArgs.end(), c.recordingArgs.begin(), c.recordingArgs.end());
    r.hevc = c.settings.video == VideoCodec::H265;
    r.reference = clip(lasting(c.settings, c.referenceSeconds));
    r.recording = clip(recordingSettings);
    const bool cutAtFraction = c.cut == Cut::SeventyPercent || c.cut == Cut::AtFraction;
    r.damaged = cutAtFraction ? cutClip(recordingSettings, c.cut == Cut::AtFraction ? c.cutFraction : kCut) : r.recording;
    // A clip that cannot be made fails the test and leaves every path empty.
    if (r.reference.empty() || r.recording.empty() || r.damaged.empty()) {
        ADD_FAILURE() << "clips of " << c.name << " could not be made";
        return {};
    }
    // The case counts as edited unless its edit is an insert of no damage.
    const bool edited = c.edit.kind != EditKind::Insert || c.edit.damage.kind != DamageKind::None;
    // A fraction cut with no edit needs no copy: the cut clip is the damaged file, and its size is
    // the kept bytes.
    if (cutAtFraction && !edited) {
        r.cut = fileSize(r.damaged);
        return r;
    }
    const RecordingLayout layout = layoutOf(r.recording, r.hevc);
    const std::vector<clippackets::MediaPacket> packets = clippackets::packetsOf(r.recording);
    // For ThroughPicture and IntoSlice the cut is found in the healthy recording's packets;
    // Cut::Nothing keeps 0 bytes.
    r.cut = cutAtFraction ? fileSize(r.damaged)
            : c.cut == Cut::ThroughPicture ? cutThroughPicture(r.recording, packets)
            : c.cut == Cut::IntoSlice ? cutIntoSlice(r.recording, packets, r.hevc, c.sliceBytesKept)
                                      : 0;
    // A file of damage alone: the damage is all there is.
    PlacedEdit placed{c.edit, {0, 0, true}, 0};
    // With Cut::Nothing the 0..0 range stays, so the damage is written at offset 0 of a file
    // holding nothing of the recording.
    if (c.cut != Cut::Nothing) placed = placeEdit(c.edit, layout, r.cut, layoutOf(r.reference, r.hevc));
    r.edited = placed.range;
    r.damaged = dir.file("damaged.bin");
    // An edited case whose edit found no place fails here, as does a failed write. An unedited
    // case still gets a copy, cut at r.cut with no damage.
    if ((edited && !placed.range.any) || !writeEditedCopy(layout, r.cut, placed, r.recording, r.damaged)) {
        ADD_FAILURE() << "could not write the damaged file of " << c.name;
        return {};
    }
    return r;
}

ExpectedRecovery expectedOf(const DamagedRecording& r) {
    // The cut and the edited range are offsets in the healthy recording, so its layout is the one
    // read.
    return expectedRecovery(layoutOf(r.recording, r.hevc), r.cut, r.edited);
}

}  // namespace testsupport
