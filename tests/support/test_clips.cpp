/*
 * Turns a ClipSettings into an ffmpeg command by looking up each codec, container and picture in
 * small tables, and generates each clip once into the clip folder under a name built from every
 * one of its settings. clip runs clipCommand through produceOnce, which writes to a per-process
 * name and hard-links the result into place. cutClip builds on clip, making a truncated copy of
 * the finished clip through produceOnce in the same way. The name is the cache key, so a new
 * setting that changes the command must also change the name, or tests will reuse a clip made with
 * other settings.
 */
#include "tests/support/test_clips.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <sstream>
#include <utility>

#include "tests/support/test_files.h"
#include "tests/support/test_process.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

// The tag goes into the clip name; args are ffmpeg output options appended after the inputs.
struct VideoRecipe {
    VideoCodec codec;
    const char* tag;
    std::vector<std::string> args;
};
struct AudioRecipe {
    AudioCodec codec;
    const char* tag;
    std::vector<std::string> args;
};

// The None row must stay last: recipeFor falls back to table.back(), so a codec without a row of
// its own gets the None options.
const std::vector<VideoRecipe>& videoRecipes() {
    static const std::vector<VideoRecipe> table = {
        {VideoCodec::H264, "h264", {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-pix_fmt", "yuv420p"}},
        {VideoCodec::H264NoBFrames, "h264nob", {"-c:v", "libx264", "-preset", "veryfast", "-profile:v", "high", "-bf", "0", "-pix_fmt", "yuv420p"}},
        {VideoCodec::H265, "h265", {"-c:v", "libx265", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-x265-params", "log-level=error", "-tag:v", "hvc1"}},
        {VideoCodec::None, "novideo", {"-vn"}},
    };
    return table;
}

// As with the video table, None is last and is the fallback row.
const std::vector<AudioRecipe>& audioRecipes() {
    static const std::vector<AudioRecipe> table = {
        {AudioCodec::Aac, "aac", {"-c:a", "aac", "-b:a", "128k"}},
        {AudioCodec::PcmS16be, "twos", {"-c:a", "pcm_s16be"}},
        {AudioCodec::PcmS16le, "sowt", {"-c:a", "pcm_s16le"}},
        {AudioCodec::PcmS24le, "in24", {"-c:a", "pcm_s24le"}},
        {AudioCodec::ImaAdpcmQt, "ima4", {"-c:a", "adpcm_ima_qt"}},
        {AudioCodec::ImaAdpcmWav, "imawav", {"-c:a", "adpcm_ima_wav"}},
        {AudioCodec::None, "noaudio", {"-an"}},
    };
    return table;
}

struct ContainerRecipe {
    Container container;
    const char* format;
    const char* extension;
};
// format is passed to -f and extension ends the clip name; containerRecipe falls back to the first
// row, Mp4.
const ContainerRecipe kContainers[] = {
    {Container::Mp4, "mp4", ".mp4"},
    {Container::Mov, "mov", ".mov"},
    {Container::ThreeGp, "3gp", ".3gp"},
};

const ContainerRecipe& containerRecipe(Container container) {
    for (const ContainerRecipe& row : kContainers)
        if (row.container == container) return row;
    return kContainers[0];
}

// A linear search over a few rows that returns the last row when no codec matches.
template <typename Table, typename Codec>
const auto& recipeFor(const Table& table, Codec codec) {
    for (const auto& row : table)
        if (row.codec == codec) return row;
    return table.back();
}

// How each kind of picture is generated. The generated ones but the test pattern are slow at large
// sizes: they are drawn at a quarter of the width and height and scaled up, cells kept square.
struct PictureRecipe {
    Picture picture;
    const char* tag;
    const char* source;  // the lavfi source with its options, without size and rate
    // Divisor of the width and height the source is drawn at; 1 draws at full size. With 320x240
    // and a divisor of 4, the picture is drawn at 80x60 and scaled back up.
    int shrink;
};
const PictureRecipe kPictures[] = {
    {Picture::TestPattern, "", "testsrc2", 1},
    {Picture::Fractal, "fractal", "mandelbrot=maxiter=256", 4},
    {Picture::Life, "life", "life=ratio=0.3:seed=7:mold=8:life_color=#ffcc33:death_color=#202080", 4},
    {Picture::Automaton, "automaton", "cellauto=rule=30:seed=7", 4},
};

const PictureRecipe& pictureRecipe(Picture picture) {
    for (const PictureRecipe& row : kPictures)
        if (row.picture == picture) return row;
    return kPictures[0];
}

// Default stream formatting writes 2 as "2" and 0.9 as "0.9". The same text goes into both the -t
// or duration option and the clip name, so the two always agree.
std::string number(double value) {
    std::ostringstream s;
    s << value;
    return s.str();
}

std::string frameRate(const ClipSettings& settings) {
    // A fractional rate string takes precedence over the integer fps.
    return settings.rate.empty() ? std::to_string(settings.fps) : settings.rate;
}

// The picture's input options. The test pattern takes its length as an option of its own; the
// other sources have none and take -t before the input.
std::vector<std::string> pictureInput(const ClipSettings& settings, const std::string& duration) {
    const PictureRecipe& recipe = pictureRecipe(settings.picture);
    const std::string size = std::to_string(settings.width) + "x" + std::to_string(settings.height);
    const std::string drawn = std::to_string(settings.width / recipe.shrink) + "x" +
                              std::to_string(settings.height / recipe.shrink);
    const std::string source = recipe.source;
    // Sources that already carry options get ':' instead of '='. For example,
    // "mandelbrot=maxiter=256" becomes "mandelbrot=maxiter=256:size=80x60:rate=25", and "testsrc2"
    // becomes "testsrc2=size=320x240:rate=25".
    std::string graph = source + (source.find('=') == std::string::npos ? "=" : ":") + "size=" + drawn +
                        ":rate=" + frameRate(settings);
    std::vector<std::string> input = {"-f", "lavfi"};
    if (settings.picture == Picture::TestPattern)
        graph += ":duration=" + duration;
    else
        input.insert(input.begin(), {"-t", duration});
    // Nearest-neighbour scaling enlarges each drawn pixel into a sharp 4x4 block instead of
    // blurring the cells.
    if (recipe.shrink > 1) graph += ",scale=" + size + ":flags=neighbor";
    if (settings.pictureNoise > 0) graph += ",noise=alls=" + std::to_string(settings.pictureNoise) + ":allf=t";
    input.insert(input.end(), {"-i", graph});
    return input;
}

// The tone with beeps, with hiss mixed in when asked for.
std::string soundSource(const ClipSettings& settings, const std::string& duration) {
    const std::string rate = "sample_rate=" + std::to_string(settings.audioRate);
    const std::string tone = "sine=frequency=440:beep_factor=4:" + rate + ":duration=" + duration;
    if (settings.hiss <= 0) return tone;
    // The labelled tone and hiss are mixed by amix; normalize=0 leaves their levels unscaled. A
    // hiss of 0.05 gives amplitude=0.05.
    return tone + "[tone];anoisesrc=" + rate + ":amplitude=" + number(settings.hiss) + ":seed=7:duration=" + duration +
           "[hiss];[tone][hiss]amix=inputs=2:normalize=0";
}

std::string clipName(const ClipSettings& settings) {
    std::ostringstream name;
    std::string rate = frameRate(settings);
    // A '/' would act as a path separator, so "30000/1001" becomes "30000_1001".
    std::replace(rate.begin(), rate.end(), '/', '_');
    // With the default settings this gives "h264-aac-2s-320x240-25fps-48000hz2ch.mp4".
    name << recipeFor(videoRecipes(), settings.video).tag << '-' << recipeFor(audioRecipes(), settings.audio).tag << '-'
         << number(settings.seconds) << "s-" << settings.width << 'x' << settings.height << '-' << rate << "fps-"
         << settings.audioRate << "hz" << settings.audioChannels << "ch";
    if (settings.picture != Picture::TestPattern) name << '-' << pictureRecipe(settings.picture).tag;
    if (settings.pictureNoise > 0) name << "-noise" << settings.pictureNoise;
    if (settings.hiss > 0) name << "-hiss" << number(settings.hiss);
    if (!settings.extraArgs.empty()) {
        std::string joined;
        // The separator byte keeps {"ab","c"} and {"a","bc"} from joining to the same text; the
        // hex hash then stands for all the extra options in the name.
        for (const std::string& a : settings.extraArgs) joined += a + '\x1f';
        name << '-' << std::hex << std::hash<std::string>{}(joined);
    }
    name << containerRecipe(settings.container).extension;
    return name.str();
}

}  // namespace

// The folder comes from a macro that the build defines.
std::string clipDir() { return VANTOREL_TEST_CLIP_DIR; }

// Writes through a private name and links it into place, so parallel test programs asking for
// the same clip never see a half-written file. The first one to finish wins: the encoders are
// not deterministic from run to run (x265 with threads), and a test that read one version must
// not find another in its place a moment later.
bool produceOnce(const std::string& path, const std::function<bool(const std::string&)>& make) {
    // If the file already exists, make is not called at all.
    if (fileExists(path)) return true;
    std::error_code ec;
    // Passing the error code means an existing folder, or a failure to create one, does not throw.
    fs::create_directories(clipDir(), ec);
    fs::path target(path);
    // The pid keeps parallel makers off each other's files. The part file sits beside the target,
    // because a hard link needs both names on the same file system.
    std::string part = (target.parent_path() / ("part" + std::to_string(getpid()) + "-" + target.filename().string())).string();
    if (!make(part)) {
        fs::remove(part, ec);
        return false;
    }
    // errno is only read when link fails. EEXIST means another process placed its version first;
    // that version is kept and counted as success, and our part file is removed either way.
    const bool linked = ::link(part.c_str(), path.c_str()) == 0 || errno == EEXIST;
    fs::remove(part, ec);
    return linked;
}


ClipSettings clipSettings(VideoCodec video, AudioCodec audio, Container container, std::vector<std::string> extraArgs) {
    ClipSettings s;
    s.video = video;
    s.audio = audio;
    s.container = container;
    s.extraArgs = std::move(extraArgs);
    return s;
}

std::vector<std::string> clipCommand(const ClipSettings& settings, const std::string& output) {
    const std::string duration = number(settings.seconds);
    // -y lets ffmpeg overwrite the part file, and -nostdin keeps it from waiting on the terminal.
    std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y"};
    // The picture input comes first, then the sound. A None codec adds no input, and its recipe's
    // -vn or -an is added later.
    if (settings.video != VideoCodec::None) {
        const std::vector<std::string> picture = pictureInput(settings, duration);
        cmd.insert(cmd.end(), picture.begin(), picture.end());
    }
    if (settings.audio != AudioCodec::None) {
        cmd.insert(cmd.end(), {"-f", "lavfi", "-i", soundSource(settings, duration)});
        cmd.insert(cmd.end(), {"-ac", std::to_string(settings.audioChannels)});
    }
    const auto& video = recipeFor(videoRecipes(), settings.video).args;
    const auto& audio = recipeFor(audioRecipes(), settings.audio).args;
    cmd.insert(cmd.end(), video.begin(), video.end());
    cmd.insert(cmd.end(), audio.begin(), audio.end());
    // Extra options come after the codec options and before the format and output name.
    cmd.insert(cmd.end(), settings.extraArgs.begin(), settings.extraArgs.end());
    cmd.insert(cmd.end(), {"-f", containerRecipe(settings.container).format, output});
    return cmd;
}

std::string clip(const ClipSettings& settings) {
    const std::string path = clipDir() + "/" + clipName(settings);
    std::string errors;
    // errors keeps the stderr of the ffmpeg run, for the failure message.
    bool ok = produceOnce(path, [&](const std::string& part) {
        ProcessResult r = runProcess(clipCommand(settings, part));
        errors = r.err;
        return r.exitCode == 0;
    });
    if (!ok) {
        ADD_FAILURE() << "ffmpeg could not make " << path << ": " << errors;
        // ADD_FAILURE marks the test failed without stopping it, so callers must check for the
        // empty path.
        return {};
    }
    return path;
}

std::string cutClip(const ClipSettings& settings, double fraction) {
    const std::string source = clip(settings);
    if (source.empty()) return {};
    fs::path src(source);
    // The cut sits beside its source as "cut0.9-<clip name>", so each fraction gets a file of its
    // own.
    const std::string path =
        (src.parent_path() / ("cut" + number(fraction) + "-" + src.filename().string())).string();
    if (!produceOnce(path, [&](const std::string& part) { return truncatedCopy(source, part, fraction); })) {
        ADD_FAILURE() << "could not cut " << source;
        return {};
    }
    return path;
}

std::string indexLessX264Recording() {
    ClipSettings settings;
    settings.width = 1280;
    settings.height = 720;
    settings.seconds = 12;
    settings.audio = AudioCodec::None;
    settings.extraArgs = {"-b:v", "6M"};
    // A fraction of 0.9 keeps the first 90% of the clip's bytes.
    return cutClip(settings, 0.9);
}

}  // namespace testsupport
