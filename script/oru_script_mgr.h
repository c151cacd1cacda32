#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <vector>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/script_mgr.h"

class AIFireTeam;
class AIPlatoon;
class AISoldier;
class KvGameMessage;
class MPTeamRecord;
class SetupFileZoneEntry;
struct ScriptObjective;
class MPPlatoonRecord;
class MPCompanyRecord;
class OruSimController;

// A place the script speaks of: a sphere or an axis-aligned box, maybe tied to one map level.
struct ScriptLocation {
    static constexpr int32_t kSphere = 0;
    static constexpr int32_t kBox = 1;

    int32_t mKind = kSphere;
    KvVector3 mCentre;
    float mRadius = 0.0f;
    KvBoundingBox mBox;
    int32_t mLevel = -1;

    // A box's midpoint, or the sphere's centre.
    KvVector3 GetCentre() const;
};

float Vector2LengthSquared(const KvVector3& v);

// A timer of the script: a negative id belongs to a timer block, the others to timer actions.
struct TimerRecord {
    int32_t mId = 0;
    float mDelay = 0.0f;
    float mDue = 0.0f;
};

// The engine's script manager: runs each mission's compiled script on the framework's script
// machine, files each block under its event and turns the script's small ids into objects,
// units, places and texts.
class OruScriptMgr : public IOruScriptMgr, public KvScriptMgr {
public:
    // Event types run from 0 to 41; any other has no parameter words and never runs.
    static constexpr int32_t kEventTypeCount = 42;
    static constexpr int32_t kFirstTempId = 1000000000;

    static constexpr int32_t kScriptEvent_FirstUpdate = 0;
    static constexpr int32_t kScriptEvent_Timer = 1;
    static constexpr int32_t kScriptEvent_TimerExpired = 2;
    static constexpr int32_t kScriptEvent_MissionAccomplished = 3;
    static constexpr int32_t kScriptEvent_ObjectInLocation = 4;
    static constexpr int32_t kScriptEvent_TeamInLocation = 5;
    static constexpr int32_t kScriptEvent_CompanyInLocation = 6;
    static constexpr int32_t kScriptEvent_ObjectInLocationB = 7;
    static constexpr int32_t kScriptEvent_ObjectKilled = 8;
    static constexpr int32_t kScriptEvent_TeamKilled = 9;
    static constexpr int32_t kScriptEvent_TeamMemberKilled = 10;
    static constexpr int32_t kScriptEvent_PlatoonKilled = 11;
    static constexpr int32_t kScriptEvent_CompanyKilled = 12;
    static constexpr int32_t kScriptEvent_VehicleDestroyed = 13;
    static constexpr int32_t kScriptEvent_ObjectFired = 14;
    static constexpr int32_t kScriptEvent_ItemPlacedInLocation = 15;
    static constexpr int32_t kScriptEvent_PlatoonInLocation = 16;
    static constexpr int32_t kScriptEvent_DoorOpened = 17;
    static constexpr int32_t kScriptEvent_DoorClosed = 18;
    static constexpr int32_t kScriptEvent_DynamicDestroyed = 19;
    static constexpr int32_t kScriptEvent_Unfired20 = 20;
    static constexpr int32_t kScriptEvent_Signal21 = 21;
    static constexpr int32_t kScriptEvent_Message419 = 22;
    static constexpr int32_t kScriptEvent_Message434 = 23;
    static constexpr int32_t kScriptEvent_Unfiled24 = 24;
    static constexpr int32_t kScriptEvent_TeamOrderChanged = 25;
    static constexpr int32_t kScriptEvent_CaptiveFollowing = 26;
    static constexpr int32_t kScriptEvent_CaptiveStopped = 27;
    static constexpr int32_t kScriptEvent_HostageArrived = 28;
    static constexpr int32_t kScriptEvent_ObjectNeutralized = 29;
    static constexpr int32_t kScriptEvent_TeamNeutralized = 30;
    static constexpr int32_t kScriptEvent_PlatoonNeutralized = 31;
    static constexpr int32_t kScriptEvent_CompanyNeutralized = 32;
    static constexpr int32_t kScriptEvent_Called = 33;
    static constexpr int32_t kScriptEvent_EachSoldier = 34;
    static constexpr int32_t kScriptEvent_EachTeam = 35;
    static constexpr int32_t kScriptEvent_EachPlatoon = 36;
    static constexpr int32_t kScriptEvent_EachCompany = 37;
    static constexpr int32_t kScriptEvent_ScriptsStarted = 38;
    static constexpr int32_t kScriptEvent_MissionFailed = 39;
    static constexpr int32_t kScriptEvent_ObjectUsed = 40;
    static constexpr int32_t kScriptEvent_Casualty = 41;

    OruScriptMgr();
    ~OruScriptMgr() override;

    // A new mission may start its script again.
    void Reset(uint8_t quick) override;
    void Reset() override;
    int32_t GetParamCount(int32_t eventType) override { return ParamCountOf(eventType); }
    static int32_t ParamCountOf(int32_t eventType);

    // Decodes the mission file's letters and loads them; false when the script was damaged
    // (logged), which leaves what was read whole before the damage and activates nothing.
    bool LoadCompiledScript(const char* text);
    void LoadCompiledScript(const KvString& compiled) override;
    void SetNoScript() override;
    // Only the first call of a mission starts it.
    void StartScripts() override;
    // The mission is won: announced and ended once, unless an action turned that off; the
    // blocks that wait for it run on every call.
    void MissionAccomplished() override;
    // ---- plans ----
    // Clears the fire team's stack and its soldiers', then appends a behaviour per step of the
    // plan; a plan id the list lacks leaves them with nothing.
    void BuildFireTeamPlan(AIFireTeam* team, const KvArray<SetupFilePlanEntry>& plans,
                           int32_t planId) override;
    void BuildVehiclePlan(AIVehicle* vehicle, const KvArray<SetupFilePlanEntry>& plans,
                          int32_t planId) override;
    void RestartFireTeamPlan(AIFireTeam* team, int32_t planId) override;
    void RestartVehiclePlan(AIVehicle* vehicle, int32_t planId) override;
    // Entry points of the game's occurrences: each queues the blocks that watch the object.
    void ItemPlacedAt(const KvVector3& position) override;
    void DoorOpened(int32_t objectId) override;
    void DoorClosed(int32_t objectId) override;
    void ObjectDestroyed(int32_t objectId) override;
    void ObjectUsed(int32_t objectId) override;
    void SignalEvent21() override;
    void CaptiveFollowing(int32_t objectId) override;
    void CaptiveStopped(int32_t objectId) override;
    void HostageArrived(int32_t objectId) override;

    // ---- block registration and timers ----
    void RegisterBlock(Block* block) override;
    void UnregisterBlock(Block* block) override;
    void AddTimer(const TimerRecord& timer);
    void CancelTimers(int32_t timerId);
    void FireTimerBlock(int32_t timerId);
    void FireTimerExpired(int32_t timerId);
    // Fires every timer due by the script time, earliest first.
    void FireDueTimers();
    // Script time passes; a test or the frame moves it.
    void AdvanceScriptTime(float seconds) { mScriptTime += seconds; }
    float GetScriptTime() const { return mScriptTime; }
    const std::vector<TimerRecord>& GetTimers() const { return mTimers; }
    // The blocks filed under a listed event type, in registration order (empty for the others).
    std::vector<Block*> GetFiledBlocks(int32_t eventType) const;
    void SetStartTimers(bool start) { mStartTimers = start; }
    // Once a second of script time: the blocks that wait for someone in a place.
    void CheckLocationEvents();

    // ---- running blocks ----
    // A run of one soldier, unit or casualty binds it under the block's first word.
    void BeginBlock(Block* block) override;
    // The run's temporaries go; then the block is deleted, kept or re-armed as a timer.
    void EndBlock(Block* block) override;
    // False ends the running block. A number outside the actions does nothing.
    bool ExecuteAction(int32_t action) override;
    static constexpr int32_t kActionCount = 144;
    // The words each action takes from the operand stack.
    static int32_t OperandCountOf(int32_t action);
    int32_t PopInt() { return static_cast<int32_t>(PopOperand()); }
    float PopFloat();
    bool PopBool() { return (PopOperand() & 0xFFu) != 0; }
    // One more run of the iteration block for the object, whose id waits in the event data.
    void QueueBlockForObject(int32_t objectId);
    const std::deque<uint32_t>& GetEventData() const { return mEventData; }
    std::map<int32_t, bool>& GetBoolVariables() { return mBoolVariables; }
    std::map<int32_t, int32_t>& GetIntVariables() { return mIntVariables; }
    static uint32_t MakeUnitAddress(uint32_t company, uint32_t platoon, uint32_t team) {
        return ((company * 256u + platoon) * 256u + team) * 256u;
    }
    // 0xFF in the platoon and fire-team bytes names the whole company; in the fire-team byte
    // alone, the whole platoon.
    static bool IsWholeCompany(uint32_t unitAddress) { return (unitAddress & 0xFFFF00u) == 0xFFFF00u; }
    static bool IsWholePlatoon(uint32_t unitAddress) {
        return !IsWholeCompany(unitAddress) && (unitAddress & 0xFF00u) == 0xFF00u;
    }

    // ---- value functions ----
    // The word function `function` yields; a number past them yields 0 and takes nothing.
    uint32_t EvaluateFunction(int32_t function) override;
    static constexpr int32_t kFunctionCount = 100;

    // ---- object operations ----
    // The simulation object of a game object id, or null.
    static OruSimController* FindSimController(int32_t objectId);
    // The first entry of the mission's door list with the script id, when its object is a door.
    static OruSimController* FindMissionDoor(int32_t doorId);
    static void SetDamageable(int32_t objectId, bool on);
    static void SetPerceivable(int32_t objectId, bool on);
    static void PostReturnToWorld(int32_t objectId);
    static void PostWithdraw(int32_t objectId);
    // Sends 447 for the pair unless it was given before or the soldier already has one.
    static void GiveItem(int32_t objectId, int32_t kind);
    static bool IsSlotInMask(uint32_t low, uint32_t high, uint32_t slot);
    static void SetRecipientMask(KvGameMessage* message, uint32_t low, uint32_t high);
    // Posts where this machine owns group 1, then lets the message go: to everyone, or to the
    // recipients given.
    static void PostToGroupOne(KvGameMessage* message);
    static void PostToRecipients(KvGameMessage* message, uint64_t recipients);
    static uint64_t EveryoneMask();
    static uint64_t CompanyMask(uint32_t company);
    // The interface sound of a mission's news.
    static void PostSignal(uint64_t recipients);

    // ---- flight ----
    // The soldier drops what he was doing and flees.
    static void SoldierFlee(AISoldier* soldier);
    static void TeamFlee(AIFireTeam* team);
    static void PlatoonFlee(AIPlatoon* platoon);
    // No member of the unit has its withdrawn flag at the value; a unit of no members passes.
    bool NoTeamMemberFlagEquals(uint32_t unitAddress, uint8_t value) const;
    bool NoPlatoonMemberFlagEquals(uint32_t unitAddress, uint8_t value) const;
    bool NoCompanyMemberFlagEquals(uint32_t unitAddress, uint8_t value) const;

    // ---- bindings, temporary handles and texts ----
    void BindDependencies();
    int32_t BindTempObject(int32_t objectId);
    int32_t BindTempUnit(uint32_t unitAddress);
    int32_t BindTempZone(int32_t zoneId);
    int32_t MakeTempString(const KvString& text);
    void ClearTempEntries();
    void NumberLocalisedStrings();
    bool GetStringResourceId(int32_t stringId, int32_t& out) const;
    void GetScriptString(int32_t stringId, KvString& out) const;
    // Appends the text's resource id and an empty text; false, appending nothing, when the
    // string has no resource id or the string manager has no text for it.
    bool AddTextParams(KvGameMessage* message, int32_t stringId) const;
    // The table's form of a binding; actions and value functions fill them too.
    std::map<int32_t, int32_t>& GetObjectIds() { return mObjectIds; }
    std::map<int32_t, uint32_t>& GetUnitAddresses() { return mUnitAddresses; }
    std::map<int32_t, int32_t>& GetLocationAliases() { return mLocationAliases; }
    const std::map<int32_t, uint32_t>& GetStringResources() const { return mStringResources; }

    // The members of a unit, by game object id, in organisation order. A unit address byte at or
    // past its record array's count names nothing.
    void ForEachCompanyMember(uint32_t unitAddress, const std::function<void(int32_t)>& visit) const;
    void ForEachPlatoonMember(uint32_t unitAddress, const std::function<void(int32_t)>& visit) const;
    void ForEachTeamMember(uint32_t unitAddress, const std::function<void(int32_t)>& visit) const;
    static MPTeamRecord* TeamOf(uint32_t unitAddress);
    static MPPlatoonRecord* PlatoonOf(uint32_t unitAddress);
    static MPCompanyRecord* CompanyOf(uint32_t unitAddress);

    // ---- locations ----
    bool ResolveLocation(int32_t locationId, ScriptLocation& out) const;
    bool IsObjectInLocation(int32_t objectId, const ScriptLocation& location) const;
    int32_t CountTeamInLocation(uint32_t unitAddress, const ScriptLocation& location) const;
    int32_t CountPlatoonInLocation(uint32_t unitAddress, const ScriptLocation& location) const;
    int32_t CountCompanyInLocation(uint32_t unitAddress, const ScriptLocation& location) const;

    // ---- the game's messages ----
    void HandleCasualty(KvGameMessage* message);
    void HandleSurrender(KvGameMessage* message);
    void HandleVehicleDamage(KvGameMessage* message);
    void HandleShotFired(KvGameMessage* message);
    void HandleMessage419(KvGameMessage* message);
    void HandleMessage434(KvGameMessage* message);
    void HandleTeamOrder(KvGameMessage* message);
    // The first-update blocks run ahead of everything queued before them.
    void QueueFirstUpdateBlocks();

    // ---- life cycle ----
    // The frame's work, only where this machine runs the script of a running mission.
    void Run();
    // One frame of `dt` seconds of script time: timers, the once-a-second check, the queue, the
    // end countdown and the loss check.
    void RunFrame(float dt);
    void Update() override { Run(); }
    // The handlers join when a mission begins and leave when it ends.
    void OnGameStateChanged(KvGameMessage* message) override;
    // The save-game section; a damaged one fails the reader and changes nothing.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    // Ends the running mission at once with the result (the console's "autowin" and "autolose").
    static void EndMissionNow(int32_t result);
    static void RegisterConsoleCommands();
    void SetAutoLoss(bool on) { mAutoLoss = on ? 1 : 0; }
    bool IsMissionOver() const { return mMissionOver != 0; }
    bool IsEndCountdownActive() const { return mEndCountdownActive != 0; }
    int32_t GetResultCode() const { return mResultCode; }
    int32_t GetResultDetail() const { return mResultDetail; }
    const KvString& GetResultText() const { return mResultText; }

    bool IsMissionScriptStarted() const { return mStarted; }

private:
    static constexpr uint16_t kHandledMessages[] = {411, 443, 430, 405, 419, 434, 418, 464, 417};

    struct ObjectBlock {
        int32_t mObjectId = 0;
        Block* mBlock = nullptr;
    };
    std::vector<Block*>* BlockListOf(int32_t eventType);
    std::vector<ObjectBlock>* ObjectBlocksOf(int32_t eventType);
    void QueueObjectBlocks(int32_t eventType, int32_t objectId);
    // Copies first: a run may change the list it came from.
    void QueueAll(const std::vector<Block*>& blocks);
    void QueueIfBoundTo(int32_t eventType, int32_t objectId);
    void ClearRegistrations();
    // depth 2 names fire teams, 1 platoons, 0 companies.
    void QueueUnitBlocks(int32_t eventType, int32_t depth, const void* record);
    static void Announce(uint32_t textId);
    void CheckForLoss();
    void EndMission();
    int32_t FindObjectByName(const KvString& name) const;
    bool BoundObject(int32_t scriptId, int32_t& objectId) const;
    bool BoundUnit(int32_t scriptId, uint32_t& unitAddress) const;
    // The location of P2 with P3 as the radius of a point.
    bool ResolveBlockLocation(int32_t locationId, uint32_t radiusBits, ScriptLocation& out) const;
    // Each family of actions; false in `handled` for a number not of the family.
    bool RunFlowAction(int32_t action, bool& handled);
    bool RunTextAction(int32_t action, bool& handled);
    bool RunSettingAction(int32_t action, bool& handled);
    bool RunOrderAction(int32_t action, bool& handled);
    bool RunActorAction(int32_t action, bool& handled);
    bool RunSpawnAction(int32_t action, bool& handled);
    // Actions 26 and 27: the plan of the mission's plan list whose script id is the operand.
    void AssignPlan(int32_t action);
    // The spawning actions, only while the mission starts.
    void SpawnActor(int32_t actorHandle, int32_t teamHandle, int32_t actorFile, int32_t kitFile,
                    int32_t locationId);
    void SpawnUnit(int32_t action, int32_t unitHandle, int32_t parentHandle);
    void SpawnOpposingForce(int32_t count);
    // Actions 43 and 44: the bound object, else every member of the bound unit.
    void WithdrawOrReturn(int32_t scriptId, bool withdraw);
    void MoveActorToLocation(int32_t actorId, int32_t locationId);
    // ---- the value functions, by family ----
    uint32_t ArithmeticFunction(int32_t function);
    uint32_t OrganisationFunction(int32_t function);
    uint32_t WorldFunction(int32_t function);
    uint32_t TextFunction(int32_t function);
    // Function 14: the same object, the same unit, or the same place once aliases are followed.
    bool AreSame(int32_t a, int32_t b) const;
    // The text of a string id for a joined text: its localised text where it has one.
    KvString JoinedText(int32_t stringId) const;
    // The controller of the actor's binding, or null.
    OruSimController* ActorController(int32_t actorId) const;
    // What follows a text in a timed line: its seconds and whether it is a spoken line's.
    struct TextTail {
        bool mTimed = false;
        float mSeconds = 0.0f;
        bool mSpeech = false;
    };
    // The message with the text and its tail; false, sending nothing, when the text has none.
    bool SendText(uint16_t id, int32_t textId, uint64_t recipients, const TextTail& tail);
    // The player behind the actor's soldier; false when there is none.
    bool ActorRecipient(int32_t actorId, uint64_t& recipients) const;
    void StartEndCountdown(int32_t textId, int32_t resultCode);
    void UnitWinsMission();
    void CompanyResult(int32_t action);
    void PlatoonComment();
    const ScriptObjective* FindObjective(int32_t objectiveId) const;
    void ObjectiveState(int32_t action, int32_t objectiveId, uint64_t recipients);
    // The zone of the id or its alias, when it has a map marker.
    const SetupFileZoneEntry* FindMarkedZone(int32_t zoneId) const;
    void ZoneMarker(int32_t action);
    void StartMissionEffect(int32_t effectId);
    void RunConsoleLine(int32_t stringId);
    void QueueCalledBlocks(int32_t blockId);
    void ForEachSoldier(int32_t action);
    void ForEachUnit(int32_t action);

    // Event types 2 to 41 that keep a block list, by type.
    std::vector<Block*> mEventLists[kEventTypeCount];
    std::vector<ObjectBlock> mObjectBlocks[4]; // 17, 18, 19, 40
    std::vector<Block*> mFirstUpdateBlocks;
    std::vector<Block*> mStartBlocks;
    std::map<int32_t, Block*> mTimerBlocks;
    std::vector<TimerRecord> mTimers;
    int32_t mNextTimerId = -1;
    float mScriptTime = 0.0f;
    bool mStartTimers = true;

    std::map<int32_t, bool> mBoolVariables;
    std::map<int32_t, int32_t> mIntVariables;
    std::map<int32_t, int32_t> mObjectIds;
    std::map<int32_t, uint32_t> mUnitAddresses;
    std::map<int32_t, int32_t> mLocationAliases;
    std::map<int32_t, uint32_t> mStringResources;
    int32_t mNextTempHandle = kFirstTempId;
    int32_t mNextTempString = kFirstTempId;

    float mNextSecondCheck = 1.0f;
    uint8_t mActionFlags[3] = {};
    uint8_t mEndCountdownActive = 0;
    float mEndCountdown = 0.0f;
    int32_t mResultCode = 0;
    int32_t mResultDetail = -1;
    KvString mResultText{""};
    uint8_t mStarted = 0;
    uint8_t mFirstUpdateDone = 0;
    uint8_t mMissionOver = 0;
    uint8_t mAutoLoss = 1;
    uint8_t mAutoWin = 1;
    // The block the running per-soldier loop queues, and the soldier or unit of each queued
    // run of the loops, oldest first.
    Block* mIterationBlock = nullptr;
    std::deque<uint32_t> mEventData;
};

// Filled by the composition root's wiring; the game manager owns the manager.
extern OruScriptMgr* gOruScriptMgr;
