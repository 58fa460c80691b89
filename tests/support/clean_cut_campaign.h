#pragma once
// The clean-cut campaign: recordings of varied encoder, picture and sound settings, each only
// cut off at a point of its bytes (no other damage), made at test time from seeds by a small
// deterministic generator, so that a row always stands for the same settings.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/support/encoder_recordings.h"
#include "tests/support/recording_layout.h"

namespace testsupport {

// The settings a campaign row is made of, before they become ffmpeg options.
struct CampaignSettings {
    VideoCodec video = VideoCodec::H264;
    std::string preset = "veryfast";
    int crf = 23;      // constant quality when `kbits` is 0
    int kbits = 0;     // else the bit rate in kbit/s
    int gop = 50;      // pictures from one key frame to the next, at most
    int bFrames = 0;
    int width = 640;
    int height = 360;
    std::string rate = "25";  // frames a second, a fraction for 29.97
    AudioCodec audio = AudioCodec::Aac;
    int audioRate = 48000;
    int channels = 2;
    Picture picture = Picture::TestPattern;
    int pictureNoise = 0;
    double hiss = 0;
    double referenceSeconds = 2;
    double recordingSeconds = 6;
    double cutFraction = 0.5;
};

// The row of `settings`, named "<label>_<codec>_<height>p<rate>_bf<n>_<quality>_<sound>_cut<percent>"
// (c07_x265_720p50_bf2_crf23_aac_mono44k_cut63).
RecordingCase campaignRow(const std::string& label, const CampaignSettings& settings);

// The settings the generator makes from `seed`.
CampaignSettings generatedSettings(std::uint64_t seed);

// Every row of the whole campaign (over 64), each from a seed of its own.
const std::vector<RecordingCase>& cleanCutCampaign();

// A handful of small, short rows for every test run: the seam between an AAC packet and a
// picture with x264's B-frames and with x265, and PCM in a MOV.
const std::vector<RecordingCase>& cleanCutFastRows();

// The seams of a recording before its cut: video samples right behind an audio packet that ends
// in two zero bytes and one that is not (or three zero bytes and any). The packet's last bytes
// and the sample's length word can read as a false length word and unit header there: an H.264
// non-reference slice (type 1) or an H.265 unit of type 0 where the length word reads 00 01,
// the sample being 64 to 128 KiB long.
struct Seams {
    int count = 0;
    int beforeLongSample = 0;  // of them, before a sample of 64 to 128 KiB
};
Seams seamsBeforeCut(const RecordingLayout& recording, std::int64_t cut);

}  // namespace testsupport
