#pragma once
// A recording cut off at some point set against what was repaired from it, unit by unit and
// packet by packet, byte-exact: what was lost, what was added, and where the two part. The same
// comparison serves the engine's raw streams and the whole job's repaired file.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

// How a list of items differs from the one expected, as multisets and in order.
struct ListComparison {
    std::vector<std::size_t> lost;   // indices into the expected list of items not written
    std::vector<std::size_t> added;  // indices into the written list of items not expected
    bool exact = false;              // the same items in the same order
    std::size_t departs = 0;         // the first index at which the two lists differ
};
ListComparison compareLists(const std::vector<std::string>& expected, const std::vector<std::string>& written);

// NAL units written against those expected.
struct UnitComparison {
    std::size_t expected = 0;
    std::size_t written = 0;
    std::map<int, int> lostByType;   // NAL type: count
    std::map<int, int> addedByType;
    int lost = 0;
    int added = 0;
    bool exact = false;
    std::string details;  // the units lost and added (index, type, size) and where the lists part
    bool clean() const { return exact; }
};
UnitComparison compareUnits(const std::vector<std::string>& expected, const std::vector<std::string>& written,
                            bool hevc);
// "expected 812 lost 3 (1x3) added 5 (0x5)", with " out of order" when the multisets agree but
// the order does not.
std::string unitSummary(const UnitComparison& c);

// " (1x4 5x1)" for counts by NAL type; empty for none.
std::string byType(const std::map<int, int>& counts);

// Recovered sound against the whole audio packets before the cut, in order, followed by at most
// a prefix of the packet the cut went through.
struct SoundComparison {
    std::size_t packets = 0;  // whole packets before the cut
    int lost = 0;             // of those, not found in their place
    std::int64_t bytesAdded = 0;
    std::string details;  // where the sound parts from the original
    bool clean() const { return lost == 0 && bytesAdded == 0; }
};
SoundComparison compareSound(const std::vector<std::string>& packets, const std::string& partial,
                             const std::string& recovered);

// Big-endian 16-bit samples as little-endian ones (the engine writes PCM little-endian).
std::string swappedPairs(std::string samples);

// The NAL units of every video sample of `file` (4-byte length words), in file order.
std::vector<std::string> videoSampleUnits(const std::string& file);

}  // namespace testsupport
