#include "repair/sound_in_junk.h"

#include <algorithm>
#include <cstdlib>
#include <numeric>

#include "media/aac_frame_probe.h"
#include "media/aac_frame_start.h"
#include "repair/qt_ima_format.h"

namespace {

// Samples looked at to judge a chunk.
constexpr std::int64_t kJudgedSamples = 4096;
// Steps between neighbouring samples of sound stay well below the samples themselves; those of
// uniformly random values average 4/3 of them.
constexpr double kMostStepShare = 1.0;
// Bytes of uncompressed sound that must change like sound on their own.
constexpr std::int64_t kEdgeBytes = 256;
// Sample frames in the smallest packet a muxer cuts uncompressed sound into.
constexpr std::int64_t kLeastPacketFrames = 256;
constexpr std::int64_t kLeastPacketBlocks = 4;

// The end of the frames that follow one another from `at`, or `at` when none starts there.
std::int64_t chainEnd(aac::FrameProbe& probe, std::uint8_t* run, std::int64_t length, std::int64_t at) {
    while (at < length) {
        const std::size_t frame = probe.soundFrameAt(run + at, std::size_t(length - at));
        if (frame == 0) break;
        at += std::int64_t(frame);
    }
    return at;
}

// The frames that chain from the run's start and those that chain to its end: a run of the
// stream's sound opens with a whole frame and ends with one, and whatever stands beside them (a
// slice's tail before them, a refused picture's head behind them, junk) is no sound.
std::vector<SoundPart> aacSound(std::uint8_t* run, std::int64_t length, std::int64_t bound, aac::FrameProbe& probe,
                                const mp4::ChannelElement& first) {
    const std::int64_t head = chainEnd(probe, run, length, 0);
    if (head == length) return {SoundPart{0, length}};
    std::vector<SoundPart> parts;
    if (head > 0) parts.push_back({0, head});
    for (std::int64_t at = std::max<std::int64_t>(head + 1, length - bound); at < length; ++at) {
        if (!opensWithChannelElement(run + at, std::size_t(length - at), first) &&
            aac::adtsFrameLength(run + at, std::size_t(length - at)) == 0)
            continue;
        if (chainEnd(probe, run, length, at) == length) {
            // Bytes before the sound read with its first frame as one are no sound.
            const std::size_t frame = probe.soundFrameAt(run + at, std::size_t(length - at));
            const std::size_t inner = probe.innerFrameStart(run + at, std::size_t(length - at), frame);
            parts.push_back({at + std::int64_t(inner), length});
            break;
        }
    }
    return parts;
}

std::int32_t sampleAt(const std::uint8_t* b, int bytes, bool bigEndian) {
    std::uint32_t value = 0;
    for (int i = 0; i < bytes; ++i) value |= std::uint32_t(b[bigEndian ? bytes - 1 - i : i]) << (8 * i);
    const int shift = 32 - 8 * bytes;
    return std::int32_t(value << shift) >> shift;
}

}  // namespace

bool changesLikeSound(const std::uint8_t* bytes, std::int64_t length, int bitsPerSample, int channels,
                      bool bigEndian) {
    const int width = bitsPerSample / 8;
    if (width < 2 || width > 4 || bitsPerSample % 8 != 0 || channels < 1) return true;
    const std::int64_t frame = std::int64_t(width) * channels;
    const std::int64_t frames = std::min<std::int64_t>(length / frame, kJudgedSamples / channels);
    double steps = 0, levels = 0;
    for (std::int64_t f = 1; f < frames; ++f) {
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* here = bytes + f * frame + c * width;
            const double value = sampleAt(here, width, bigEndian);
            levels += std::abs(value);
            steps += std::abs(value - sampleAt(here - frame, width, bigEndian));
        }
    }
    return levels == 0 || steps <= kMostStepShare * levels;
}

bool soundRunsAcross(const std::uint8_t* bytes, std::int64_t at, std::int64_t length, int bitsPerSample, int channels,
                     bool bigEndian) {
    const int width = bitsPerSample / 8;
    if (width < 2 || width > 4 || bitsPerSample % 8 != 0 || channels < 1) return false;
    const std::int64_t frame = std::int64_t(width) * channels;
    if (at % frame != 0 || at < 2 * frame || length - at < 2 * frame) return false;
    if (!changesLikeSound(bytes, at, bitsPerSample, channels, bigEndian) ||
        !changesLikeSound(bytes + at, length - at, bitsPerSample, channels, bigEndian))
        return false;
    // The step across the point against the mean step beside it, channel by channel.
    double steps = 0, across = 0;
    std::int64_t count = 0;
    for (std::int64_t f = frame; f + frame <= length; f += frame) {
        for (int c = 0; c < channels; ++c) {
            const std::uint8_t* here = bytes + f + c * width;
            const double value = sampleAt(here, width, bigEndian);
            const double step = std::abs(value - sampleAt(here - frame, width, bigEndian));
            if (f == at) {
                across += step;
            } else {
                steps += step;
                ++count;
            }
        }
    }
    constexpr double kMostJump = 4.0;
    return count > 0 && across <= kMostJump * channels * (steps / double(count)) + channels;
}

std::vector<SoundPart> soundInRun(std::uint8_t* run, std::int64_t length, const RunFormats& formats,
                                  const MediaInfo& media, const AudioRunBook& book, aac::FrameProbe* probe) {
    const std::int64_t bound = soundRunBound(book);
    if (formats.aacFirstElement && probe) return aacSound(run, length, bound, *probe, *formats.aacFirstElement);
    const std::int64_t chunk = book.chunkByteCount;
    const bool pcm = formats.audio == AudioCoding::Pcm;
    if ((!pcm && formats.audio != AudioCoding::ImaAdpcmQt) || chunk <= 0) return {SoundPart{0, length}};
    // Sound throughout: every stretch of a few hundred bytes changes like sound (a few hundred
    // bytes of a unit among sound still let all its samples together pass).
    const auto sound = [&](const std::uint8_t* bytes, std::int64_t size) {
        if (!pcm) return qtImaStepIndicesValid(bytes, size, media.channels);
        for (std::int64_t at = 0; at < size; at += kEdgeBytes) {
            const std::int64_t n = std::min(kEdgeBytes, size - at);
            if (!changesLikeSound(bytes + at, n, media.bitsPerSample, media.channels, media.bigEndian == 1))
                return false;
        }
        return true;
    };
    // A run of the stream's packets, or the one the end of the data cuts, is decided whole: a
    // length that shares a packet of a few hundred sample frames with the runs kept so far (the
    // chunk's sizes before any was kept). Beside bytes that are no sound, whole packets (the runs'
    // common measure) that are sound throughout are taken from either end.
    const std::int64_t unit = std::max<std::int64_t>(1, audioUnit(media, formats.audio));
    // ADPCM's unit is a block of many sample frames already.
    const std::int64_t least = pcm ? kLeastPacketFrames * unit : kLeastPacketBlocks * unit;
    const bool fits = book.dataEnded || (book.runStep > 0 ? std::gcd(book.runStep, length) >= least
                                                          : length == chunk || chunkFit(media, formats.audio, chunk,
                                                                                         length) != ChunkFit::None);
    const std::int64_t step = book.runStep > 0 ? book.runStep : chunk;
    const bool longRun = length > bound;
    if (!longRun && fits) return {SoundPart{0, length}};
    const std::int64_t most = longRun ? std::max(step, chunk) : length;
    std::int64_t head = 0;
    while (head + step <= std::min(length, most) && sound(run + head, step)) head += step;
    std::int64_t tail = length;
    while (tail - step >= head && length - tail < most && sound(run + tail - step, step)) tail -= step;
    std::vector<SoundPart> parts;
    if (head > 0) parts.push_back({0, head});
    if (tail < length) parts.push_back({tail, length});
    return parts;
}
