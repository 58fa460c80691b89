#include "repair/taller_picture_probe.h"

#include <algorithm>

#include "media/annexb_decode.h"
#include "media/decoder_complaints.h"
#include "media/h264_nal.h"
#include "media/h264_sps_height.h"
#include "media/stream_decoder.h"
#include "mp4/nal_header.h"

namespace {

constexpr int kIdrSlice = 5;
constexpr int kSps = 7;
constexpr int kPps = 8;
// A slice header lies within this many bytes of its unit's start.
constexpr std::size_t kSliceHeaderBytes = 96;

int typeOf(const std::uint8_t* stream, const NalRange& unit) {
    return unit.end > unit.begin ? mp4::nalTypeOf(stream[unit.begin], false) : -1;
}

// Whether the IDR slice at `from` codes a field, as read with the SPS and PPS before it. The
// decoder conceals missing macroblocks of frames only: a field with a row short would decode
// clean under the taller SPS whatever its height.
bool codesAField(const std::uint8_t* stream, const std::vector<NalRange>& units, std::size_t from) {
    H264ParserState state;
    for (const NalRange& unit : units) {
        if (unit.startCode > from) break;
        const int type = typeOf(stream, unit);
        const std::size_t size = unit.end - unit.begin;
        if (unit.startCode == from)
            readNalUnit(stream + unit.begin, std::min(size, kSliceHeaderBytes), state);
        else if (type == kSps || type == kPps)
            readNalUnit(stream + unit.begin, size, state);
    }
    return state.sh.field_pic_flag != 0;
}

void appendUnit(std::vector<std::uint8_t>& out, const std::uint8_t* unit, std::size_t size) {
    static constexpr std::uint8_t kStartCode[] = {0, 0, 0, 1};
    out.insert(out.end(), kStartCode, kStartCode + sizeof kStartCode);
    out.insert(out.end(), unit, unit + size);
}

// The probe's stream: the parameter sets before `from`, each SPS one row taller, then the IDR
// slices in [from, to). Empty when an SPS does not rewrite.
std::vector<std::uint8_t> tallerStream(const std::uint8_t* stream, const std::vector<NalRange>& units,
                                       std::size_t from, std::size_t to) {
    std::vector<std::uint8_t> out;
    for (const NalRange& unit : units) {
        if (unit.startCode >= to) break;
        const std::uint8_t* bytes = stream + unit.begin;
        const std::size_t size = unit.end - unit.begin;
        const int type = typeOf(stream, unit);
        if (unit.startCode < from && type == kSps) {
            const std::vector<std::uint8_t> taller = spsWithMoreRows(bytes, size, 1);
            if (taller.empty()) return {};
            appendUnit(out, taller.data(), taller.size());
        } else if ((unit.startCode < from && type == kPps) || (unit.startCode >= from && type == kIdrSlice)) {
            appendUnit(out, bytes, size);
        }
    }
    return out;
}

}  // namespace

bool keyPictureFillsAnotherRow(const std::uint8_t* stream, const std::vector<NalRange>& units, std::size_t from,
                               std::size_t to) {
    if (codesAField(stream, units, from)) return false;
    std::vector<std::uint8_t> probe = tallerStream(stream, units, from, to);
    if (probe.empty()) return false;
    const int size = static_cast<int>(probe.size());
    probe.resize(probe.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
    CodecContextPtr decoder;
    if (openStreamDecoder(false, decoder) < 0) return false;
    // Under an SPS of the stream's own height the missing row is concealed and the picture
    // flagged; the decoder logs nothing of it.
    int clean = 0;
    int faulty = 0;
    auto count = [&](const AVFrame* picture) {
        ++(hasDecodeErrors(picture) ? faulty : clean);
        return true;
    };
    const DecoderComplaints complaints;
    const bool taken = decodeAccessUnit(decoder.get(), probe.data(), size, count);
    drainDecoder(decoder.get(), count);
    return taken && complaints.count() == 0 && faulty == 0 && clean == 1;
}
