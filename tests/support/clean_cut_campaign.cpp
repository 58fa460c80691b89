#include "tests/support/clean_cut_campaign.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace testsupport {

namespace {

// splitmix64: the same numbers from a seed on every platform and standard library, which the
// standard distributions do not promise.
class SeededNumbers {
public:
    explicit SeededNumbers(std::uint64_t seed) : state_(seed) {}

    std::uint64_t next() {
        std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    std::size_t below(std::size_t n) { return std::size_t(next() % n); }
    // A number from `low` to `high` in steps of `step`.
    double between(double low, double high, double step) {
        return low + step * double(below(std::size_t(std::lround((high - low) / step)) + 1));
    }
    template <typename T>
    const T& pick(const std::vector<T>& options) {
        return options[below(options.size())];
    }

private:
    std::uint64_t state_;
};

// What a picture of a megapixel costs an encoder thread at each preset, in seconds (noisy
// pictures, measured on a busy development machine): rows are kept within an encoding budget.
struct Preset {
    const char* name;
    double secondsPerMegapixelFrame;
};
const std::vector<Preset> kX264Presets = {{"ultrafast", 0.012}, {"superfast", 0.02}, {"veryfast", 0.045},
                                          {"faster", 0.06},     {"fast", 0.1},       {"medium", 0.16},
                                          {"slow", 0.25}};
const std::vector<Preset> kX265Presets = {
    {"ultrafast", 0.075}, {"superfast", 0.085}, {"veryfast", 0.11}, {"faster", 0.12}, {"fast", 0.19}};
// Encoder seconds a row's two clips may take together.
constexpr double kEncodingBudget = 80;

struct FrameSize {
    int width;
    int height;
};
// Repeated entries weigh more. Large pictures at camera rates give samples of 64 to 128 KiB, whose
// length words read 00 01 (see Seams).
const std::vector<FrameSize> kSizes = {{640, 360}, {848, 480}, {960, 540}, {1280, 720},
                                       {1280, 720}, {1920, 1080}, {1920, 1080}};
const std::vector<std::string> kRates = {"25", "30", "50", "60", "30000/1001"};
const std::vector<int> kGops = {12, 15, 24, 30, 48, 60, 120, 250};
// About 60% with B-frames.
const std::vector<int> kBFrames = {0, 0, 2, 2, 3};

struct Sound {
    AudioCodec codec;
    int rate;
    int channels;
};
// AAC stereo of a steady tone ends its packets in zeros more often than not; PCM lies in MOVs.
const std::vector<Sound> kSounds = {
    {AudioCodec::Aac, 44100, 1},      {AudioCodec::Aac, 48000, 1},      {AudioCodec::Aac, 44100, 2},
    {AudioCodec::Aac, 48000, 2},      {AudioCodec::Aac, 48000, 2},      {AudioCodec::Aac, 44100, 2},
    {AudioCodec::PcmS16le, 48000, 2}, {AudioCodec::PcmS16be, 44100, 2}, {AudioCodec::PcmS24le, 48000, 2},
    {AudioCodec::PcmS24le, 44100, 1},
};
const std::vector<Picture> kPictures = {Picture::TestPattern, Picture::Fractal, Picture::Life, Picture::Automaton};
const std::vector<int> kNoise = {0, 2, 4, 8};
const std::vector<double> kHiss = {0, 0, 0, 0.0005, 0.002, 0.01};

double framesPerSecond(const std::string& rate) {
    const std::size_t slash = rate.find('/');
    return slash == std::string::npos ? std::stod(rate) : std::stod(rate.substr(0, slash)) / std::stod(rate.substr(slash + 1));
}

// The longest recording the encoding budget leaves room for beside the reference.
double longestRecording(const CampaignSettings& s, const Preset& preset) {
    const double perSecond = double(s.width) * s.height / 1e6 * framesPerSecond(s.rate) * preset.secondsPerMegapixelFrame;
    return kEncodingBudget / perSecond - s.referenceSeconds;
}

// A faster preset, then a smaller picture, until a recording of 6 s fits the budget.
void fitBudget(CampaignSettings& s, SeededNumbers& numbers) {
    const std::vector<Preset>& presets = s.video == VideoCodec::H265 ? kX265Presets : kX264Presets;
    std::size_t preset = numbers.below(presets.size());
    std::size_t size = numbers.below(kSizes.size());
    for (;;) {
        s.width = kSizes[size].width;
        s.height = kSizes[size].height;
        if (longestRecording(s, presets[preset]) >= 6 || (preset == 0 && size == 0)) break;
        if (preset > 0)
            --preset;
        else
            --size;
    }
    s.preset = presets[preset].name;
    s.recordingSeconds = numbers.between(6, std::clamp(longestRecording(s, presets[preset]), 6.0, 20.0), 0.5);
}

std::string soundName(const CampaignSettings& s) {
    const char* codec = s.audio == AudioCodec::Aac        ? "aac"
                        : s.audio == AudioCodec::PcmS16le ? "s16le"
                        : s.audio == AudioCodec::PcmS16be ? "s16be"
                                                          : "s24le";
    return std::string(codec) + (s.channels == 1 ? "_mono" : "_stereo") + std::to_string(s.audioRate / 1000) + "k";
}

std::string rowName(const std::string& label, const CampaignSettings& s) {
    const std::string rate = s.rate == "30000/1001" ? "2997" : s.rate;
    const std::string quality = s.kbits > 0 ? std::to_string(s.kbits) + "k" : "crf" + std::to_string(s.crf);
    return label + (s.video == VideoCodec::H265 ? "_x265_" : "_x264_") + std::to_string(s.height) + "p" + rate + "_bf" +
           std::to_string(s.bFrames) + "_" + quality + "_" + soundName(s) + "_cut" +
           std::to_string(std::lround(s.cutFraction * 100));
}

// Encoder options. The encoders run on one thread each: the campaign runs its rows side by side.
std::vector<std::string> encoderArgs(const CampaignSettings& s) {
    std::vector<std::string> args = {"-preset", s.preset};
    if (s.kbits > 0)
        args.insert(args.end(), {"-b:v", std::to_string(s.kbits) + "k"});
    else
        args.insert(args.end(), {"-crf", std::to_string(s.crf)});
    if (s.video == VideoCodec::H265) {
        args.insert(args.end(), {"-x265-params", "log-level=error:pools=1:frame-threads=1:keyint=" + std::to_string(s.gop) +
                                                     ":bframes=" + std::to_string(s.bFrames)});
    } else {
        args.insert(args.end(), {"-threads", "1", "-g", std::to_string(s.gop), "-bf", std::to_string(s.bFrames)});
    }
    return args;
}

// Seeds picked from the first 600 so that the seams mostly lie in recordings with B-frames and
// many come before samples of 64 to 128 KiB: the AAC stereo rows with B-frames, first those
// whose bit rate makes pictures of about that length and those of 1080p at constant quality,
// then the first others; a few AAC stereo rows without B-frames, AAC mono ones, PCM ones.
const std::vector<std::uint64_t> kCampaignSeeds = {
    1,  2,  3,  4,  5,  6,  7,  8,  9,   10,  11,  12,  13,  14,  15,  16,  17,  18,  19,  20,  21,  22,
    23, 24, 25, 27, 28, 29, 30, 31, 32,  33,  36,  37,  38,  39,  40,  41,  42,  45,  46,  48,  49,  55,
    69, 71, 74, 76, 82, 88, 99, 103, 106, 108, 112, 114, 115, 120, 136, 149, 167, 451, 559, 594,
};

}  // namespace

RecordingCase campaignRow(const std::string& label, const CampaignSettings& s) {
    RecordingCase c;
    c.name = rowName(label, s);
    ClipSettings& clip = c.settings;
    clip.video = s.video;
    clip.audio = s.audio;
    clip.container = s.audio == AudioCodec::Aac ? Container::Mp4 : Container::Mov;
    clip.width = s.width;
    clip.height = s.height;
    clip.rate = s.rate;
    clip.audioRate = s.audioRate;
    clip.audioChannels = s.channels;
    clip.picture = s.picture;
    clip.pictureNoise = s.pictureNoise;
    clip.hiss = s.hiss;
    clip.extraArgs = encoderArgs(s);
    c.referenceSeconds = s.referenceSeconds;
    c.recordingSeconds = s.recordingSeconds;
    c.cut = Cut::AtFraction;
    c.cutFraction = s.cutFraction;
    return c;
}

CampaignSettings generatedSettings(std::uint64_t seed) {
    SeededNumbers numbers(seed);
    CampaignSettings s;
    s.video = numbers.below(5) < 3 ? VideoCodec::H264 : VideoCodec::H265;
    const bool constantQuality = numbers.below(5) < 3;
    s.crf = int(numbers.between(16, 28, 1));
    const double bitsPerPixel = numbers.between(0.04, 0.45, 0.01);
    s.gop = numbers.pick(kGops);
    s.bFrames = numbers.pick(kBFrames);
    s.rate = numbers.pick(kRates);
    const Sound& sound = numbers.pick(kSounds);
    s.audio = sound.codec;
    s.audioRate = sound.rate;
    s.channels = sound.channels;
    s.picture = numbers.pick(kPictures);
    s.pictureNoise = numbers.pick(kNoise);
    s.hiss = numbers.pick(kHiss);
    s.referenceSeconds = numbers.between(2, 5, 0.5);
    s.cutFraction = numbers.between(0.2, 0.95, 0.01);
    fitBudget(s, numbers);
    // Camera-like rates: a picture of 1080p at 0.3 bits a pixel takes about 75 KiB.
    if (!constantQuality)
        s.kbits = int(std::lround(bitsPerPixel * s.width * s.height * framesPerSecond(s.rate) / 100000)) * 100;
    return s;
}

const std::vector<RecordingCase>& cleanCutCampaign() {
    static const std::vector<RecordingCase> rows = [] {
        std::vector<RecordingCase> out;
        for (std::size_t i = 0; i < kCampaignSeeds.size(); ++i) {
            const std::string label = (i < 9 ? "c0" : "c") + std::to_string(i + 1);
            out.push_back(campaignRow(label, generatedSettings(kCampaignSeeds[i])));
        }
        return out;
    }();
    return rows;
}

// 640x360 at 25 fps, 6 s behind a reference of 2 s. Noise of strength 16 at crf 16 makes nearly
// every picture 64 to 128 KiB long: the seams behind AAC stereo then read as false units. x265's
// pictures over 24-bit PCM with a little hiss: the sound's data holds a false unit that reaches
// over the pictures behind it. And 16-bit big-endian PCM, which comes back little-endian.
const std::vector<RecordingCase>& cleanCutFastRows() {
    static const std::vector<RecordingCase> rows = [] {
        CampaignSettings x264Seam;
        x264Seam.bFrames = 3;
        x264Seam.gop = 25;
        x264Seam.crf = 16;
        x264Seam.pictureNoise = 16;
        x264Seam.cutFraction = 0.55;
        CampaignSettings x265Seam = x264Seam;
        x265Seam.video = VideoCodec::H265;
        x265Seam.preset = "ultrafast";
        x265Seam.audioRate = 44100;
        CampaignSettings pcm;
        pcm.video = VideoCodec::H265;
        pcm.preset = "ultrafast";
        pcm.kbits = 2900;
        pcm.audio = AudioCodec::PcmS24le;
        pcm.hiss = 0.0005;
        pcm.picture = Picture::Fractal;
        pcm.pictureNoise = 8;
        pcm.cutFraction = 0.74;
        CampaignSettings bigEndian;
        bigEndian.bFrames = 2;
        bigEndian.audio = AudioCodec::PcmS16be;
        bigEndian.audioRate = 44100;
        bigEndian.channels = 1;
        bigEndian.cutFraction = 0.6;
        return std::vector<RecordingCase>{campaignRow("f1", x264Seam), campaignRow("f2", x265Seam),
                                          campaignRow("f3", pcm), campaignRow("f4", bigEndian)};
    }();
    return rows;
}

Seams seamsBeforeCut(const RecordingLayout& recording, std::int64_t cut) {
    Seams seams;
    for (std::size_t i = 1; i < recording.samples.size(); ++i) {
        const LaidSample& audio = recording.samples[i - 1];
        const LaidSample& video = recording.samples[i];
        if (!audio.audio || video.audio || audio.end - audio.at < 4 || audio.end != video.at || video.end > cut)
            continue;
        const char* end = recording.bytes.data() + audio.end;
        if (end[-3] != 0 || end[-2] != 0 || (end[-1] == 0 && end[-4] != 0)) continue;
        ++seams.count;
        const std::int64_t size = video.end - video.at;
        seams.beforeLongSample += size >= 0x10000 && size < 0x20000;
    }
    return seams;
}

}  // namespace testsupport
