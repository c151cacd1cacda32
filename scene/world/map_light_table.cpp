#include "scene/world/map_light_table.h"

#include <algorithm>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define TESS_MAP_LIGHTS_WIDE 1
#endif

#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "scene/world/light_data.h"

namespace {

// Both passes below make the very sums, products and quotients of KvSphere::Intersects and
// KvLight::PlainAttenuationAt in their order, so that a light either would take is never passed
// over and every score comes out to the bit as those give it. The columns run on to a multiple
// of eight; what lies past n is masked off by the caller and its scores are never read.
struct Columns {
    const float* mX;
    const float* mY;
    const float* mZ;
    const float* mRadius;
    const float* mQuadratic;
    const float* mDiffuse;
    const float* mIntensity;
};

uint64_t ReachOne(const Columns& c, const KvSphere& sphere, int32_t n, float* scores) {
    uint64_t bits = 0;
    for (int32_t i = 0; i < n; ++i) {
        const float dx = sphere.mCenter.x - c.mX[i];
        const float dy = sphere.mCenter.y - c.mY[i];
        const float dz = sphere.mCenter.z - c.mZ[i];
        const float r = sphere.mRadius + c.mRadius[i];
        const float dSq = dx * dx + dy * dy + dz * dz;
        bits |= uint64_t{r * r >= dSq ? 1u : 0u} << i;
        scores[i] = KvSafeQuotient(1.0f, c.mQuadratic[i] * dSq) * c.mDiffuse[i] * c.mIntensity[i];
    }
    return bits;
}

#if defined(TESS_MAP_LIGHTS_WIDE)
// Eight lights at once where the processor can.
__attribute__((target("avx"))) uint64_t ReachEight(const Columns& c, const KvSphere& sphere, int32_t n,
                                                   float* scores) {
    const __m256 cx = _mm256_set1_ps(sphere.mCenter.x);
    const __m256 cy = _mm256_set1_ps(sphere.mCenter.y);
    const __m256 cz = _mm256_set1_ps(sphere.mCenter.z);
    const __m256 cr = _mm256_set1_ps(sphere.mRadius);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    uint64_t bits = 0;
    for (int32_t i = 0; i < n; i += 8) {
        // Light minus model: the negated differences square to the very same bits.
        const __m256 dx = _mm256_sub_ps(_mm256_loadu_ps(c.mX + i), cx);
        const __m256 dy = _mm256_sub_ps(_mm256_loadu_ps(c.mY + i), cy);
        const __m256 dz = _mm256_sub_ps(_mm256_loadu_ps(c.mZ + i), cz);
        const __m256 r = _mm256_add_ps(cr, _mm256_loadu_ps(c.mRadius + i));
        const __m256 dSq =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(dx, dx), _mm256_mul_ps(dy, dy)), _mm256_mul_ps(dz, dz));
        const __m256 touches = _mm256_cmp_ps(_mm256_mul_ps(r, r), dSq, _CMP_GE_OQ);
        bits |= uint64_t{static_cast<uint32_t>(_mm256_movemask_ps(touches))} << i;
        const __m256 den = _mm256_mul_ps(_mm256_loadu_ps(c.mQuadratic + i), dSq);
        // A zero, endless or undefined denominator gives 0, as KvSafeQuotient does.
        const __m256 usable = _mm256_and_ps(_mm256_cmp_ps(den, zero, _CMP_NEQ_UQ),
                                            _mm256_cmp_ps(_mm256_sub_ps(den, den), zero, _CMP_EQ_OQ));
        const __m256 falloff = _mm256_and_ps(usable, _mm256_div_ps(one, den));
        const __m256 score = _mm256_mul_ps(_mm256_mul_ps(falloff, _mm256_loadu_ps(c.mDiffuse + i)),
                                           _mm256_loadu_ps(c.mIntensity + i));
        _mm256_storeu_ps(scores + i, score);
    }
    return bits;
}
#endif

} // namespace

#if defined(TESS_MAP_LIGHTS_WIDE)
// Asked before main, where the processor's description may not be read yet.
bool KvMapLightTable::sWideLanes = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();
#else
bool KvMapLightTable::sWideLanes = false;
#endif

void KvMapLightTable::Refresh(const KvArray<LightData*>& records) {
    if (mCount == records.GetCount() && mRecords == records.GetData() &&
        mRevision == KvLight::sTableRevision) {
        return;
    }
    mRevision = KvLight::sTableRevision;
    mRecords = records.GetData();
    mCount = records.GetCount();
    const auto count = static_cast<size_t>(mCount);
    const size_t blocks = (count + kBlock - 1) / kBlock;
    // Room for whole groups of eight, which Reach takes at once.
    const size_t padded = (count + 7) / 8 * 8;
    mLights.assign(count, nullptr);
    for (std::vector<float>* column : {&mX, &mY, &mZ, &mRadius, &mQuadratic, &mDiffuseScale, &mIntensity}) {
        column->assign(padded, 0.0f);
    }
    mEverywhere.assign(blocks, 0);
    mBounded.assign(blocks, 0);
    mScored.assign(blocks, 0);
    for (size_t i = 0; i < count; ++i) {
        const LightData* record = records[static_cast<int32_t>(i)];
        KvLight* light = record ? record->GetRendererLight() : nullptr;
        if (!light) {
            continue;
        }
        mLights[i] = light;
        const uint64_t bit = uint64_t{1} << (i % kBlock);
        switch (record->mKind) {
        case LightData::kAmbient:
        case LightData::kSun:
        case LightData::kDirectional:
            mEverywhere[i / kBlock] |= bit;
            continue;
        default:
            break;
        }
        mBounded[i / kBlock] |= bit;
        mX[i] = light->mWorldSphere.mCenter.x;
        mY[i] = light->mWorldSphere.mCenter.y;
        mZ[i] = light->mWorldSphere.mCenter.z;
        mRadius[i] = light->mWorldSphere.mRadius;
        // The strength is taken at the distance from the light's position, the reach from its
        // sphere's centre: where the two are equal (a light's sphere is centred on it) one
        // distance serves both, the same to the bit whichever way it is subtracted.
        const KvVector3& centre = light->mWorldSphere.mCenter;
        const KvVector3& position = light->mWorldPosition;
        const bool centred = centre.x == position.x && centre.y == position.y && centre.z == position.z;
        if (centred &&
            (light->mKind == KvLight::kPointQuadratic || light->mKind == KvLight::kSpotQuadratic)) {
            mScored[i / kBlock] |= bit;
            mQuadratic[i] = light->mAttenuation2;
            mDiffuseScale[i] = light->mDiffuseScale;
            mIntensity[i] = light->mIntensity;
        }
    }
}

uint64_t KvMapLightTable::Reach(const KvSphere& sphere, int32_t first, float (&scores)[kBlock]) const {
    if (first < 0 || first >= mCount) {
        return 0;
    }
    const auto at = static_cast<size_t>(first);
    const Columns columns{mX.data() + at,        mY.data() + at,         mZ.data() + at,
                          mRadius.data() + at,   mQuadratic.data() + at, mDiffuseScale.data() + at,
                          mIntensity.data() + at};
    const int32_t n = std::min(kBlock, mCount - first);
#if defined(TESS_MAP_LIGHTS_WIDE)
    const uint64_t bits =
        sWideLanes ? ReachEight(columns, sphere, n, scores) : ReachOne(columns, sphere, n, scores);
#else
    const uint64_t bits = ReachOne(columns, sphere, n, scores);
#endif
    const auto block = static_cast<size_t>(first / kBlock);
    return (bits & mBounded[block]) | mEverywhere[block];
}
