#pragma once
// Where a recording's samples and NAL units lie in its bytes: the map that damage is placed by
// and that the units and sound a repair must give back are read from.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace testsupport {

struct LaidUnit {
    std::int64_t at = 0;    // of its length word
    std::int64_t end = 0;   // just past its last byte
    int type = 0;
    bool picture = false;   // a coded slice
};

struct LaidSample {
    bool audio = false;
    std::int64_t at = 0;
    std::int64_t end = 0;
    int ordinal = 0;              // among the samples of its kind, in file order
    double seconds = 0;           // how long it plays
    std::vector<LaidUnit> units;  // of a video sample
};

struct RecordingLayout {
    std::string bytes;  // the whole file
    bool hevc = false;
    std::vector<LaidSample> samples;  // in file order

    std::string nal(const LaidUnit& u) const { return bytes.substr(std::size_t(u.at + 4), std::size_t(u.end - u.at - 4)); }
    std::string sample(const LaidSample& s) const { return bytes.substr(std::size_t(s.at), std::size_t(s.end - s.at)); }
};

RecordingLayout layoutOf(const std::string& file, bool hevc);

// The largest unit of each NAL type, without its length word: the range a reference measures.
std::map<int, std::int64_t> largestUnits(const RecordingLayout& layout);

// The runs of samples of one kind, as the muxer wrote them: how many samples each run holds,
// in file order (video runs only when `audio` is false).
std::vector<int> runLengths(const RecordingLayout& layout, bool audio);

}  // namespace testsupport
