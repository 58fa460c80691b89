#pragma once
// Whether an H.264 stream's pictures are taller than the picture of the SPS that opens it. The
// decoder cannot tell: its slice loop stops when the picture is full and leaves the rest of the
// slice unread, without a complaint. A key picture decoded a second time under the same SPS with
// one more row of macroblocks tells it. When the stream's pictures are as tall as the SPS says,
// the slices end before that row: the decoder finds it missing and conceals it. When they are
// taller, the slices fill the row as well and the picture decodes clean.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/start_codes.h"

// Decodes the key (IDR) picture whose slices are `units` [from, to) of `stream` behind the
// parameter sets among `units` before it, each SPS raised by one row of map units. True when it
// comes out whole and without a fault. False as well when no SPS could be raised or no decoder
// opened: nothing is claimed then.
bool keyPictureFillsAnotherRow(const std::uint8_t* stream, const std::vector<NalRange>& units, std::size_t from,
                               std::size_t to);
