#pragma once
// Which lines of the H.264 and H.265 decoders' logs say that a picture the one being decoded
// refers to is not there. Damage that takes pictures away, or a stream that starts behind its
// first key picture, leaves the pictures after it without their references: the decoder says so
// (and may leave them out of its output), though their own slices decode as they should. Slices
// read against parameter sets they were not made with fail in their own macroblock data instead.
//
// Matched against the line as formatted; the decoder logs them at error level, a gap in the
// frame numbers at debug level.
bool saysAReferenceIsMissing(const char* line);
