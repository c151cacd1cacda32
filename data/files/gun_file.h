/*
 * Holds a firearm's settings, which load from XML text and also travel as a binary record through
 * the Read and Write overrides. A load that ends with no fire option, or with a zero in a value
 * that later code divides by, is refused, and the binary read refuses such zeros too. The turn
 * bands are left out of the binary record. Reset keeps them along with the reticule texture, so
 * they outlive a second load into the same object.
 */
#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"

// One selective-fire setting of a gun.
struct SelectiveOption {
    uint16_t mRateOfFire = 0;
    uint16_t mRoundsPerPull = 0;
    // Set by the presence of the IsFullAuto attribute, whatever its text: IsFullAuto = "0" still
    // gives 1.
    uint8_t mFullAuto = 0;
    KvFileName mStartSound;
    KvFileName mEndSound;
};

// A firearm (".gun", root "GunFile").
class GunFile : public XMLDataFile {
public:
    static constexpr int32_t kMaxSelectiveOptions = 255;
    enum Gait : int32_t { kGaitRun, kGaitWalk, kGaitShuffle, kGaitStationary, kGaitCount };
    enum Posture : int32_t { kPostureStand, kPostureCrouch, kPostureProne, kPostureCount };
    static constexpr int32_t kTurnBandCount = 5;
    static constexpr int32_t kZoomLevelCount = 3;

    GunFile();
    static KvObject* Create() { return new GunFile(); }

    uint16_t GetClassId() const override { return kClassId_GunFile; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void Reset() override;
    uint32_t GetStreamSize() const override;

    // 3 for weapon motion type 2, else 2.
    int32_t GetZoomLevelCount() const { return mWeaponMotionType == 2 ? 3 : 2; }

    KvArray<SelectiveOption> mSelectiveOptions{4};
    KvFileName mModelFileName;
    KvString mNameToken;
    // XML numbers are cut to 16 bits: 70000 becomes 4464, and 65536 becomes 0, which refuses the
    // gun.
    uint16_t mMagazineCapacity = 0;
    uint16_t mReserved = 0;
    float mMaxRange = 0.0f;
    // Kept across resets, like the turn bands.
    KvString mReticuleTextureName;
    float mReticuleBase[4] = {};
    float mReticulePip[4] = {};
    float mReticulePipMaxOffset = 0.0f;
    float mReticulePipBaseOffset = 0.0f;
    float mVelocityCoefficients[3] = {};
    // The XML element names count these from 1, but the velocity coefficients from 0.
    float mKillCoefficients[2] = {};
    uint16_t mProjectileCount = 1;
    float mProjectileSpread = 0.0f;
    // The binary record carries all three; the XML writer stops at GetZoomLevelCount().
    float mZoomLevels[kZoomLevelCount] = {1.0f, 1.0f, 1.0f};
    float mRecoil = 1.0f;
    float mStabilizationTime = 1.0f;
    // A newly built gun holds 1 in every cell, not the zeros given here.
    float mAccuracy[kGaitCount][kPostureCount] = {};
    float mTurnBandVelocities[kTurnBandCount] = {1.0f, 2.0f, 3.0f, 4.0f, 100000.0f};
    float mTurnBandMultipliers[kTurnBandCount] = {1.0f, 2.0f, 3.0f, 4.0f, 5.0f};
    int32_t mWeaponMotionType = 0;
    uint8_t mSilenced = 0;
    uint8_t mHasUnderbarrelWeapon = 0;
    uint8_t mForwardGrip = 0;
    KvFileName mUnderbarrelWeaponName;
    // Carried in the binary record but not written to XML.
    int32_t mIconIndex = -1;
    float mWeight = 0.0f;
    float mMagazineWeight = 0.0f;
    KvFileName mProjectileFileName;
    float mMuzzleFlashScale = 1.0f;
    int32_t mTracerFrequency = 0;
    KvString mDescriptionToken;

protected:
    const char* GetRootName() const override { return "GunFile"; }
    const char* GetLogPrefix() const override { return "GunFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
    bool CheckLoaded(int32_t fileId) override;

private:
    void ReadSelective(const KvXMLTag& element);
    void ReadZoomSettings(const KvXMLTag& element);
    // Names the first field that later code divides by and that holds zero, or null.
    const char* FindZeroDivisor() const;

    // A "Selective" element had more options than a gun holds.
    uint8_t mOptionsDropped = 0;
};
