#include "tests/support/recovery_comparison.h"

#include <algorithm>
#include <map>
#include <sstream>

#include "mp4/nal_header.h"

namespace testsupport {

namespace {

constexpr std::size_t kSizesShown = 6;

int typeOf(const std::string& nal, bool hevc) { return nal.empty() ? -1 : mp4::nalTypeOf(std::uint8_t(nal[0]), hevc); }

std::string typeAndSize(const std::string& nal, bool hevc) {
    return "type " + std::to_string(typeOf(nal, hevc)) + ", " + std::to_string(nal.size()) + " bytes";
}

// The units of `units` left when `minus` is taken away (each as often as it occurs), in order.
std::vector<const std::string*> without(const std::vector<std::string>& units, const std::vector<std::string>& minus) {
    std::map<std::string, int> left;
    for (const std::string& nal : minus) ++left[nal];
    std::vector<const std::string*> out;
    for (const std::string& nal : units) {
        int& count = left[nal];
        if (count > 0)
            --count;
        else
            out.push_back(&nal);
    }
    return out;
}

// "3 (type 1 x2: 5123 4800 bytes; type 6 x1: 700 bytes)": units by type with their sizes.
std::string byTypeAndSize(const std::vector<const std::string*>& units, bool hevc) {
    std::map<int, std::vector<std::size_t>> sizes;
    for (const std::string* nal : units) sizes[typeOf(*nal, hevc)].push_back(nal->size());
    std::ostringstream out;
    out << units.size();
    if (units.empty()) return out.str();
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

std::string departure(const std::vector<std::string>& written, const ExpectedRecovery& expected, bool hevc) {
    const auto parted = std::mismatch(written.begin(), written.end(), expected.units.begin(), expected.units.end());
    const std::size_t at = std::size_t(parted.first - written.begin());
    std::ostringstream out;
    if (at == written.size())
        out << "the stream ends after unit " << at << ", before the expected " << typeAndSize(expected.units[at], hevc)
            << " at byte " << expected.unitsAt[at] << " of the recording";
    else if (at == expected.units.size())
        out << "the stream goes on behind the last expected unit with " << typeAndSize(written[at], hevc);
    else
        out << "the stream departs at unit " << at << ": written " << typeAndSize(written[at], hevc) << ", expected "
            << typeAndSize(expected.units[at], hevc) << " at byte " << expected.unitsAt[at] << " of the recording";
    return out.str();
}

}  // namespace

std::size_t findOnce(const std::string& text, const std::string& probe, std::size_t from) {
    const std::size_t at = text.find(probe, from);
    return at == std::string::npos || text.find(probe, at + 1) != std::string::npos ? std::string::npos : at;
}

std::string partingOf(const std::string& sound, const std::string& original, std::size_t at) {
    constexpr std::size_t kProbe = 64;
    std::ostringstream out;
    out << "the audio differs from the original's at byte " << at << " of " << original.size();
    if (at + kProbe > original.size() || at + kProbe > sound.size()) return out.str();
    const std::size_t resumes = findOnce(sound, original.substr(at, kProbe), at);
    const std::size_t skipsTo = findOnce(original, sound.substr(at, kProbe), at);
    if (resumes != std::string::npos)
        out << ": " << (resumes - at) << " bytes put in there";
    else if (skipsTo != std::string::npos)
        out << ": " << (skipsTo - at) << " bytes lost there";
    return out.str();
}

::testing::AssertionResult sameUnits(const std::vector<std::string>& written, const ExpectedRecovery& expected,
                                     bool hevc) {
    if (written == expected.units) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "units written " << written.size() << ", expected " << expected.units.size() << "; lost "
           << byTypeAndSize(without(expected.units, written), hevc) << "; added "
           << byTypeAndSize(without(written, expected.units), hevc) << "; " << departure(written, expected, hevc);
}

std::string asRecovered(const std::string& packet, AudioCodec codec) {
    if (codec != AudioCodec::PcmS16be) return packet;
    std::string out = packet;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) std::swap(out[i], out[i + 1]);
    return out;
}

::testing::AssertionResult sameSound(const std::string& sound, const ExpectedRecovery& expected, AudioCodec codec) {
    std::string whole;
    std::size_t packet = 0, packetAt = 0;  // the first packet that the sound does not hold where it belongs
    std::vector<std::string> packets;
    for (const std::string& p : expected.sound) {
        packets.push_back(asRecovered(p, codec));
        if (packet == packets.size() - 1 && whole.size() <= sound.size() &&
            sound.compare(whole.size(), p.size(), packets.back()) == 0) {
            ++packet;
            packetAt = whole.size() + p.size();
        }
        whole += packets.back();
    }
    const std::string partial = asRecovered(expected.partialSound, codec);
    const std::string beyond = sound.size() > whole.size() ? sound.substr(whole.size()) : std::string();
    if (packet == packets.size() && sound.size() >= whole.size() && beyond.size() <= partial.size() &&
        partial.compare(0, beyond.size(), beyond) == 0)
        return ::testing::AssertionSuccess();
    int lost = 0;
    std::size_t firstLost = packets.size(), foundBytes = 0;
    for (std::size_t i = 0; i < packets.size(); ++i) {
        if (sound.find(packets[i]) != std::string::npos) {
            foundBytes += packets[i].size();
            continue;
        }
        ++lost;
        firstLost = std::min(firstLost, i);
    }
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "sound " << sound.size() << " bytes, expected " << whole.size() << " in " << packets.size()
            << " packets (+ up to " << partial.size() << " of the packet the cut goes through); packets the sound holds nowhere "
            << lost;
    if (lost > 0)
        failure << " (the first: packet " << firstLost << ", the recording's audio packet "
                << expected.soundOrdinals[firstLost] << ", " << packets[firstLost].size() << " bytes)";
    // PCM repeats itself: a lost packet may be found elsewhere, so that these two figures tell
    // less than where the sound parts.
    failure << "; bytes that are none of the expected packets' " << (sound.size() - std::min(sound.size(), foundBytes));
    if (packet < packets.size())
        failure << "; the sound parts at packet " << packet << " (the recording's audio packet "
                << expected.soundOrdinals[packet] << "): " << partingOf(sound, whole, packetAt);
    else
        failure << "; " << beyond.size() << " bytes behind the expected packets that are not the cut packet's";
    return failure;
}

}  // namespace testsupport
