#pragma once

class KvBinaryWriter;

// The colour of the whole engine: four floats red, green, blue, alpha, contiguous in that order
// so an array of colours can go to the device as float quadruples. Nothing clamps.
struct KvColor {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    float a = 0.0f;

    KvColor() = default;
    KvColor(float red, float green, float blue, float alpha) : r(red), g(green), b(blue), a(alpha) {}

    KvColor& Set(float red, float green, float blue, float alpha);
    // Each byte value times 1/255; values outside 0..255 give components outside 0..1.
    KvColor& SetFromBytes(int red, int green, int blue, int alpha);
    // 0xAARRGGBB.
    KvColor& SetFromARGB(unsigned int argb);
    KvColor& Assign(const KvColor& other) {
        if (&other != this) {
            *this = other;
        }
        return *this;
    }
    // Alpha scales and adds like the others.
    KvColor Scaled(float factor) const { return {r * factor, g * factor, b * factor, a * factor}; }
    KvColor Add(const KvColor& other) const { return {r + other.r, g + other.g, b + other.b, a + other.a}; }

    static const KvColor White;
    static const KvColor Red;
    static const KvColor Green;
    static const KvColor Blue;
    static const KvColor Yellow;
    static const KvColor Cyan;
    static const KvColor Magenta;
    static const KvColor Black;
};

// Byte to float: the single-precision 1/255 every channel conversion shares.
inline constexpr float kKvByteToFloat = 1.0f / 255.0f;

// Four little-endian floats r, g, b, a: 16 bytes, no header.
KvBinaryWriter& WriteColor(KvBinaryWriter& out, const KvColor& color);
