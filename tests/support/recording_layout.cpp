/*
 * Builds a RecordingLayout by reading a file's bytes and walking the packets clippackets lists for
 * it. Samples are numbered within their own kind, and each video sample is split into its
 * length-prefixed NAL units with offsets into the whole file. Two helpers then read the finished
 * layout: the largest payload of each NAL type, and the lengths of the runs of same-kind samples.
 */
#include "tests/support/recording_layout.h"

#include "mp4/nal_header.h"
#include "tests/support/clip_packets.h"
#include "tests/support/test_files.h"

namespace testsupport {

RecordingLayout layoutOf(const std::string& file, bool hevc) {
    RecordingLayout layout;
    layout.bytes = readFile(file);
    layout.hevc = hevc;
    int ordinals[2] = {0, 0};
    for (const clippackets::MediaPacket& p : clippackets::packetsOf(file)) {
        LaidSample s;
        s.audio = p.audio;
        s.at = p.pos;
        s.end = p.pos + p.size;
        // Audio and video count apart because `p.audio` picks the counter, so the third video
        // sample gets 2 however much audio lies between.
        s.ordinal = ordinals[p.audio]++;
        s.seconds = p.duration;
        if (!p.audio) {
            for (const clippackets::Unit& u : clippackets::lengthPrefixedUnits(layout.sample(s))) {
                LaidUnit unit;
                unit.end = s.at + std::int64_t(u.end);
                // u.end counts from the sample's start, and a 4-byte length word precedes the NAL:
                // a 100-byte NAL ending 150 bytes into a sample at 1000 gives end 1150 and at
                // 1046.
                unit.at = unit.end - std::int64_t(u.nal.size()) - 4;
                unit.type = u.nal.empty() ? -1 : mp4::nalTypeOf(std::uint8_t(u.nal[0]), hevc);
                unit.picture = unit.type >= 0 && mp4::isPictureType(unit.type, hevc);
                s.units.push_back(unit);
            }
        }
        layout.samples.push_back(std::move(s));
    }
    return layout;
}

std::map<int, std::int64_t> largestUnits(const RecordingLayout& layout) {
    std::map<int, std::int64_t> largest;
    for (const LaidSample& s : layout.samples)
        for (const LaidUnit& u : s.units) {
            std::int64_t& most = largest[u.type];
            most = std::max(most, u.end - u.at - 4);
        }
    return largest;
}

std::vector<int> runLengths(const RecordingLayout& layout, bool audio) {
    std::vector<int> runs;
    bool inRun = false;
    for (const LaidSample& s : layout.samples) {
        if (s.audio == audio) {
            // A run opens whenever the sample before was of the other kind or there was none.
            if (!inRun) runs.push_back(0);
            ++runs.back();
        }
        inRun = s.audio == audio;
    }
    return runs;
}

}  // namespace testsupport
