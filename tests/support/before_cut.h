#pragma once
// What a recording held before the point it was cut at, as a repair must give it back: the NAL
// units of its samples and its audio packets; and the NAL units of an Annex B stream.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "mp4/nal_header.h"
#include "tests/support/clip_packets.h"
#include "tests/support/expected_recovery.h"

namespace recovery {

inline int nalType(const std::string& nal, bool hevc) { return mp4::nalTypeOf(std::uint8_t(nal[0]), hevc); }

inline bool isPicture(const std::string& nal, bool hevc) { return mp4::isPictureType(nalType(nal, hevc), hevc); }

using clippackets::lengthPrefixedUnits;
using clippackets::Unit;

// NAL units of an Annex B stream whose units all start with 00 00 00 01, as the engine writes.
inline std::vector<std::string> annexBUnits(const std::string& data) {
    const std::string startCode("\0\0\0\1", 4);
    std::vector<std::string> units;
    std::size_t at = data.find(startCode);
    while (at != std::string::npos) {
        const std::size_t next = data.find(startCode, at + 4);
        units.push_back(data.substr(at + 4, next == std::string::npos ? std::string::npos : next - at - 4));
        at = next;
    }
    return units;
}

// What a recording held before the cut, as a repair must give it back.
struct BeforeCut {
    int wholeVideoPackets = 0;
    // Slices of every picture that lay whole before the cut: those of the whole samples, and
    // those of the sample the cut went through when all its slices lie before the cut.
    std::vector<std::string> pictures;
    std::vector<std::string> units;  // every unit of the same samples that goes with one of those slices
    bool cutSampleHasWholePicture = false;
    std::string audio;                      // the whole audio packets, in file order
    std::vector<std::string> audioPackets;  // the same, one by one
    std::string partialAudio;               // the audio packet the cut went through, up to the cut
};

inline BeforeCut beforeCut(const std::string& recording, std::int64_t cut, bool hevc) {
    const testsupport::ExpectedRecovery e = testsupport::expectedRecovery(testsupport::layoutOf(recording, hevc), cut);
    BeforeCut b;
    b.wholeVideoPackets = e.wholeVideoPackets;
    b.pictures = e.pictures;
    b.units = e.units;
    b.cutSampleHasWholePicture = e.cutSampleHasWholePicture;
    b.audio = e.wholeSound();
    b.audioPackets = e.sound;
    b.partialAudio = e.partialSound;
    return b;
}

}  // namespace recovery
