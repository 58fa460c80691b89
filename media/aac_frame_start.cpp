/*
 * Reads the element ids that open a raw AAC frame. It steps over fill and data stream elements by
 * their byte counts and notes where each ends, until the layout's first channel element shows or
 * any other id ends the walk.
 */
#include "media/aac_frame_start.h"

#include "mp4/bit_reader.h"

FrameOpening readFrameOpening(const std::uint8_t* data, std::size_t available, const mp4::ChannelElement& first) {
    FrameOpening opening;
    mp4::BitReader bits(data, available);
    // One turn more than kLeadingElements, so the element behind the last allowed leading one can
    // still be the channel element.
    for (int element = 0; element <= kLeadingElements; ++element) {
        const int id = static_cast<int>(bits.readBits(3));
        if (bits.overrun()) return opening;
        if (id == first.id) {
            opening.opens = static_cast<int>(bits.readBits(4)) == first.tag && !bits.overrun();
            return opening;
        }
        if (element == kLeadingElements) return opening;
        std::uint32_t count = 0;
        if (id == mp4::kFillElement) {
            count = bits.readBits(4);
            // A count of 15 adds the next byte minus one, so 15 then 10 gives 24.
            if (count == 15) count += bits.readBits(8) - 1;
        } else if (id == mp4::kDataStreamElement) {
            bits.readBits(4);  // tag
            const bool align = bits.readBit() != 0;
            count = bits.readBits(8);
            if (count == 255) count += bits.readBits(8);
            if (align) bits.skipBits((8 - bits.position() % 8) % 8);
        } else {
            return opening;
        }
        bits.skipBits(std::size_t(count) * 8);
        opening.leadingEndBits[opening.leading++] = bits.position();
    }
    return opening;
}

bool opensWithChannelElement(const std::uint8_t* data, std::size_t available, const mp4::ChannelElement& first) {
    return readFrameOpening(data, available, first).opens;
}
