#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

// What the rules manager asks, for the start, progress and end of a mission, beyond the world
// links: the state manager's local player, options and game-state steps, and the data
// manager's loaded mission. Each keeper fills its pointer when it is created; without one the
// rules manager answers as a machine with no local player record and no loaded mission.

class OruOptions;
class OruPlayerInfo;

// The state manager's part.
class IOruRulesSessionLink {
public:
    virtual const OruPlayerInfo* GetLocalPlayerInfo() const = 0;
    // Null before the options are loaded.
    virtual const OruOptions* GetOptions() const = 0;
    // The soldier the local player controls, -1 for none.
    virtual int32_t GetControlledObjectId() const = 0;
    // Sets the state manager's observer flag and tells the local player (message 64).
    virtual void BecomeObserver() = 0;
    // The game-state word, main state in the top byte.
    virtual uint32_t GetGameState() const = 0;
    virtual void PushGameState() = 0;
    // Message 36 with the state and the four flags to the group's other members, when this
    // machine owns the group.
    virtual void BroadcastGameState(uint8_t group, uint8_t a, uint8_t b, uint8_t c, uint8_t d) = 0;

protected:
    ~IOruRulesSessionLink() = default;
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

// The data manager's current mission and the soldiers' names.
class IOruRulesMissionLink {
public:
    // The current mission's objectives, in file order.
    virtual int32_t GetObjectiveDefinitionCount() const = 0;
    virtual const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const = 0;
    // False when no loaded mission holds settings.
    virtual bool GetMissionSettings(OruRulesMissionSettings* out) const = 0;
    // A soldier's shown name; empty when there is none.
    virtual KvWString GetSoldierName(int32_t objectId) const = 0;

protected:
    ~IOruRulesMissionLink() = default;
};

extern IOruRulesSessionLink* gOruRulesSessionLink;
extern IOruRulesMissionLink* gOruRulesMissionLink;
