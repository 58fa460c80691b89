#include "repair/scan_loop.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "media/start_codes.h"
#include "mp4/byte_order.h"
#include "mp4/fourcc_text.h"
#include "mp4/nal_header.h"
#include "repair/candidate_judge.h"
#include "repair/constant_regions.h"
#include "repair/junk_run.h"
#include "repair/live_preview.h"
#include "repair/nal_first_test.h"
#include "repair/packet_checks.h"
#include "repair/progress_rule.h"
#include "repair/repair_run.h"
#include "repair/scan_window.h"
#include "repair/sound_in_junk.h"
#include "repair/special_kind.h"
#include "repair/special_packets.h"
#include "repair/stream_writer.h"

namespace {

constexpr std::int64_t kJunkLimit = 0x2000000;          // 32 MiB
constexpr std::int64_t kAudioLimit = 0xC800000;         // 200 MiB
constexpr std::int64_t kVideoLimit = 0x5FFFFFFF;        // about 1.5 GiB
constexpr std::int64_t kConfirmAboveJunk = 50;
constexpr std::uint32_t kBoxLengthLimit = 0xFFFFFF;
constexpr std::int64_t kCopyPiece = 1 << 20;
constexpr std::int64_t kPreviewExtraLimit = 32 << 20;

// Junk lengths of the usual PCM chunk sizes: a special packet after them needs no confirmation.
constexpr std::int64_t kPcmRunLengths[] = {96096, 96000, 6144, 18432, 64000, 184320, 192192, 99840, 92160, 96256};
bool pcmRunLength(std::int64_t length) {
    return std::find(std::begin(kPcmRunLengths), std::end(kPcmRunLengths), length) != std::end(kPcmRunLengths);
}

// Whether the slice whose NAL header is at `unit` opens a picture (first_mb_in_slice 0, or
// first_slice_segment_in_pic_flag set): the first bit behind the NAL header.
bool opensPicture(const std::uint8_t* unit, bool hevc) { return (unit[hevc ? 2 : 1] & 0x80) != 0; }

class Scanner {
public:
    Scanner(RepairRun& run, std::int64_t chunkBytes, const ScanHooks& hooks)
        : run_(run), hooks_(hooks), window_(run.source, std::max(chunkBytes, kMinChunkBytes)),
          tail_(std::min(kScanTailBytes, window_.chunk() / 4)), judge_(run),
          writer_(run.videoOut, run.videoTotal) {
        writer_.setPreview([this] { return previewOn() ? hooks_.preview : nullptr; });
        writer_.setPictureEnd(run.pictureEnd);
    }

    ScanEnd scan();
    std::int64_t pictureEnd() const { return writer_.pictureEnd(); }

private:
    // One position: takes, skips or refuses what starts at p.
    void step(std::int64_t p);
    bool skipSpecialPacket(std::int64_t p, std::uint32_t length);
    void judgeCandidate(std::int64_t p);
    // The unit the file cuts off: the run before it is handed on, and the data ends with it.
    void cutOff(std::int64_t p, const Candidate& c);
    // Takes the unit; one that was not `confirmed` by what follows it leaves the stream's last
    // place where it was.
    void take(std::int64_t p, const Candidate& c, bool confirmed);
    void holdUnit(std::int64_t p, const Candidate& c);
    void writeSlice(std::int64_t p, const Candidate& c);
    void writeSlicePastChunk(std::int64_t p, const Candidate& c);
    // The taken slice for the live preview; `extra` holds its bytes past the buffer.
    void previewSlice(const Candidate& c, const std::uint8_t* payload, std::int64_t length,
                      const std::vector<std::uint8_t>& extra);
    void skipPacket(std::int64_t p, std::int64_t skip);
    void refuse(std::int64_t p) { refuseRange(p, 1); }
    // Refuses `count` positions from p, each as refuse() would.
    void refuseRange(std::int64_t p, std::int64_t count);
    // Refuses p and the positions after it that the screen turns away, in one pass.
    void refuseScreened(std::int64_t p);
    // At the start of a stretch of one byte value longer than the stream's sound runs: hands the
    // run before it on and passes over the stretch. False when p starts no such stretch.
    bool passConstantRegion(std::int64_t p);
    bool constantRefused(std::uint8_t value) const;

    void handJunk(bool firstPacket);
    // End of the data: the last junk run goes to the audio.
    ScanEnd finishData();
    void restartAt(std::int64_t absolute) {
        junk_.spill(window_.data());
        pos_ = window_.restartAt(absolute);
    }

    bool previewOn() const {
        return hooks_.preview && hooks_.previewEnabled && hooks_.previewSelected &&
               hooks_.previewEnabled->load(std::memory_order_relaxed) &&
               hooks_.previewSelected->load(std::memory_order_relaxed);
    }
    bool stopRequested() const { return hooks_.stop && hooks_.stop->load(std::memory_order_relaxed); }
    ScanValues scanValues() const { return ScanValues{junkLength(), run_.audio.chunkSampleCount, run_.sharedFlag}; }
    // The junk run as the rules see it: behind the units held for a picture, the bytes before them
    // count as decided, though they are handed on only with the picture (a unit of junk that looked
    // like one must not cut the junk around it into runs that pass for sound). A delimiter held
    // alone leaves the run before it in view, as the camera rules have always read it.
    std::int64_t junkLength() const { return junk_.length() - junkBeforeHeld_; }
    void discardJunk() {
        junk_.discard();
        junkBeforeHeld_ = 0;
    }
    // Bytes that are no picture right behind held units: they were no units of a picture. Their
    // bytes go back into the run where they stood when nothing was handed or passed over since
    // (junk that looked like a unit must not cut the junk or the sound around it into runs of
    // other lengths); else they are dropped, as the run they stood in is gone.
    void releaseHeld(std::int64_t at);
    // A unit about to be held, up to file offset `end`: the stream showed there, for as long as the
    // held units stand (releaseHeld moves it back).
    void streamShowsHeld(std::int64_t end) {
        if (!writer_.holdsUnits()) confirmedBeforeHeld_ = confirmedEnd_;
        confirmedEnd_ = end;
    }
    void stopWith(ScanEnd why) {
        if (!ended_) {
            ended_ = true;
            why_ = why;
        }
    }

    RepairRun& run_;
    const ScanHooks& hooks_;
    ScanWindow window_;
    const std::int64_t tail_;
    CandidateJudge judge_;
    StreamWriter writer_;
    JunkRun junk_;
    ConstantRegions regions_;

    std::int64_t pos_ = 0;    // scan position in the buffer
    std::int64_t limit_ = 0;  // end of the positions scanned in this chunk
    // Where the stream last showed: the end of the last packet taken or passed over. Units held
    // for a picture move it only while they are held; junk behind them moves it back.
    std::int64_t confirmedEnd_ = 0;
    std::int64_t confirmedBeforeHeld_ = 0;
    std::int64_t junkBeforeHeld_ = 0;
    std::int64_t junkEnd_ = -1;  // file offset where the junk run's last byte ends

    ProgressRule progress_;
    AtomCheck atom_;
    std::string boxTag_;
    std::string cameraTag_;
    std::string checkText_;
    std::vector<std::uint8_t> copy_;

    bool ended_ = false;
    ScanEnd why_ = ScanEnd::DataEnded;
};

void Scanner::handJunk(bool firstPacket) {
    const std::int64_t length = junk_.length();
    if (length == 0 || !firstPacket) return;  // a run handed without a first packet stays and grows
    // Handed in place unless it must be swapped: swapping would alter bytes still to be scanned.
    std::uint8_t* bytes = junk_.bytes(window_.data(), run_.media.bigEndian != 1);
    OutputFile* out = run_.audioOut.isOpen() ? &run_.audioOut : nullptr;
    auto hand = [&](std::uint8_t* part, std::int64_t size) {
        const AudioRunOutcome outcome = extractAudioRun(run_.analysis, run_.media, run_.formats, part, size, out, true,
                                                        run_.audioTrack, run_.audio, run_.packets);
        if (outcome == AudioRunOutcome::WriteFailed) stopWith(ScanEnd::AudioWriteFailed);
    };
    if (run_.audioTrack < 0) {
        hand(bytes, length);
    } else {
        // Only the sound in the run is handed: beside junk, a damaged unit's tail or a refused
        // unit's head, whatever is no sound is dropped. A run the judge found whole frames of
        // behind a unit is not told again.
        std::int64_t kept = 0;
        const std::vector<SoundPart> parts =
            run_.audio.framesTold && judge_.knownSound(junkEnd_ - length, junkEnd_)
                ? std::vector<SoundPart>{SoundPart{0, length}}
                : soundInRun(bytes, length, run_.formats, run_.media, run_.audio, run_.aacFrames.get());
        for (const SoundPart& part : parts) {
            hand(bytes + part.begin, part.end - part.begin);
            kept += part.end - part.begin;
        }
        if (kept < length) {
            run_.packets.addSkip();
            run_.audio.droppedBytes += length - kept;
        }
    }
    discardJunk();
}

ScanEnd Scanner::finishData() {
    // Uncompressed sound that the file cuts off keeps its whole sample frames (or blocks).
    const std::int64_t unit = run_.audio.chunkSampleCount > 0 ? audioUnit(run_.media, run_.formats.audio) : 0;
    if (unit > 0) junk_.trim(junk_.length() / unit * unit);
    run_.audio.dataEnded = true;
    handJunk(true);
    writer_.dropHeld();
    return ended_ ? why_ : ScanEnd::DataEnded;
}

ScanEnd Scanner::scan() {
    copy_.resize(static_cast<std::size_t>(kCopyPiece));
    const std::int64_t size = run_.source.size();
    progress_.reset(size);
    const std::int64_t start = window_.locateMediaData();
    if (start < 0) return ScanEnd::SourceFailed;
    confirmedEnd_ = start;
    restartAt(start);

    for (;;) {
        if (stopRequested()) return ScanEnd::Stopped;
        std::int64_t delivered = 0;
        if (!window_.readChunk(delivered)) return ScanEnd::SourceFailed;
        // A read that delivers nothing before the known end means the file shrank: treat it as the end.
        const bool last = run_.source.position() >= size || delivered == 0;
        if (pos_ >= window_.valid()) {
            if (!last) {
                // Nothing left in this buffer: a skipped packet ended exactly at its end.
                restartAt(window_.base() + pos_);
                continue;
            }
            return finishData();
        }

        // Away from the end of the file every test must see the bytes it reads, so positions
        // near the chunk's end wait for the next chunk; at the end of the file all are scanned.
        limit_ = last ? window_.valid() : window_.valid() - tail_;
        while (pos_ < limit_ && !ended_ && !window_.restarted()) step(pos_);
        if (ended_) return why_;
        if (window_.restarted()) continue;
        if (last) return finishData();
        junk_.spill(window_.data());
        pos_ = window_.keepFrom(pos_);
        if (run_.audio.chunkSampleCount == 0 && run_.audio.audioTotal > kAudioLimit && run_.videoTotal <= kVideoLimit)
            return ScanEnd::AudioWithoutVideo;
    }
}

void Scanner::step(std::int64_t p) {
    int percent = 0;
    if (progress_.due(window_.base() + p, percent) && hooks_.progress) hooks_.progress(percent);
    if (!run_.videoRepairSent && run_.videoTotal > 1024) {
        run_.videoRepairSent = true;
        if (hooks_.videoRepair) hooks_.videoRepair();
    }
    if (stopRequested()) {
        stopWith(ScanEnd::Stopped);
        return;
    }

    const std::int64_t avail = window_.valid() - p;
    const std::uint8_t* b = window_.data() + p;
    if (avail < 6) {
        refuse(p);
        return;
    }
    if (avail >= PositionScreen::kBytes && !judge_.screen().mayStart(b)) {
        refuseScreened(p);
        return;
    }
    if (mp4::be32(b) == mp4::be32(b + 4) && b[0] == b[1] && passConstantRegion(p)) return;
    const std::uint32_t length = mp4::be32(b);

    atom_.skip = 0;
    atom_.announcedJunk = -1;
    specificAtomsChecker(window_.data(), window_.valid(), p, length, run_.preset, AtomsVariant::Repair, atom_);
    // An announced length beyond the longest audio run could never be reached; it would only
    // hold back all video.
    if (atom_.announcedJunk >= 0 && atom_.announcedJunk <= kMaxAudioRun) run_.expectedJunk = atom_.announcedJunk;

    if (isAudPacket(window_.data(), window_.valid(), p)) {
        handJunk(run_.specialSeen);
        const std::int64_t at = window_.base() + p;
        streamShowsHeld(at + 6);
        writer_.hold(b + 4, 2, 9, at, at + 6, true);
        pos_ = p + 6;
        return;
    }
    if (skipSpecialPacket(p, length)) return;
    judgeCandidate(p);
}

bool Scanner::skipSpecialPacket(std::int64_t p, std::uint32_t length) {
    std::int64_t skip = atom_.skip;
    SpecialKind kind = atom_.kind;
    const std::string* tag = &atom_.tag;
    std::uint32_t code = 0;
    if (isContainerBox(window_.data(), window_.valid(), p, code)) {
        if (length < kBoxLengthLimit) {
            skip = length;
            kind = SpecialKind::Box;
            boxTag_ = std::string("AtomSpecific [") + boxTypeName(code) + "]";
            tag = &boxTag_;
        }
        if (code == mp4::fourcc("ftyp") && run_.specialSeen) {
            discardJunk();
            run_.sharedFlag = false;
        }
    }
    if (skip == 0 && cameraAtomRules(window_.data(), window_.valid(), p, length, run_.cameraTracks, run_.preset,
                                     scanValues(), skip, cameraTag_)) {
        kind = SpecialKind::CameraTrack;
        tag = &cameraTag_;
    }
    if (skip <= 0) return false;

    const std::int64_t junk = junkLength();
    // A box is passed over only when the stream goes on behind the range it claims.
    if (kind == SpecialKind::Box && !judge_.passesOverBox(window_.view(), p, skip)) return false;
    if (junk > kConfirmAboveJunk && !isFirmKind(kind) && !pcmRunLength(junk) &&
        !checkAfterSpecialPacket(window_.view(), p, skip, run_.analysis, run_.cameraTracks, run_.preset, scanValues(),
                                 run_.formats.video, checkText_))
        return false;
    if (junk == run_.expectedJunk) run_.expectedJunk = -1;
    handJunk(true);
    run_.packets.addSpecial(kind, *tag);
    run_.specialSeen = true;
    writer_.passOver(window_.base() + p, window_.base() + p + skip);
    confirmedEnd_ = window_.base() + p + skip;
    skipPacket(p, skip);
    return true;
}

void Scanner::judgeCandidate(std::int64_t p) {
    const Candidate c = judge_.judge(window_.data() + p, window_.valid() - p);
    if (c.admission == Admission::Refused) {
        refuse(p);
        return;
    }
    const Decision decision = judge_.decide(window_.view(), p, c, ScanPlace{junkLength(), confirmedEnd_});
    switch (decision.verdict) {
    case Verdict::Refuse:
        refuse(p);
        return;
    case Verdict::CutOff:
        cutOff(p, c);
        return;
    case Verdict::TakeDroppingJunk:
        discardJunk();
        break;
    case Verdict::Take:
        break;
    }
    if (c.picture) {
        handJunk(true);
    } else {
        // The run before the units that lead a picture goes on with that picture.
        if (!writer_.holdsUpTo(window_.base() + p)) junkBeforeHeld_ = junk_.length();
    }
    run_.expectedJunk = -1;
    if (ended_) return;
    take(p, c, decision.confirmed);
}

void Scanner::cutOff(std::int64_t p, const Candidate& c) {
    // The run before it is decided alone; the unit's bytes are neither a picture nor sound.
    handJunk(true);
    if (ended_) return;
    // The slices of its picture right before it are no whole picture either.
    if (c.picture && !opensPicture(window_.data() + p + 4, run_.hevc()) && confirmedEnd_ == window_.base() + p)
        writer_.dropCurrentPicture();
    writer_.dropHeld();
    run_.packets.addSkip();
    stopWith(ScanEnd::DataEnded);
}

void Scanner::take(std::int64_t p, const Candidate& c, bool confirmed) {
    const std::int64_t at = window_.base() + p;
    const std::int64_t end = at + 4 + std::int64_t(c.length);
    run_.packets.addVideo(c.type, run_.formats.video);
    if (c.picture) {
        if (confirmed) confirmedEnd_ = end;
        judge_.noteTaken(c);
        writeSlice(p, c);
        return;
    }
    // Filler and the like stand behind the slices of their picture, before the sound.
    if (mp4::isTrailingType(c.type, run_.hevc()) && !writer_.holdsUnits() && writer_.endsPictureAt(at) &&
        end <= window_.base() + window_.valid()) {
        writer_.trail(window_.data() + p + 4, c.length, c.type, end);
        confirmedEnd_ = end;
        pos_ = p + 4 + std::int64_t(c.length);
        if (writer_.failed()) stopWith(ScanEnd::VideoWriteFailed);
        return;
    }
    streamShowsHeld(end);
    holdUnit(p, c);
}

void Scanner::holdUnit(std::int64_t p, const Candidate& c) {
    const std::int64_t payload = p + 4;
    const std::int64_t end = payload + c.length;
    const std::int64_t at = window_.base() + p;
    if (end <= window_.valid()) {
        writer_.hold(window_.data() + payload, c.length, c.type, at, at + 4 + c.length, false);
        pos_ = end;
        return;
    }
    std::vector<std::uint8_t> bytes(c.length);
    const std::int64_t got = window_.view().copy(payload, bytes.data(), c.length);
    if (got < 0) {
        stopWith(ScanEnd::SourceFailed);
        return;
    }
    writer_.hold(bytes.data(), got, c.type, at, at + 4 + c.length, false);
    run_.sharedFlag = true;
    restartAt(window_.base() + end);
}

void Scanner::writeSlice(std::int64_t p, const Candidate& c) {
    const std::int64_t payload = p + 4;
    const std::int64_t end = payload + c.length;
    std::uint8_t* data = window_.data();
    writer_.startPicture(window_.base() + p, opensPicture(data + payload, run_.hevc()));
    if (end > window_.valid()) return writeSlicePastChunk(p, c);
    // A large picture is copied file to file by the system; the bytes stay the buffer's.
    writer_.copyFrom(run_.source.descriptor(), window_.base() + payload, data + payload, c.length);
    run_.videoTotal += c.length;
    if (previewOn()) previewSlice(c, data + payload, c.length, {});
    writer_.endPicture(window_.base() + end);
    if (writer_.failed()) stopWith(ScanEnd::VideoWriteFailed);
    pos_ = end;
}

// The packet passes the chunk's end: the rest comes straight from the file, and the next chunk
// starts right after the packet.
void Scanner::writeSlicePastChunk(std::int64_t p, const Candidate& c) {
    const std::int64_t payload = p + 4;
    const bool preview = previewOn();
    std::uint8_t* data = window_.data();
    const std::int64_t inBuffer = window_.valid() - payload;
    writer_.write(data + payload, inBuffer);
    std::vector<std::uint8_t> extra;
    std::int64_t rest = c.length - inBuffer;
    std::int64_t written = inBuffer;
    const std::int64_t after = window_.base() + payload + c.length;
    while (rest > 0 && !ended_) {
        const std::int64_t got = run_.source.read(copy_.data(), std::min(rest, kCopyPiece));
        if (got < 0) {
            stopWith(ScanEnd::SourceFailed);
            return;
        }
        if (got == 0) break;  // the file shrank under the scan
        writer_.write(copy_.data(), got);
        if (preview && written - inBuffer + got <= kPreviewExtraLimit)
            extra.insert(extra.end(), copy_.data(), copy_.data() + got);
        written += got;
        rest -= got;
    }
    run_.videoTotal += written;
    if (preview) previewSlice(c, data + payload, inBuffer, extra);
    writer_.endPicture(after);
    if (writer_.failed()) stopWith(ScanEnd::VideoWriteFailed);
    run_.sharedFlag = true;
    restartAt(after);
}

void Scanner::previewSlice(const Candidate& c, const std::uint8_t* payload, std::int64_t length,
                           const std::vector<std::uint8_t>& extra) {
    const std::uint8_t* more = extra.empty() ? nullptr : extra.data();
    if (c.type == 1)
        hooks_.preview->queueSlicePreview(payload, std::size_t(length), more, extra.size());
    else
        hooks_.preview->queuePreviewPacket(payload, std::size_t(length), more, extra.size(), c.type);
}

void Scanner::skipPacket(std::int64_t p, std::int64_t skip) {
    if (p + skip <= window_.valid()) {
        pos_ = p + skip;
        return;
    }
    restartAt(window_.base() + p + skip);
}

void Scanner::releaseHeld(std::int64_t at) {
    // The stream showed last where it did before them.
    if (confirmedEnd_ == at) confirmedEnd_ = confirmedBeforeHeld_;
    if (!writer_.standsRightBefore(at)) {
        writer_.dropHeld();
        return;
    }
    writer_.releaseHeld([this](const std::uint8_t* payload, std::int64_t length) {
        std::uint8_t word[4];
        mp4::putBe32(word, std::uint32_t(length));
        junk_.appendCopy(window_.data(), word, 4);
        junk_.appendCopy(window_.data(), payload, length);
    });
    junkEnd_ = at;
    junkBeforeHeld_ = 0;
}

void Scanner::refuseRange(std::int64_t p, std::int64_t count) {
    // Neither limit changes while positions are refused, so one test stands for all of them.
    if ((run_.audio.droppedBytes > kAudioLimit || run_.audio.audioTotal > kAudioLimit) &&
        run_.audio.chunkSampleCount == 0 && run_.videoTotal <= kVideoLimit) {
        stopWith(ScanEnd::AudioWithoutVideo);
        return;
    }
    if (writer_.holdsUnits()) releaseHeld(window_.base() + p);
    // The tail of a stretch just passed over is dropped with it, not made the start of a run.
    if (junk_.empty()) {
        const std::int64_t tail = std::min(count, regions_.tailFrom(window_.base() + p));
        p += tail;
        count -= tail;
        pos_ = p;
    }
    while (count > 0) {
        // A run this long holds no usable audio (a hole the card left, a damaged stretch): it is
        // dropped but for the sound at its start (the junk came after it), and the pictures behind
        // it are still to be found.
        if (junk_.length() >= kJunkLimit) {
            handJunk(true);
            if (ended_) return;
        }
        const std::int64_t taken = std::min(count, kJunkLimit - junk_.length());
        junk_.append(window_.data(), p, taken);
        p += taken;
        junkEnd_ = window_.base() + p;
        count -= taken;
        pos_ = p;
    }
}

void Scanner::refuseScreened(std::int64_t p) {
    // The positions after p get nothing from step() but the screen's answer and the stop poll,
    // up to the next one at which progress is due.
    const std::int64_t end = std::min(
        {limit_, window_.valid() - PositionScreen::kBytes + 1, progress_.nextDue() - window_.base()});
    const std::uint8_t* data = window_.data();
    const PositionScreen& screen = judge_.screen();
    // The stop request is polled a stretch at a time: a position costs a few instructions.
    constexpr std::int64_t kPollEvery = 4096;
    std::int64_t q = p + 1;
    while (q < end && !stopRequested()) {
        const std::int64_t stretchEnd = std::min(end, q + kPollEvery);
        while (q < stretchEnd && !screen.mayStart(data + q)) ++q;
        if (q < stretchEnd) break;
    }
    refuseRange(p, q - p);
}

bool Scanner::constantRefused(std::uint8_t value) const {
    constexpr std::int64_t kWindow = ConstantRegions::kWindow;
    const std::vector<std::uint8_t> stretch(static_cast<std::size_t>(4 * kWindow), value);
    const std::int64_t at = 2 * kWindow;
    // A camera track's sample known by this first word would be matched depending on the run,
    // and an announced junk length changes what follows.
    AtomCheck atom;
    if (judge_.packetOtherThanUnitAt(stretch.data(), std::int64_t(stretch.size()), at, atom) ||
        atom.announcedJunk >= 0)
        return false;
    const std::uint32_t word = mp4::be32(stretch.data() + at);
    const int type = mp4::nalTypeOf(value, run_.hevc());
    // The word and size tests alone (the slice check needs a header).
    return word == 0 || (value & 0x80) != 0 || word > judge_.longestAdmitted(type);
}

bool Scanner::passConstantRegion(std::int64_t p) {
    ConstantRegions::Pass pass;
    const std::int64_t last = std::min(limit_, progress_.nextDue() - window_.base());
    if (!regions_.at(window_.data(), p, window_.base(), window_.valid(), last, soundRunBound(run_.audio),
                     [this](std::uint8_t value) { return constantRefused(value); }, pass))
        return false;
    if (pass.entered) {
        // The run before the stretch is decided alone: sound that ends at it is kept, with the
        // units held right before the stretch, which lead no picture.
        if (writer_.holdsUnits()) releaseHeld(window_.base() + p);
        handJunk(true);
        if (ended_) return true;
        run_.packets.addSkip();
    }
    pos_ = pass.to;
    return true;
}

}  // namespace

ScanEnd runScan(RepairRun& run, std::int64_t chunkBytes, const ScanHooks& hooks) {
    Scanner scanner(run, chunkBytes, hooks);
    const ScanEnd end = scanner.scan();
    run.pictureEnd = scanner.pictureEnd();
    return end;
}
