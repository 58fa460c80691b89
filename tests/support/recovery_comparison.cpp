/*
 * Compares what a repair produced with what it must produce and turns each difference into a
 * readable report. compareLists matches a written list against an expected one as multisets and
 * finds where their order first parts; compareUnits and compareStoredPackets build on it for NAL
 * units and stored audio packets, adding type counts and report text. Sound is compared as a byte
 * stream: compareSound puts the expected packets into recovered byte order, and walkSound places
 * them through the sound, counting missing packets and bytes put in. The assertion wrappers fail
 * with the report when a comparison is not exact.
 */
#include "tests/support/recovery_comparison.h"

#include <algorithm>
#include <functional>
#include <sstream>
#include <string_view>
#include <unordered_map>

#include "mp4/nal_header.h"

namespace testsupport {

namespace {

// Units and partings named in a report, at most: enough to see the pattern of a fault.
constexpr std::size_t kListed = 12;
// Sizes shown for each NAL type among the units lost or added.
constexpr std::size_t kSizesShown = 6;

// An empty unit types as -1, so reports group it apart instead of reading a first byte it lacks.
int typeOf(const std::string& nal, bool hevc) { return nal.empty() ? -1 : mp4::nalTypeOf(std::uint8_t(nal[0]), hevc); }

std::string unitText(const std::string& nal, bool hevc) {
    return std::to_string(typeOf(nal, hevc)) + ":" + std::to_string(nal.size());
}

// Serves each comparison type here through its exact() and report; since each compare fills report
// only when not exact, a success carries no text.
template <typename Comparison>
::testing::AssertionResult asAssertion(const Comparison& c) {
    return c.exact() ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << c.report;
}

// "3 (type 1 x2: 5123 4800 bytes; type 6 x1: 700 bytes)": the listed units by type with their sizes.
std::string byTypeAndSize(const std::vector<std::size_t>& indices, const std::vector<std::string>& units, bool hevc) {
    // std::map keeps types ascending, and within a type the sizes keep the order of `indices`:
    // with eight type 1 units the first six sizes are shown, then the range from the smallest to
    // the largest of all eight.
    std::map<int, std::vector<std::size_t>> sizes;
    for (std::size_t i : indices) sizes[typeOf(units[i], hevc)].push_back(units[i].size());
    std::ostringstream out;
    out << indices.size();
    if (indices.empty()) return out.str();
    out << " (";
    const char* separator = "";
    for (const auto& [type, list] : sizes) {
        out << separator << "type " << type << " x" << list.size() << ":";
        for (std::size_t i = 0; i < std::min(kSizesShown, list.size()); ++i) out << ' ' << list[i];
        if (list.size() > kSizesShown)
            out << " ... (" << *std::min_element(list.begin(), list.end()) << " to "
                << *std::max_element(list.begin(), list.end()) << ")";
        out << " bytes";
        separator = "; ";
    }
    out << ")";
    return out.str();
}

// " #index type:size" of each listed unit, with where it lay in the recording when `at` is
// given, at most kListed of them.
std::string listed(const std::vector<std::size_t>& indices, const std::vector<std::string>& units, bool hevc,
                   const std::vector<std::int64_t>* at = nullptr) {
    std::ostringstream out;
    for (std::size_t i = 0; i < std::min(indices.size(), kListed); ++i) {
        out << " #" << indices[i] << ' ' << unitText(units[indices[i]], hevc);
        if (at) out << " at " << (*at)[indices[i]];
    }
    // Only the first kListed entries are written; the total follows, so a long list is not
    // mistaken for a short one.
    if (indices.size() > kListed) out << " ... " << indices.size() << " in all";
    return out.str();
}

// "type:size" of up to three units of `units` from `from` on.
std::string unitsFrom(const std::vector<std::string>& units, std::size_t from, bool hevc) {
    std::string out;
    for (std::size_t i = from; i < std::min(units.size(), from + 3); ++i) out += " " + unitText(units[i], hevc);
    return out.empty() ? " (none)" : out;
}

std::string departure(const std::vector<std::string>& written, const ExpectedRecovery& expected, std::size_t at,
                      bool hevc) {
    std::ostringstream out;
    // The departure index is the length of the common prefix, so equal to the written size means
    // the written stream is a prefix of the expected one, and equal to the expected size means the
    // reverse; both cannot hold, since only lists that differ reach here.
    if (at == written.size())
        out << "the stream ends after unit " << at << ", before the expected" << unitsFrom(expected.units, at, hevc);
    else if (at == expected.units.size())
        out << "the stream goes on behind the last expected unit with" << unitsFrom(written, at, hevc);
    else
        out << "the stream departs at unit #" << at << ": written" << unitsFrom(written, at, hevc) << ", expected"
            << unitsFrom(expected.units, at, hevc);
    // unitsAt is indexed like the expected units, so a byte offset exists only when the departure
    // lies within them.
    if (at < expected.units.size()) out << " (the first at byte " << expected.unitsAt[at] << " of the recording)";
    return out.str();
}

std::string outOfOrder(const ListComparison& list) {
    // Not exact with nothing lost or added means both lists hold the same items in the same
    // counts, only in another order.
    return !list.exact && list.lost.empty() && list.added.empty() ? " out of order" : "";
}

std::size_t findFrom(const std::string& text, const std::string& probe, std::size_t from) {
    // An empty probe, or a start at or past the end, finds nothing rather than matching at `from`.
    if (probe.empty() || from >= text.size()) return std::string::npos;
    const auto at = std::search(text.begin() + std::ptrdiff_t(from), text.end(),
                                std::boyer_moore_horspool_searcher(probe.begin(), probe.end()));
    return at == text.end() ? std::string::npos : std::size_t(at - text.begin());
}

// Where `text` holds `probe` once only, from `from` on; npos when nowhere or more than once (a
// tone repeats itself in PCM).
std::size_t findOnce(const std::string& text, const std::string& probe, std::size_t from) {
    const std::size_t at = findFrom(text, probe, from);
    // The second search starts one byte after the first hit, so overlapping repeats also count and
    // make the probe ambiguous.
    return at == std::string::npos || findFrom(text, probe, at + 1) != std::string::npos ? std::string::npos : at;
}

// Where `sound` and `original` part at `at`: whether bytes were put in (the original goes on
// further into the sound) or lost (the sound goes on further into the original), where that
// can be told.
std::string partingOf(const std::string& sound, const std::string& original, std::size_t at) {
    constexpr std::size_t kProbe = 64;
    std::ostringstream out;
    out << "the sound first differs from the expected at byte " << at << " of " << original.size();
    // A 64-byte probe from the first differing byte must fit in both strings; near either end only
    // the position is reported.
    if (at + kProbe > original.size() || at + kProbe > sound.size()) return out.str();
    // If the expected bytes at `at` turn up once later in the sound, the sound holds extra bytes
    // there, e.g. found at at + 10 means 10 bytes put in; otherwise the sound's bytes found later
    // in the original mean bytes lost, and insertion is tried first.
    const std::size_t resumes = findOnce(sound, original.substr(at, kProbe), at);
    const std::size_t skipsTo = findOnce(original, sound.substr(at, kProbe), at);
    if (resumes != std::string::npos)
        out << ": " << (resumes - at) << " bytes put in there";
    else if (skipsTo != std::string::npos)
        out << ": " << (skipsTo - at) << " bytes lost there";
    return out.str();
}

bool standsAt(const std::string& text, std::size_t at, const std::string& packet) {
    // compare shortens its length to what is left of `text`, so a packet reaching past the end
    // does not stand there.
    return text.compare(at, packet.size(), packet) == 0;
}

// The expected packets as recovered, and their ordinals, for the sound's walk and report.
struct ExpectedSound {
    std::vector<std::string> packets;
    std::string whole;
    std::string partial;
    // Refers to the expected recovery's soundOrdinals, so an ExpectedSound must not outlive it;
    // ordinals[i] is the recording's audio packet number of packets[i].
    const std::vector<int>& ordinals;

    std::string packetText(std::size_t i) const {
        return "packet " + std::to_string(i) + " (the recording's audio packet " + std::to_string(ordinals[i]) + ", " +
               std::to_string(packets[i].size()) + " bytes)";
    }
};

// The partings of the sound from the expected packets, walked in order. Where a packet does not
// stand next, either bytes were put in before it (it stands further on) or it is missing (a
// later one stands there): whichever explains the parting with fewer bytes.
struct SoundWalk {
    int lost = 0;
    std::int64_t bytesAdded = 0;
    std::vector<std::string> partings;
};
SoundWalk walkSound(const std::string& sound, const ExpectedSound& e) {
    SoundWalk w;
    const auto parting = [&](std::size_t at, const std::string& text) {
        w.partings.push_back("byte " + std::to_string(at) + " of the sound: " + text);
    };
    std::size_t at = 0;
    for (std::size_t i = 0; i < e.packets.size(); ++i) {
        if (standsAt(sound, at, e.packets[i])) {
            at += e.packets[i].size();
            continue;
        }
        std::size_t resumes = i + 1;
        std::size_t lostBytes = e.packets[i].size();
        // `resumes` becomes the first later packet that stands at `at`, and lostBytes sums packets
        // i up to it: what the sound would lack if they were all missing.
        while (resumes < e.packets.size() && !standsAt(sound, at, e.packets[resumes]))
            lostBytes += e.packets[resumes++].size();
        const std::size_t found = findFrom(sound, e.packets[i], at);
        // Packet i found further on counts as bytes put in when no later packet stands here or the
        // gap is no larger than lostBytes; with 1000-byte packets and packet i+1 standing at `at`,
        // a copy of packet i 5000 bytes on is taken as a repeat and packet i as missing.
        if (found != std::string::npos && (resumes == e.packets.size() || found - at <= lostBytes)) {
            parting(at, std::to_string(found - at) + " bytes put in before " + e.packetText(i));
            w.bytesAdded += std::int64_t(found - at);
            at = found + e.packets[i].size();
        } else {
            // `at` stays put, so the next packet is tried at the same byte.
            parting(at, e.packetText(i) + " missing");
            ++w.lost;
        }
    }
    // What follows the last placed packet may be a prefix of the partial packet, and anything past
    // their common prefix counts as added: a 500-byte rest that matches a 300-byte partial in full
    // adds 200 bytes at at + 300.
    const std::string_view rest = std::string_view(sound).substr(std::min(at, sound.size()));
    const std::size_t ofPartial =
        std::size_t(std::mismatch(rest.begin(), rest.end(), e.partial.begin(), e.partial.end()).first - rest.begin());
    if (ofPartial < rest.size()) {
        parting(at + ofPartial, std::to_string(rest.size() - ofPartial) + " bytes beyond the sound before the cut");
        w.bytesAdded += std::int64_t(rest.size() - ofPartial);
    }
    return w;
}

std::string soundReport(const std::string& sound, const ExpectedSound& e, const SoundWalk& w) {
    std::ostringstream out;
    out << "sound " << sound.size() << " bytes, expected " << e.whole.size() << " in " << e.packets.size()
        << " packets (+ up to " << e.partial.size() << " of the packet the cut goes through); packets lost " << w.lost
        << ", bytes added " << w.bytesAdded;
    // A packet lost in its place may stand elsewhere; PCM repeats itself, so that one found
    // somewhere may still be lost.
    std::vector<std::size_t> nowhere;
    for (std::size_t i = 0; i < e.packets.size(); ++i)
        if (findFrom(sound, e.packets[i], 0) == std::string::npos) nowhere.push_back(i);
    out << "; packets the sound holds nowhere " << nowhere.size();
    if (!nowhere.empty()) out << ", the first " << e.packetText(nowhere.front());
    // The first byte where the sound leaves the concatenated expected packets; a sound that is a
    // shorter prefix parts at its own end.
    const std::size_t differs =
        std::size_t(std::mismatch(e.whole.begin(), e.whole.end(), sound.begin(), sound.end()).first - e.whole.begin());
    if (differs < e.whole.size()) out << "; " << partingOf(sound, e.whole, differs);
    out << "; " << w.partings.size() << " partings:";
    for (std::size_t i = 0; i < std::min(kListed, w.partings.size()); ++i) out << "\n  " << w.partings[i];
    if (w.partings.size() > kListed) out << "\n  ...";
    return out.str();
}

}  // namespace

ListComparison compareLists(const std::vector<std::string>& written, const std::vector<std::string>& expected) {
    ListComparison c;
    std::unordered_map<std::string_view, int> left;
    for (const std::string& item : expected) ++left[item];
    for (std::size_t i = 0; i < written.size(); ++i) {
        auto found = left.find(written[i]);
        // Written items take expected copies first come, first served, so surplus later copies are
        // the ones added: written A A A against expected A gives added 1 and 2.
        if (found != left.end() && found->second > 0)
            --found->second;
        else
            c.added.push_back(i);
    }
    // The later copies of an item count as lost when fewer were written.
    for (std::size_t i = expected.size(); i-- > 0;) {
        int& count = left[expected[i]];
        if (count > 0) {
            --count;
            // Expected A B A against written A B leaves one A uncounted, and it goes to index 2,
            // the last copy.
            c.lost.push_back(i);
        }
    }
    std::reverse(c.lost.begin(), c.lost.end());
    c.departs = std::size_t(std::mismatch(written.begin(), written.end(), expected.begin(), expected.end()).first -
                            written.begin());
    c.exact = written == expected;
    return c;
}

UnitComparison compareUnits(const std::vector<std::string>& written, const ExpectedRecovery& expected, bool hevc) {
    UnitComparison c;
    c.list = compareLists(written, expected.units);
    c.written = written.size();
    c.expected = expected.units.size();
    // Lost units are typed from the expected list and added ones from the written list, as each
    // index points into its own list.
    for (std::size_t i : c.list.lost) ++c.lostByType[typeOf(expected.units[i], hevc)];
    for (std::size_t i : c.list.added) ++c.addedByType[typeOf(written[i], hevc)];
    if (c.list.exact) return c;
    std::ostringstream out;
    out << "units written " << c.written << ", expected " << c.expected << "; lost "
        << byTypeAndSize(c.list.lost, expected.units, hevc) << "; added " << byTypeAndSize(c.list.added, written, hevc)
        << outOfOrder(c.list) << "; " << departure(written, expected, c.list.departs, hevc);
    if (!c.list.lost.empty())
        out << "\n  lost, as #index type:size at its byte of the recording:"
            << listed(c.list.lost, expected.units, hevc, &expected.unitsAt);
    if (!c.list.added.empty())
        out << "\n  added, as #index in the written stream type:size:" << listed(c.list.added, written, hevc);
    c.report = out.str();
    return c;
}

std::string unitSummary(const UnitComparison& c) {
    std::ostringstream out;
    out << "expected " << c.expected << " lost " << c.list.lost.size() << byType(c.lostByType) << " added "
        << c.list.added.size() << byType(c.addedByType) << outOfOrder(c.list);
    return out.str();
}

std::string byType(const std::map<int, int>& counts) {
    if (counts.empty()) return {};
    std::ostringstream out;
    out << " (";
    for (auto it = counts.begin(); it != counts.end(); ++it)
        out << (it == counts.begin() ? "" : " ") << it->first << 'x' << it->second;
    out << ')';
    return out.str();
}

::testing::AssertionResult sameUnits(const std::vector<std::string>& written, const ExpectedRecovery& expected,
                                     bool hevc) {
    return asAssertion(compareUnits(written, expected, hevc));
}

std::string asRecovered(const std::string& packet, AudioCodec codec) {
    if (codec != AudioCodec::PcmS16be) return packet;
    std::string out = packet;
    // Swaps each byte pair, turning big-endian 16-bit samples little-endian, so bytes 12 34 become
    // 34 12; an odd last byte stays where it is.
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

SoundComparison compareSound(const std::string& sound, const ExpectedRecovery& expected, AudioCodec codec) {
    // The partial packet is converted like the whole ones, and ordinals are bound to `expected`,
    // which outlives the walk.
    ExpectedSound e{{}, {}, asRecovered(expected.partialSound, codec), expected.soundOrdinals};
    for (const std::string& p : expected.sound) {
        e.packets.push_back(asRecovered(p, codec));
        e.whole += e.packets.back();
    }
    const SoundWalk walk = walkSound(sound, e);
    SoundComparison c;
    c.packets = e.packets.size();
    c.lost = walk.lost;
    c.bytesAdded = walk.bytesAdded;
    if (!c.exact()) c.report = soundReport(sound, e, walk);
    return c;
}

std::string soundSummary(const SoundComparison& c) {
    return "packets " + std::to_string(c.packets) + " lost " + std::to_string(c.lost) + " bytes added " +
           std::to_string(c.bytesAdded);
}

::testing::AssertionResult sameSound(const std::string& sound, const ExpectedRecovery& expected, AudioCodec codec) {
    return asAssertion(compareSound(sound, expected, codec));
}

PacketComparison compareStoredPackets(const std::vector<std::string>& written, const std::vector<std::string>& recorded,
                                      const ExpectedRecovery& expected) {
    std::vector<std::string> packets;
    // Expected ordinals pick the stored packets out of the recording's; at() throws if an ordinal
    // lies beyond `recorded`.
    for (const int ordinal : expected.soundOrdinals) packets.push_back(recorded.at(std::size_t(ordinal)));
    PacketComparison c;
    c.list = compareLists(written, packets);
    if (c.list.exact) return c;
    std::ostringstream out;
    out << "audio packets: " << written.size() << " in the repaired file, " << packets.size() << " expected; lost "
        << c.list.lost.size() << ", added " << c.list.added.size() << outOfOrder(c.list) << "; they part at packet "
        << c.list.departs;
    // The recording's ordinal is named only when the departure falls inside the expected list, not
    // when the repaired file merely runs longer.
    if (c.list.departs < packets.size())
        out << ", the recording's audio packet " << expected.soundOrdinals[c.list.departs];
    c.report = out.str();
    return c;
}

std::string packetSummary(const PacketComparison& c) {
    return "packets lost " + std::to_string(c.list.lost.size()) + " added " + std::to_string(c.list.added.size()) +
           outOfOrder(c.list);
}

::testing::AssertionResult sameStoredPackets(const std::vector<std::string>& written,
                                             const std::vector<std::string>& recorded, const ExpectedRecovery& expected) {
    return asAssertion(compareStoredPackets(written, recorded, expected));
}

}  // namespace testsupport
