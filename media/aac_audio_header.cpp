/*
 * Reads and writes the 7-byte ADTS header of an AAC stream. parseAudioHeader takes the header's
 * profile, sampling index and channel configuration, and for configuration 0 the program config
 * element right behind the header, into an AdtsConfig whose layout lists the channel elements of
 * each frame. writeAdtsHeader puts the same fields back with a new frame length, which
 * adtsFrameLength reads again.
 */
#include "media/aac_audio_header.h"

namespace aac {

namespace {

using mp4::ChannelElement;
using mp4::kChannelPairElement;
using mp4::kLfeElement;
using mp4::kSingleChannelElement;

// The channel elements of each channel configuration, in stream order; each kind's tags count
// from 0.
std::vector<ChannelElement> layoutOf(int channelConfiguration) {
    // Indexed by channel configuration 0..7; configuration 0 has no fixed layout, since its
    // program config element gives it.
    static const std::vector<int> layouts[] = {
        {},
        {kSingleChannelElement},
        {kChannelPairElement},
        {kSingleChannelElement, kChannelPairElement},
        {kSingleChannelElement, kChannelPairElement, kSingleChannelElement},
        {kSingleChannelElement, kChannelPairElement, kChannelPairElement},
        {kSingleChannelElement, kChannelPairElement, kChannelPairElement, kLfeElement},
        {kSingleChannelElement, kChannelPairElement, kChannelPairElement, kChannelPairElement, kLfeElement},
    };
    std::vector<ChannelElement> layout;
    int tags[8] = {};
    // Tags are counted per element id, so configuration 7 gives single 0, pairs 0, 1 and 2, then
    // LFE 0.
    for (int id : layouts[channelConfiguration]) layout.push_back({id, tags[id]++});
    return layout;
}

}  // namespace

bool parseAudioHeader(const std::uint8_t* b, std::size_t length, AdtsConfig& config) {
    if (length < 7) return false;
    if (b[0] != 0xFF || (b[1] & 0xF6) != 0xF0) return false;  // sync word, layer 0
    const int profile = b[2] >> 6;
    const int frequencyIndex = (b[2] >> 2) & 0x0F;
    // Example: b[2] = 0x50 and b[3] = 0x80 give profile 1 (object type 2), index 4 and channels 2;
    // the configuration's third bit is b[2]'s lowest.
    const int channels = ((b[2] & 0x01) << 2) | (b[3] >> 6);
    if (profile == 3 || frequencyIndex > 12) return false;
    // Filled apart so that `config` is left untouched by any rejection.
    AdtsConfig read;
    read.objectType = profile + 1;
    read.frequencyIndex = frequencyIndex;
    read.channels = channels;
    if (channels == 0) {
        mp4::ProgramConfig element;
        std::size_t size = 0;
        if (!mp4::readProgramConfigElement(b + 7, length - 7, element, size)) return false;
        read.layout = element.channelElements();
        read.programConfig = std::move(element);
        read.programConfigBytes.assign(b + 7, b + 7 + size);
    } else {
        read.layout = layoutOf(channels);
    }
    if (read.layout.empty()) return false;
    config = std::move(read);
    return true;
}

std::size_t maxRawFrame(const AdtsConfig& config) { return kMaxAdtsPayload - config.programConfigBytes.size(); }

std::size_t adtsFrameLength(const std::uint8_t* bytes, std::size_t available) {
    // Sync word, layer 0.
    if (available < 7 || bytes[0] != 0xFF || (bytes[1] & 0xF6) != 0xF0) return 0;
    // The 13 bits run over bytes 3, 4 and 5: the header written for 200 payload bytes holds 0, 25
    // and 255 there, read back as 25 * 8 + 7 = 207.
    const std::size_t length = (std::size_t(bytes[3] & 0x03) << 11) | (std::size_t(bytes[4]) << 3) | (bytes[5] >> 5);
    return length > 7 ? length : 0;
}

void writeAdtsHeader(const AdtsConfig& config, std::size_t payloadLength, std::uint8_t out[7]) {
    const std::size_t total = payloadLength + 7;
    const int profile = config.objectType - 1;
    out[0] = 0xFF;
    out[1] = 0xF1;  // MPEG-4, layer 0, no CRC
    out[2] = static_cast<std::uint8_t>((profile << 6) | (config.frequencyIndex << 2) | ((config.channels >> 2) & 1));
    out[3] = static_cast<std::uint8_t>(((config.channels & 3) << 6) | ((total >> 11) & 0x03));
    out[4] = static_cast<std::uint8_t>((total >> 3) & 0xFF);
    out[5] = static_cast<std::uint8_t>(((total & 0x07) << 5) | 0x1F);  // buffer fullness 0x7FF: variable rate
    out[6] = 0xFC;
}

}  // namespace aac
