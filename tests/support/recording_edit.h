#pragma once
// Damage as an edit of a recording's bytes: put in between two samples, laid over a range (which
// may start or end inside a unit or an audio packet), a range lost (a file-system fragment
// missing, the rest shifted up), or one unit's length word raised. Each edit says where it lies
// by the recording's layout, and which of the recording's bytes it touched.
#include <cstdint>
#include <string>

#include "tests/support/damage_bytes.h"
#include "tests/support/recording_layout.h"

namespace testsupport {

enum class SpotKind {
    BetweenSamples,        // before the last video sample that starts before half the cut
    IntoSlice,             // `offset` bytes into the NAL of the first picture slice from `fraction` of the cut on
    IntoSliceAfterSound,   // the same, in the first video sample that an audio packet leads into
    // The edit ends `offset` bytes before the end of a video sample's last slice that two audio
    // packets and then a video sample follow, and starts at least 64 KiB into the media data.
    SliceTailBeforeSound,
    BehindChunkFirstPicture,  // behind the first video sample of video chunk `index`
    // The `index`th (from 0) unit of NAL type `type` from `fraction` of the cut on whose raise keeps
    // it within the reference's largest unit of its type.
    UnitOfType,
};

struct Spot {
    SpotKind kind = SpotKind::BetweenSamples;
    double fraction = 0;
    std::int64_t offset = 0;
    int index = 0;
    int type = -1;
};

enum class EditKind { Insert, Overwrite, Remove, RaiseLength };

struct Edit {
    EditKind kind = EditKind::Insert;
    Damage damage{};          // put in (Insert) or laid over (Overwrite)
    std::int64_t bytes = 0;   // lost (Remove); added to the length word (RaiseLength; 0: up to the reference's largest)
    Spot spot{};
};

Edit inserted(const Damage& damage, const Spot& spot = {});
Edit overwritten(const Damage& damage, const Spot& spot);
Edit removed(std::int64_t bytes, const Spot& spot);
Edit raisedLength(std::int64_t bytes, const Spot& unit);

// A short name for test names: the damage's name for damage put in between samples (as before
// edits of other kinds), else e.g. "ff_1m_over_slice_tail_1700", "lost_128k_at_40pc_300_into_slice".
std::string editName(const Edit& edit);

// The recording's bytes [from, to) that an edit touched; from == to for bytes put in at `from`,
// which touch only a unit they split.
struct EditedRange {
    std::int64_t from = 0;
    std::int64_t to = 0;
    bool any = false;  // false: the recording is untouched

    bool touches(std::int64_t at, std::int64_t end) const {
        if (!any) return false;
        return from == to ? at < from && from < end : at < to && from < end;
    }
};

// `edit` placed in `recording` cut at `cut`; `reference`'s units bound a raised length word.
// Fails the calling test and returns {} when the recording has no such place.
struct PlacedEdit {
    Edit edit;
    EditedRange range;
    std::int64_t newLength = 0;  // of a raised length word
};
PlacedEdit placeEdit(const Edit& edit, const RecordingLayout& recording, std::int64_t cut,
                     const RecordingLayout& reference);

// Writes the recording's first `cut` bytes to `target` with `placed` done to them. False when a
// file fails.
bool writeEditedCopy(const RecordingLayout& recording, std::int64_t cut, const PlacedEdit& placed,
                     const std::string& source, const std::string& target);

}  // namespace testsupport
