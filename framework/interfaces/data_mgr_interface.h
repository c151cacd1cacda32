#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

// A kit-restriction record of the data manager.
class IOruRulesKitRestriction {
public:
    virtual const KvString& GetName() const = 0;
    virtual bool IsActorAllowed(const KvString& actorFile) const = 0;
    virtual bool IsKitAllowed(const KvString& kitFile, const KvString& actorFile) const = 0;
    virtual KvString GetDefaultActor() const = 0;
    virtual KvString GetDefaultKit(const KvString& actorFile) const = 0;

protected:
    ~IOruRulesKitRestriction() = default;
};

// A record's shown name: the string of its id, or the text itself when the id is -1.
struct OruRulesShownName {
    int32_t mStringId = -1;
    KvString mText;
};

// One objective of the current mission as its file defines it.
struct OruObjectiveDefinition {
    int32_t mScriptId = 0;
    KvString mText;
    int32_t mStringId = -1; // -1: the text as written
    KvString mDescription;
    int32_t mDescriptionId = -1;
    uint8_t mAddPregame = 0;
};

// The loaded mission's choices that override the player's options in a single-player game.
struct OruRulesMissionSettings {
    uint32_t mAutoTarget = 0;
    uint8_t mUseDefaultPlan = 0;
    uint8_t mAutoReload = 0;
    uint8_t mHeartbeatOn = 0;
    uint8_t mThreatIndicatorOn = 0;
};

// What lower layers ask of the data manager: its records by file name and the loaded mission.
class IOruDataMgr {
public:
    // Null when no record has that file name.
    virtual const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const = 0;
    // -1 when the file has no record.
    virtual int16_t GetMissionId(const KvString& fileName) const = 0;
    virtual int16_t GetGameTypeId(const KvString& fileName) const = 0;
    // False when there is no record of the id.
    virtual bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const = 0;
    virtual bool GetGameTypeName(int16_t id, OruRulesShownName* name) const = 0;

    // The current mission's objectives, in file order.
    virtual int32_t GetObjectiveDefinitionCount() const = 0;
    virtual const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const = 0;
    // False when no loaded mission holds settings.
    virtual bool GetMissionSettings(OruRulesMissionSettings* out) const = 0;
    // A soldier's shown name; empty when there is none.
    virtual KvWString GetSoldierName(int32_t objectId) const = 0;

protected:
    ~IOruDataMgr() = default;
};

// Until a data manager is wired: no records and no loaded mission.
class OruDefaultDataMgr : public IOruDataMgr {
public:
    static OruDefaultDataMgr& Instance();

    const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const override;
    int16_t GetMissionId(const KvString& fileName) const override;
    int16_t GetGameTypeId(const KvString& fileName) const override;
    bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const override;
    bool GetGameTypeName(int16_t id, OruRulesShownName* name) const override;
    int32_t GetObjectiveDefinitionCount() const override { return 0; }
    const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const override;
    bool GetMissionSettings(OruRulesMissionSettings* out) const override;
    KvWString GetSoldierName(int32_t objectId) const override;
};

// Never null: the default until the composition root wires the data manager.
extern IOruDataMgr* gIOruDataMgr;
