/*
 * Defines the named colour constants and the setters that turn floats, separate bytes or one
 * packed value into float components. Both byte setters share one conversion, so equal byte values
 * give equal floats, and each setter returns the colour itself for chaining. Writing emits the
 * four components in their declared order.
 */
#include "render/images/color.h"

#include "foundation/streams/binary_writer.h"

namespace {

// The product is taken in double and rounded once to float when stored.
float ByteToFloat(long long value) {
    // The rounding brings 255 to exactly 1.0f, although the float factor is slightly more than
    // 1/255.
    return static_cast<float>(static_cast<double>(value) * static_cast<double>(kKvByteToFloat));
}

} // namespace

const KvColor KvColor::White(1.0f, 1.0f, 1.0f, 1.0f);
const KvColor KvColor::Red(1.0f, 0.0f, 0.0f, 1.0f);
const KvColor KvColor::Green(0.0f, 1.0f, 0.0f, 1.0f);
const KvColor KvColor::Blue(0.0f, 0.0f, 1.0f, 1.0f);
const KvColor KvColor::Yellow(1.0f, 1.0f, 0.0f, 1.0f);
const KvColor KvColor::Cyan(0.0f, 1.0f, 1.0f, 1.0f);
const KvColor KvColor::Magenta(1.0f, 0.0f, 1.0f, 1.0f);
const KvColor KvColor::Black(0.0f, 0.0f, 0.0f, 1.0f);

KvColor& KvColor::Set(float red, float green, float blue, float alpha) {
    r = red;
    g = green;
    b = blue;
    a = alpha;
    return *this;
}

KvColor& KvColor::SetFromBytes(int red, int green, int blue, int alpha) {
    r = ByteToFloat(red);
    g = ByteToFloat(green);
    b = ByteToFloat(blue);
    a = ByteToFloat(alpha);
    return *this;
}

KvColor& KvColor::SetFromARGB(unsigned int argb) {
    // The mask keeps one byte per channel, so nothing from higher bits leaks in.
    r = ByteToFloat((argb >> 16) & 0xFFu);
    g = ByteToFloat((argb >> 8) & 0xFFu);
    b = ByteToFloat(argb & 0xFFu);
    a = ByteToFloat((argb >> 24) & 0xFFu);
    return *this;
}

KvBinaryWriter& WriteColor(KvBinaryWriter& out, const KvColor& color) {
    out.WriteF32(color.r);
    out.WriteF32(color.g);
    out.WriteF32(color.b);
    out.WriteF32(color.a);
    return out;
}
