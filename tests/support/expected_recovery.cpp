#include "tests/support/expected_recovery.h"

#include <algorithm>

namespace testsupport {

namespace {

// The picture slice a unit that is none goes with: the next slice of its sample (parameter
// sets, SEI and delimiters lead into it), else the slice before it (filler trails it); -1 when
// its sample holds none.
int partnerOf(const std::vector<LaidUnit>& units, std::size_t i) {
    for (std::size_t k = i + 1; k < units.size(); ++k)
        if (units[k].picture) return int(k);
    for (std::size_t k = i; k-- > 0;)
        if (units[k].picture) return int(k);
    return -1;
}

void addVideoSample(ExpectedRecovery& e, const RecordingLayout& recording, const LaidSample& s, std::int64_t cut,
                    const EditedRange& edited) {
    const bool whole = s.end <= cut;
    e.wholeVideoPackets += whole;
    std::size_t kept = s.units.size();
    if (!whole) {
        // A picture the cut goes through is lost whole; so are the units behind its last slice.
        if (std::any_of(s.units.begin(), s.units.end(), [&](const LaidUnit& u) { return u.picture && u.end > cut; }))
            return;
        while (kept > 0 && !s.units[kept - 1].picture) --kept;
        e.cutSampleHasWholePicture = kept > 0;
    }
    const auto intact = [&](std::size_t k) { return s.units[k].end <= cut && !edited.touches(s.units[k].at, s.units[k].end); };
    for (std::size_t i = 0; i < kept; ++i) {
        const LaidUnit& u = s.units[i];
        const int partner = u.picture ? int(i) : partnerOf(s.units, i);
        if (!intact(i) || partner < 0 || !intact(std::size_t(partner))) continue;
        e.units.push_back(recording.nal(u));
        e.unitsAt.push_back(u.at);
        if (u.picture) e.pictures.push_back(e.units.back());
    }
}

}  // namespace

std::string ExpectedRecovery::wholeSound() const {
    std::string out;
    for (const std::string& packet : sound) out += packet;
    return out;
}

ExpectedRecovery expectedRecovery(const RecordingLayout& recording, std::int64_t cut, const EditedRange& edited) {
    ExpectedRecovery e;
    for (const LaidSample& s : recording.samples) {
        if (s.at >= cut) break;
        if (!s.audio) {
            addVideoSample(e, recording, s, cut, edited);
            continue;
        }
        const std::int64_t end = std::min(s.end, cut);
        if (edited.touches(s.at, end)) continue;
        const std::string bytes = recording.bytes.substr(std::size_t(s.at), std::size_t(end - s.at));
        if (s.end > cut) {
            e.partialSound = bytes;
            e.partialSoundSeconds = s.seconds;
            continue;
        }
        e.sound.push_back(bytes);
        e.soundOrdinals.push_back(s.ordinal);
        e.soundSeconds += s.seconds;
    }
    return e;
}

}  // namespace testsupport
