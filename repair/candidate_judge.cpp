#include "repair/candidate_judge.h"

#include <algorithm>
#include <vector>

#include "media/start_codes.h"
#include "mp4/byte_order.h"
#include "mp4/nal_header.h"
#include "repair/nal_first_test.h"
#include "repair/repair_run.h"

namespace {

// Bytes of a unit the slice-header check reads.
constexpr std::int64_t kSliceHeaderBytes = 96;
// The shortest slice that can hold a header.
constexpr std::uint32_t kShortestSlice = 3;
// A unit of a type the rules leave to the reference may be this many times its largest.
constexpr std::uint64_t kBeyondMeasuredFactor = 2;
// The longest SEI taken beyond the reference's own sizes.
constexpr std::uint32_t kLongestSei = 64 * 1024;
// How far apart two pictures' order counts may lie in decoding order.
constexpr std::uint32_t kPocWindow = 32;

bool isSeiType(int type, bool hevc) { return hevc ? type == 39 || type == 40 : type == 6; }

}  // namespace

CandidateJudge::CandidateJudge(const RepairRun& run) : run_(run), hevc_(run.hevc()) {
    for (int type = 0; type < kNalTypeCount; ++type) {
        const int shift = 8 * (mp4::headerWordBytes(type, hevc_) - 1);
        for (const std::uint32_t word : run.analysis.nalStats[std::size_t(type)].headerWords)
            headerBytes_[std::size_t(type)].set((word >> shift) & 0xFF);
    }
    for (int type = 0; type < kNalTypeCount; ++type)
        if (mp4::isPictureType(type, hevc_)) longestPicture_ = std::max(longestPicture_, longestAdmitted(type));
    screen_.build(run.analysis, run.preset, hevc_);
    std::array<std::uint32_t, kNalTypeCount> longest{};
    for (int type = 0; type < kNalTypeCount; ++type)
        longest[std::size_t(type)] = std::uint32_t(std::min<std::uint64_t>(longestAdmitted(type), UINT32_MAX));
    screen_.allowLengths(longest);
}

std::uint64_t CandidateJudge::longestAdmitted(int type) const {
    const NalTypeStats& entry = run_.analysis.nalStats[std::size_t(type)];
    const MeasuredRange& measured = run_.measured[std::size_t(type)];
    std::uint64_t longest =
        std::max<std::uint64_t>(entry.maxSize, measured.setByRules ? measured.maxSize
                                                                   : kBeyondMeasuredFactor * measured.maxSize);
    // A slice whose header parses may be as long as the reference's other pictures: a short
    // reference shows few of a type, and what follows a long candidate decides it.
    if (mp4::isPictureType(type, hevc_) && run_.slices.usable()) longest = std::max(longest, longestPicture_);
    if (isSeiType(type, hevc_)) longest = std::max<std::uint64_t>(longest, kLongestSei);
    return longest;
}

bool CandidateJudge::listed(const std::uint8_t* unit, std::int64_t avail, int type) const {
    const int bytes = mp4::headerWordBytes(type, hevc_);
    if (avail < bytes) return false;
    if (run_.words.holds(type, mp4::headerWordOf(unit, type, hevc_))) return true;
    return !hevc_ && avail >= 3 && carriesCanonSliceWord(run_.preset, type, unit);
}

Candidate CandidateJudge::judge(const std::uint8_t* b, std::int64_t avail) const {
    Candidate c;
    if (avail < 8) return c;
    c.length = mp4::be32(b);
    if (c.length == 0 || (b[4] & 0x80) != 0) return c;
    c.type = mp4::nalTypeOf(b[4], hevc_);
    c.picture = mp4::isPictureType(c.type, hevc_);
    c.admission = c.picture ? admitSlice(b + 4, avail - 4, c) : admitOther(b + 4, avail - 4, c);
    return c;
}

Admission CandidateJudge::admitSlice(const std::uint8_t* unit, std::int64_t avail, Candidate& c) const {
    const NalTypeStats& entry = run_.analysis.nalStats[std::size_t(c.type)];
    const MeasuredRange& measured = run_.measured[std::size_t(c.type)];
    const bool known = entry.maxSize > 0 && listed(unit, avail, c.type);
    const std::int64_t headerBytes = std::min<std::int64_t>(c.length, kSliceHeaderBytes);
    if (run_.slices.usable()) {
        c.headerRead = avail >= headerBytes;
        c.parsed = run_.slices.parses(unit, std::min(avail, headerBytes), &c.slice);
    }
    if (!known) {
        if (entry.maxSize == 0 && measured.maxSize == 0 && !run_.slices.usable()) return Admission::Refused;
        // A slice known by its header alone: the same NAL header byte as the reference's slices
        // of its type, or any when the reference showed none of them.
        const std::bitset<256>& bytes = headerBytes_[std::size_t(c.type)];
        if (!c.parsed || !(bytes.test(unit[0]) || bytes.none())) return Admission::Refused;
    }
    const Admission ranged = byRanges(c, known);
    if (ranged != Admission::Refused || !c.parsed) return ranged;
    // Pictures the ranges do not cover: far smaller than the reference's (a still scene against
    // a moving reference), or of a type it never showed (an open GOP's CRA and leading pictures
    // behind a reference of one IDR picture). Their header parses; what follows must confirm them.
    std::uint32_t least = UINT32_MAX;
    if (entry.maxSize > 0) least = firstTestMinimum(entry, c.type, hevc_);
    if (measured.maxSize > 0) least = std::min(least, measured.minSize / 2);
    if (c.length >= kShortestSlice && c.length < least && least != UINT32_MAX) {
        c.belowMeasured = true;
        return Admission::Confirm;
    }
    if (c.length >= kShortestSlice && c.length <= longestAdmitted(c.type)) {
        c.beyondMeasured = true;
        return Admission::Confirm;
    }
    return Admission::Refused;
}

Admission CandidateJudge::admitOther(const std::uint8_t* unit, std::int64_t avail, Candidate& c) const {
    // Parameter sets repeated in the stream as the reference has them are its own.
    if (mp4::isParameterSetType(c.type, hevc_) && c.length <= avail &&
        run_.slices.isReferenceParameterSet(unit, c.length))
        return Admission::Firm;
    const NalTypeStats& entry = run_.analysis.nalStats[std::size_t(c.type)];
    bool known = entry.maxSize > 0 && listed(unit, avail, c.type);
    if (!known && isSeiType(c.type, hevc_) && avail >= 2) {
        // An SEI of another payload type than the reference's shows its NAL header all the same.
        const int shift = 8 * (mp4::headerWordBytes(c.type, hevc_) - 2);
        const std::uint32_t header = mp4::be16(unit);
        known = std::any_of(entry.headerWords.begin(), entry.headerWords.end(),
                            [&](std::uint32_t word) { return (word >> shift) == header; });
        if (!known) return Admission::Refused;
        const Admission ranged = byRanges(c, false);
        return ranged == Admission::Refused && c.length <= kLongestSei ? Admission::Confirm : ranged;
    }
    if (!known) return Admission::Refused;
    const Admission ranged = byRanges(c, true);
    if (ranged == Admission::Refused && isSeiType(c.type, hevc_) && c.length <= kLongestSei) {
        c.beyondMeasured = true;
        return Admission::Confirm;
    }
    return ranged;
}

Admission CandidateJudge::byRanges(Candidate& c, bool known) const {
    const NalTypeStats& entry = run_.analysis.nalStats[std::size_t(c.type)];
    const MeasuredRange& measured = run_.measured[std::size_t(c.type)];
    const bool halved = halvesMinimum(c.type, hevc_);
    auto within = [&](std::uint32_t min, std::uint32_t max) {
        return max > 0 && c.length >= (halved ? min / 2 : min) && c.length <= max;
    };
    // What the reference showed is never refused, whatever a fixed rule says: the accepted range
    // spans both.
    if (within(measured.minSize, measured.maxSize)) return Admission::Firm;
    c.beyondMeasured = measured.maxSize > 0 && c.length > measured.maxSize;
    // A slice far below every one the reference showed is let in by a rule's range only: its
    // size says nothing of it (junk made of short units has such sizes).
    c.belowMeasured = c.picture && measured.maxSize > 0 && !within(measured.minSize, UINT32_MAX);
    const bool both = measured.maxSize > 0 && entry.maxSize > 0;
    if (within(both ? std::min(entry.minSize, measured.minSize) : entry.minSize,
               both ? std::max(entry.maxSize, measured.maxSize) : entry.maxSize)) {
        // A fixed range from 0 admits any short length word of the type's header, and a slice
        // known by its header alone has only the reference's sizes behind it: beyond what the
        // reference showed, such candidates must be confirmed.
        // A rule's range far beyond what the reference showed is a bound, not a sample of the
        // stream: a unit that long must be confirmed as well.
        const bool farBeyond = measured.maxSize > 0 &&
                               std::uint64_t(c.length) > kBeyondMeasuredFactor * std::uint64_t(measured.maxSize);
        return known && !farBeyond && !c.belowMeasured && !(measured.setByRules && entry.minSize == 0)
                   ? Admission::Firm
                   : Admission::Confirm;
    }
    if (!measured.setByRules && measured.maxSize > 0 &&
        std::uint64_t(c.length) <= kBeyondMeasuredFactor * std::uint64_t(measured.maxSize))
        return Admission::Confirm;
    return Admission::Refused;
}

bool CandidateJudge::continues(const SliceInfo& from, const SliceInfo& next) const {
    if (next.hasFrameNum) {
        if (!from.hasFrameNum || next.frameNumBits != from.frameNumBits || next.frameNumBits <= 0 ||
            next.frameNumBits > 16)
            return false;
        if (next.intraRandomAccess) return next.frameNum == 0;
        const std::uint32_t modulus = 1u << next.frameNumBits;
        return next.frameNum == from.frameNum || next.frameNum == (from.frameNum + 1) % modulus;
    }
    if (next.hasPocLsb && from.hasPocLsb && next.pocLsbBits == from.pocLsbBits && next.pocLsbBits > 0 &&
        next.pocLsbBits <= 16) {
        const std::uint32_t modulus = 1u << next.pocLsbBits;
        const std::uint32_t ahead = (next.pocLsb - from.pocLsb) % modulus;
        return std::min(ahead, modulus - ahead) <= kPocWindow;
    }
    // An IRAP picture of H.265 (an IDR carries no order count) starts the numbering afresh; a
    // dependent slice segment carries none and goes on with its picture.
    if (!next.hasFrameNum && !next.hasPocLsb) return next.intraRandomAccess || !next.firstInPicture;
    return false;
}

bool CandidateJudge::continuesStream(const SliceInfo& slice) const { return haveLast_ && continues(last_, slice); }

void CandidateJudge::noteTaken(const Candidate& c) {
    // Only headers that were tried tell whether the stream's slices parse.
    if (!c.headerRead) return;
    ++takenSlices_;
    if (!c.parsed) return;
    ++parsedSlices_;
    if (c.slice.hasFrameNum || c.slice.hasPocLsb || c.slice.intraRandomAccess) {
        haveLast_ = true;
        last_ = c.slice;
    }
}
