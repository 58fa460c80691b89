#pragma once
// Whether bytes open like a raw AAC frame (a raw data block without ADTS header) of a stream's
// layout. A real frame opens with the layout's first channel element, with its tag, after at most
// a few fill or data stream elements (encoders put their signature there); most other bytes do
// not, and a decoder takes a fair share of random bytes for a frame.
#include <cstddef>
#include <cstdint>

#include "mp4/program_config.h"

// The most fill or data stream elements passed over before the first channel element.
constexpr int kLeadingElements = 3;

struct FrameOpening {
    bool opens = false;  // the layout's first channel element follows the leading elements
    int leading = 0;
    std::size_t leadingEndBits[kLeadingElements] = {};  // where each one ends, in bits from the start
};

// How the bytes at `data` open: the leading elements, and whether the first channel element follows.
FrameOpening readFrameOpening(const std::uint8_t* data, std::size_t available, const mp4::ChannelElement& first);

// Whether the bytes at `data` open like a raw frame of the layout whose first element is `first`.
bool opensWithChannelElement(const std::uint8_t* data, std::size_t available, const mp4::ChannelElement& first);
