#pragma once
// Tells whether a raw AAC frame starts at a position, and how long it is, by decoding it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "media/aac_audio_header.h"

namespace aac {

// Bytes of one channel's part of a raw frame at the most.
constexpr std::size_t kMostChannelBytes = 6144 / 8;

// One decoder, set up for the stream's configuration. A probe's answer for a position depends
// only on the bytes there (see frame_probe.cpp for why), so probes on different threads that look
// at the same position agree; that is what lets the walk be split across threads.
class FrameProbe {
public:
    FrameProbe();
    ~FrameProbe();
    FrameProbe(const FrameProbe&) = delete;
    FrameProbe& operator=(const FrameProbe&) = delete;

    // False when the decoder rejects the configuration.
    bool init(const AdtsConfig& config);

    // Bytes of one raw frame at `data`, or 0 when no frame of this configuration decodes there.
    // `available` is what the input holds from `data` on: at least kProbeReach, or up to its end.
    std::size_t frameAt(std::uint8_t* data, std::size_t available);

    // Whether the last frame that decoded holds as many channels as the configuration's layout.
    // Junk the decoder runs on into a real frame with (zero bytes read as one single-channel
    // element after another, say) holds more; a frame that decodes by chance in noise, often other
    // ones. Real frames always hold the layout.
    bool lastFrameFitsTheLayout() const { return lastChannels_ == layoutChannels_; }

    // Bytes of the frame at `data`: a raw frame, or an ADTS frame as some cameras store their
    // sound; 0 when neither starts there.
    // A raw frame counts only when it holds the layout's channels: junk glued to a real frame
    // decodes as one now and then, with other channels.
    std::size_t soundFrameAt(std::uint8_t* data, std::size_t available) {
        const std::size_t adts = adtsFrameLength(data, available);
        if (adts > 0) return adts;
        const std::size_t frame = frameAt(data, available);
        return frame > 0 && lastFrameFitsTheLayout() ? frame : 0;
    }

    // Where, inside the frame of `frame` bytes at `data`, another frame starts right behind one of
    // its leading fill or data stream elements and ends where it ends: junk read together with a
    // real frame as one, a data element's length having reached that frame. 0 when none does.
    std::size_t innerFrameStart(std::uint8_t* data, std::size_t available, std::size_t frame);

    // The longest raw frame of the stream: the decoder's input buffer holds 6,144 bits a channel.
    std::size_t longestFrame() const {
        return std::min(maxRawFrame(config_), std::size_t(std::max(layoutChannels_, 1)) * kMostChannelBytes);
    }

    // Whether a frame that decoded carried spectral band replication data. The answers may then
    // depend on what the decoder met before (the replication header it keeps), so the reframer
    // walks serially.
    bool sawBandReplication() const { return bandReplication_; }

private:
    bool open();
    void close();
    bool healthy();

    void* handle_ = nullptr;  // the decoder library's handle
    AdtsConfig config_;
    std::vector<std::uint8_t> silentLayout_;
    bool bandReplication_ = false;
    int layoutChannels_ = 0;  // the channels the decoder reports for a frame of the layout
    int lastChannels_ = -1;
};

// How far past a position a probe may look: no frame is longer, plus faad's read-ahead.
constexpr std::size_t kProbeReach = kMaxAdtsPayload + 64;

}  // namespace aac
