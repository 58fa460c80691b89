/*
 * Makes AAC test material and the other inputs the audio tests use. ffmpeg encodes an ADTS tone,
 * adtsFrames splits the file into frames, and leadSize measures frame 0's header and program
 * config element. engineAudio and engineAudioWith rebuild the single-lead stream the repair engine
 * leaves, with junk placed between raw frames. The file also supplies seeded noise, the head of a
 * real H.264 picture, junk ending in a data element, and a runner for the Brannoc program.
 */
#include "tests/support/aac_fixtures.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "media/access_codes.h"
#include "mp4/program_config.h"
#include "tests/support/clip_packets.h"
#include "tests/support/test_clips.h"
#include "tests/support/test_process.h"

namespace testsupport {

// Lets gtest name AacSource parameters in test output; the variant is shown only when set.
void PrintTo(const AacSource& source, std::ostream* os) {
    *os << source.rate << " Hz, " << source.channels << " channels";
    if (source.variant) *os << " (" << source.variant << ")";
}

ProcessResult runBrannoc(const std::string& input, const std::string& code) {
    return runProcess({programPath("Brannoc"), input, code});
}
// Without a code argument, the audio-repair access code is used.
ProcessResult runBrannoc(const std::string& input) { return runBrannoc(input, kAudioRepairAccessCode); }

AacSource quadSource() { return {48000, 4, 2, "quad", {"-channel_layout", "quad"}}; }

// The file name carries rate, channels and variant, so different sources in one dir do not
// overwrite each other. The source's options come before "-f adts" so they apply to the output. On
// failure, ffmpeg's stderr is recorded but the path is still returned.
std::string makeAdts(const TempDir& dir, const AacSource& source) {
    const std::string variant = source.variant ? source.variant : "";
    const std::string path =
        dir.file("tone-" + std::to_string(source.rate) + "-" + std::to_string(source.channels) + variant + ".aac");
    std::vector<std::string> command = {"ffmpeg", "-nostdin", "-hide_banner", "-loglevel", "error", "-y", "-f", "lavfi",
                                        "-i",
                                        "sine=frequency=440:beep_factor=4:sample_rate=" + std::to_string(source.rate) +
                                            ":duration=" + std::to_string(source.seconds),
                                        "-ac", std::to_string(source.channels), "-c:a", "aac", "-b:a", "96k"};
    command.insert(command.end(), source.options.begin(), source.options.end());
    command.insert(command.end(), {"-f", "adts", path});
    ProcessResult r = runProcess(command);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return path;
}

std::size_t leadSize(const std::string& frame) {
    const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(frame.at(i)); };
    // The 3-bit channel configuration is the low bit of byte 2 and the top two bits of byte 3; for
    // example, byte 2 ending in 0 and byte 3 of 0x80 give 2. A nonzero value means the lead is the
    // 7-byte header alone.
    const int channels = ((b(2) & 1) << 2) | (b(3) >> 6);
    if (channels != 0) return 7;
    mp4::ProgramConfig layout;
    std::size_t size = 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(frame.data());
    EXPECT_TRUE(mp4::readProgramConfigElement(bytes + 7, frame.size() - 7, layout, size)) << "no program config element";
    return 7 + size;
}

std::vector<std::string> adtsFrames(const std::string& bytes) {
    std::vector<std::string> frames;
    std::size_t at = 0;
    while (at + 7 <= bytes.size()) {
        const auto b = [&](std::size_t i) { return static_cast<std::uint8_t>(bytes[at + i]); };
        // The 13-bit frame length spans bytes 3 to 5; for example, 0, 0x2F and 0x20 give 377.
        // Splitting stops at a first byte other than 0xFF, a length under 7, or a frame running
        // past the end.
        const std::size_t length = ((b(3) & 3u) << 11) | (b(4) << 3) | (b(5) >> 5);
        if (b(0) != 0xFF || length < 7 || at + length > bytes.size()) break;
        frames.push_back(bytes.substr(at, length));
        at += length;
    }
    return frames;
}

std::string engineAudio(const std::vector<std::string>& frames, const std::function<std::string(std::size_t)>& junk) {
    const std::size_t lead = leadSize(frames.at(0));
    std::string out = frames[0].substr(0, lead);
    // Frame 0 loses its full lead, already written once above; every later frame loses 7 header
    // bytes.
    for (std::size_t i = 0; i < frames.size(); ++i) out += frames[i].substr(i == 0 ? lead : 7) + junk(i);
    return out;
}

std::string engineAudioWith(const std::vector<std::string>& frames, std::size_t before, const std::string& junk) {
    std::string raw = engineAudio(frames, [](std::size_t) { return std::string(); });
    std::size_t at = leadSize(frames.at(0));
    // The offset of frame `before` is the sum of the earlier frames' raw lengths. With a 7-byte
    // lead and frames of 100 and 120 bytes, before=2 gives 7+93+113=213.
    for (std::size_t i = 0; i < before; ++i) at += frames[i].size() - (i == 0 ? leadSize(frames[0]) : 7);
    return raw.insert(at, junk);
}

std::string randomBytes(std::size_t length, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(length, '\0');
    // Keeps the low byte of each mt19937 output.
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

std::string pictureHead(std::size_t length) {
    const std::string recording = clip(clipSettings(VideoCodec::H264, AudioCodec::None));
    const std::string bytes = readFile(recording);
    // Past the first picture, whose sample opens with the encoder's text.
    int pictures = 0;
    for (const clippackets::MediaPacket& packet : clippackets::packetsOf(recording))
        if (!packet.audio && pictures++ > 0 && packet.size >= static_cast<std::int64_t>(length))
            return bytes.substr(static_cast<std::size_t>(packet.pos), length);
    ADD_FAILURE() << "no picture of " << length << " bytes";
    // A filler of the requested length keeps callers' offsets valid after the failure.
    return std::string(length, '\x41');
}

std::string endingInADataElement(std::string junk) {
    constexpr std::size_t kPayload = 200;  // a count below 255 needs no second count byte
    EXPECT_GE(junk.size(), kPayload + 2);
    // Element id 4 (data stream), tag 0, no byte alignment; then the count.
    junk[junk.size() - kPayload - 2] = '\x80';
    junk[junk.size() - kPayload - 1] = static_cast<char>(kPayload);
    return junk;
}

}  // namespace testsupport
