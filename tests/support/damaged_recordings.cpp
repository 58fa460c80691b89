/*
 * Builds the damaged-recording rows. recordingOf maps each Take to an encoder recording, either
 * fetched by name from encoderRecordings() or built from clipSettings and adjusted. takeWith,
 * takeCutIntoSlice and damageAlone then name the row after its take through kTakes and set its
 * edit or cut. encoderRecording reports a test failure for an unknown name and returns the first
 * recording, so the caller still gets a case.
 */
#include "tests/support/damaged_recordings.h"

#include <gtest/gtest.h>


namespace testsupport {

namespace {

const RecordingCase& encoderRecording(const std::string& name) {
    for (const RecordingCase& c : encoderRecordings())
        if (c.name == name) return c;
    ADD_FAILURE() << "no encoder recording " << name;
    return encoderRecordings().front();
}

// `c` is taken by value, so the shared encoder recording is left as it was.
RecordingCase withAudio(RecordingCase c, AudioCodec audio, Container container, int channels = 2) {
    c.settings.audio = audio;
    c.settings.container = container;
    c.settings.audioChannels = channels;
    return c;
}

// x265's defaults but for the speed, with the GOP length written out: a 5 s reference ends
// before the second key frame, a 20 s recording cut at 70% holds it.
RecordingCase openGop(bool hev1) {
    RecordingCase c;
    c.settings = clipSettings(VideoCodec::H265, AudioCodec::Aac, Container::Mp4,
                              {"-preset", "medium", "-x265-params",
                               hev1 ? "log-level=error:keyint=250:repeat-headers=1" : "log-level=error:keyint=250"});
    // The hev1 tag goes with repeat-headers=1, which has x265 write its parameter sets into the
    // stream as well.
    if (hev1) c.settings.extraArgs.insert(c.settings.extraArgs.end(), {"-tag:v", "hev1"});
    c.referenceSeconds = 5;
    c.recordingSeconds = 20;
    return c;
}

RecordingCase sized(RecordingCase c, int width, int height, double referenceSeconds, double recordingSeconds) {
    c.settings.width = width;
    c.settings.height = height;
    c.referenceSeconds = referenceSeconds;
    c.recordingSeconds = recordingSeconds;
    return c;
}

// The encoder's defaults at 1080p: the reference holds one IDR picture, the recording three.
RecordingCase fullHd() {
    RecordingCase c;
    c.settings = clipSettings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4, {"-preset", "medium"});
    // Only the frame rate is changed from the defaults, before sized sets the 1080p size and the 5
    // s and 20 s lengths.
    c.settings.fps = 30;
    return sized(c, 1920, 1080, 5, 20);
}

RecordingCase constantRate() {
    RecordingCase c;
    // The constant bit rate comes from x264's nal-hrd=cbr, with the target, minimum, maximum and
    // buffer all at 3M.
    c.settings = clipSettings(VideoCodec::H264, AudioCodec::Aac, Container::Mp4,
                              {"-x264-params", "nal-hrd=cbr:force-cfr=1", "-b:v", "3M", "-minrate", "3M", "-maxrate",
                               "3M", "-bufsize", "3M"});
    return c;
}

RecordingCase chunked(RecordingCase c) {
    // The option is appended after any existing extra arguments. The recording is set to 6 s
    // whatever it was before.
    c.settings.extraArgs.insert(c.settings.extraArgs.end(), {"-chunk_duration", "1000000"});
    c.recordingSeconds = 6;
    return c;
}

struct TakeRow {
    Take take;
    const char* name;
};
// takeName looks names up here, and a take missing from the table is named "take".
const TakeRow kTakes[] = {
    {Take::X264Aac, "x264_aac"},
    {Take::X264AacMono, "x264_aac_mono"},
    {Take::X264Aac51, "x264_aac_51"},
    {Take::X264PcmMov, "x264_pcm_mov"},
    {Take::X264TwosMov, "x264_twos_mov"},
    {Take::X264ImaQtMov, "x264_ima4_mov"},
    {Take::X265Aac, "x265_aac"},
    {Take::X265OpenGopHvc1, "x265_open_gop_hvc1"},
    {Take::X265OpenGopHev1, "x265_open_gop_hev1"},
    {Take::X264FourSlices, "x264_four_slices"},
    {Take::X264StillScene, "x264_still_scene"},
    {Take::X264Aac1080p, "x264_1080p_aac"},
    {Take::X265Aac720p, "x265_720p_aac"},
    {Take::X264Aac720p, "x264_720p_aac"},
    {Take::X264PcmMov720p, "x264_720p_pcm_mov"},
    {Take::X264CbrFiller, "x264_cbr_filler_aac"},
    {Take::X264AacChunked, "x264_aac_chunked"},
    {Take::X264PcmMovChunked, "x264_pcm_mov_chunked"},
};

RecordingCase recordingOf(Take take) {
    // The default x264 recording is fetched first, even for takes that do not use it, and each
    // case returns a copy of it or of another recording.
    const RecordingCase& x264 = encoderRecording("x264_defaults_aac");
    switch (take) {
    case Take::X264Aac: return x264;
    case Take::X264AacMono: return withAudio(x264, AudioCodec::Aac, Container::Mp4, 1);
    case Take::X264Aac51: return encoderRecording("x264_aac_51");
    case Take::X264PcmMov: return withAudio(x264, AudioCodec::PcmS16le, Container::Mov);
    case Take::X264TwosMov: return withAudio(x264, AudioCodec::PcmS16be, Container::Mov);
    case Take::X264ImaQtMov: return withAudio(x264, AudioCodec::ImaAdpcmQt, Container::Mov);
    case Take::X265Aac: return encoderRecording("x265_defaults_aac");
    case Take::X265OpenGopHvc1: return openGop(false);
    case Take::X265OpenGopHev1: return openGop(true);
    case Take::X264FourSlices: {
        RecordingCase c = x264;
        c.settings.extraArgs.insert(c.settings.extraArgs.end(), {"-x264-params", "slices=4"});
        // Four slices per picture, with the cut placed through a picture rather than between
        // pictures.
        c.cut = Cut::ThroughPicture;
        return c;
    }
    case Take::X264StillScene: {
        RecordingCase c = x264;
        // freezeframes replaces frames 1 to 1000000 of one split branch with frame 0 of the other,
        // so the picture stays still after its first frame.
        c.recordingArgs = {"-vf", "split[a][b];[a][b]freezeframes=first=1:last=1000000:replace=0"};
        return c;
    }
    case Take::X264Aac1080p: return fullHd();
    case Take::X265Aac720p: return sized(encoderRecording("x265_defaults_aac"), 1280, 720, 2, 4);
    case Take::X264Aac720p: return sized(x264, 1280, 720, 2, 8);
    case Take::X264PcmMov720p: return sized(withAudio(x264, AudioCodec::PcmS16le, Container::Mov), 1280, 720, 2, 8);
    case Take::X264CbrFiller: return constantRate();
    case Take::X264AacChunked: return chunked(x264);
    case Take::X264PcmMovChunked: return chunked(withAudio(x264, AudioCodec::PcmS16le, Container::Mov));
    }
    // Reached only for a value outside the enum's cases.
    return x264;
}

std::string takeName(Take take) {
    for (const TakeRow& row : kTakes)
        if (row.take == take) return row.name;
    return "take";
}

}  // namespace

RecordingCase takeWith(Take take, const Damage& damage) {
    // Damage alone means the damage is inserted into the recording.
    return takeWith(take, inserted(damage));
}

RecordingCase takeWith(Take take, const Edit& edit) {
    RecordingCase c = recordingOf(take);
    c.name = takeName(take) + "_" + editName(edit);
    c.edit = edit;
    return c;
}

RecordingCase takeCutIntoSlice(Take take, std::int64_t kept) {
    RecordingCase c = recordingOf(take);
    c.name = takeName(take) + "_cut_" + std::to_string(kept) + "_bytes_into_a_slice";
    c.cut = Cut::IntoSlice;
    // The cut goes into a slice, keeping `kept` of its bytes.
    c.sliceBytesKept = kept;
    return c;
}

std::vector<RecordingCase> lostFragments(Take take) {
    constexpr std::int64_t kLost = 128 * kKiB;
    const Spot places[] = {{SpotKind::IntoSlice, 0.2, 300}, {SpotKind::IntoSlice, 0.4, 2000}, {SpotKind::IntoSlice, 0.6, 40}};
    std::vector<RecordingCase> rows;
    // Each of the three places gives one row that removes 128 KiB there, named after the take and
    // the removal.
    for (const Spot& place : places) rows.push_back(takeWith(take, removed(kLost, place)));
    return rows;
}

std::vector<RecordingCase> soundAtTheEdgesOfDamage() {
    // Two 720p x264 rows: 1 MiB of 0xFF and 300 KiB of zeros overwritten at spots named for where
    // they lie against the sound packets.
    return {
        takeWith(Take::X264Aac720p, overwritten(runOf(0xFF, 1 * kMiB), {SpotKind::SliceTailBeforeSound, 0, 1700})),
        takeWith(Take::X264Aac720p, overwritten(runOf(0x00, 300 * kKiB), {SpotKind::IntoSliceAfterSound, 0.3, 375})),
    };
}

RecordingCase damageAlone(Take take, const Damage& damage) {
    RecordingCase c = takeWith(take, damage);
    // The name leads with the damage rather than the take, and Cut::Nothing means no cut is made.
    c.name = damageName(damage) + "_file_" + takeName(take) + "_reference";
    c.cut = Cut::Nothing;
    return c;
}


}  // namespace testsupport
