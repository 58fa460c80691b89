#pragma once
// The candidate judge: whether a NAL unit candidate at a scan position is what it looks like. It
// holds every admission rule of a run in one place (the reference's ranges and header words, the
// camera rules' ranges and pairings, the halved minimum, the three-byte words, the Canon words,
// the slice header against the reference's parameter sets, the payload tests) and decides a
// candidate by what follows it: the scan, the look-ahead behind a camera packet or box and the
// decision on a unit the file cuts off all ask this one piece.
//
// A unit is taken when what lies right behind its end belongs to the stream: a packet recognised
// there (a unit of the stream, a delimiter, a camera packet, a box whose own end meets the stream),
// a run of the stream's sound and then the stream, or the exact end of the data. Its size and its
// numbering add to that; they never stand in for it. Random bytes hold nothing recognisable
// either, so the absence of anything inside a candidate confirms nothing.
// A unit whose end meets nothing of the stream is damaged (or was never one) when the stream
// resumes inside it: the scan takes the stream up there, and the unit is not written over it.
// Only a unit that stands right behind the stream and holds nothing of it, whose size and header
// are the reference's own, is taken with junk behind it: the last picture before a damaged
// stretch.
#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <vector>

#include "repair/packet_checks.h"
#include "repair/position_screen.h"
#include "repair/slice_header_check.h"
#include "repair/special_packets.h"

struct RepairRun;

enum class Admission {
    Refused,
    Firm,     // its word and size are the reference's or a rule's own
    Confirm,  // its word or size lies beyond what the reference showed: what follows must carry it
};

struct Candidate {
    std::uint32_t length = 0;
    int type = 0;
    Admission admission = Admission::Refused;
    bool picture = false;         // a coded slice
    // Longer than every unit of its type the reference showed, or of a type it never showed.
    bool beyondMeasured = false;
    bool belowMeasured = false;   // a slice far shorter than every one of its type the reference showed
    // A slice whose header was tried against the reference's parameter sets on all the bytes it
    // may take. Near the end of the data fewer may be there: a header that fits in them parses
    // all the same, one that does not says nothing.
    bool headerRead = false;
    bool parsed = false;  // a slice whose header parsed: `slice` holds its place
    SliceInfo slice;
};

// Where the scan stands when it asks about a candidate.
struct ScanPlace {
    std::int64_t junkLength = 0;    // the junk run before the candidate, as the camera rules see it
    std::int64_t confirmedEnd = 0;  // file offset at which the stream last showed: a packet's end
};

enum class Verdict {
    Refuse,            // nothing starts here: the byte joins the junk run
    Take,
    TakeDroppingJunk,  // taken; the camera pairs its sound in chunks, and the shorter run before it is none
    CutOff,            // the unit the file cuts off, with nothing of the stream behind it: the data ends here
};

struct Decision {
    Verdict verdict = Verdict::Refuse;
    // What follows a taken unit confirmed it. One taken with junk behind it (the last before a
    // damaged stretch) is no place the stream showed: nothing is behind the stream by it.
    bool confirmed = true;
};

class CandidateJudge {
public:
    explicit CandidateJudge(const RepairRun& run);

    // The first test of the candidate whose length word is at `b`, `avail` bytes readable from it
    // (at least 8): its word, its size and its slice header against the reference's.
    Candidate judge(const std::uint8_t* b, std::int64_t avail) const;
    // Whether the candidate `c`, whose length word is at buffer position p of `view`, is taken.
    Decision decide(const ScanSource& view, std::int64_t p, const Candidate& c, const ScanPlace& place) const;
    // Whether the box at p of `view`, `length` bytes long by its header, is passed over whole:
    // what follows its claimed range goes on with the stream, or the range ends the data (or
    // runs past its end with nothing of the stream inside).
    bool passesOverBox(const ScanSource& view, std::int64_t p, std::int64_t length) const;

    // The longest length word judge() can admit for `type`.
    std::uint64_t longestAdmitted(int type) const;
    // The cheap look that most positions of sound and junk fail.
    const PositionScreen& screen() const { return screen_; }

    // Whether a delimiter, a box, a camera track's sample or a camera special packet starts at
    // q of `data` (`valid` bytes); `atom` receives the special-packet check's answer.
    bool packetOtherThanUnitAt(const std::uint8_t* data, std::int64_t valid, std::int64_t q, AtomCheck& atom) const;

    // Whether the stream has shown that its slices parse: then one whose header does not is no
    // slice of it, whatever its word and size.
    bool slicesParse() const {
        return takenSlices_ >= kSlicesShown && parsedSlices_ * 20 >= takenSlices_ * 19;
    }
    // Records a taken slice's numbering.
    void noteTaken(const Candidate& c);
    // Whether the bytes from file offset `from` up to the one at buffer position p of `view` are a
    // run of the stream's sound (nothing between them is sound too).
    bool soundRunBetween(const ScanSource& view, std::int64_t from, std::int64_t p) const;
    // Whether the bytes [from, to) of the file were found to be whole frames or chunks of the
    // stream's sound lately (the run behind a unit, as its end was judged).
    bool knownSound(std::int64_t from, std::int64_t to) const;

private:
    // How surely the stream goes on at a place: a packet recognised there, a run of sound whose
    // frames or chunks end exactly at the next packet, and the end of the data are sure; a run of
    // uncompressed sound of whole samples that only lies around the chunk's length, or sound that
    // cannot be told by its frames, is loose: a false length word ending in such sound meets the
    // next packet one time in a few, so what is taken by it must not hold the stream inside.
    enum class Evidence { None, Loose, Sure };
    // How the stream is followed from a unit's end: the numbering of the last slice on the way,
    // how many units of their own numbering were passed, and whether a run of sound was.
    struct Follow {
        const SliceInfo* from = nullptr;
        int links = 0;
        bool afterSound = false;
        bool exactSound = false;  // the sound passed was whole frames or chunks up to here
        // Only sound carries it: a packet of the stream right behind a unit counts once whole frames
        // or chunks of sound came between.
        bool needsSound = false;
        // Sound counts only as whole frames or whole packets of the stream's, right up to its next
        // packet: runs merely around the chunk's length, or frames with junk behind them, end
        // anywhere (asked where the stream may resume inside a unit).
        bool wholePackets = false;
    };
    // What starts at a position, as the look-aheads see it.
    struct Packet {
        std::int64_t length = 0;   // bytes of the packet, 0 for none
        bool firm = false;         // a packet that needs nothing behind it
        bool box = false;          // a container box: its own end must meet the stream
        Candidate unit;            // a NAL unit candidate (admission Refused for none)
    };

    // First tests.
    bool listed(const std::uint8_t* unit, std::int64_t avail, int type) const;
    Admission admitSlice(const std::uint8_t* unit, std::int64_t avail, Candidate& c) const;
    Admission admitOther(const std::uint8_t* unit, std::int64_t avail, Candidate& c) const;
    Admission byRanges(Candidate& c, bool listed) const;

    // The tests on a candidate's bytes; true when they refuse it.
    bool refusedByPayload(const ScanSource& view, std::int64_t p, const Candidate& c, const ScanPlace& place) const;
    // Whether a slice's first bytes hold a zero word or the packet list's pattern marks the
    // candidate: such a one is never taken with junk behind it.
    bool markedUnconfirmed(const std::uint8_t* b, std::int64_t avail, const Candidate& c,
                           const ScanPlace& place) const;
    // Whether the candidate holds 00 00 00, 00 00 01 or 00 00 02 beyond its first bytes: a NAL
    // unit never does.
    bool holdsZeroSequence(const ScanSource& view, std::int64_t p, const Candidate& c) const;
    // The camera rules that pair units with the sound before them.
    Verdict pairing(int type, std::int64_t junk) const;
    // The decision on a unit the file cuts off.
    Verdict cutOff(const ScanSource& view, std::int64_t p, const Candidate& c, const ScanPlace& place) const;
    // The decision by what follows the unit.
    enum class Taken { No, Confirmed, BeforeJunk };
    Taken admitted(const ScanSource& view, std::int64_t p, const Candidate& c, const ScanPlace& place) const;
    // Whether another reading of the candidate's first bytes (a length word one to four bytes
    // later) is a unit of the stream that `c` must give way to. `confirmed`: `c` itself met the
    // stream at its end, so the other reading must too, and carry the stream further.
    bool laterReadingWins(const ScanSource& view, std::int64_t p, bool confirmed) const;
    bool inJunk(const ScanSource& view, std::int64_t p, const ScanPlace& place) const;

    // Look-aheads.
    Packet packetAt(const std::uint8_t* b, std::int64_t avail) const;
    // Whether the stream goes on at buffer position q of `view` (read past the buffer from the file).
    Evidence streamGoesOn(const ScanSource& view, std::int64_t q, const Follow& follow) const;
    // Whether a run of the stream's sound starts at q and the stream goes on behind it.
    Evidence soundThenStream(const ScanSource& view, std::int64_t q, const Follow& follow) const;
    Evidence aacThenStream(const ScanSource& view, std::int64_t q, const Follow& follow) const;
    // Whether whole frames of the stream's sound lead from file offset `from` to `to`.
    bool framesReach(const ScanSource& view, std::int64_t from, std::int64_t to) const;
    Evidence chunksThenStream(const ScanSource& view, std::int64_t q, std::int64_t chunk, const Follow& follow) const;
    // Whether whole AAC frames that the stream surely goes on behind start in the last bytes of
    // [from, end): the unit that claims them ended there, its length word was raised.
    bool soundResumesBefore(const ScanSource& view, std::int64_t from, std::int64_t end) const;
    // Whether uncompressed sound runs on across the end of a unit [from, end): its length word took
    // it into the sound behind it (a unit's own bytes and the sound behind it meet with a jump).
    bool soundRunsIntoEnd(const ScanSource& view, std::int64_t from, std::int64_t end) const;
    // Whether the bytes right before `end` are one value over and over: overwritten, no unit's end.
    bool endsInConstantStretch(const ScanSource& view, std::int64_t end) const;
    // Whether a packet that the stream goes on behind starts at q: the stream resumes there.
    bool chainAt(const ScanSource& view, std::int64_t q) const;
    // The first position of [from, to) at which the stream resumes, or -1. Remembered, so that
    // false length words in one stretch of junk cost one search between them.
    std::int64_t firstChain(const ScanSource& view, std::int64_t from, std::int64_t to) const;
    bool continuesStream(const SliceInfo& slice) const;
    bool continues(const SliceInfo& from, const SliceInfo& next) const;

    const RepairRun& run_;
    const bool hevc_;
    PositionScreen screen_;
    // NAL header bytes of each type's listed words: a slice known by its header alone must carry
    // one of them (the same nal_ref_idc as the reference's slices of its type), unless the
    // reference showed no slice of the type at all.
    std::array<std::bitset<256>, kNalTypeCount> headerBytes_;
    std::uint64_t longestPicture_ = 0;

    static constexpr std::uint64_t kSlicesShown = 16;
    std::uint64_t takenSlices_ = 0;
    std::uint64_t parsedSlices_ = 0;
    bool haveLast_ = false;
    SliceInfo last_;  // the numbering of the last slice taken

    // The last search for the stream: [from, to) of the file searched, the first place found in it
    // (-1: none).
    mutable std::int64_t searchedFrom_ = -1;
    mutable std::int64_t searchedTo_ = -1;
    mutable std::int64_t searchFound_ = -1;
    // The last runs of sound found whole, [from, to) of the file: the one behind a unit is found
    // when the unit is judged, and asked for again when the unit behind it is.
    struct SoundRun {
        std::int64_t from = -1;
        std::int64_t to = -1;
    };
    void noteSound(std::int64_t from, std::int64_t to) const;
    mutable std::array<SoundRun, 4> sound_{};
    mutable std::size_t soundNext_ = 0;
    // The frames walked from one place (the stream's last end): where each ended, and whether the
    // walk stopped where no frame starts.
    mutable std::int64_t walkFrom_ = -1;
    mutable std::vector<std::int64_t> walkEnds_;
    mutable bool walkStopped_ = false;
};
