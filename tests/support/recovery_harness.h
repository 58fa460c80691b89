#pragma once
// What a repaired stream is compared with: the NAL units that lay in a recording's samples, the
// frames the ffmpeg tool decodes from a stream, and the pieces of a reference description; and
// the engine run on a damaged file with a reference (for test programs that link the engine).
#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "media/access_codes.h"
#include "mp4/byte_order.h"
#include "mp4/nal_header.h"
#include "repair/video_repair.h"
#include "tests/support/clip_packets.h"
#include "tests/support/expected_recovery.h"
#include "tests/support/recovery_comparison.h"
#include "tests/support/test_files.h"
#include "tests/support/test_frames.h"
#include "tests/support/test_process.h"

namespace recovery {

inline int nalType(const std::string& nal, bool hevc) { return mp4::nalTypeOf(std::uint8_t(nal[0]), hevc); }

inline bool isPicture(const std::string& nal, bool hevc) { return mp4::isPictureType(nalType(nal, hevc), hevc); }

inline std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        if (!line.empty()) out.push_back(line);
    return out;
}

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

// The hexadecimal text at `key` of a reference description, as bytes.
inline std::string descriptionBytes(const std::string& description, const std::string& key) {
    boost::property_tree::ptree tree;
    boost::property_tree::read_xml(description, tree);
    const std::string hex = tree.get<std::string>(key, "");
    std::string bytes;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(char(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

// The video header text of a reference description, as bytes.
inline std::string videoHeader(const std::string& description) {
    return descriptionBytes(description, "videopreset.videoheader");
}

// The audio header text of a reference description (the ADTS header of AAC sound), as bytes.
inline std::string audioHeader(const std::string& description) {
    return descriptionBytes(description, "videopreset.audio.audioheader");
}

// The first `packets` video packets of `file`, stream-copied with the given ffmpeg output options.
inline std::string copyPackets(const std::string& file, int packets, const std::vector<std::string>& output,
                               const std::string& target) {
    std::vector<std::string> cmd = {"ffmpeg", "-nostdin", "-v", "error", "-y", "-i", file, "-map", "0:v",
                                    "-c",     "copy",     "-frames:v", std::to_string(packets)};
    cmd.insert(cmd.end(), output.begin(), output.end());
    cmd.push_back(target);
    const testsupport::ProcessResult r = testsupport::runProcess(cmd);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return testsupport::readFile(target);
}

// Frame checksums of an elementary stream, in output order; `errors` receives what the decoder
// complained about.
inline std::vector<std::string> frameSums(const std::string& stream, const std::string& format,
                                          std::string* errors = nullptr) {
    const testsupport::ProcessResult r =
        testsupport::runProcess({"ffmpeg", "-nostdin", "-v", "error", "-f", format, "-i", stream, "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (errors) *errors = r.err;
    std::vector<std::string> sums;
    for (const std::string& line : lines(r.out)) {
        if (line[0] == '#') continue;
        sums.push_back(line.substr(line.rfind(',') + 1));
    }
    return sums;
}

// QuickTime IMA ADPCM comes back decoded: each expected packet becomes the samples it decodes
// to, and the packet the cut goes through those of its whole blocks. Decoding the whole
// recording gives them, since a block goes on from the state the block before it left; the
// packets must then be the recording's first ones, in order.
inline void asDecodedQtIma(testsupport::ExpectedRecovery& e, const std::string& recording, int channels) {
    const std::size_t block = 34 * std::size_t(channels);
    const std::size_t samples = 64 * 2 * std::size_t(channels);
    const std::string pcm = testsupport::decodedSound(recording);
    std::size_t at = 0;
    for (std::size_t i = 0; i < e.sound.size(); ++i) {
        ASSERT_EQ(e.soundOrdinals[i], int(i)) << "an audio packet before the cut was edited";
        const std::size_t decoded = e.sound[i].size() / block * samples;
        ASSERT_GE(pcm.size(), at + decoded);
        e.sound[i] = pcm.substr(at, decoded);
        at += decoded;
    }
    const std::size_t partial = e.partialSound.size() / block * samples;
    ASSERT_GE(pcm.size(), at + partial);
    e.partialSound = pcm.substr(at, partial);
}

// The reference's headers, read from its description before the engine removes it.
struct ReferenceHeaders {
    std::string video;  // the parameter sets the stream opens with
    // AAC: the ADTS header the sound opens with, and a program config element after it for
    // sound whose channels only that element describes.
    std::string audio;
};

// The sound of the engine's audio output: behind the reference's audio header for AAC (the file
// must open with it), else the WAV file's data chunk.
inline std::string recoveredSound(const videoRepair& engine, const ReferenceHeaders& headers) {
    const std::string file = testsupport::readFile(engine.audioOutputPath.toStdString());
    if (engine.isAac) {
        EXPECT_GE(headers.audio.size(), 7u);
        EXPECT_TRUE(file.compare(0, headers.audio.size(), headers.audio) == 0)
            << "the sound opens with the reference's audio header";
        return file.substr(std::min(file.size(), headers.audio.size()));
    }
    for (std::size_t at = 12; at + 8 <= file.size();) {
        const std::size_t size = mp4::le32(file.data() + at + 4);
        // The rest of the file, whatever the header says: a size left unwritten shows as a
        // fault of its own.
        if (file.compare(at, 4, "data") == 0) return file.substr(at + 8);
        at += 8 + size + (size & 1);
    }
    return {};
}

inline std::string annexBFormat(bool hevc) { return hevc ? "hevc" : "h264"; }

// The frames of the recording's first `packets` video packets, decoded on their own.
inline std::vector<std::string> framesOfFirstPackets(const std::string& recording, int packets, bool hevc,
                                                     const std::string& scratch) {
    copyPackets(recording, packets, {"-bsf:v", hevc ? "hevc_mp4toannexb" : "h264_mp4toannexb", "-f", annexBFormat(hevc)},
                scratch);
    return frameSums(scratch, annexBFormat(hevc));
}

// Where describeReference writes its description in `dir`.
inline std::string descriptionIn(const testsupport::TempDir& dir) { return dir.file("ref.xml"); }

// Ordwick describes `reference` in `dir`; `headers` receives the description's headers.
inline void describeReference(const std::string& reference, const testsupport::TempDir& dir,
                              ReferenceHeaders& headers) {
    const testsupport::ProcessResult analysed = testsupport::runProcess(
        {testsupport::programPath("Ordwick"), reference, kReferenceAccessCode, descriptionIn(dir)});
    ASSERT_EQ(analysed.exitCode, 0) << analysed.err;
    headers.video = videoHeader(descriptionIn(dir));
    headers.audio = audioHeader(descriptionIn(dir));
    ASSERT_FALSE(headers.video.empty());
}

// Ordwick describes `reference` in `dir`, then `engine` repairs `damaged` into `dir` with that
// description, a run that must end with `result`; `headers` receives the description's headers.
inline void repairWithReference(videoRepair& engine, const std::string& reference, const std::string& damaged,
                                const testsupport::TempDir& dir, ReferenceHeaders& headers,
                                int result = videoRepair::kFinished) {
    ASSERT_NO_FATAL_FAILURE(describeReference(reference, dir, headers));
    ASSERT_EQ(engine.startFixer(QString::fromStdString(damaged), QString::fromStdString(descriptionIn(dir)),
                                QString::fromStdString(dir.path() + "/")),
              result);
}

// "type:size" of each unit, to show where two lists part.
inline std::string describe(const std::vector<std::string>& units, bool hevc) {
    std::ostringstream out;
    for (const std::string& nal : units) out << nalType(nal, hevc) << ':' << nal.size() << ' ';
    return out.str();
}

}  // namespace recovery
