#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvWString;

// The encodings the records of a UI file share, for their readers and writers alike.

// A colour reference that names no colour.
inline constexpr uint32_t kUINoColor = 0xFFFFFFFFu;
// A texture name id that says the name follows inline.
inline constexpr uint16_t kUIInlineName = 0xFFFF;
// A neighbour byte that names no neighbour.
inline constexpr uint8_t kUINoNeighbour = 255;

// Child indices are bytes, so a container holds at most this many children.
inline constexpr uint32_t kUIMaxChildren = 256;
// Containers below the root of a file, each inside the one before: deeper nesting is damage,
// not a layout, and would only run the readers and every walk of the tree out of stack.
inline constexpr uint32_t kUIMaxNesting = 32;
// Counts past these are damage, not a layout: a component's frames and extra colours, a wide
// string's bytes, the focus trackers of a file.
inline constexpr uint32_t kUIMaxFrames = 4096;
inline constexpr uint32_t kUIMaxColors = 4096;
inline constexpr uint32_t kUIMaxStringBytes = 1u << 16;
inline constexpr uint32_t kUIMaxFocusTrackers = 1024;
// Positions and sizes in pixels past this either way are held to it: far beyond any screen, and
// small enough that no sum of a layout 32 containers deep overflows.
inline constexpr int32_t kUIMaxExtent = 1 << 20;

// A rectangle left, top, right, bottom: a frame in texture pixels, or a quad on the screen.
struct KvUIRect {
    float mLeft = 0.0f;
    float mTop = 0.0f;
    float mRight = 0.0f;
    float mBottom = 0.0f;

    bool operator==(const KvUIRect& other) const = default;
};

// A wide string of a UI file: i32 byte count, then the bytes packed into units (a byte above 128
// takes the next with it) up to the first zero byte. A count below 1 is the empty string and
// nothing more; a count past the bytes left or kUIMaxStringBytes fails the reader.
void KvReadUIWString(KvBinaryReader& in, KvWString& out);
// The count and the bytes of the text, no terminator; the empty string is a count of 0.
void KvWriteUIWString(KvBinaryWriter& out, const KvWString& text);
