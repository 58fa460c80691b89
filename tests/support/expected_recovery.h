#pragma once
// What a repair must give back of an edited recording: each unit (length word and payload) that
// lies wholly before the cut and is untouched by the edit, in file order, a unit that is no
// picture slice only with the slice it goes with; and each audio packet that lies whole before
// the cut and is untouched. The sample or packet the cut itself goes through keeps only what
// lies before the cut: a video sample its slices before the last of them when none reaches past
// the cut, an audio packet the bytes up to the cut.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/recording_edit.h"
#include "tests/support/recording_layout.h"

namespace testsupport {

struct ExpectedRecovery {
    std::vector<std::string> units;      // NAL units, without length words, in file order
    std::vector<std::int64_t> unitsAt;   // where each one's length word lies in the recording
    std::vector<std::string> pictures;   // the picture slices among them
    int wholeVideoPackets = 0;           // video samples wholly before the cut, touched or not
    bool cutSampleHasWholePicture = false;
    std::vector<std::string> sound;      // audio packets as stored, in file order
    std::vector<int> soundOrdinals;      // each one's place among the recording's audio packets
    std::string partialSound;            // the packet the cut goes through, up to the cut
    double soundSeconds = 0;             // how long `sound` plays
    double partialSoundSeconds = 0;      // how long the packet the cut goes through plays, whole
    std::string wholeSound() const;      // `sound` back to back
};

ExpectedRecovery expectedRecovery(const RecordingLayout& recording, std::int64_t cut, const EditedRange& edited = {});

}  // namespace testsupport
