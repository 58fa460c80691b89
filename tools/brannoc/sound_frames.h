#pragma once
// Which of the frames the walk took are the recording's sound.
//
// Frames come back to back in the recording's sound, and the runs of sound the repair engine hands
// over follow one another, each meant to open with a whole frame. What is not sound lies between
// runs: zeroed or erased space, or bytes the engine took for sound, such as the head of a refused
// picture. The decoder may read such bytes together with a real frame as one frame: as a data
// stream element whose length reaches exactly to the frame (junk and the whole frame then decode
// as one), or as elements that run on into the frame's head. The walk then steps over the real
// frame's start: junk goes out as a frame and the real frame is lost. (Junk read as more channel
// elements than the stream has never counts as a frame; walk_step.cpp.)
//
// A frame that is followed means: the next frame, a hole (a run of one byte value the walk passes
// over) or the end of the input lies right behind it. A frame is kept when
// - it starts where the frame kept before it ends (a run goes on), unless it is not followed and
//   a frame that would be kept below starts inside it and reaches past its end: the last frame of
//   a run stays whatever junk comes behind it, while junk that starts right behind a run and ran
//   on into the head of the next run's first frame, which goes on behind it, is refused;
// - or it opens a run (bytes were passed over before it), is followed, and no frame starts where
//   one of its leading fill or data stream elements ends and ends where it ends. Junk that ran
//   into a frame's head ends inside that frame, where nothing follows; junk whose data element
//   reached the frame holds that whole frame behind the element.
// A refused frame is passed like bytes that hold no frame: the walk goes on at its second byte
// and so reaches the real frame's start.
//
// That keeps every frame of a run: the first is followed by the second (or by a hole or the end),
// every later one starts where the one before it ended, and the last stays although junk follows
// it. Not kept: a frame standing alone between junk (nothing tells it from a frame that decodes in
// junk by chance), and the data stream element that opens a run's first frame when a whole frame
// decodes behind it (nothing tells the encoder's element from junk read as one).
#include <cstdint>

#include "tools/brannoc/frame_walk.h"

namespace brannoc {

// The frames of `walked` (walkFrames' result for the same input from `start`) that the rules above
// keep, with those a serial walk that applies the rules at every frame takes inside refused ones.
// Whatever split gave `walked`, the result is the same. Read and decoder errors as walkFrames.
WalkResult keepSoundFrames(int fd, std::uint64_t size, std::uint64_t start, const AdtsConfig& config,
                           const WalkResult& walked);

}  // namespace brannoc
