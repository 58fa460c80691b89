#pragma once
// Junk runs hold sound beside junk where the stream's sync was lost. A run longer than the
// stream's sound runs holds junk (another file's bytes left in the card's free space, a damaged
// stretch) beside the sound of one chunk, which stands at the run's start (the junk came after
// it) or at its end (the junk came before it); a shorter one may hold the tail of a damaged unit
// or the head of a refused one beside its sound. These find that sound, so that only it is
// handed to the audio: for AAC the frames that follow one another from the run's start, and those
// that end exactly at its end; for PCM a chunk at either end whose samples change the way sound
// does, which the bytes of another file do not; for QuickTime IMA ADPCM a chunk at either end
// whose blocks all open with a step index the format has.
#include <cstdint>
#include <vector>

#include "reference/records.h"
#include "repair/audio_extraction.h"
#include "repair/run_formats.h"

namespace aac {
class FrameProbe;
}

struct SoundPart {
    std::int64_t begin = 0;
    std::int64_t end = 0;
};

// The parts of the junk run of `length` bytes at `run` that are sound, in order; none when
// neither end is. AAC runs, whatever their length, keep the frames that chain from either end
// (`probe` tells AAC frames; null for other sound). Other sound is taken whole up to the stream's
// sound-run bound; beyond it, a chunk at either end that is sound, or the whole run for sound
// that cannot be told from junk.
std::vector<SoundPart> soundInRun(std::uint8_t* run, std::int64_t length, const RunFormats& formats,
                                  const MediaInfo& media, const AudioRunBook& book, aac::FrameProbe* probe);

// Whether PCM samples run on across the point `at` bytes into `bytes` (`length` readable): both
// sides change as sound does, and the step across the point is one of theirs. The bytes of a
// unit and the sound behind it meet with a jump; sound that a unit's length word reached into
// runs on.
bool soundRunsAcross(const std::uint8_t* bytes, std::int64_t at, std::int64_t length, int bitsPerSample, int channels,
                     bool bigEndian);

// Whether `length` bytes of PCM at `bytes` change from sample to sample the way sound does: the
// steps between neighbouring samples of a channel are small against the samples themselves
// (silence counts as sound). Random bytes step as far as they reach.
bool changesLikeSound(const std::uint8_t* bytes, std::int64_t length, int bitsPerSample, int channels,
                      bool bigEndian);
