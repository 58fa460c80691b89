#pragma once
// The recordings damage is tried on, and the rows of the damage tables: a recording with its
// damage, and the faults of today's engine it shows, if any.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tests/support/damage_bytes.h"
#include "tests/support/encoder_recordings.h"

namespace testsupport {

enum class Take {
    X264Aac,          // x264 at its defaults, AAC stereo, MP4
    X264AacMono,
    X264Aac51,
    X264PcmMov,       // 16-bit PCM in a MOV
    X264TwosMov,      // 16-bit big-endian PCM in a MOV: it comes back swapped into a WAV file's order
    X264ImaQtMov,     // QuickTime IMA ADPCM in a MOV
    X265Aac,          // x265 with a key frame every second, AAC stereo, MP4
    // x265's defaults (open GOP, key frames 250 pictures apart): the 5 s reference holds one IDR
    // picture, the 20 s recording a CRA picture with its RASL pictures as well.
    X265OpenGopHvc1,
    X265OpenGopHev1,  // the same as hev1: parameter sets and SEI repeated in the stream
    X264FourSlices,   // four slices a picture, cut through a picture
    X264StillScene,   // a frozen picture, recorded with the settings of a moving reference
    // 1920x1080 at 30 fps, x264 at its own defaults (B-frames, key frames 250 pictures apart), AAC
    // stereo at 48 kHz: a 5 s reference and a 20 s recording.
    X264Aac1080p,
    X265Aac720p,      // 1280x720, x265 with B-frames and a key frame every second, AAC
    X264Aac720p,      // 1280x720 x264 + AAC, 8 s: room for damage of a MiB and more before the cut
    X264PcmMov720p,
    // x264 at a constant 3 Mbit/s with HRD signalling: filler units behind the pictures,
    // buffering and timing SEI in front of them.
    X264CbrFiller,
    X264AacChunked,   // written in chunks of about a second of video, then a second of sound
    X264PcmMovChunked,
};

// The recording of `take` with `damage` between two samples in its middle, named after both.
RecordingCase takeWith(Take take, const Damage& damage = {});
// The recording of `take` with `edit` done to it, named after both.
RecordingCase takeWith(Take take, const Edit& edit);
// The recording of `take` undamaged, cut `kept` bytes into a slice.
RecordingCase takeCutIntoSlice(Take take, std::int64_t kept);
// A file of `damage` alone (nothing of the recording), repaired with `take`'s reference.
RecordingCase damageAlone(Take take, const Damage& damage);

// Rows that the engine's and the job's tables share.
// 128 KiB lost from the media data of `take`, at a few places inside slices: the slice the gap
// cuts keeps its length word and header and runs into the bytes behind the gap.
std::vector<RecordingCase> lostFragments(Take take);
// Damage at the edges of sound, over x264 720p + AAC: erased flash (1 MiB of 0xFF) from before a
// picture into a slice whose tail (1.7 KB) and two audio packets follow; a hole of zeros (300 KiB)
// from 375 bytes into a slice that audio packets lead into.
std::vector<RecordingCase> soundAtTheEdgesOfDamage();

}  // namespace testsupport
