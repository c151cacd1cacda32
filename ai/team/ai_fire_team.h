#pragma once

#include <cstdint>
#include <vector>

#include "ai/soldier/ai_soldier.h"
#include "foundation/maths/vector.h"

struct AISharedSighting;
class AwarenessList;
class AwarenessMgr;
class KvSimLevel;
class TeamCoverBehavior;
struct AwarenessRecord;

// One enemy a fire team knows of.
struct ThreatRecord {
    // Object id, position, time, second-hand, seen: the level is looked up again on load.
    static constexpr size_t kRecordSize = 22;

    uint32_t mObjectId = 0;
    KvVector3 mPosition;
    float mTime = 0.0f;
    // Heard of from a sister team rather than seen or heard by this one.
    uint8_t mSecondHand = 0;
    uint8_t mSeen = 0;
    KvSimLevel* mLevel = nullptr;
    // In memory only: the members (a bit each by member index) whose own lists were found to see
    // the object mHeardOf, so the news of it need not be passed to them again. Trusted only in
    // the team's current epoch, which ends with any change of a record's kind or key anywhere.
    uint64_t mHeardEpoch = 0;
    uint32_t mHeardOf = 0;
    uint8_t mHeardBy = 0;
};

inline constexpr int32_t kMovementROEHold = 0;
inline constexpr int32_t kMovementROEAdvance = 1;
inline constexpr int32_t kMovementROEAdvanceAtAllCosts = 2;
inline constexpr int32_t kCombatROERecon = 0;
inline constexpr int32_t kCombatROEAssault = 1;
inline constexpr int32_t kCombatROESuppress = 2;
inline constexpr int32_t kFormationROEClosed = 0;
inline constexpr int32_t kFormationROESpread = 1;

// The unit that thinks: up to six soldiers, who leads them, the enemies they know, their alert
// level and the rules of engagement they follow. Teams the player commands and teams the AI runs
// by itself differ in much of the frame. A few queries for behaviours are still recording
// stand-ins: each counts what it was asked so the frame around them can be shown.
class AIFireTeam final : public AIObject {
public:
    // The common part, the fixed fields and three zero counts, without an investigation.
    static constexpr size_t kMinRecordSize = 107;
    static constexpr uint32_t kMaxMembers = 6;
    // Known enemies a record may hold: far beyond what one mission fields.
    static constexpr uint32_t kMaxThreats = 1024;

    AIFireTeam();
    ~AIFireTeam() override;

    void Load(KvBinaryReader& in) override;
    void Save(KvBinaryWriter& out) const override;
    void Update() override;
    bool IsFireTeam() const override { return true; }
    AIObject* GetChild(int32_t index) const override { return AIUnitAt(mMembers, index); }
    // Walks the stack from the top; the last answer stands.
    virtual int32_t NotifyBehaviors();

    // Null unless the member index is the member count.
    AISoldier* AddSoldier(int32_t team, int32_t member, const KvString& name, int32_t objectId);
    AISoldier* GetMember(int32_t member) const { return AIUnitAt(mMembers, member); }
    int32_t GetMemberCount() const { return static_cast<int32_t>(mMembers.size()); }

    // The player's orders. Ordered rules of engagement keep their range whatever was sent, and
    // take effect after a delay that each order starts again.
    void SetOrderedMovementROE(int32_t value);
    void SetOrderedCombatROE(int32_t value);
    void SetOrderedFormationROE(int32_t value);
    void OrderMove(const KvVector3& position, bool replace);
    void CancelLastMove();
    void OrderCover(const KvVector3& direction, float tolerance);
    void OrderDoorAction(bool ordered, int32_t argument, int32_t mode);
    // Rules of engagement set at once, by behaviours.
    void SetMovementROE(int32_t value);
    void SetCombatROE(int32_t value);
    void ApplyOrderedFormationROE();
    void ApplyMovementROE(AISoldier* player);
    void ApplyCombatROE();
    // The team holds by itself when alerted; every machine learns of it through message 417.
    void OrderHold(AISoldier* player);
    void ClearWaypoints();
    TeamCoverBehavior* FindLastTeamCover() const;

    // ---- threats, alert and reactions ----
    // Records are kept by object id and the object is looked up again whenever it matters, so
    // an enemy that is gone is dropped, never followed by pointer.
    // The new record, or null when the enemy is dead or gone or was known already.
    ThreatRecord* AddOrUpdateThreat(uint32_t objectId, bool seen);
    // A sister team's record joins second-hand and unseen; true when it was new here.
    bool ShareThreat(const ThreatRecord& record);
    ThreatRecord* FindThreat(uint32_t objectId) const;
    ThreatRecord* FindNewestThreat() const;
    ThreatRecord* FindNearestThreat(const KvVector3& point, bool includeVehicles) const;
    ThreatRecord* FindEngageableThreat(bool includeVehicles) const;
    ThreatRecord* FindThreatInCone(const KvVector3& point, const KvVector3& facing, float maxAngle,
                                   float minTime) const;
    ThreatRecord* FindThreatInStructure(int32_t structure) const;
    ThreatRecord* FindNewestIndoorThreat() const;
    void UpdateThreats();
    // Raising is at once; calming down waits 3 to 5 s unless immediate. The automatic hold is
    // armed while the team is calm and disarmed by any level beyond 1, so only a first alarm,
    // not combat, makes it hold. Levels outside 0 to 3 are refused with a log line.
    void SetAlertLevel(int32_t level, bool immediate);
    void RequestInvestigation(const KvVector3& point, uint32_t objectId, bool forced);
    bool GetInvestigationPoint(KvVector3& point) const;
    // What the members' senses, hits and shots tell the team.
    void OnTargetSeen(AISoldier* member, uint32_t objectId);
    void OnStimulusShared(AISoldier* member, const AwarenessRecord& stimulus);
    // The same in two steps, for a member whose one walk of his senses shares many sightings:
    // the first records the threats in order (an object the member found already saves a
    // look-up) and clears the entry of each one whose news goes no further; the second passes
    // the walk's news on, with the listeners found once.
    void TakeStimuli(AISoldier* member, AISharedSighting* sightings, size_t count);
    void PassOnStimuli(const AISoldier* member, const AISharedSighting* sightings, size_t count);
    void OnNoiseHeard(AISoldier* member, const AwarenessRecord& stimulus);
    void OnSoundSourceHeard(AISoldier* member, const AwarenessRecord& stimulus);
    void OnEvidenceFound(AISoldier* member, const AwarenessRecord& stimulus);
    void OnMemberAlerted(AISoldier* member, const KvVector3& point);
    void OnUnderFire(AISoldier* member, int32_t shooterId, const KvVector3& shooterPosition);
    void OnMemberHit(AISoldier* member, int32_t shooterId);
    void OnMemberCasualty(AISoldier* member, bool fromOwnSide, bool hit);
    void OnMemberFired(AISoldier* member);
    void OnHumanDown(AISoldier* member, IOruSimController* human);
    void OnVehicleDestroyed(AISoldier* member, IOruSimController* vehicle);
    // A captive member shot, and a hostage (or a captive in a rescue game) shot at.
    void OnMemberShot(AISoldier* member);
    void OnMemberShotAt(AISoldier* member);
    // Counts down, living and wounded members; the team point becomes the leader's body point.
    void CountMembers(int32_t& down, int32_t& living, int32_t& wounded);

    // ---- voice lines and team events ----
    // Speaker -1 is the team, at most one line every 2 s; true when 431 went out.
    bool Say(int32_t line, int32_t speaker, float delay);
    // Only for a team that chatters, and only within 30 m of what the view follows.
    void SayChatter(int32_t line, int32_t speaker, float delay);
    void PostTeamEvent(int32_t code);

    // ---- members and queries for behaviours ----
    // Indices of able members, -1 for none.
    int32_t FirstLivingMember() const;
    int32_t NextLivingMember(int32_t after) const;
    // The able member nearest to (farthest from) the point and its squared distance; the first
    // of equal distances wins; null without one.
    AISoldier* FindNearestMember(const KvVector3& point, float& distance) const;
    AISoldier* FindNearestMember(const KvVector3& point) const;
    AISoldier* FindFarthestMember(const KvVector3& point) const;
    // The member a player steers, or null.
    AISoldier* FindPlayerMember() const;
    AISoldier* FindActiveLivingMember() const;
    AISoldier* FindActiveMemberWithAmmo() const;
    AISoldier* FindSuppressor() const;
    AISoldier* FindNearestQualifiedMember(const KvVector3& point, int32_t minimum) const;
    // Members alive and not fleeing; the member count as soon as one has no human.
    int32_t CountActiveMembers() const;
    int32_t CountAbleMembers() const;
    bool HasPinnedMember() const;
    // No active, able member busy moving, probing, fighting, stuck or throwing.
    bool AreMembersIdle() const;
    // No able member has any behaviour.
    bool AreAllMembersIdle() const;
    bool IsEngaging() const;
    void ShakeMembers();
    // A team the AI runs waits 30 s between grenades; none lands near a friend or a prisoner.
    bool MayThrowGrenadeAt(const KvVector3& point, KvSimLevel* level, AISoldier* thrower) const;
    void NoteGrenadeThrown();
    // Sectors around the team's heading for every member, the last counted one watching the rear.
    void CoverAllRound();
    // Arcs spread about the leader's facing.
    void CoverForward();
    // The formation slot number of a member; the member index for one the team lacks.
    int32_t GetSlotNumber(int32_t member) const;

    // ---- formation ----
    void SetFormation(int32_t type);
    void ApplyFormationROE();
    // Recomputes every slot around the leader; called at the end of each team frame.
    void UpdateFormationSlots();
    // Numbers the able non-leader members by where they stand for a move from one point to another.
    void AssignFormationSlots(const KvVector3& from, const KvVector3& toward);
    void SetLeader(AISoldier* member);
    const KvVector3& GetSlot(uint32_t slot) const { return mSlots[slot < kMaxMembers ? slot : 0]; }

    int32_t mParentIndex = -1;
    AIUnitList<AISoldier> mMembers;
    int32_t mMovementROE = kMovementROEAdvance;
    int32_t mCombatROE = kCombatROEAssault;
    int32_t mOrderedMovementROE = kMovementROEAdvance;
    int32_t mOrderedCombatROE = kCombatROEAssault;
    int32_t mOrderedFormationROE = kFormationROEClosed;
    int32_t mFormationROE = kFormationROEClosed;
    bool mDoorOrderFlag = false;
    bool mEngageFlag = true;
    // Set when an explosive strikes the team before it engages; an open fight clears it.
    uint8_t mAlarmFlag = 0;
    int32_t mAlertLevel = 0;
    std::vector<ThreatRecord> mThreats;
    float mLastContactTime = 0.0f;
    KvVector3 mLastContactPoint;
    bool mAutoHoldArmed = true;
    float mCalmDownTime = -1.0f;
    KvVector3 mSlots[6];
    KvVector3 mHeading{1.0f, 0.0f, 0.0f};
    int32_t mFormation = 4;
    bool mStateFlag = false;
    float mSectorAngles[6];
    bool mInvestigate = false;
    KvVector3 mInvestigatePoint{9999.9f, 9999.9f, 9999.9f};
    float mInvestigateTime = 0.0f;
    bool mInvestigationAllowed = false;
    bool mInvestigateForced = false;
    bool mEngagementAllowed = true;
    KvVector3 mTeamPoint;
    int32_t mLivingCount = 0;
    int32_t mWoundedCount = 0;
    bool mReactionsBlocked = false;
    bool mAutonomous = true;
    bool mChatter = false;
    bool mInitialised = false;
    float mROEDelay = 0.0f;
    AISoldier* mLeader = nullptr;
    int32_t mLeaderId = -1;
    float mLastGrenadeTime = -30.0f;
    float mLastRadioTime = 0.0f;
    float mLastVoiceTime = 0.0f;
    int32_t mOrderNumber = 0;
    int32_t mHitCount = 0;
    bool mContactVoiceArmed = true;
    // Set by a plan: the team walks a patrol path, keeps its formation against its own choice,
    // and has its AI suspended.
    uint8_t mOnPath = 0;
    uint8_t mFormationLocked = 0;
    uint8_t mSuspended = 0;
    float mContactWindowStart = -100.0f;

    // What the last orders asked, for the debug report.
    int32_t mMoveOrders = 0;
    KvVector3 mMovePosition;
    bool mMoveReplace = false;
    int32_t mCancelledMoves = 0;
    KvVector3 mCoverDirection;
    float mCoverTolerance = 0.0f;
    int32_t mDoorArgument = -1;
    int32_t mDoorMode = -1;

    // What the stand-ins were asked, in the order of the frame.
    int32_t mUpdateCount = 0;
    int32_t mThreatUpdates = 0;
    int32_t mSlotUpdates = 0;
    int32_t mSlotAssignments = 0;
    int32_t mROEApplications = 0;
    int32_t mHoldOrders = 0;
    // The last lines and team events the team asked for, sent or not, oldest first.
    static constexpr size_t kAskedKept = 32;
    std::vector<int32_t> mLinesSaid;
    std::vector<int32_t> mTeamEvents;

private:
    static void NoteAsked(std::vector<int32_t>& asked, int32_t value);
    // With a sighting, the team looks first where it says the record may be, and it learns
    // where the record is (-1 for none) and which mates the team knew to see the object.
    ThreatRecord* RecordThreat(uint32_t objectId, IOruSimController* c, bool seen, AISharedSighting* heard);
    // FindThreat, trying `place` first: the very record FindThreat would find, or its answer.
    ThreatRecord* FindThreatAt(uint32_t objectId, int32_t place) const;
    // A member's first word of an enemy that was not certain: the radio call and every glance.
    // False when the news goes no further: the team could not be alerted.
    bool TakeStimulus(AISoldier* member, AISharedSighting& sighting);
    // Starts a new epoch of the heard marks when any awareness record's kind or key changed, or
    // a member's list is another, since they were made; fills mListeners with the mates'.
    void FindListeners(const AISoldier* speaker, AwarenessMgr& awareness);
    // The record that keeps a sighting's heard marks: the one the team took the news into.
    ThreatRecord* HeardRecordOf(const AISharedSighting& sighting);
    [[gnu::noinline]] void CallOutNewThreat(AISoldier* member, KvVector3 at);
    [[gnu::noinline]] void IndexThreats() const;
    // FindThreat when the index did not answer: built again first when the list's length
    // changed, else by a scan.
    [[gnu::noinline]] ThreatRecord* FindThreatAnew(uint32_t objectId) const;
    // An id that has a slot already keeps it, or takes the new place when `replace`.
    void IndexThreat(uint32_t objectId, size_t place, bool replace) const;
    // After a push_back that followed a failed look-up.
    void IndexAppendedThreat();
    // A CoverArea for every able member, one direction per member index.
    void HandOutCover(const KvVector3* directions, float arc, bool forward);
    // Members step into the leader's trail, or stay where they stand beyond it.
    void FollowLeaderTrail(bool ableOnly);
    // Adds the frame to the shared delay while the ordered value differs; true once it is full.
    bool ROEDelayElapsed(int32_t ordered, int32_t inForce);
    void GiveHandSignal(int32_t signal);
    void ClearMemberBehaviors();
    void PushHold(AISoldier* player);
    IOruSimController* FindDoorInView() const;
    void UpdateMembers();
    void UpdateAutonomous();
    // False when the frame ends at the follow-the-player step.
    bool UpdateCommanded();

    // Where each threat's object id sits in mThreats: every member's senses update every known
    // threat each frame. Behaviours and tests edit the list directly, so a place is checked
    // before it is trusted and the index is built again when the list's length changed. Open
    // addressing by id, at most half full; a slot holds the id above its place + 1, 0 when free.
    mutable std::vector<uint64_t> mThreatSlots;
    mutable size_t mThreatIndexLength = 0;
    // For each place of the indexed list, the slot value that maps an id to it, else 0: a place
    // whose value stands is the one FindThreat would find for the id.
    mutable std::vector<uint64_t> mThreatIndexed;

    // A mate who hears a walk's news, and his bit in the heard marks.
    struct Listener {
        AwarenessList* mList = nullptr;
        uint8_t mBit = 0;
    };
    std::vector<Listener> mListeners;
    // The epoch of the heard marks, the edit count it stands for and each member's list then.
    uint64_t mHeardEpoch = 0;
    uint64_t mHeardEdits = 0;
    AwarenessList* mHeardLists[kMaxMembers] = {};
    // One pass's sightings some mate may not know of.
    std::vector<uint32_t> mPassNeeds;
};

// The next move-order number a new fire team takes; never reset, only compared.
int32_t AIFireTeamOrderCounter();
