#pragma once
// Exact comparisons of what a repair gave back with what it must give back, and reports that
// say where and how the two part: units lost or added by type and size, where the stream
// departs, where the sound parts and which packets it lost.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/expected_recovery.h"
#include "tests/support/test_clips.h"

namespace testsupport {

// Where `text` holds `probe` once only, from `from` on; npos when nowhere or more than once (a
// tone repeats itself in PCM).
std::size_t findOnce(const std::string& text, const std::string& probe, std::size_t from);

// Where `sound` and `original` part at `at`: whether bytes were put in (the original goes on
// further into the sound) or lost (the sound goes on further into the original), where that
// can be told.
std::string partingOf(const std::string& sound, const std::string& original, std::size_t at);

// The units are exactly the expected ones: in order, nothing added, nothing lost.
::testing::AssertionResult sameUnits(const std::vector<std::string>& written, const ExpectedRecovery& expected,
                                     bool hevc);

// An audio packet as the engine gives it back: 16-bit big-endian PCM swapped into a WAV file's
// order, anything else as stored.
std::string asRecovered(const std::string& packet, AudioCodec codec);

// The sound is exactly the expected packets back to back, then at most the part of the packet
// the cut goes through that lies before the cut.
::testing::AssertionResult sameSound(const std::string& sound, const ExpectedRecovery& expected, AudioCodec codec);

}  // namespace testsupport
