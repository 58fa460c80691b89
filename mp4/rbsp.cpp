/*
 * Removes and restores emulation prevention: rbspOf drops each 03 that follows two zeros and stops
 * at `limit` output bytes, while appendEscaped puts a 03 before any 00 to 03 byte that would
 * follow two zeros.
 */
#include "mp4/rbsp.h"

namespace mp4 {

std::vector<std::uint8_t> rbspOf(ByteSpan unit, std::size_t offset, std::size_t limit) {
    std::vector<std::uint8_t> out;
    int zeros = 0;
    for (std::size_t i = offset; i < unit.size && out.size() < limit; ++i) {
        const std::uint8_t b = unit.data[i];
        // Resetting the count keeps the second 03 of 00 00 03 03 as data.
        if (zeros >= 2 && b == 3) {
            zeros = 0;
            continue;
        }
        zeros = b == 0 ? zeros + 1 : 0;
        out.push_back(b);
    }
    return out;
}

void appendEscaped(std::vector<std::uint8_t>& unit, const std::vector<std::uint8_t>& rbsp) {
    int zeros = 0;
    // A unit ending 00 00 makes a leading 01 of `rbsp` get a 03 first.
    for (std::size_t i = unit.size(); i > 0 && unit[i - 1] == 0 && zeros < 2; --i) ++zeros;
    for (const std::uint8_t b : rbsp) {
        if (zeros == 2 && b <= 3) {
            unit.push_back(3);
            zeros = 0;
        }
        unit.push_back(b);
        zeros = b == 0 ? zeros + 1 : 0;
    }
}

}  // namespace mp4
