/*
 * Checks the colour type by exact float comparison: one table covers construction, byte and packed
 * conversion, and the constants, and a second test covers arithmetic and assignment. Exact
 * equality works because the expected values repeat the same double product and single rounding as
 * the conversion. The written byte layout is checked as hex text.
 */
#include "render/images/color.h"

#include <gtest/gtest.h>

#include <functional>

#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

TEST(KvColor, ConstructorsSettersAndTheConstantsGiveTheirComponents) {
    struct Case {
        const char* what;
        std::function<KvColor()> make;
        float r, g, b, a;
    };
    // Each row builds its colour through a callable, so a new way of making one needs only a new
    // row.
    const Case cases[] = {
        {"default is transparent black", [] { return KvColor(); }, 0, 0, 0, 0},
        {"Black is opaque", [] { return KvColor::Black; }, 0, 0, 0, 1},
        {"bytes 255 are exactly 1", [] { return KvColor().SetFromBytes(255, 255, 255, 255); }, 1, 1, 1, 1},
        {"all 32 bits set are exactly 1", [] { return KvColor().SetFromARGB(0xFFFFFFFFu); }, 1, 1, 1, 1},
        {"packed 0 is 0", [] { return KvColor().SetFromARGB(0); }, 0, 0, 0, 0},
        {"alpha is the top byte, red the next", [] { return KvColor().SetFromARGB(0x80FF0000u); }, 1, 0, 0,
         static_cast<float>(128.0 * static_cast<double>(1.0f / 255.0f))},
        {"out-of-range bytes are not clamped", [] { return KvColor().SetFromBytes(300, -1, 0, 0); },
         static_cast<float>(300.0 * static_cast<double>(1.0f / 255.0f)),
         static_cast<float>(-1.0 * static_cast<double>(1.0f / 255.0f)), 0, 0},
    };
    for (const Case& c : cases) {
        const KvColor color = c.make();
        EXPECT_EQ(color.r, c.r) << c.what;
        EXPECT_EQ(color.g, c.g) << c.what;
        EXPECT_EQ(color.b, c.b) << c.what;
        EXPECT_EQ(color.a, c.a) << c.what;
    }
    // These two hold whatever the conversion factor's last bits are: 300 must end above 1 and -1
    // below 0.
    EXPECT_GT(KvColor().SetFromBytes(300, -1, 0, 0).r, 1.0f);
    EXPECT_LT(KvColor().SetFromBytes(300, -1, 0, 0).g, 0.0f);

    KvBinaryWriter out;
    WriteColor(out, KvColor(1, 0, 0, 1));
    // 1.0f is 0x3F800000, so its little-endian bytes are 00 00 80 3F.
    EXPECT_EQ(TsHex(out.Bytes()),
              TsHex(TsBytes{0x00, 0x00, 0x80, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x80, 0x3F}));
}

TEST(KvColorHelpers, ScaleAndAddTakeAlphaAlong) {
    const KvColor c(0.5f, 0.25f, 1.0f, 0.5f);
    const KvColor scaled = c.Scaled(2.0f);
    EXPECT_EQ(scaled.a, 1.0f);
    EXPECT_EQ(scaled.g, 0.5f);
    const KvColor sum = c.Add(KvColor(0.5f, 0.5f, 0.0f, 0.25f));
    EXPECT_EQ(sum.r, 1.0f);
    EXPECT_EQ(sum.a, 0.75f);
    KvColor d;
    // The second call assigns d to itself, which must leave the values just copied from c in
    // place.
    d.Assign(c).Assign(d);
    EXPECT_EQ(d.b, 1.0f);
}

} // namespace
