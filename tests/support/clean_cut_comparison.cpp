/*
 * Sets what a repair wrote against what the cut recording held, as NAL unit lists and as audio
 * bytes. compareLists matches written items against a multiset of expected ones. compareUnits
 * builds on it to count lost and added units by NAL type and to write a report, which unitSummary
 * and byType shorten to one line. compareSound walks the audio packets in order through the
 * recovered bytes. videoSampleUnits and swappedPairs supply the expected side of these
 * comparisons.
 */
#include "tests/support/clean_cut_comparison.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "mp4/nal_header.h"
#include "tests/support/clip_packets.h"
#include "tests/support/test_files.h"

namespace testsupport {

namespace {

// Units and partings named in a report, at most: enough to see the pattern of a fault.
constexpr std::size_t kListed = 12;

// An empty unit gets type -1, so it still has a key in the by-type counts without its first byte
// being read.
int typeOf(const std::string& nal, bool hevc) { return nal.empty() ? -1 : mp4::nalTypeOf(std::uint8_t(nal[0]), hevc); }

std::string unitText(const std::string& nal, bool hevc) {
    return std::to_string(typeOf(nal, hevc)) + ":" + std::to_string(nal.size());
}

// " #index type:size" of each listed unit, at most kListed of them.
std::string listed(const std::vector<std::size_t>& indices, const std::vector<std::string>& units, bool hevc) {
    std::ostringstream out;
    for (std::size_t i = 0; i < std::min(indices.size(), kListed); ++i)
        out << " #" << indices[i] << ' ' << unitText(units[indices[i]], hevc);
    if (indices.size() > kListed) out << " ... " << indices.size() << " in all";
    return out.str();
}

// "type:size" of up to three units of `units` from `from` on.
std::string unitsFrom(const std::vector<std::string>& units, std::size_t from, bool hevc) {
    std::string out;
    // Returns " (none)" when `from` is at or past the end. For example, when written is a prefix
    // of expected, departs equals written.size() and the written side shows none.
    for (std::size_t i = from; i < std::min(units.size(), from + 3); ++i) out += " " + unitText(units[i], hevc);
    return out.empty() ? " (none)" : out;
}

std::size_t findFrom(const std::string& text, const std::string& probe, std::size_t from) {
    // An empty probe, or a start at or past the end, finds nothing. Otherwise the result is an
    // index into the whole of `text`, not one counted from `from`.
    if (probe.empty() || from >= text.size()) return std::string::npos;
    const auto at = std::search(text.begin() + std::ptrdiff_t(from), text.end(),
                                std::boyer_moore_horspool_searcher(probe.begin(), probe.end()));
    return at == text.end() ? std::string::npos : std::size_t(at - text.begin());
}

bool standsAt(const std::string& text, std::size_t at, const std::string& packet) {
    // False when `text` has fewer than packet.size() bytes left from `at`.
    return text.compare(at, packet.size(), packet) == 0;
}

}  // namespace

// Keys are views into `expected`, which outlives the map. The first pass lets each written item
// use up one expected copy, and marks it added when none is left, so `left` ends holding how many
// of each item were not written.
ListComparison compareLists(const std::vector<std::string>& expected, const std::vector<std::string>& written) {
    ListComparison c;
    std::unordered_map<std::string_view, int> left;
    for (const std::string& item : expected) ++left[item];
    for (std::size_t i = 0; i < written.size(); ++i) {
        auto found = left.find(written[i]);
        if (found != left.end() && found->second > 0)
            --found->second;
        else
            c.added.push_back(i);
    }
    // The later copies of an item count as lost when fewer were written.
    for (std::size_t i = expected.size(); i-- > 0;) {
        // Walking backwards hands the unwritten count to the last copies. For example, expected
        // {A,B,A} and written {A} leave A=1 and B=1, so lost collects 2 and then 1.
        int& count = left[expected[i]];
        if (count > 0) {
            --count;
            c.lost.push_back(i);
        }
    }
    // Turns lost into ascending order, {1,2} in that example.
    std::reverse(c.lost.begin(), c.lost.end());
    // The first differing index, or the shorter length when one list is a prefix of the other:
    // expected {A,B,C} against written {A,B} gives 2.
    c.departs = std::size_t(std::mismatch(expected.begin(), expected.end(), written.begin(), written.end()).first -
                            expected.begin());
    c.exact = expected == written;
    return c;
}

UnitComparison compareUnits(const std::vector<std::string>& expected, const std::vector<std::string>& written,
                            bool hevc) {
    const ListComparison list = compareLists(expected, written);
    UnitComparison c;
    c.expected = expected.size();
    c.written = written.size();
    c.exact = list.exact;
    c.lost = int(list.lost.size());
    c.added = int(list.added.size());
    for (std::size_t i : list.lost) ++c.lostByType[typeOf(expected[i], hevc)];
    for (std::size_t i : list.added) ++c.addedByType[typeOf(written[i], hevc)];
    // A report is built only when the lists differ, so `details` stays empty for an exact match.
    if (c.exact) return c;
    std::ostringstream out;
    out << "units written " << c.written << ", expected " << c.expected << " (as #index type:size)";
    if (c.lost > 0) out << "\n  lost" << byType(c.lostByType) << ":" << listed(list.lost, expected, hevc);
    if (c.added > 0)
        out << "\n  added" << byType(c.addedByType) << " (# in the written stream):" << listed(list.added, written, hevc);
    out << "\n  the written stream departs at unit #" << list.departs << ": written" << unitsFrom(written, list.departs, hevc)
        << ", expected" << unitsFrom(expected, list.departs, hevc);
    c.details = out.str();
    return c;
}

std::string unitSummary(const UnitComparison& c) {
    std::ostringstream out;
    out << "expected " << c.expected << " lost " << c.lost << byType(c.lostByType) << " added " << c.added
        << byType(c.addedByType);
    // Nothing lost or added, yet not exact, means the same multiset in another order.
    if (!c.exact && c.lost == 0 && c.added == 0) out << " out of order";
    return out.str();
}

std::string byType(const std::map<int, int>& counts) {
    if (counts.empty()) return {};
    std::ostringstream out;
    out << " (";
    // std::map gives the types in ascending order, and each is written as type x count.
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out << (it == counts.begin() ? "" : " ") << it->first << 'x' << it->second;
    out << ')';
    return out.str();
}

// The packets are walked in order against the recovered bytes. Where a packet does not stand
// next, either bytes were put in before it (it stands further on) or it is missing (a later one
// stands there): whichever explains the parting with fewer bytes.
SoundComparison compareSound(const std::vector<std::string>& packets, const std::string& partial,
                             const std::string& recovered) {
    SoundComparison s;
    s.packets = packets.size();
    std::ostringstream partings;
    std::size_t partingCount = 0;
    // Every parting is counted for the total, but only the first kListed are written out.
    const auto parting = [&](const std::string& text) {
        if (partingCount++ < kListed) partings << "\n  " << text;
    };
    // `at` is the position in `recovered` where the next packet is expected.
    std::size_t at = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (standsAt(recovered, at, packets[i])) {
            at += packets[i].size();
            continue;
        }
        std::size_t resumes = i + 1;
        std::size_t lostBytes = packets[i].size();
        while (resumes < packets.size() && !standsAt(recovered, at, packets[resumes])) lostBytes += packets[resumes++].size();
        const std::size_t found = findFrom(recovered, packets[i], at);
        // Insertion wins when packet i is found further on and either no later packet stands at
        // `at` or the gap is no longer. For example, if packet i+1 (100 bytes) stands at `at` and
        // packet i is found 30 bytes on, then 30 <= 100 and 30 bytes count as added.
        if (found != std::string::npos && (resumes == packets.size() || found - at <= lostBytes)) {
            parting("byte " + std::to_string(at) + " of the recovered sound: " + std::to_string(found - at) +
                    " bytes put in before packet " + std::to_string(i));
            s.bytesAdded += std::int64_t(found - at);
            at = found + packets[i].size();
        } else {
            parting("byte " + std::to_string(at) + " of the recovered sound: packet " + std::to_string(i) + " (" +
                    std::to_string(packets[i].size()) + " bytes) missing");
            ++s.lost;
        }
    }
    const std::string_view rest = std::string_view(recovered).substr(std::min(at, recovered.size()));
    // Past the last whole packet, the recovered bytes may hold a prefix of the packet the cut went
    // through. Only bytes beyond that matching prefix count as added: with 50 bytes left and the
    // first 40 matching `partial`, 10 are added.
    const std::size_t ofPartial = std::size_t(
        std::mismatch(rest.begin(), rest.end(), partial.begin(), partial.end()).first - rest.begin());
    if (ofPartial < rest.size()) {
        parting("byte " + std::to_string(at + ofPartial) + " of the recovered sound: " +
                std::to_string(rest.size() - ofPartial) + " bytes beyond the sound before the cut");
        s.bytesAdded += std::int64_t(rest.size() - ofPartial);
    }
    if (!s.clean())
        s.details = "sound recovered " + std::to_string(recovered.size()) + " bytes, " + std::to_string(s.packets) +
                    " whole packets before the cut; " + std::to_string(partingCount) + " partings:" + partings.str();
    return s;
}

std::string swappedPairs(std::string samples) {
    // An odd last byte stays where it is.
    for (std::size_t i = 0; i + 1 < samples.size(); i += 2) std::swap(samples[i], samples[i + 1]);
    return samples;
}

std::vector<std::string> videoSampleUnits(const std::string& file) {
    const std::string bytes = readFile(file);
    std::vector<std::string> units;
    for (const clippackets::MediaPacket& p : clippackets::packetsOf(file)) {
        if (p.audio) continue;
        // The whole file is read once, and each non-audio packet's bytes are split at its length
        // words. The units are moved out of the temporary list.
        for (clippackets::Unit& u : clippackets::lengthPrefixedUnits(bytes.substr(std::size_t(p.pos), std::size_t(p.size))))
            units.push_back(std::move(u.nal));
    }
    return units;
}

}  // namespace testsupport
