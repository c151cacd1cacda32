#pragma once

#include <cstdint>

class KvBinaryReader;
class KvBinaryWriter;
class KvXMLTag;

// One blast region: its near and far cross-sections and its length.
struct ExplosionZone {
    float mNearHalfHeight = 0.5f;
    float mNearHalfWidth = 0.5f;
    float mFarHalfHeight = 0.5f;
    float mFarHalfWidth = 0.5f;
    float mLength = 1.0f;
};

// The explosion described by projectile and hand-held item records. Its elements sit directly
// under the owner's root, so the owner offers it every child it does not know itself.
class ExplosionData {
public:
    static constexpr int32_t kColumnCount = 4;
    enum Row : int32_t { kRowV0, kRowV1, kRowV2, kRowK1, kRowK2, kRowCount };
    static constexpr uint32_t kStreamSize = 150;

    void Reset() { *this = ExplosionData(); }

    // True when the element is one of the explosion's and was stored.
    bool ReadElement(const KvXMLTag* element);
    void WriteElements(KvXMLTag& parent) const;
    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
    uint32_t GetStreamSize() const { return kStreamSize; }

    int32_t mVersion = 1;
    uint8_t mDirectional = 0;
    uint8_t mStunOnly = 0;
    int32_t mVisualType = 0;
    float mBlastRadius = 0.0f;
    float mBlastRadiusSquared = 0.0f;
    ExplosionZone mFrontZone;
    ExplosionZone mBackZone;
    float mBackBlastRadius = 0.0f;
    float mBackBlastRadiusSquared = 0.0f;
    // [column][row]: the column is the coefficient index.
    float mCombatCoefficients[kColumnCount][kRowCount] = {};
    float mDamageThroughWalls = 0.0f;

private:
    void ReadZone(const KvXMLTag& element, ExplosionZone& zone);
    void ReadCoefficients(const KvXMLTag& element);
};
