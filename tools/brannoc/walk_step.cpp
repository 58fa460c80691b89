/*
 * Takes one step of the frame walk at a position, reading through a buffered window over the
 * input: a long run of one byte value is skipped nearly to its end, and otherwise the probe tries
 * a frame there. init must come first, because it keeps the layout's first channel element for
 * openingAt and sets up the probe.
 */
#include "tools/brannoc/walk_step.h"

#include <algorithm>

#include "tools/brannoc/constant_run.h"

namespace brannoc {

bool Walker::init(const aac::AdtsConfig& config) {
    if (config.layout.empty()) return false;
    first_ = config.layout.front();
    return probe_.init(config);
}

bool Walker::openingAt(std::uint64_t position, FrameOpening& opening) {
    std::uint8_t* data = nullptr;
    std::size_t available = 0;
    if (!window_.at(position, aac::kProbeReach, data, available)) return false;
    opening = readFrameOpening(data, available, first_);
    return true;
}

bool Walker::runStartsAt(std::uint64_t position, bool& starts) {
    std::uint8_t* data = nullptr;
    std::size_t available = 0;
    starts = false;
    // Nothing lies before position 0, so no run is reported as starting there.
    if (position == 0) return true;
    if (!window_.at(position - 1, kRunWithoutFrame + 1, data, available)) return false;
    // Requiring the byte before to differ reports a run only at its first byte, not at every byte
    // inside it.
    starts = available > kRunWithoutFrame && data[0] != data[1] &&
             runLength(data + 1, kRunWithoutFrame) == kRunWithoutFrame;
    return true;
}

bool Walker::step(std::uint64_t position, std::uint64_t bound, Step& step) {
    std::uint8_t* data = nullptr;
    std::size_t available = 0;
    if (!window_.at(position, aac::kProbeReach, data, available)) return false;
    step = {0, position + 1};
    if (available == 0) return true;
    if (available >= kRunWithoutFrame && runLength(data, kRunWithoutFrame) == kRunWithoutFrame) {
        // No frame is tried at any position whose run reaches kRunWithoutFrame bytes.
        std::uint64_t end = 0;
        if (!runEnd(position, bound, data[0], end)) return false;
        // The walk resumes at the first position whose remaining run is shorter than
        // kRunWithoutFrame, where frames are tried again; max keeps it moving when bound cuts the
        // run short.
        step.next = std::max(step.next, end - kRunWithoutFrame + 1);
        return true;
    }
    step.length = probe_.frameAt(data, available);
    // Bytes read as more channel elements than the stream has are not one of its frames, however
    // well they decode: junk run on into a real frame, most often.
    if (!probe_.lastFrameFitsTheLayout()) step.length = 0;
    return true;
}

bool Walker::runEnd(std::uint64_t from, std::uint64_t bound, std::uint8_t value, std::uint64_t& end) {
    for (end = from; end < bound;) {
        std::uint8_t* data = nullptr;
        std::size_t available = 0;
        if (!window_.at(end, 1, data, available)) return false;
        // Counting never goes past bound, even when the window holds more bytes.
        const std::size_t ahead = static_cast<std::size_t>(std::min<std::uint64_t>(available, bound - end));
        if (ahead == 0 || data[0] != value) return true;
        const std::size_t run = runLength(data, ahead);
        end += run;
        // A run shorter than what was looked at means another value came; otherwise the next
        // window is read from the new end.
        if (run < ahead) return true;
    }
    return true;
}

}  // namespace brannoc
