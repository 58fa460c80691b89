#pragma once
// Exact comparisons of what a repair gave back with what it must give back (expected_recovery),
// for the engine's raw streams and for the whole job's repaired file, with reports that say
// where and how the two part: units lost and added by type, size and place, and where the
// stream departs; audio packets lost and bytes put in, and where the sound parts. The tables
// assert on them; the clean-cut campaign also sums their counts up.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tests/support/expected_recovery.h"
#include "tests/support/test_clips.h"

namespace testsupport {

// How a written list differs from the expected one, as multisets and in order.
struct ListComparison {
    std::vector<std::size_t> lost;   // indices into the expected list of items not written
    std::vector<std::size_t> added;  // indices into the written list of items not expected
    std::size_t departs = 0;         // the first index at which the two lists differ
    bool exact = false;              // the same items in the same order
};
ListComparison compareLists(const std::vector<std::string>& written, const std::vector<std::string>& expected);

// The NAL units written against the expected ones.
struct UnitComparison {
    ListComparison list;
    std::size_t written = 0;
    std::size_t expected = 0;
    std::map<int, int> lostByType;  // NAL type: count
    std::map<int, int> addedByType;
    std::string report;  // what was lost and added, and where the stream departs; empty when exact
    bool exact() const { return list.exact; }
};
UnitComparison compareUnits(const std::vector<std::string>& written, const ExpectedRecovery& expected, bool hevc);

// "expected 812 lost 3 (1x3) added 5 (0x5)", with " out of order" when the multisets agree but
// the order does not.
std::string unitSummary(const UnitComparison& c);

// " (1x4 5x1)" for counts by NAL type; empty for none.
std::string byType(const std::map<int, int>& counts);

// The units are exactly the expected ones: in order, nothing added, nothing lost.
::testing::AssertionResult sameUnits(const std::vector<std::string>& written, const ExpectedRecovery& expected,
                                     bool hevc);

// An audio packet as the engine gives it back: 16-bit big-endian PCM swapped into a WAV file's
// order, anything else as stored.
std::string asRecovered(const std::string& packet, AudioCodec codec);

// Recovered sound against the expected packets back to back, then at most the part of the
// packet the cut goes through that lies before the cut.
struct SoundComparison {
    std::size_t packets = 0;      // expected
    int lost = 0;                 // of them, not found in their place
    std::int64_t bytesAdded = 0;  // put in between them or behind them
    std::string report;           // empty when exact
    bool exact() const { return lost == 0 && bytesAdded == 0; }
};
SoundComparison compareSound(const std::string& sound, const ExpectedRecovery& expected, AudioCodec codec);

// "packets 230 lost 1 bytes added 1024"
std::string soundSummary(const SoundComparison& c);

// The sound is exactly the expected packets back to back, then at most the part of the packet
// the cut goes through that lies before the cut.
::testing::AssertionResult sameSound(const std::string& sound, const ExpectedRecovery& expected, AudioCodec codec);

// Audio packets of a repaired file as stored (audioPacketHashes) against the expected ones;
// `recorded` holds the recording's, all of them.
struct PacketComparison {
    ListComparison list;
    std::string report;  // empty when exact
    bool exact() const { return list.exact; }
};
PacketComparison compareStoredPackets(const std::vector<std::string>& written, const std::vector<std::string>& recorded,
                                      const ExpectedRecovery& expected);

// "packets lost 0 added 2", with " out of order" as for units.
std::string packetSummary(const PacketComparison& c);

// The repaired file holds exactly the expected audio packets, in order.
::testing::AssertionResult sameStoredPackets(const std::vector<std::string>& written,
                                             const std::vector<std::string>& recorded, const ExpectedRecovery& expected);

}  // namespace testsupport
