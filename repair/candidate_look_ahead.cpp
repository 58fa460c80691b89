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
#include "repair/sound_in_junk.h"

namespace {

// Bytes of the file read at once when a search runs past the buffer.
constexpr std::int64_t kSearchPiece = 1 << 20;
// The bytes a packet test reads from its position.
constexpr std::int64_t kTestBytes = 128;
// How far into a unit behind the one judged the sequences no unit holds are looked for (where the
// buffer holds them): junk that reads as a unit holds one within a few kilobytes; samples of quiet
// uncompressed sound within some more. A whole picture of a high rate would cost as much to look
// through as to scan.
constexpr std::int64_t kZeroCheckBytes = 4 * 1024;
constexpr std::int64_t kZeroCheckBytesAmongSamples = 64 * 1024;
// Boxes and units beyond the reference's sizes followed from one position at the most: junk made
// of short units that read as slices never reaches the stream through them.
constexpr int kMostLinks = 8;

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

// The first position of [from, to) of `view` at which `test` accepts the bytes there (read past
// the buffer from the file), or -1. For short stretches: every position is tried.
template <typename Test>
std::int64_t firstWhere(const ScanSource& view, std::int64_t from, std::int64_t to, Test test) {
    std::vector<std::uint8_t> piece(std::size_t(std::max<std::int64_t>(0, to - from)) + kTestBytes);
    const std::int64_t got = view.copy(from, piece.data(), std::int64_t(piece.size()));
    for (std::int64_t q = from; q < to && q - from < got; ++q) {
        if (test(q, piece.data() + (q - from), got - (q - from))) return q;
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
    if (isAudPacket(b, avail, 0)) {
        packet.length = 6;
        packet.firm = true;
        return packet;
    }
    if (avail < 8) return packet;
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
    const std::int64_t looked = writesWav(run_.formats.audio) ? kZeroCheckBytesAmongSamples : kZeroCheckBytes;
    const std::size_t readable = std::size_t(std::min<std::int64_t>({avail - 4, c.length, looked}));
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
    const bool counts = !follow.needsSound || follow.exactSound;
    // A packet of the stream that no sound came before does not carry what needs sound.
    if (packet.firm) return counts ? Evidence::Sure : Evidence::None;
    Evidence best = Evidence::None;
    if (follow.links < kMostLinks) {
        Follow next = follow;
        next.links = follow.links + 1;
        next.afterSound = false;
        if (packet.box && counts) {
            // A box the data ends in, or one whose own end meets the stream.
            if (view.remaining(q + packet.length) < 0) return Evidence::Sure;
            best = streamGoesOn(view, q + packet.length, next);
            if (best == Evidence::Sure) return best;
        }
        const Candidate& unit = packet.unit;
        if (unit.admission != Admission::Refused &&
            (!unit.picture || (unit.parsed && (!follow.from || continues(*follow.from, unit.slice))))) {
            // A slice of the stream's numbering right where whole frames or chunks of its sound end
            // carries the stream; one right behind another unit carries it only as far as the units
            // behind it do.
            if (unit.picture && follow.exactSound) return Evidence::Sure;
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
    if (follow.wholePackets) return Evidence::None;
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
    after.exactSound = true;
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
        if (at == q || follow.wholePackets) return Evidence::None;
        after.exactSound = false;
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
    after.exactSound = true;
    const std::int64_t bound = soundRunBound(run_.audio);
    // Whole packets first, then runs of whole samples around the chunk's length. Samples have no
    // frames to tell them by: any bytes read as sound, and a false length word ends in them as
    // easily as a true one, so what they carry is loose.
    // Once runs were kept, their common measure is the muxer's packet.
    const std::int64_t step = run_.audio.runStep > 0 ? run_.audio.runStep : chunk;
    for (std::int64_t m = q + step; m - q <= bound && view.remaining(m) >= 0; m += step) {
        if (streamGoesOn(view, m, after) == Evidence::None) continue;
        noteSound(view.base + q, view.base + m);
        return Evidence::Loose;
    }
    after.exactSound = false;
    if (follow.wholePackets) return Evidence::None;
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
    return left > 0 && left <= bound ? Evidence::Loose : Evidence::None;
}

bool CandidateJudge::soundRunBetween(const ScanSource& view, std::int64_t from, std::int64_t p) const {
    const std::int64_t to = view.base + p;
    if (to == from) return true;
    // Whole frames or chunks tell the stream's sound at any length a run of it has.
    if (to < from || to - from > kMaxAudioRun) return false;
    if (knownSound(from, to)) return true;
    const AudioCoding audio = run_.formats.audio;
    if (audio == AudioCoding::None) return false;
    if (run_.formats.aacFirstElement && run_.aacFrames) {
        if (!framesReach(view, from, to)) return false;
    } else if (writesWav(audio) && run_.audio.chunkByteCount > 0) {
        if (chunkFit(run_.media, audio, run_.audio.chunkByteCount, to - from) == ChunkFit::None) return false;
    } else {
        std::uint8_t head[kTestBytes];
        const std::int64_t got = view.copy(from - view.base, head, std::min<std::int64_t>(kTestBytes, to - from));
        if (got <= 0 || !plausibleSoundRun(run_.media, run_.formats, run_.audio, head, got, to - from)) return false;
    }
    noteSound(from, to);
    return true;
}

bool CandidateJudge::framesReach(const ScanSource& view, std::int64_t from, std::int64_t to) const {
    // The walk from the stream's last end is kept: the scan asks again for every candidate in the
    // run behind it, each time a little further.
    if (walkFrom_ != from) {
        walkFrom_ = from;
        walkEnds_.assign(1, from);
        walkStopped_ = false;
    }
    aac::FrameProbe& probe = *run_.aacFrames;
    std::vector<std::uint8_t> piece;
    while (!walkStopped_ && walkEnds_.back() < to) {
        const std::int64_t at = walkEnds_.back() - view.base;
        const std::int64_t wanted = std::min<std::int64_t>(view.remaining(at), std::int64_t(aac::kProbeReach));
        std::int64_t frame = 0;
        if (wanted > 0) {
            piece.resize(std::size_t(wanted));
            if (view.copy(at, piece.data(), wanted) == wanted)
                frame = std::int64_t(probe.soundFrameAt(piece.data(), std::size_t(wanted)));
        }
        if (frame == 0)
            walkStopped_ = true;
        else
            walkEnds_.push_back(walkEnds_.back() + frame);
    }
    return std::binary_search(walkEnds_.begin(), walkEnds_.end(), to);
}

void CandidateJudge::noteSound(std::int64_t from, std::int64_t to) const {
    sound_[soundNext_] = {from, to};
    soundNext_ = (soundNext_ + 1) % sound_.size();
}

bool CandidateJudge::knownSound(std::int64_t from, std::int64_t to) const {
    return std::any_of(sound_.begin(), sound_.end(),
                       [&](const SoundRun& run) { return run.from == from && run.to == to; });
}

bool CandidateJudge::soundResumesBefore(const ScanSource& view, std::int64_t from, std::int64_t end) const {
    const std::int64_t bound = soundRunBound(run_.audio);
    const std::int64_t start = std::max(from, end - bound);
    if (start >= end) return false;
    if (run_.formats.aacFirstElement && run_.aacFrames) {
        const mp4::ChannelElement& first = *run_.formats.aacFirstElement;
        const auto opensFrame = [&](const std::uint8_t* b, std::int64_t left) {
            const std::size_t n = std::size_t(left);
            return opensWithChannelElement(b, n, first) || aac::adtsFrameLength(b, n) > 0;
        };
        const auto soundThere = [&](std::int64_t x, const std::uint8_t* b, std::int64_t left) {
            return opensFrame(b, left) && aacThenStream(view, x, Follow{}) == Evidence::Sure;
        };
        return firstWhere(view, start, end, soundThere) >= 0;
    }
    // Uncompressed sound: whether it runs on across the unit's end (soundRunsIntoEnd).
    return false;
}

bool CandidateJudge::soundRunsIntoEnd(const ScanSource& view, std::int64_t from, std::int64_t end) const {
    constexpr std::int64_t kSide = 256;
    if (run_.formats.audio != AudioCoding::Pcm || end - from < kSide) return false;
    std::uint8_t around[2 * kSide];
    if (view.copy(end - kSide, around, 2 * kSide) != 2 * kSide) return false;
    return soundRunsAcross(around, kSide, 2 * kSide, run_.media.bitsPerSample, run_.media.channels,
                           run_.media.bigEndian == 1);
}

bool CandidateJudge::endsInConstantStretch(const ScanSource& view, std::int64_t end) const {
    constexpr std::int64_t kStretch = 32;
    std::uint8_t tail[kStretch];
    if (end - kStretch < 0 && view.base == 0) return false;
    if (view.copy(end - kStretch, tail, kStretch) != kStretch) return false;
    return std::all_of(tail, tail + kStretch, [&](std::uint8_t b) { return b == tail[0]; });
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
    follow.wholePackets = true;
    if (packet.unit.parsed) follow.from = &packet.unit.slice;
    // Only what carries the stream firmly: inside a long unit, sound around a chunk's length
    // meets something that reads as the next packet now and then. Whole packets of uncompressed
    // sound and then the stream's next packet count: a false packet meets another only by chance.
    return streamGoesOn(view, q + packet.length, follow) != Evidence::None;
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
