#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

struct KvXMLAttribute;
class KvXMLTag;

// Conversions of setup attribute values: integers and floats as the C library reads them
// (longest valid prefix, 0 otherwise), flags true only for the text "1", points as
// "x;y;z;" with two decimals.
int32_t SetupAttrInt(const KvString& value);
float SetupAttrFloat(const KvString& value);
bool SetupAttrFlag(const KvString& value);
KvVector3 SetupAttrPoint(const KvString& value);

// Attribute texts as the setup writer writes them.
KvString SetupFormatInt(int32_t value);
KvString SetupFormatFloat(float value);
KvString SetupFormatPoint(const KvVector3& point);
// Floats this close to zero are not written.
inline bool SetupIsWritten(float value) {
    return value > 0.000001f || value < -0.000001f;
}

class KvXMLTag;

// The attribute writers every setup entry shares.
void SetupAdd(KvXMLTag& element, const char* name, const KvString& value);
// Written only when set, as "1".
void SetupAddFlagOne(KvXMLTag& element, const char* name, uint8_t flag);
// Written only when clear, as "0".
void SetupAddFlagZero(KvXMLTag& element, const char* name, uint8_t flag);
void SetupAddNonZero(KvXMLTag& element, const char* name, int32_t value);
// "Pos", then "Lvl" unless 0 and "Facing" unless too close to zero.
void SetupAddPlaced(KvXMLTag& element, const KvVector3& pos, int32_t lvl, float facing);

// Base of every setup entry: the ids by which the AI, the script and other entries refer to it.
class SetupObjectEntry {
public:
    SetupObjectEntry() = default;
    SetupObjectEntry(const SetupObjectEntry&) = default;
    SetupObjectEntry& operator=(const SetupObjectEntry&) = default;
    virtual ~SetupObjectEntry() = default;

    virtual std::unique_ptr<SetupObjectEntry> Clone() const = 0;

    // Stores an attribute of the entry's element; false for a name the entry does not know.
    virtual bool ReadAttribute(const KvXMLAttribute& attribute);
    // Every attribute of the element, in document order.
    void ReadAttributes(const KvXMLTag& element);
    // "VaskId", "ScriptId", "Name".
    void WriteIds(KvXMLTag& element) const;

    int32_t mVaskId = 0;
    int32_t mScriptId = 0;
    KvString mName;
};

class SetupFileCompanyEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;

    KvArray<int32_t> mPlatoonIds{5};
    KvArray<int32_t> mVehicleIds{5};
    uint8_t mAllied = 0;
};

class SetupFilePlatoonEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;

    KvArray<int32_t> mTeamIds{5};
};

class SetupFileTeamEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;

    KvArray<int32_t> mActorIds{5};
    uint8_t mHasPlan = 0;
    int32_t mPlan = 0;
};

class SetupFileActorEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    KvFileName mFile{"camo.atr"};
    KvFileName mKit{"default.kit"};
    uint8_t mHasPosition = 0;
    KvVector3 mPos;
    int32_t mLvl = 0;
    float mFacing = 0.0f;
    int32_t mStance = 0;
    int32_t mIdle = 0;
    uint8_t mEasy = 1;
    uint8_t mNormal = 1;
    uint8_t mHard = 1;
    uint8_t mHidden = 0;
    uint8_t mCampaignLoad = 0;
    int32_t mOwner = -1;
    uint8_t mPlatoonLeader = 0;
};

class SetupFileVehicleEntry : public SetupObjectEntry {
public:
    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    KvFileName mFile;
    uint8_t mHasPosition = 0;
    KvVector3 mPos;
    int32_t mLvl = 0;
    float mFacing = 0.0f;
    uint8_t mEasy = 1;
    uint8_t mNormal = 1;
    uint8_t mHard = 1;
    uint8_t mHidden = 0;
    uint8_t mHasPlan = 0;
    int32_t mPlan = 0;
};

// A named box of the map.
class SetupFileZoneEntry : public SetupObjectEntry {
public:
    // VaskId, Type, two corners, Lvl, Facing, nine flags and numbers; EnvTag only with Sound.
    static constexpr uint32_t kBinarySize = 54;

    std::unique_ptr<SetupObjectEntry> Clone() const override;
    bool ReadAttribute(const KvXMLAttribute& attribute) override;
    void WriteAttributes(KvXMLTag& element) const;

    int32_t mType = 0;
    KvVector3 mPos0;
    KvVector3 mPos1;
    int32_t mLvl = 0;
    float mFacing = 0.0f;
    uint8_t mInsertion = 0;
    uint8_t mExtraction = 0;
    int32_t mPoint = -1;
    int32_t mBase = -1;
    uint8_t mCentralArea = 0;
    uint8_t mReconIn = 0;
    uint8_t mReconOut = 0;
    uint8_t mSound = 0;
    int32_t mEnvTag = 19;
};
