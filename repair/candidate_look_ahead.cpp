// The judge's look-aheads: what starts at a position, whether the stream goes on there, runs of
// the stream's sound, and where the stream resumes inside a stretch.
#include <algorithm>
#include <vector>

#include "media/aac_frame_probe.h"
#include "media/aac_frame_start.h"
#include "media/start_codes.h"
#include "mp4/byte_order.h"
#include "repair/candidate_judge.h"
#include "repair/repair_run.h"

namespace {

// Bytes of the file read at once when a search runs past the buffer.
constexpr std::int64_t kSearchPiece = 1 << 20;
// The bytes a packet test reads from its position.
constexpr std::int64_t kTestBytes = 128;
// Units of their own numbering, one behind the other, that carry the stream as a recognised
// packet does: junk that reads as one such unit now and then never makes a row of them.
constexpr int kEnoughLinks = 4;
// Boxes and such units followed from one position at the most.
constexpr int kMostLinks = 6;

// The first position of [from, to) of `view` (buffer positions, read past the buffer from the
// file) that the screen lets through and `test` accepts, or -1.
template <typename Test>
std::int64_t firstScreened(const ScanSource& view, const PositionScreen& screen, std::int64_t from, std::int64_t to,
                           Test test) {
    const std::int64_t fileEnd = view.base + view.remaining(0);
    to = std::min(to, fileEnd - view.base);
    std::vector<std::uint8_t> piece;
    for (std::int64_t at = from; at < to;) {
        const std::uint8_t* bytes = nullptr;
        std::int64_t readable = 0;
        std::int64_t end = 0;
        if (view.inBuffer(at, PositionScreen::kBytes)) {
            bytes = view.data + at;
            readable = view.valid - at;
            end = std::min(to, view.valid - PositionScreen::kBytes + 1);
        } else {
            const std::int64_t count = std::min(kSearchPiece, to - at) + kTestBytes;
            piece.resize(std::size_t(count));
            readable = view.copy(at, piece.data(), count);
            if (readable <= 0) return -1;
            bytes = piece.data();
            // Near the end of the file the last bytes are tested too.
            end = std::min(to, at + (readable > kTestBytes ? readable - kTestBytes : readable));
        }
        for (std::int64_t q = at; q < end; ++q) {
            const std::uint8_t* b = bytes + (q - at);
            const std::int64_t left = readable - (q - at);
            if (left >= PositionScreen::kBytes && !screen.mayStart(b)) continue;
            if (test(q, b, left)) return q;
        }
        at = end;
    }
    return -1;
}

// The bytes at buffer position q of `view`: in place, or copied into `block` where they lie
// outside the buffer. Returns how many can be read there (0 or less at the end, or on an error).
template <std::size_t N>
std::int64_t bytesAt(const ScanSource& view, std::int64_t q, std::uint8_t (&block)[N], const std::uint8_t*& b) {
    const std::int64_t left = view.remaining(q);
    if (left <= 0) return left;
    const std::int64_t wanted = std::min<std::int64_t>(left, N);
    if (view.inBuffer(q, wanted)) {
        b = view.data + q;
        return view.valid - q;
    }
    b = block;
    return view.copy(q, block, wanted);
}

}  // namespace

bool CandidateJudge::packetOtherThanUnitAt(const std::uint8_t* data, std::int64_t valid, std::int64_t q,
                                           AtomCheck& atom) const {
    const std::uint32_t word = mp4::be32(data + q);
    std::uint32_t code = 0;
    if (isAudPacket(data, valid, q) || isContainerBox(data, valid, q, code) ||
        !run_.cameraTracks.candidates(word).empty())
        return true;
    specificAtomsChecker(data, valid, q, word, run_.preset, AtomsVariant::Repair, atom);
    return atom.skip != 0;
}

CandidateJudge::Packet CandidateJudge::packetAt(const std::uint8_t* b, std::int64_t avail) const {
    Packet packet;
    if (avail < 8) return packet;
    if (isAudPacket(b, avail, 0)) {
        packet.length = 6;
        packet.firm = true;
        return packet;
    }
    std::uint32_t code = 0;
    const std::uint32_t word = mp4::be32(b);
    if (isContainerBox(b, avail, 0, code)) {
        if (word >= 8 && word < 0xFFFFFF) {
            packet.length = word;
            packet.box = true;
        }
        return packet;
    }
    for (const CameraTrackCandidate& track : run_.cameraTracks.candidates(word)) {
        if (track.kind == CameraTrackKind::Gpmd || track.size <= 0) continue;
        packet.length = track.size;
        packet.firm = true;
        return packet;
    }
    AtomCheck atom;
    specificAtomsChecker(b, avail, 0, word, run_.preset, AtomsVariant::Repair, atom);
    if (atom.skip > 0) {
        packet.length = atom.skip;
        packet.firm = true;
        return packet;
    }
    Candidate c = judge(b, avail);
    if (c.admission == Admission::Refused) return packet;
    // A NAL unit never holds 00 00 00, 00 00 01 or 00 00 02, and a slice of a stream whose slices
    // parse has a header that does.
    const std::size_t readable = std::size_t(std::min<std::int64_t>(avail - 4, c.length));
    if (nextForbiddenZeros(b + 4, readable) != readable || (c.picture && c.headerRead && !c.parsed)) return packet;
    packet.unit = c;
    if (c.admission == Admission::Firm) {
        packet.length = 4 + std::int64_t(c.length);
        packet.firm = true;
    }
    return packet;
}

CandidateJudge::Evidence CandidateJudge::streamGoesOn(const ScanSource& view, std::int64_t q,
                                                      const Follow& follow) const {
    const std::int64_t left = view.remaining(q);
    if (left == 0) return Evidence::Sure;  // the exact end of the data
    if (left < 0) return Evidence::None;
    std::uint8_t block[kTestBytes];
    const std::uint8_t* b = nullptr;
    const std::int64_t avail = bytesAt(view, q, block, b);
    if (avail <= 0) return Evidence::None;
    const Packet packet = packetAt(b, avail);
    if (packet.firm) return Evidence::Sure;
    Evidence best = Evidence::None;
    if (follow.links < kMostLinks) {
        Follow next = follow;
        next.links = follow.links + 1;
        next.afterSound = false;
        if (packet.box) {
            // A box the data ends in, or one whose own end meets the stream.
            if (view.remaining(q + packet.length) < 0) return Evidence::Sure;
            best = streamGoesOn(view, q + packet.length, next);
            if (best == Evidence::Sure) return best;
        }
        const Candidate& unit = packet.unit;
        if (unit.admission != Admission::Refused &&
            (!unit.picture || (unit.parsed && (!follow.from || continues(*follow.from, unit.slice))))) {
            if (next.links >= kEnoughLinks) return Evidence::Sure;
            if (unit.parsed) next.from = &unit.slice;
            best = std::max(best, streamGoesOn(view, q + 4 + std::int64_t(unit.length), next));
            if (best == Evidence::Sure) return best;
        }
    }
    if (follow.afterSound) return best;
    return std::max(best, soundThenStream(view, q, follow));
}

CandidateJudge::Evidence CandidateJudge::soundThenStream(const ScanSource& view, std::int64_t q,
                                                         const Follow& follow) const {
    const AudioCoding audio = run_.formats.audio;
    if (audio == AudioCoding::None) return Evidence::None;
    if (run_.formats.aacFirstElement && run_.aacFrames) return aacThenStream(view, q, follow);
    const std::int64_t chunk = run_.audio.chunkByteCount;
    if (writesWav(audio) && chunk > 0) return chunksThenStream(view, q, chunk, follow);
    // Sound that cannot be told by its frames: what opens like the stream's sound, up to the next
    // packet of the stream.
    Follow after = follow;
    after.afterSound = true;
    const std::int64_t bound = soundRunBound(run_.audio);
    const std::int64_t left = view.remaining(q);
    std::int64_t m = firstScreened(view, screen_, q + 1, q + 1 + bound,
                                   [&](std::int64_t at, const std::uint8_t*, std::int64_t) {
                                       return streamGoesOn(view, at, after) != Evidence::None;
                                   });
    if (m < 0) {
        if (left > bound) return Evidence::None;
        m = q + left;  // sound up to the end of the data
    }
    std::uint8_t start[kTestBytes];
    const std::int64_t got = view.copy(q, start, std::min<std::int64_t>(kTestBytes, m - q));
    return got > 0 && plausibleSoundRun(run_.media, run_.formats, run_.audio, start, got, m - q) ? Evidence::Loose
                                                                                               : Evidence::None;
}

CandidateJudge::Evidence CandidateJudge::aacThenStream(const ScanSource& view, std::int64_t q,
                                                       const Follow& follow) const {
    aac::FrameProbe& probe = *run_.aacFrames;
    Follow after = follow;
    after.afterSound = true;
    const std::int64_t bound = soundRunBound(run_.audio);
    std::vector<std::uint8_t> piece;
    for (std::int64_t at = q; at - q <= bound;) {
        const std::int64_t left = view.remaining(at);
        if (left <= 0) return left == 0 && at > q ? Evidence::Sure : Evidence::None;  // frames up to the end
        if (at > q) {
            const Evidence behind = streamGoesOn(view, at, after);
            if (behind != Evidence::None) {
                noteSound(view.base + q, view.base + at);
                return behind;
            }
        }
        const std::int64_t wanted = std::min<std::int64_t>(left, std::int64_t(aac::kProbeReach));
        std::uint8_t* bytes = nullptr;
        if (view.inBuffer(at, wanted)) {
            // The probe only reads what it is given.
            bytes = const_cast<std::uint8_t*>(view.data + at);
        } else {
            piece.resize(std::size_t(wanted));
            if (view.copy(at, piece.data(), wanted) != wanted) return Evidence::None;
            bytes = piece.data();
        }
        const std::int64_t frame = std::int64_t(probe.soundFrameAt(bytes, std::size_t(wanted)));
        if (frame > 0) {
            at += frame;
            continue;
        }
        // A frame the end of the data cuts through: the last of the sound before the end.
        if (left < std::int64_t(probe.longestFrame()) &&
            opensWithChannelElement(bytes, std::size_t(wanted), *run_.formats.aacFirstElement))
            return Evidence::Sure;
        // Whole frames, then bytes that are neither (a camera's packet that no rule knows), then
        // the stream: the unit ended where its sound began.
        if (at == q) return Evidence::None;
        const std::int64_t resumes = firstScreened(view, screen_, at + 1, q + bound + 1,
                                                   [&](std::int64_t m, const std::uint8_t*, std::int64_t) {
                                                       return streamGoesOn(view, m, after) == Evidence::Sure;
                                                   });
        return resumes >= 0 || view.remaining(q) <= bound ? Evidence::Loose : Evidence::None;
    }
    return Evidence::None;
}

CandidateJudge::Evidence CandidateJudge::chunksThenStream(const ScanSource& view, std::int64_t q, std::int64_t chunk,
                                                          const Follow& follow) const {
    Follow after = follow;
    after.afterSound = true;
    const std::int64_t bound = soundRunBound(run_.audio);
    // Whole chunks first, then runs of whole samples around the chunk's length.
    for (std::int64_t m = q + chunk; m - q <= bound && view.remaining(m) >= 0; m += chunk) {
        const Evidence behind = streamGoesOn(view, m, after);
        if (behind == Evidence::None) continue;
        noteSound(view.base + q, view.base + m);
        return behind;
    }
    const std::int64_t m = firstScreened(view, screen_, q + chunk / 2, q + 2 * chunk + 1,
                                         [&](std::int64_t at, const std::uint8_t*, std::int64_t) {
                                             return chunkFit(run_.media, run_.formats.audio, chunk, at - q) ==
                                                        ChunkFit::Around &&
                                                    streamGoesOn(view, at, after) != Evidence::None;
                                         });
    if (m >= 0) {
        noteSound(view.base + q, view.base + m);
        return Evidence::Loose;
    }
    // Sound that the end of the data cuts.
    const std::int64_t left = view.remaining(q);
    return left > 0 && left <= bound ? Evidence::Sure : Evidence::None;
}

bool CandidateJudge::soundRunBetween(const ScanSource& view, std::int64_t from, std::int64_t p) const {
    const std::int64_t to = view.base + p;
    if (to == from) return true;
    if (to < from || to - from > soundRunBound(run_.audio)) return false;
    if (soundNoted(from, to)) return true;
    const AudioCoding audio = run_.formats.audio;
    if (audio == AudioCoding::None) return false;
    const std::int64_t start = from - view.base;
    if (run_.formats.aacFirstElement && run_.aacFrames) {
        aac::FrameProbe& probe = *run_.aacFrames;
        std::vector<std::uint8_t> piece;
        std::int64_t at = start;
        while (at < p) {
            const std::int64_t wanted = std::min<std::int64_t>(view.remaining(at), std::int64_t(aac::kProbeReach));
            if (wanted <= 0) return false;
            piece.resize(std::size_t(wanted));
            if (view.copy(at, piece.data(), wanted) != wanted) return false;
            const std::int64_t frame = std::int64_t(probe.soundFrameAt(piece.data(), std::size_t(wanted)));
            if (frame == 0) return false;
            at += frame;
        }
        if (at != p) return false;
    } else if (writesWav(audio) && run_.audio.chunkByteCount > 0) {
        if (chunkFit(run_.media, audio, run_.audio.chunkByteCount, to - from) == ChunkFit::None) return false;
    } else {
        std::uint8_t head[kTestBytes];
        const std::int64_t got = view.copy(start, head, std::min<std::int64_t>(kTestBytes, to - from));
        if (got <= 0 || !plausibleSoundRun(run_.media, run_.formats, run_.audio, head, got, to - from)) return false;
    }
    noteSound(from, to);
    return true;
}

void CandidateJudge::noteSound(std::int64_t from, std::int64_t to) const {
    sound_[soundNext_] = {from, to};
    soundNext_ = (soundNext_ + 1) % sound_.size();
}

bool CandidateJudge::soundNoted(std::int64_t from, std::int64_t to) const {
    return std::any_of(sound_.begin(), sound_.end(),
                       [&](const SoundRun& run) { return run.from == from && run.to == to; });
}

bool CandidateJudge::chainAt(const ScanSource& view, std::int64_t q) const {
    std::uint8_t block[kTestBytes];
    const std::uint8_t* b = nullptr;
    const std::int64_t avail = bytesAt(view, q, block, b);
    if (avail < 8) return false;
    const Packet packet = packetAt(b, avail);
    if (!packet.firm && !packet.box) return false;
    Follow follow;
    follow.links = 1;
    if (packet.unit.parsed) follow.from = &packet.unit.slice;
    // Only what surely carries the stream: inside a long unit, loose sound meets something that
    // reads as the next packet now and then.
    return streamGoesOn(view, q + packet.length, follow) == Evidence::Sure;
}

std::int64_t CandidateJudge::firstChain(const ScanSource& view, std::int64_t from, std::int64_t to) const {
    const std::int64_t absFrom = view.base + from;
    const std::int64_t absTo = view.base + std::min(to, view.remaining(0));
    if (absTo <= absFrom) return -1;
    std::int64_t searchFrom = absFrom;
    if (searchedFrom_ >= 0 && absFrom >= searchedFrom_) {
        // No chain lies in [searchedFrom_, searchFound_) or, without one, in the whole search.
        if (searchFound_ >= 0 && absFrom <= searchFound_) return searchFound_ < absTo ? searchFound_ - view.base : -1;
        if (searchFound_ < 0 && absFrom <= searchedTo_) {
            if (absTo <= searchedTo_) return -1;
            searchFrom = searchedTo_;
        }
    }
    const std::int64_t found = firstScreened(view, screen_, searchFrom - view.base, absTo - view.base,
                                             [&](std::int64_t q, const std::uint8_t*, std::int64_t) {
                                                 return chainAt(view, q);
                                             });
    if (searchFrom == absFrom) searchedFrom_ = absFrom;
    searchedTo_ = absTo;
    searchFound_ = found < 0 ? -1 : view.base + found;
    return found;
}
