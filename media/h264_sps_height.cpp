#include "media/h264_sps_height.h"

#include <algorithm>

#include "media/h264_bit_reader.h"
#include "media/h264_nal.h"
#include "media/h264_syntax.h"
#include "mp4/bit_reader.h"
#include "mp4/bit_writer.h"
#include "mp4/nal_header.h"
#include "mp4/rbsp.h"

namespace {

constexpr int kSpsType = 7;
// More map unit rows than any level allows (8192 lines of macroblocks): a height read as more
// is a misread, not a picture.
constexpr std::uint64_t kMaxMapUnitRows = 512;

// The bit position of the RBSP's stop bit (its last one bit), or its size in bits without one.
std::size_t stopBitOf(const std::vector<std::uint8_t>& rbsp) {
    for (std::size_t byte = rbsp.size(); byte > 0; --byte) {
        const std::uint8_t value = rbsp[byte - 1];
        if (value == 0) continue;
        int lowest = 0;
        while (((value >> lowest) & 1u) == 0) ++lowest;
        return byte * 8 - 1 - std::size_t(lowest);
    }
    return rbsp.size() * 8;
}

// Copies the bits of `bits` from where it stands up to bit `to` into `out`.
void copyBits(mp4::BitReader& bits, std::size_t to, mp4::BitWriter& out) {
    while (bits.position() < to) {
        const int count = int(std::min<std::size_t>(32, to - bits.position()));
        out.put(bits.readBits(count), count);
    }
}

}  // namespace

std::vector<std::uint8_t> spsWithMoreRows(const std::uint8_t* unit, std::size_t size, std::uint32_t rows) {
    if (!unit || size < 2 || mp4::nalTypeOf(unit[0], false) != kSpsType) return {};
    const std::vector<std::uint8_t> rbsp = unitPayload(unit, size);
    std::uint64_t heightAt = 0;
    H264Sps sps;
    BitReader fields(rbsp.data(), rbsp.size());
    readSeqParameterSet(fields, sps, &heightAt);
    const std::uint64_t height = std::uint64_t(sps.pic_height_in_map_units_minus1) + rows;
    if (sps.profile_idc == 0 || height >= kMaxMapUnitRows) return {};

    // The bits before the height field as they are, the new height, the bits behind it up to the
    // stop bit; the trailing bits again, since the field may have changed its length.
    mp4::BitReader bits(rbsp.data(), rbsp.size());
    mp4::BitWriter out;
    copyBits(bits, std::size_t(heightAt), out);
    const std::size_t stopBit = stopBitOf(rbsp);
    if (mp4::readUeGolomb(bits) != std::int64_t(sps.pic_height_in_map_units_minus1) || bits.position() > stopBit)
        return {};
    out.putUe(std::uint32_t(height));
    copyBits(bits, stopBit, out);
    out.put(1, 1);
    out.byteAlign();

    std::vector<std::uint8_t> rewritten{unit[0]};
    mp4::appendEscaped(rewritten, out.bytes());
    return rewritten;
}
