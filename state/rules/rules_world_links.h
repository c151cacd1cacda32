#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

class OruGameInfo;
class OruPlayerInfo;

// What the rules manager asks of the lobby's and the mission's other keepers: the state
// manager's settings record, the network manager's players, the soldiers and vehicles of the
// object manager, the data manager's records and the user interface's texts. Each keeper fills
// its pointer when it is created; without one the rules manager answers as a machine outside
// any multiplayer game, with no soldiers and no data.

// The state manager's part beyond the time limit.
class IOruRulesGameLink {
public:
    // The command-line flags: true when any bit of the mask is set (0x20: a dedicated server).
    virtual bool IsModeFlagSet(uint32_t mask) const = 0;
    // The machine's settings record; null while there is none.
    virtual OruGameInfo* GetGameInfo() const = 0;
    // The player's option "ThreatIndicatorEnabled".
    virtual bool IsThreatIndicatorOptionOn() const = 0;

protected:
    ~IOruRulesGameLink() = default;
};

// The network manager's player-slot table.
class IOruRulesNetworkLink {
public:
    // True while the game runs locally without network play.
    virtual bool IsLocalGame() const = 0;
    // The highest position in use, -1 when none is; callers loop from 0 to it inclusive.
    virtual int32_t GetHighestPosition() const = 0;
    // Null for an empty position.
    virtual OruPlayerInfo* GetPlayerAt(int32_t position) const = 0;
    // Null when no player has the slot.
    virtual OruPlayerInfo* GetPlayerBySlot(int8_t slot) const = 0;

protected:
    ~IOruRulesNetworkLink() = default;
};

// A soldier's facet that the rules manager reads: its place in the organisation and its casualty
// and respawn rules.
class IOruRulesSoldier {
public:
    virtual int32_t GetObjectId() const = 0;
    virtual bool IsHuman() const = 0;
    virtual int32_t GetCompanyIndex() const = 0;
    virtual int32_t GetPlatoonIndex() const = 0;
    virtual int32_t GetFireTeamIndex() const = 0;
    virtual int32_t GetMemberIndex() const = 0;
    // True when the soldier takes the casualty report of this state.
    virtual bool AcceptsCasualty(uint8_t state) = 0;
    virtual int32_t GetRespawnCount() const = 0;
    virtual bool IsRespawnBarred() const = 0;

protected:
    ~IOruRulesSoldier() = default;
};

class IOruRulesVehicle {
public:
    virtual bool AcceptsCasualty(uint16_t state) = 0;
    // The vehicle's entry in its company's entry list.
    virtual int32_t GetEntryIndex() const = 0;

protected:
    ~IOruRulesVehicle() = default;
};

// The object and simulation managers' part.
class IOruRulesObjectLink {
public:
    // The soldier (or vehicle controller) of an object id; null when there is none.
    virtual IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const = 0;
    // The vehicle view of an object's controller and the controller's company index; null when
    // the object has no controller or the controller no vehicle.
    virtual IOruRulesVehicle* GetVehicle(int32_t objectId, int32_t* company) const = 0;
    // The owner slot of the game object; false when there is no such object.
    virtual bool GetObjectOwner(int32_t objectId, int8_t* owner) const = 0;
    // True when the object exists and a player, not the AI, drives it (the object is not in the
    // active state); its owner slot is the player.
    virtual bool IsPlayerControlled(int32_t objectId, int8_t* player) const = 0;
    // True while the simulation has a soldier under the local player's control.
    virtual bool HasLocalSoldier() const = 0;

protected:
    ~IOruRulesObjectLink() = default;
};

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

// The data manager's part.
class IOruRulesDataLink {
public:
    // Null when no record has that file name.
    virtual const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const = 0;
    // -1 when the file has no record.
    virtual int16_t GetMissionId(const KvString& fileName) const = 0;
    virtual int16_t GetGameTypeId(const KvString& fileName) const = 0;
    // False when there is no record of the id.
    virtual bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const = 0;
    virtual bool GetGameTypeName(int16_t id, OruRulesShownName* name) const = 0;

protected:
    ~IOruRulesDataLink() = default;
};

// The user interface's text look-up by key.
class IOruRulesUILink {
public:
    virtual KvWString LookUpText(const KvString& key) const = 0;

protected:
    ~IOruRulesUILink() = default;
};

extern IOruRulesGameLink* gOruRulesGameLink;
extern IOruRulesNetworkLink* gOruRulesNetworkLink;
extern IOruRulesObjectLink* gOruRulesObjectLink;
extern IOruRulesDataLink* gOruRulesDataLink;
extern IOruRulesUILink* gOruRulesUILink;
