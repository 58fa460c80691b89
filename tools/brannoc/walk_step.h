#pragma once
// One step of the walk over the raw frames: what it does at a position. The step depends only on
// the bytes there (the probe sees to that), which is what lets walks started at different places
// meet and go on as one.
#include <cstddef>
#include <cstdint>

#include "media/aac_frame_probe.h"
#include "media/aac_frame_start.h"
#include "tools/brannoc/input_window.h"

namespace brannoc {

// Take a frame of `length` bytes, or (length 0) move on to `next`, the next position or the first
// one behind a run of one byte value.
struct Step {
    std::size_t length = 0;
    std::uint64_t next = 0;
};

class Walker {
public:
    Walker(int fd, std::uint64_t size, std::size_t capacity = InputWindow::kDefaultCapacity)
        : window_(fd, size, capacity) {}
    bool init(const aac::AdtsConfig& config);

    // The step at `position`; a run is followed no further than `bound`. False on a read error.
    bool step(std::uint64_t position, std::uint64_t bound, Step& step);
    // How the bytes at `position` open: the elements before the first channel element. False on
    // a read error.
    bool openingAt(std::uint64_t position, FrameOpening& opening);
    // Whether a run of one byte value that the walk passes over starts at `position` (the byte
    // before it differs). False on a read error.
    bool runStartsAt(std::uint64_t position, bool& starts);
    std::uint64_t size() const { return window_.size(); }
    bool sawBandReplication() { return probe_.sawBandReplication(); }

private:
    // Where the run of `value` that starts at `from` ends, looked at up to `bound`.
    bool runEnd(std::uint64_t from, std::uint64_t bound, std::uint8_t value, std::uint64_t& end);

    InputWindow window_;
    aac::FrameProbe probe_;
    mp4::ChannelElement first_{};  // the layout's first channel element
};

}  // namespace brannoc
