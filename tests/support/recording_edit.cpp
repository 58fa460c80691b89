/*
 * Places an edit in a recording's layout before the cut, names it, and writes the edited copy. The
 * edit is one of: bytes put in, bytes laid over, bytes lost, or a raised length word. placeEdit
 * turns the edit's Spot into an EditedRange, through a spot finder for each SpotKind. For a raised
 * length it picks a unit, checked against the largest units of a reference layout. writeEditedCopy
 * hands inserts to writeDamagedCopy and does the other kinds on an in-memory copy of the first
 * `cut` bytes.
 */
#include "tests/support/recording_edit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <sstream>

#include "tests/support/test_files.h"

namespace testsupport {

namespace {

// sliceHeadsFrom gathers at most kHeads slice heads of kHeadBytes each, for the damage writers.
constexpr std::size_t kHeadBytes = 16;
constexpr std::size_t kHeads = 32;
// sliceTailSpot turns down edits that start less than this far past the first sample.
constexpr std::int64_t kMediaLeadIn = 64 * kKiB;

// Rounds to a whole percent: 0.7 gives 70pc, 0.126 gives 13pc.
std::string percent(double fraction) { return std::to_string(int(fraction * 100 + 0.5)) + "pc"; }

std::string spotName(const Spot& spot) {
    std::ostringstream name;
    switch (spot.kind) {
    case SpotKind::BetweenSamples: name << "between_samples"; break;
    case SpotKind::IntoSlice: name << "at_" << percent(spot.fraction) << "_" << spot.offset << "_into_slice"; break;
    case SpotKind::IntoSliceAfterSound:
        name << "at_" << percent(spot.fraction) << "_" << spot.offset << "_into_slice_after_sound";
        break;
    case SpotKind::SliceTailBeforeSound: name << "ending_" << spot.offset << "_before_slice_end_and_sound"; break;
    case SpotKind::BehindChunkFirstPicture: name << "behind_first_picture_of_chunk_" << spot.index; break;
    case SpotKind::UnitOfType:
        name << "of_type_" << spot.type << "_no_" << spot.index << "_from_" << percent(spot.fraction);
        break;
    }
    return name.str();
}

using SamplePredicate = std::function<bool(std::size_t)>;

// The first video sample from `from` on, wholly before `cut`, that `fits`.
std::optional<std::size_t> videoSample(const RecordingLayout& layout, std::int64_t from, std::int64_t cut,
                                       const SamplePredicate& fits) {
    // Scans from the first sample: `from` and `cut` are byte offsets checked on each sample, not
    // indices.
    for (std::size_t i = 0; i < layout.samples.size(); ++i) {
        const LaidSample& s = layout.samples[i];
        if (!s.audio && s.at >= from && s.end <= cut && fits(i)) return i;
    }
    return std::nullopt;
}

// `offset` bytes into the NAL of a sample's first picture slice that goes on past it.
std::optional<std::int64_t> intoSlice(const LaidSample& s, std::int64_t offset) {
    for (const LaidUnit& u : s.units)
        if (u.picture) return u.end - u.at - 4 > offset + 16 ? std::optional<std::int64_t>(u.at + 4 + offset) : std::nullopt;
    return std::nullopt;
}

// Bounds-checked, so lookaheads past the last sample give false.
bool isAudio(const RecordingLayout& layout, std::size_t i) { return i < layout.samples.size() && layout.samples[i].audio; }

using Place = std::optional<std::int64_t>;

// Where the last video sample that starts before half the cut starts.
Place betweenSamples(const RecordingLayout& layout, std::int64_t cut) {
    std::int64_t at = 0;
    for (const LaidSample& s : layout.samples)
        if (!s.audio && s.at < cut / 2) at = s.at;
    // A sample at offset 0 counts as none. Example: with a cut at 1,000,000 the place is the start
    // of the last video sample starting before 500,000.
    return at > 0 ? Place(at) : std::nullopt;
}

Place sliceSpot(const RecordingLayout& layout, std::int64_t cut, const Spot& spot) {
    const bool afterSound = spot.kind == SpotKind::IntoSliceAfterSound;
    // The search starts at `fraction` of the cut; IntoSliceAfterSound also needs an audio packet
    // right before the sample.
    const auto i = videoSample(layout, std::int64_t(spot.fraction * double(cut)), cut, [&](std::size_t k) {
        return (!afterSound || (k > 0 && isAudio(layout, k - 1))) && intoSlice(layout.samples[k], spot.offset);
    });
    return i ? intoSlice(layout.samples[*i], spot.offset) : std::nullopt;
}

// Where an edit of `length` bytes starts that ends `spot.offset` bytes before the end of a
// sample's last slice, two audio packets and a video sample behind it.
Place sliceTailSpot(const RecordingLayout& layout, std::int64_t cut, const Spot& spot, std::int64_t length) {
    // The first sample's offset marks where the media data starts; an empty layout gives 0.
    const std::int64_t media = layout.samples.empty() ? 0 : layout.samples.front().at;
    // The edit ends `spot.offset` bytes short of the last unit's end. Example: a unit ending at
    // 2,000,000, offset 1,700 and 1 MiB of damage give a start of 949,724.
    const auto start = [&](std::size_t k) { return layout.samples[k].units.back().end - spot.offset - length; };
    const auto i = videoSample(layout, media, cut, [&](std::size_t k) {
        const std::vector<LaidUnit>& units = layout.samples[k].units;
        // The last unit must be a picture slice whose NAL is longer than the offset, so the edit
        // ends inside it.
        const bool tail = !units.empty() && units.back().picture && units.back().end - units.back().at - 4 > spot.offset;
        const bool soundBehind = isAudio(layout, k + 1) && isAudio(layout, k + 2) && k + 3 < layout.samples.size() &&
                                 !layout.samples[k + 3].audio && layout.samples[k + 3].end <= cut;
        // start(k) comes last, so it runs only once `tail` has found a last unit.
        return tail && soundBehind && start(k) >= media + kMediaLeadIn;
    });
    return i ? Place(start(*i)) : std::nullopt;
}

// Behind the first sample of the `spot.index`th run of video samples.
Place chunkSpot(const RecordingLayout& layout, std::int64_t cut, const Spot& spot) {
    int chunk = -1;
    for (std::size_t k = 0; k < layout.samples.size(); ++k) {
        // A run starts at a video sample that opens the layout or follows audio; runs count from
        // 0.
        const bool starts = !layout.samples[k].audio && (k == 0 || layout.samples[k - 1].audio);
        // Only the index-th run is tried; if its first sample goes past the cut there is no place.
        if (starts && ++chunk == spot.index) return layout.samples[k].end <= cut ? Place(layout.samples[k].end) : std::nullopt;
    }
    return std::nullopt;
}

// Where the edit starts (or, for bytes put in, where they go).
Place editStart(const Edit& edit, const RecordingLayout& layout, std::int64_t cut, std::int64_t length) {
    switch (edit.spot.kind) {
    case SpotKind::BetweenSamples: return betweenSamples(layout, cut);
    case SpotKind::IntoSlice:
    case SpotKind::IntoSliceAfterSound: return sliceSpot(layout, cut, edit.spot);
    case SpotKind::SliceTailBeforeSound: return sliceTailSpot(layout, cut, edit.spot, length);
    case SpotKind::BehindChunkFirstPicture: return chunkSpot(layout, cut, edit.spot);
    // Raised lengths are placed by raisedUnit instead.
    case SpotKind::UnitOfType: break;
    }
    return std::nullopt;
}

// The unit whose length word a RaiseLength edit raises, and its new length.
std::optional<std::pair<LaidUnit, std::int64_t>> raisedUnit(const Edit& edit, const RecordingLayout& layout,
                                                            std::int64_t cut, const RecordingLayout& reference) {
    // largestUnits' value for the type caps the new length; a type missing from the reference has
    // no place.
    const std::map<int, std::int64_t> largest = largestUnits(reference);
    const auto most = largest.find(edit.spot.type);
    if (most == largest.end()) return std::nullopt;
    const std::int64_t from = std::int64_t(edit.spot.fraction * double(cut));
    int seen = 0;
    for (const LaidSample& s : layout.samples)
        for (const LaidUnit& u : s.units) {
            const std::int64_t length = u.end - u.at - 4;
            const std::int64_t raised = edit.bytes == 0 ? most->second : length + edit.bytes;
            // A unit qualifies when it has the type, starts at or after `fraction` of the cut,
            // ends by the cut, and grows while staying within the cap. Example: with a cap of 5000
            // and 200 more bytes, a 4900-byte unit is skipped (5100) and a 3000-byte one is taken
            // (3200). With bytes 0, units already at the cap are skipped. The index-th qualifying
            // unit, counted from 0, is returned.
            if (u.type != edit.spot.type || u.at < from || u.end > cut || raised <= length || raised > most->second) continue;
            if (seen++ == edit.spot.index) return std::make_pair(u, raised);
        }
    return std::nullopt;
}

std::vector<std::string> sliceHeadsFrom(const RecordingLayout& layout, std::int64_t from) {
    std::vector<std::string> heads;
    for (const LaidSample& s : layout.samples)
        for (const LaidUnit& u : s.units)
            if (u.picture && u.at >= from && heads.size() < kHeads) heads.push_back(layout.nal(u).substr(0, kHeadBytes));
    return heads;
}

}  // namespace

Edit inserted(const Damage& damage, const Spot& spot) { return {EditKind::Insert, damage, 0, spot}; }
Edit overwritten(const Damage& damage, const Spot& spot) { return {EditKind::Overwrite, damage, 0, spot}; }
Edit removed(std::int64_t bytes, const Spot& spot) { return {EditKind::Remove, {}, bytes, spot}; }
// The kind becomes UnitOfType, so the name shows type, index and fraction.
Edit raisedLength(std::int64_t bytes, const Spot& unit) {
    Spot spot = unit;
    spot.kind = SpotKind::UnitOfType;
    return {EditKind::RaiseLength, {}, bytes, spot};
}

std::string editName(const Edit& edit) {
    switch (edit.kind) {
    case EditKind::Insert:
        // An insert between samples is named after its damage alone.
        return edit.spot.kind == SpotKind::BetweenSamples ? damageName(edit.damage)
                                                          : damageName(edit.damage) + "_" + spotName(edit.spot);
    case EditKind::Overwrite: return damageName(edit.damage) + "_laid_over_" + spotName(edit.spot);
    case EditKind::Remove: return "lost_" + damageName(runOf(0, edit.bytes)).substr(6) + "_" + spotName(edit.spot);
    case EditKind::RaiseLength:
        return (edit.bytes == 0 ? std::string("length_to_largest_") : "length_plus_" + std::to_string(edit.bytes) + "_") +
               spotName(edit.spot);
    }
    return "edit";
}

PlacedEdit placeEdit(const Edit& edit, const RecordingLayout& recording, std::int64_t cut,
                     const RecordingLayout& reference) {
    PlacedEdit placed{edit, {}, 0};
    // An insert of no damage touches nothing, so the range keeps its default.
    if (edit.kind == EditKind::Insert && edit.damage.kind == DamageKind::None) return placed;
    if (edit.kind == EditKind::RaiseLength) {
        const auto unit = raisedUnit(edit, recording, cut, reference);
        if (!unit) {
            ADD_FAILURE() << "no unit for " << editName(edit) << " within the reference's range";
            return {};
        }
        // Only the 4-byte length word counts as touched; newLength is written into it later.
        placed.range = {unit->first.at, unit->first.at + 4, true};
        placed.newLength = unit->second;
        return placed;
    }
    // Inserted bytes take no room in the recording, so an insert's range is empty at its place.
    const std::int64_t length = edit.kind == EditKind::Overwrite ? edit.damage.bytes
                                : edit.kind == EditKind::Remove  ? edit.bytes
                                                                 : 0;
    const auto start = editStart(edit, recording, cut, length);
    if (!start) {
        ADD_FAILURE() << "no place for " << editName(edit) << " in the recording";
        return {};
    }
    // Clipped to the cut. Example: 1 MiB laid over from 900,000 with a cut at 1,500,000 gives
    // 900,000 to 1,500,000.
    placed.range = {*start, std::min(cut, *start + length), true};
    return placed;
}

bool writeEditedCopy(const RecordingLayout& recording, std::int64_t cut, const PlacedEdit& placed,
                     const std::string& source, const std::string& target) {
    const EditedRange& range = placed.range;
    const Edit& edit = placed.edit;
    // An unplaced range writes no damage at the insertion point.
    if (edit.kind == EditKind::Insert)
        return writeDamagedCopy(source, cut, range.from, range.any ? edit.damage : Damage{}, target,
                                sliceHeadsFrom(recording, range.from));
    std::string bytes = recording.bytes.substr(0, std::size_t(cut));
    const std::size_t from = std::size_t(range.from), span = std::size_t(range.to - range.from);
    switch (edit.kind) {
    case EditKind::Overwrite: {
        // Up to 100 bytes from 4 past the range's end (min keeps substr in bounds), the slice
        // heads from there, and the bytes left to the cut.
        const Surroundings around{bytes.substr(std::min(bytes.size(), std::size_t(range.to) + 4), 100),
                                  sliceHeadsFrom(recording, range.to), cut - range.to};
        // The damage is truncated to the span it replaces.
        bytes.replace(from, span, damageBytes(edit.damage, around).substr(0, span));
        break;
    }
    case EditKind::Remove: bytes.erase(from, span); break;
    case EditKind::RaiseLength:
        // Written big-endian, most significant byte first: 3200 gives 00 00 0C 80.
        for (int k = 0; k < 4; ++k) bytes[from + std::size_t(k)] = char(std::uint32_t(placed.newLength) >> (24 - 8 * k));
        break;
    case EditKind::Insert: break;
    }
    return writeFile(target, bytes);
}

}  // namespace testsupport
