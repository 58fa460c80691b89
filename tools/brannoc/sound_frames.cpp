#include "tools/brannoc/sound_frames.h"

#include <optional>

#include "tools/brannoc/walk_step.h"

// The rules cost nothing inside a run (the walk's own result says that a frame lies behind each
// one), so the walk's result is taken as it stands and only refused frames are walked through
// again. The walk stands at every position outside the frames it took (or passes it in a run and
// lands where any walk through that run lands), and its step there depends only on the bytes; so
// outside its frames it is followed as it is, and inside a refused one a step of the same kind
// is taken here until the two walks stand at the same place again.

namespace brannoc {

namespace {

constexpr std::uint64_t kNowhere = UINT64_MAX;

// A frame the walk takes, and whether a frame lies right behind it when that is known already.
struct Candidate {
    FoundFrame frame;
    std::optional<bool> frameBehind;
};

std::uint64_t endOf(const FoundFrame& frame) { return frame.at + frame.length; }

class SoundFilter {
public:
    SoundFilter(int fd, std::uint64_t size) : walker_(fd, size) {}
    bool init(const AdtsConfig& config) { return walker_.init(config); }

    // The step the serial walk takes at `at`. False on a read error.
    bool step(std::uint64_t at, Step& step) { return walker_.step(at, walker_.size(), step); }

    // Whether `candidate` is kept when the last kept frame ends at `chainEnd`. False on a read error.
    bool keeps(const Candidate& candidate, std::uint64_t chainEnd, bool& kept) {
        const FoundFrame& frame = candidate.frame;
        bool followed = candidate.frameBehind.value_or(false);
        if (!followed && !soundEndsOrGoesOnAt(endOf(frame), candidate.frameBehind.has_value(), followed)) return false;
        bool refused = false;
        if (frame.at == chainEnd) {
            if (!followed && !coversARealFrameStart(frame, refused)) return false;
        } else if (!followed) {
            refused = true;
        } else if (!swallowsAFrame(frame, refused)) {
            return false;
        }
        kept = !refused;
        return true;
    }

private:
    // Whether a frame (unless `noFrame` says there is none), a hole or the end of the input lies
    // at `position`.
    bool soundEndsOrGoesOnAt(std::uint64_t position, bool noFrame, bool& found) {
        found = position >= walker_.size();
        if (found) return true;
        if (!noFrame) {
            Step there;
            if (!step(position, there)) return false;
            found = there.length > 0;
        }
        return found || walker_.runStartsAt(position, found);
    }
    // Whether a frame starts where one of the leading elements of `frame` ends, and ends with it.
    bool swallowsAFrame(const FoundFrame& frame, bool& swallows) {
        FrameOpening opening;
        if (!walker_.openingAt(frame.at, opening)) return false;
        swallows = false;
        for (int i = 0; i < opening.leading && !swallows; ++i) {
            const std::uint64_t inner = frame.at + opening.leadingEndBits[i] / 8;
            if (opening.leadingEndBits[i] % 8 != 0 || inner >= endOf(frame)) continue;
            Step there;
            if (!step(inner, there)) return false;
            swallows = inner + there.length == endOf(frame);
        }
        return true;
    }
    // Whether a frame that would open a run starts inside `frame` and reaches past its end.
    bool coversARealFrameStart(const FoundFrame& frame, bool& covers) {
        covers = false;
        for (std::uint64_t inner = frame.at + 1; inner < endOf(frame) && !covers; ++inner) {
            Step there;
            if (!step(inner, there)) return false;
            if (inner + there.length <= endOf(frame)) continue;
            const FoundFrame found{inner, static_cast<std::uint32_t>(there.length)};
            bool followed = false, swallows = false;
            if (!soundEndsOrGoesOnAt(endOf(found), false, followed)) return false;
            if (followed && !swallowsAFrame(found, swallows)) return false;
            covers = followed && !swallows;
        }
        return true;
    }

    Walker walker_;
};

}  // namespace

WalkResult keepSoundFrames(int fd, std::uint64_t size, std::uint64_t start, const AdtsConfig& config,
                           const WalkResult& walked) {
    if (walked.readError || walked.decoderError) return walked;
    WalkResult result;
    SoundFilter filter(fd, size);
    if (!filter.init(config)) {
        result.decoderError = true;
        return result;
    }
    const std::vector<FoundFrame>& frames = walked.frames;
    std::size_t next = 0;  // the first of the walk's frames that reaches past `at`
    std::uint64_t chainEnd = kNowhere;
    for (std::uint64_t at = start;;) {
        while (next < frames.size() && endOf(frames[next]) <= at) ++next;
        if (next == frames.size()) break;  // the walk takes no frame from here on
        Candidate candidate{frames[next], std::nullopt};
        if (candidate.frame.at >= at) {
            // The walk stood behind the frame and took the next frame there or not.
            candidate.frameBehind = next + 1 < frames.size() && frames[next + 1].at == endOf(frames[next]);
        } else {
            // Inside a frame the walk took and a refused frame held.
            Step step;
            if (!filter.step(at, step)) {
                result.readError = true;
                return result;
            }
            if (step.length == 0) {
                at = step.next;
                continue;
            }
            candidate.frame = {at, static_cast<std::uint32_t>(step.length)};
        }
        bool kept = false;
        if (!filter.keeps(candidate, chainEnd, kept)) {
            result.readError = true;
            return result;
        }
        if (!kept) {
            at = candidate.frame.at + 1;
            continue;
        }
        result.frames.push_back(candidate.frame);
        at = chainEnd = endOf(candidate.frame);
    }
    return result;
}

}  // namespace brannoc
