// The judge's decision on a candidate that passed the first test: its bytes, the camera's pairing
// with the sound before it, and what follows it.
#include <algorithm>
#include <vector>

#include "media/start_codes.h"
#include "repair/candidate_judge.h"
#include "repair/repair_run.h"

namespace {

constexpr std::int64_t kConfirmAboveJunk = 50;
// The first payload bytes in which a zero word only marks a candidate unconfirmed; beyond them a
// unit that holds 00 00 00, 00 00 01 or 00 00 02 is no unit. Checked this far into a unit.
constexpr std::int64_t kMarkedPayloadBytes = 20;
// Junk that looks like units holds such a sequence within a few kilobytes; random bytes seldom do
// within any length, so looking further would cost time and catch nothing.
constexpr std::int64_t kValidityCheckBytes = 4 * 1024;
// Types whose candidates the packet-list pattern may mark unconfirmed.
constexpr std::uint64_t kClassifiedTypes = (1u << 0) | (1u << 1) | (1u << 2) | (1u << 6) | (1u << 7) | (1u << 9);
// Readings of a candidate's bytes that start inside its length word or at its NAL header.
constexpr std::int64_t kLaterReadings = 4;

bool zeroWordIn(const std::uint8_t* b, std::int64_t avail, const Candidate& c) {
    if ((c.type != 1 && c.type != 5) || c.length < 4) return false;
    const std::int64_t positions = std::min<std::int64_t>(c.length, kMarkedPayloadBytes);
    for (std::int64_t i = 0; i < positions && 4 + i + 4 <= avail; ++i) {
        const std::uint8_t* q = b + 4 + i;
        if (q[0] == 0 && q[1] == 0 && q[2] == 0 && q[3] < 0xFF) return true;
    }
    return false;
}

}  // namespace

Decision CandidateJudge::decide(const ScanSource& view, std::int64_t p, const Candidate& c,
                                const ScanPlace& place) const {
    if (c.admission == Admission::Refused || refusedByPayload(view, p, c, place)) return {};
    if (view.remaining(p + 4 + std::int64_t(c.length)) < 0) return {cutOff(view, p, c, place)};
    const Verdict paired = pairing(c.type, place.junkLength);
    if (paired == Verdict::Refuse) return {};
    const Taken taken = admitted(view, p, c, place);
    if (taken == Taken::No) return {};
    return {paired, taken == Taken::Confirmed};
}

bool CandidateJudge::inJunk(const ScanSource& view, std::int64_t p, const ScanPlace& place) const {
    return view.base + p - place.confirmedEnd > soundRunBound(run_.audio);
}

bool CandidateJudge::refusedByPayload(const ScanSource& view, std::int64_t p, const Candidate& c,
                                      const ScanPlace& place) const {
    const std::uint8_t* b = view.data + p;
    const std::int64_t avail = view.valid - p;
    if (!hevc_ && c.type == 12 && run_.audio.chunkSampleCount > 0) return true;
    if (avail >= 8 && b[4] == b[6] && b[5] == b[7]) return true;
    if (holdsZeroSequence(view, p, c)) return true;
    if (!c.picture || !c.headerRead || c.parsed) {
        // A slice whose first bytes hold a zero word is no real slice unless its header parses.
        return c.picture && run_.slices.usable() && !c.parsed && zeroWordIn(b, avail, c);
    }
    // A slice whose whole header could be read and does not parse: no slice of a stream whose
    // slices parse, nor one out of junk longer than the stream's sound runs (a chance word and
    // length in another file's bytes).
    return slicesParse() || inJunk(view, p, place) || zeroWordIn(b, avail, c);
}

bool CandidateJudge::markedUnconfirmed(const std::uint8_t* b, std::int64_t avail, const Candidate& c,
                                       const ScanPlace& place) const {
    if (((kClassifiedTypes >> c.type) & 1) != 0 && place.junkLength > 0)
        return run_.packets.classifyLastPackets() || run_.preset.canon6d;
    return zeroWordIn(b, avail, c);
}

bool CandidateJudge::holdsZeroSequence(const ScanSource& view, std::int64_t p, const Candidate& c) const {
    const std::int64_t checked = std::min<std::int64_t>(c.length, kValidityCheckBytes);
    const std::int64_t unit = p + 4;
    const std::uint8_t* bytes = view.data + unit;
    std::int64_t readable = checked;
    std::vector<std::uint8_t> copy;
    if (!view.inBuffer(unit, checked)) {
        copy.resize(std::size_t(checked));
        readable = view.copy(unit, copy.data(), checked);
        if (readable < 0) return false;
        bytes = copy.data();
    }
    // In a slice's first bytes a zero word only marks it unconfirmed (see markedUnconfirmed).
    const bool marks = c.type == 1 || c.type == 5;
    const std::size_t size = std::size_t(readable);
    for (std::size_t at = nextForbiddenZeros(bytes, size); at < size; at = nextForbiddenZeros(bytes, size, at + 1)) {
        const bool zeroWord = at + 3 < size && bytes[at + 2] == 0;
        if (!(marks && zeroWord && at < std::size_t(4 + kMarkedPayloadBytes))) return true;
        at += 2;
    }
    return false;
}

Verdict CandidateJudge::pairing(int type, std::int64_t junk) const {
    if (run_.preset.mark4 && junk > kConfirmAboveJunk && !run_.packets.empty() && type != 5 &&
        run_.packets.lastIsSuite())
        return Verdict::Refuse;
    if (run_.expectedJunk >= 0 && junk < run_.expectedJunk) return Verdict::Refuse;
    const std::int64_t chunkSamples = run_.audio.chunkSampleCount;
    Verdict verdict = Verdict::Take;
    if (run_.audioTrack >= 0 && run_.preset.pairsPcmRuns() && junk > 0 && junk < chunkSamples) {
        if (run_.sharedFlag) return Verdict::Refuse;
        verdict = Verdict::TakeDroppingJunk;
        junk = 0;
    }
    if (run_.audioTrack >= 0 && run_.audioMinSize > 0 && chunkSamples == 0 && junk > 0 && junk < run_.audioMinSize)
        return Verdict::Refuse;
    return verdict;
}

Verdict CandidateJudge::cutOff(const ScanSource& view, std::int64_t p, const Candidate& c,
                               const ScanPlace& place) const {
    // The unit the file cuts off is the rest of the data. A false length word read in junk or
    // sound points anywhere: the file's own last unit stands right behind the stream, carries the
    // stream's word and size or its numbering, and has nothing of the stream behind it.
    const std::uint8_t* b = view.data + p;
    const bool firm = c.admission == Admission::Firm && !markedUnconfirmed(b, view.valid - p, c, place);
    const bool numbered = c.picture && c.headerRead && c.parsed && continuesStream(c.slice);
    if (!(firm || numbered) || inJunk(view, p, place) || !soundRunBetween(view, place.confirmedEnd, p))
        return Verdict::Refuse;
    if (laterReadingWins(view, p, false) || firstChain(view, p + 1, view.remaining(0)) >= 0)
        return Verdict::Refuse;
    return Verdict::CutOff;
}

CandidateJudge::Taken CandidateJudge::admitted(const ScanSource& view, std::int64_t p, const Candidate& c,
                                               const ScanPlace& place) const {
    const std::int64_t end = p + 4 + std::int64_t(c.length);
    const bool marked = markedUnconfirmed(view.data + p, view.valid - p, c, place);
    const bool behind = soundRunBetween(view, place.confirmedEnd, p);
    Follow follow;
    follow.from = c.parsed ? &c.slice : (haveLast_ ? &last_ : nullptr);
    // A marked candidate needs the stream's next packet right behind it.
    follow.afterSound = marked;
    // A slice far below the reference's sizes away from where the stream left off needs whole
    // frames or chunks of sound behind it: junk made of short units that read as slices ends
    // right at a picture as easily as anywhere, but never at the stream's sound.
    follow.needsSound = c.belowMeasured && !behind;
    const Evidence evidence = streamGoesOn(view, end, follow);
    // Uncompressed sound reads the same from any byte: a length word raised, or joined across a
    // gap, ends in it as easily as a true one does at its start, and the sound then runs on
    // across the unit's end.
    if (c.picture && soundRunsIntoEnd(view, p + 4, end)) return Taken::No;
    if (evidence != Evidence::None) {
        if (laterReadingWins(view, p, true)) return Taken::No;
        // A long unit, one out of junk, or one that loose evidence carries must not swallow the
        // stream behind it.
        const bool checkInside = evidence == Evidence::Loose || inJunk(view, p, place) || c.beyondMeasured;
        if (checkInside && firstChain(view, p + 5, end) >= 0) return Taken::No;
        return Taken::Confirmed;
    }
    // Nothing of the stream behind it: taken only as a whole picture right behind the stream with
    // junk behind it (the last before a damaged stretch). Not one whose last bytes were
    // overwritten, nor one whose header or numbering is not the stream's; a marked candidate only
    // where a run of the stream's sound led to it (the first picture of a chunk behind the chunk
    // of sound before it).
    if (!c.picture || !behind || endsInConstantStretch(view, end)) return Taken::No;
    if (run_.slices.usable() && !c.parsed) return Taken::No;
    if (c.parsed && haveLast_ && !continuesStream(c.slice)) return Taken::No;
    if (marked && (zeroWordIn(view.data + p, view.valid - p, c) || view.base + p == place.confirmedEnd))
        return Taken::No;
    // When the stream, or its sound, resumes inside it, it was no unit or a damaged one: the
    // stream is taken up where it resumes.
    if (laterReadingWins(view, p, false) || firstChain(view, p + 1, end) >= 0 || soundResumesBefore(view, p + 5, end))
        return Taken::No;
    if (c.admission == Admission::Firm) return Taken::BeforeJunk;
    // One beyond the reference's sizes: only with nothing that reads as a unit behind it (junk
    // made of short units does).
    std::uint8_t block[128];
    const std::int64_t got = view.copy(end, block, sizeof block);
    if (!c.parsed || got < 8) return Taken::No;
    const Packet behindIt = packetAt(block, got);
    const bool unitLike = behindIt.length > 0 || behindIt.box || behindIt.unit.admission != Admission::Refused;
    return unitLike ? Taken::No : Taken::BeforeJunk;
}

bool CandidateJudge::laterReadingWins(const ScanSource& view, std::int64_t p, bool confirmed) const {
    for (std::int64_t k = 1; k <= kLaterReadings; ++k) {
        const std::int64_t q = p + k;
        if (view.remaining(q) < 8) break;
        if (chainAt(view, q)) return true;
        if (confirmed) continue;
        // The unit the file cuts off, read a few bytes later (the end of the sound and the unit's
        // own length word read as one): a slice whose whole header parses.
        std::uint8_t block[128];
        const std::int64_t got = view.copy(q, block, sizeof block);
        if (got < 8) continue;
        const Candidate later = judge(block, got);
        if (later.admission != Admission::Refused && later.picture && later.headerRead && later.parsed &&
            view.remaining(q + 4 + std::int64_t(later.length)) < 0)
            return true;
    }
    return false;
}

bool CandidateJudge::passesOverBox(const ScanSource& view, std::int64_t p, std::int64_t length) const {
    const std::int64_t end = p + length;
    if (view.remaining(end) >= 0) return streamGoesOn(view, end, Follow{}) != Evidence::None;
    // A box the data ends in: passed over when nothing of the stream lies inside it.
    return firstChain(view, p + 8, view.remaining(0)) < 0;
}
