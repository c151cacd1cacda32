#include "platform/media/yuv_to_bgra.h"

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define TESS_YUV_AVX2 1
#endif

#ifdef TESS_YUV_AVX2

namespace {

// ITU-R 601 studio range in 13-bit fixed point, each product's high half taken as a 16-bit
// multiply gives it: with these steps every byte comes out as swscale's x86 conversion writes
// it, so a movie looks the same whichever of the two converts its picture.
constexpr int kYuvLuma = 9539;
constexpr int kYuvBlueU = 16525;
constexpr int kYuvGreenU = -3209;
constexpr int kYuvGreenV = -6659;
constexpr int kYuvRedV = 13075;

constexpr int YuvHigh(int value, int coefficient) {
    return (value * coefficient) >> 16;
}

constexpr uint8_t YuvByte(int value) {
    return static_cast<uint8_t>(value < 0 ? 0 : value > 255 ? 255 : value);
}

// The last texels of a row that do not fill a pass of the wide loop.
void YuvRowTail(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint8_t* out, uint32_t from,
                uint32_t width) {
    for (uint32_t x = from; x < width; ++x) {
        const int luma = YuvHigh((y[x] << 3) - 128, kYuvLuma);
        const int cu = (u[x / 2] << 3) - 1024;
        const int cv = (v[x / 2] << 3) - 1024;
        uint8_t* texel = out + size_t{x} * 4;
        texel[0] = YuvByte(luma + YuvHigh(cu, kYuvBlueU));
        texel[1] = YuvByte(luma + YuvHigh(cu, kYuvGreenU) + YuvHigh(cv, kYuvGreenV));
        texel[2] = YuvByte(luma + YuvHigh(cv, kYuvRedV));
        texel[3] = 0xFF;
    }
}

// Sixteen chroma samples centred and scaled, their 64-bit quarters ordered so that duplicating
// each sample within a 128-bit half lines it up with the luma of its two texels.
__attribute__((target("avx2"))) inline __m256i YuvChroma(const uint8_t* samples) {
    __m256i c = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
    c = _mm256_sub_epi16(_mm256_slli_epi16(c, 3), _mm256_set1_epi16(1024));
    return _mm256_permute4x64_epi64(c, 0xD8);
}

__attribute__((target("avx2"))) inline __m256i YuvLuma(const uint8_t* samples) {
    const __m256i y = _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(samples)));
    return _mm256_mulhi_epi16(_mm256_sub_epi16(_mm256_slli_epi16(y, 3), _mm256_set1_epi16(128)),
                              _mm256_set1_epi16(kYuvLuma));
}

// One colour of 32 texels, saturated to bytes: texels 0-7 and 16-23 in the low half, 8-15 and
// 24-31 in the high half.
__attribute__((target("avx2"))) inline __m256i YuvColour(__m256i luma0, __m256i luma1, __m256i chroma) {
    return _mm256_packus_epi16(_mm256_add_epi16(luma0, _mm256_unpacklo_epi16(chroma, chroma)),
                               _mm256_add_epi16(luma1, _mm256_unpackhi_epi16(chroma, chroma)));
}

// swscale's x86 conversion takes sixteen texels a pass; this takes 32 with the same arithmetic,
// which leaves the decoding thread nearly half its time per picture.
__attribute__((target("avx2"))) void YuvToBgraWide(const PlatYuvPlanes& planes, uint32_t width,
                                                   uint32_t height, uint8_t* out, ptrdiff_t pitch) {
    const __m256i blueU = _mm256_set1_epi16(kYuvBlueU);
    const __m256i greenU = _mm256_set1_epi16(kYuvGreenU);
    const __m256i greenV = _mm256_set1_epi16(kYuvGreenV);
    const __m256i redV = _mm256_set1_epi16(kYuvRedV);
    const __m256i alpha = _mm256_set1_epi8(-1);
    for (uint32_t row = 0; row < height; ++row) {
        const uint8_t* y = planes.mY + planes.mYPitch * row;
        const uint8_t* u = planes.mU + planes.mUPitch * (row / 2);
        const uint8_t* v = planes.mV + planes.mVPitch * (row / 2);
        uint8_t* to = out + pitch * row;
        uint32_t x = 0;
        for (; x + 32 <= width; x += 32) {
            const __m256i cu = YuvChroma(u + x / 2);
            const __m256i cv = YuvChroma(v + x / 2);
            const __m256i luma0 = YuvLuma(y + x);
            const __m256i luma1 = YuvLuma(y + x + 16);
            const __m256i blue = YuvColour(luma0, luma1, _mm256_mulhi_epi16(cu, blueU));
            const __m256i green =
                YuvColour(luma0, luma1,
                          _mm256_add_epi16(_mm256_mulhi_epi16(cu, greenU), _mm256_mulhi_epi16(cv, greenV)));
            const __m256i red = YuvColour(luma0, luma1, _mm256_mulhi_epi16(cv, redV));
            const __m256i blueGreenLow = _mm256_unpacklo_epi8(blue, green);
            const __m256i blueGreenHigh = _mm256_unpackhi_epi8(blue, green);
            const __m256i redAlphaLow = _mm256_unpacklo_epi8(red, alpha);
            const __m256i redAlphaHigh = _mm256_unpackhi_epi8(red, alpha);
            const __m256i texels0 = _mm256_unpacklo_epi16(blueGreenLow, redAlphaLow);
            const __m256i texels1 = _mm256_unpackhi_epi16(blueGreenLow, redAlphaLow);
            const __m256i texels2 = _mm256_unpacklo_epi16(blueGreenHigh, redAlphaHigh);
            const __m256i texels3 = _mm256_unpackhi_epi16(blueGreenHigh, redAlphaHigh);
            auto* at = reinterpret_cast<__m256i*>(to + size_t{x} * 4);
            _mm256_storeu_si256(at, _mm256_permute2x128_si256(texels0, texels1, 0x20));
            _mm256_storeu_si256(at + 1, _mm256_permute2x128_si256(texels0, texels1, 0x31));
            _mm256_storeu_si256(at + 2, _mm256_permute2x128_si256(texels2, texels3, 0x20));
            _mm256_storeu_si256(at + 3, _mm256_permute2x128_si256(texels2, texels3, 0x31));
        }
        YuvRowTail(y, u, v, to, x, width);
    }
}

bool YuvHasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}

} // namespace

#endif

bool PlatConvertYuv420ToBgra(const PlatYuvPlanes& planes, uint32_t width, uint32_t height, uint8_t* out,
                             ptrdiff_t pitch) {
    const ptrdiff_t chromaWidth = width / 2;
    if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0 || !out || !planes.mY || !planes.mU ||
        !planes.mV || planes.mYPitch < static_cast<ptrdiff_t>(width) || planes.mUPitch < chromaWidth ||
        planes.mVPitch < chromaWidth || pitch < static_cast<ptrdiff_t>(width) * 4) {
        return false;
    }
#ifdef TESS_YUV_AVX2
    if (YuvHasAvx2()) {
        YuvToBgraWide(planes, width, height, out, pitch);
        return true;
    }
#endif
    return false;
}
