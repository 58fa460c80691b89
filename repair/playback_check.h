#pragma once
// Whether a recovered stream plays: its first pictures decoded as a player decodes them, behind
// the parameter sets that open the stream (the reference's). Pictures cut from a recording of
// other settings than the reference's do not decode under its parameter sets: the decoder
// refuses them, conceals them or complains of them. A file muxed from them would show nothing
// but errors, so such a repair has not succeeded. H.265 slices written with wavefronts also
// tell their picture's height themselves: each slice segment carries an entry point for every
// CTB row it spans beyond its first, and under another picture size's SPS those rows do not
// match. H.264 pictures a few macroblock rows taller than the reference's decode clean and
// short; their first key picture, decoded under the reference's SPS made a row taller, tells
// them (repair/taller_picture_probe.h). A reference whose picture differs in its cropping alone
// is not told: its slices reach the same macroblocks, and nothing in them says which lines
// of the last row the recording showed.
#include <QString>

#include <cstddef>
#include <cstdint>

// The pictures tried. Under parameter sets of other settings every H.264 picture fails (those
// of a picture a few rows shorter aside, which the key picture's second decode tells), but
// the H.265 decoder takes most such pictures without a complaint: under those of a larger
// picture a few in 48 fail, and under those of a smaller one it decodes the top of each picture
// and never looks at the rest. Where the slices carry wavefront entry points (as x265 writes
// them by default), those tell a picture of another size in every picture, larger or smaller;
// without them a smaller reference's mismatch still goes by.
constexpr int kCheckedPictures = 48;
// How many of `pictures` pictures may be faulty in a stream that plays. Damage spoils a picture
// here and there; a reference that does not fit spoils most of them (every one under H.264), so
// the rule is a share: five percent lets two in 48 pass and refuses three. Of fewer than 20
// pictures that share is none, yet a short recording may have a spoilt picture too: from three
// pictures on one may be faulty, the others being the most. Of one or two pictures one faulty is
// half the stream or all of it, and nothing then shows that the reference fits.
constexpr int kToleratedFaultPercent = 5;
constexpr int kLeastPicturesWithAFault = 3;
constexpr int toleratedFaults(int pictures) {
    if (pictures < kLeastPicturesWithAFault) return 0;
    const int share = pictures * kToleratedFaultPercent / 100;
    return share > 1 ? share : 1;
}
// At most this much of the stream is read (48 pictures of 4K video at 100 Mbit/s fit in it).
constexpr std::size_t kCheckedBytes = 32u << 20;

struct PlaybackCheck {
    // The pictures that start in the checked part of the stream.
    int pictures = 0;
    // Pictures the decoder refused, complained of, flagged as damaged or never gave back, or
    // (H.265) whose slice segments' entry points are not the rows of the SPS's picture; each
    // counted once. A picture whose references lie before the stream's start or were taken by
    // damage is no fault: its slices fit. The decoder says so of it (and leaves it, or pictures
    // near it, out of its output) but finds nothing wrong in its macroblocks.
    int faultyPictures = 0;
    // H.264: the first key picture's slices fill a row of macroblocks below the picture of the
    // SPS that opens the stream, so the reference's picture is smaller than the recording's.
    bool slicesBelowPicture = false;
    // A decoder for the stream could be opened; without one nothing is claimed either way.
    bool checked = false;

    bool plays() const {
        return pictures > 0 && (!checked || (!slicesBelowPicture && faultyPictures <= toleratedFaults(pictures)));
    }
};

// Decodes the first kCheckedPictures pictures of the Annex B stream `stream` (`size` bytes,
// no padding needed) with a fresh decoder. `cutShort`: the stream goes on behind the bytes
// given, so the last picture in them may be cut and is not tried.
PlaybackCheck checkFirstPictures(const std::uint8_t* stream, std::size_t size, bool hevc, bool cutShort = false);
// The same for the stream file at `path`, of which at most kCheckedBytes are read; an unreadable
// file has no pictures.
PlaybackCheck checkFirstPictures(const QString& path, bool hevc);
