#pragma once

#include <cstdint>
#include <vector>

#include "foundation/containers/array.h"
#include "foundation/maths/sphere.h"

class KvLight;
class LightData;

// Where a room's map lights reach and how strongly they light, packed side by side, so that
// lighting a model passes over the lights out of its reach without visiting their records and
// scores the others several at a time. What is copied is what a light's placement sets (its
// sphere and position, and its kind, attenuation and scales, all set before it is placed): the
// table is built again when the room's list changed or a light was placed or read since
// (KvLight::sTableRevision). Whether a light is on is not copied but read from the record and
// the light when they are visited, so a switch needs nothing here.
class KvMapLightTable {
public:
    // Records are answered for in blocks of this many, one bit each.
    static constexpr int32_t kBlock = 64;

    // Builds the table from the records again unless it was built from this very list at the
    // present revision.
    void Refresh(const KvArray<LightData*>& records);
    int32_t GetCount() const { return mCount; }
    // Bit i stands for record first + i (first a multiple of kBlock): set when the record may
    // light the sphere and must be visited, clear when it has no renderer light or its light's
    // sphere does not touch this one. Suns, ambient and directional lights reach everywhere.
    // For every record IsScored answers for, scores[i] becomes its light's strength at the
    // sphere's centre (KvLight::PlainAttenuationAt).
    uint64_t Reach(const KvSphere& sphere, int32_t first, float (&scores)[kBlock]) const;
    // The renderer light of the record when the table was built.
    KvLight* GetLight(int32_t index) const { return mLights[static_cast<size_t>(index)]; }
    // Bit i: Reach let record first + i through by the sphere test, which then need not be made
    // again.
    uint64_t TestedBits(int32_t first) const { return mBounded[static_cast<size_t>(first / kBlock)]; }
    // Bit i: Reach scores the light of record first + i (the kinds whose strength falls with the
    // square of the distance, centred in their sphere); the others are scored one by one.
    uint64_t ScoredBits(int32_t first) const { return mScored[static_cast<size_t>(first / kBlock)]; }

    // Whether Reach takes several lights at once; it starts as the processor allows, and the
    // tests run both ways.
    static bool sWideLanes;

private:
    uint64_t mRevision = 0;
    const LightData* const* mRecords = nullptr;
    int32_t mCount = -1;
    std::vector<KvLight*> mLights;
    // The light's sphere.
    std::vector<float> mX;
    std::vector<float> mY;
    std::vector<float> mZ;
    std::vector<float> mRadius;
    // The factors of the light's strength.
    std::vector<float> mQuadratic;
    std::vector<float> mDiffuseScale;
    std::vector<float> mIntensity;
    // Per block: the records visited wherever the model stands, those visited by the sphere
    // test, and those of them Reach scores.
    std::vector<uint64_t> mEverywhere;
    std::vector<uint64_t> mBounded;
    std::vector<uint64_t> mScored;
};
