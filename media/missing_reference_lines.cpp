#include "media/missing_reference_lines.h"

#include <cstring>

namespace {

// How each message starts (FFmpeg 5.1; the rest of a line holds numbers).
constexpr const char* kMissingReferenceLines[] = {
    // H.264: frames lost between two pictures; the decoder fills the gap with copies.
    "Frame num gap",
    // H.264: the list of references names a picture that is not held.
    "Missing reference picture",
    "reference picture missing during reorder",
    // H.264: a B picture's direct prediction needs the pictures its co-located one referred to.
    "co located POCs unavailable",
    // H.264: the reference marking takes back a picture that is not held.
    "mmco: unref short failure",
    "mmco: unref long failure",
    // H.265: the reference picture set names a picture that is not held; the decoder makes one up.
    "Could not find ref with POC",
};

}  // namespace

bool saysAReferenceIsMissing(const char* line) {
    for (const char* start : kMissingReferenceLines)
        if (std::strncmp(line, start, std::strlen(start)) == 0) return true;
    return false;
}
