#pragma once
// An H.264 sequence parameter set made taller: the same unit with more rows of map units and
// every other bit as it was. The playback check decodes a key picture under it to learn whether
// the stream's slices hold rows below the picture the reference's SPS describes.
#include <cstddef>
#include <cstdint>
#include <vector>

// The SPS NAL unit `unit` (from its header byte on, `size` bytes, Annex B emulation prevention
// in place) with pic_height_in_map_units_minus1 raised by `rows`, written back with its
// emulation prevention redone. Empty when `unit` is no SPS that reads to its stop bit or the
// height would not fit the field.
std::vector<std::uint8_t> spsWithMoreRows(const std::uint8_t* unit, std::size_t size, std::uint32_t rows);
