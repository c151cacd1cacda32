#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/vector.h"
#include "simulation/awareness/awareness_list.h"
#include "world/sound/portal_controller_info.h"
#include "world/sound/room_graph.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGameMessage;
class KvSimRoom;
class KvString;
class OruSimController;

// Awareness of enemies and the room graph it owns: the lists of what every soldier, vehicle and
// placed charge knows of the others, fed by its own senses, by the noises around it and by its
// team-mates.
class AwarenessMgr {
public:
    // Hears object additions (70), removals (71), id changes (344) and door changes (457) from
    // the message manager while it lives.
    AwarenessMgr();
    ~AwarenessMgr();
    AwarenessMgr(const AwarenessMgr&) = delete;
    AwarenessMgr& operator=(const AwarenessMgr&) = delete;

    // Once a frame: the awareness points, half of the sight pass, about once a second a few
    // friend checks, and the ageing of the noises.
    void Update();
    // One ordered pair: what the observer makes of the target.
    void CheckSight(OruSimController* observer, OruSimController* target, bool checkFriends,
                    bool checkEnemies);
    // Whether the observer senses the target close by at the effective distance.
    bool TestProximity(OruSimController* observer, OruSimController* target, float effectiveDistance);
    // A placed charge feels what comes near it.
    void SenseFromDevice(OruSimController* device, OruSimController* target);
    static bool AreFriends(const OruSimController* a, const OruSimController* b);
    uint32_t GetFrameCounter() const { return mFrameCounter; }
    bool IsOddFrame() const { return mOddFrame != 0; }
    float GetLastFriendPass() const { return mLastFriendPass; }
    // Sight checks made since the manager was made, friend checks included.
    uint64_t GetSightCheckCount() const { return mSightChecks; }
    // Gives every soldier, vehicle and placed charge of the simulation its own list, once per
    // mission.
    void EnsureIndexed();
    // The list of a controller, or null when it keeps none.
    AwarenessList* GetList(const OruSimController* controller) const;
    int32_t GetListCount() const { return static_cast<int32_t>(mLists.size()); }
    bool AreListsBuilt() const { return mListsBuilt != 0; }
    // The observer's record of the source, or null.
    AwarenessRecord* FindRecord(const OruSimController* observer, int32_t key) const;
    static int32_t GetStimulusType(const OruSimController* controller);
    // The observer senses the target close by (a record of kind 3).
    void SenseNearby(OruSimController* observer, OruSimController* target);
    // A perceived target becomes a lost one.
    void LoseSight(OruSimController* observer, OruSimController* target);
    // One of the six body points stopped being seen; sight is lost with the last of them.
    void ClearVisiblePoint(OruSimController* observer, OruSimController* target, uint32_t frameCounter);
    void RecordSighting(OruSimController* observer, OruSimController* target, const KvVector3& position,
                        bool identified, bool friendly, uint32_t frameCounter, uint32_t kind);
    AwarenessRecordPool& GetRecordPool() { return mPool; }
    // Forgets every record; a built room graph is built again from the loaded scene. A graph
    // that was released stays released, so a shut-down never rebuilds it over a dying scene.
    void Reset();
    // A saved game was read: the scene's doors may stand otherwise than the graph thinks.
    void OnSavedGameLoaded();
    // The block of a saved game: a flag byte, and while the lists are built the noise key and
    // the lists with their 52-byte records in main-chain order. Reading checks every count
    // against the bytes left and keeps what it read aside, so a cut block changes nothing.
    static constexpr size_t kRecordSize = 52;
    struct SavedLists {
        uint8_t mBuilt = 0;
        int32_t mNextNoiseKey = -1;
        std::vector<std::vector<AwarenessRecord>> mLists;
    };
    void Write(KvBinaryWriter& out) const;
    static void Read(KvBinaryReader& in, SavedLists& saved);
    // The read lists replace ours; a block saved before the lists were built leaves them.
    void ApplySaved(const SavedLists& saved);
    // Noises: each report is a new record with the next negative key, queued for 2.0 s.
    static constexpr float kNoiseValue = 100.0f;
    // An explosion within earshot; flagged for a placed charge's.
    void ReportGunfire(OruSimController* listener, OruSimController* shooter, const KvVector3& position,
                       bool flagged);
    void ReportShotPassing(OruSimController* listener, OruSimController* shooter, const KvVector3& origin);
    // What a sound reaching the listener through the rooms tells it of the maker.
    void ReportNoise(OruSimController* listener, OruSimController* maker, const KvVector3& position,
                     uint32_t stimulusType, float value);
    // A named sound the maker makes, from its eyes: every listener of another side that it
    // reaches through the rooms loudly enough hears it and gets a noise (type 5).
    void ReportNamedSound(const KvString& sound, OruSimController* maker);
    void PropagateNamedSound(const KvVector3& position, KvSimRoom* room, const KvString& sound,
                             OruSimController* maker);
    // News from another list: kept unless the listener knows better or newer.
    void ReportStimulus(OruSimController* listener, const AwarenessRecord& record);
    // The same into a list found already: a team passes every sighting on, each frame, and a
    // listener who sees the object already is the usual case, so that test is inline.
    void ReportStimulus(AwarenessList& list, const AwarenessRecord& record) {
        // Looked up by the object the news is about, so a noise passed on twice is two records.
        AwarenessRecord* known = list.Find(record.sourceId);
        if (known && (IsOwnKnowledge(*known) || record.time < known->time)) {
            return;
        }
        KeepReport(list, known, record);
    }
    // A record the list's own senses keep, seen or saved as perceived: no news changes it.
    static bool IsOwnKnowledge(const AwarenessRecord& known) {
        const uint32_t kind = known.GetKind();
        return kind == AwarenessRecord::kSeen || kind == AwarenessRecord::kSaved;
    }
    void OnGlassBroken(OruSimController* glass);
    // Releases the noises updated 2.0 s or more before now.
    void AgeNoises(float now);
    void HandleObjectCreated(KvGameMessage* message);
    void HandleObjectDeleted(KvGameMessage* message);
    void HandleObjectRenumbered(KvGameMessage* message);
    int32_t GetNextNoiseKey() const { return mNextNoiseKey; }
    // A door is operated: its object id, whoever works it, and whether it opens.
    void HandleOperateDoor(KvGameMessage* message);
    // The second way in: a door that is being opened.
    void ScheduleDoorOpening(OruSimController* door);

    int32_t GetUpdateCount() const { return mUpdateCount; }
    int32_t GetResetCount() const { return mResetCount; }

    // How sound travels between the rooms of the loaded map.
    KvRoomGraph& GetRoomGraph() { return mRoomGraph; }

private:
    struct PassEntry {
        OruSimController* mController = nullptr;
        bool mDevice = false;
        bool mValidTarget = false;
        bool mObserver = false;
        // Not destroyed, and in the simulation or a device.
        bool mMayLook = false;
        // Who its friends are, asked once a frame instead of once a pair.
        bool mProjectile = false;
        int32_t mCompany = 0;
    };
    static bool AreFriends(const PassEntry& a, const PassEntry& b) {
        return a.mCompany == b.mCompany && !a.mProjectile && !b.mProjectile;
    }
    // The news taken into the list, over the record of its object when there is one.
    void KeepReport(AwarenessList& list, AwarenessRecord* record, const AwarenessRecord& news);
    // The awareness points of this frame; a controller whose points are not finite sits out.
    void RefreshPoints();
    void SightPass();
    void FriendPass();
    // CheckSight's work, counted, once it is known whether the two are friends and that the pair is looked
    // at.
    void CheckPair(OruSimController* observer, OruSimController* target, bool friendly);
    // The close-range rule of an enemy the observer cannot see.
    void SenseOrLose(OruSimController* observer, OruSimController* target, float effectiveDistance);
    static KvVector3 AwarenessPointOf(OruSimController* controller, uint32_t frameCounter);

    // Nothing may be recorded about the target now: squad shadow, or the shadowed local player.
    static bool IsShadowed(const OruSimController* target);
    void ClearLists();
    // A fresh noise record on the listener's main chain and at the tail of its noise queue.
    void AddNoise(OruSimController* listener, OruSimController* maker, const KvVector3& position,
                  uint32_t stimulusType, float value);

    int32_t mUpdateCount = 0;
    int32_t mResetCount = 0;
    AwarenessRecordPool mPool;
    std::vector<std::unique_ptr<AwarenessList>> mLists;
    uint8_t mListsBuilt = 0;
    int32_t mNextNoiseKey = -1;
    float mLastFriendPass = 0.0f;
    float mLastUpdate = -0.3f;
    uint32_t mFrameCounter = 0;
    uint8_t mOddFrame = 0;
    // Checked against the controller list before use: the controller may have left it.
    OruSimController* mFriendCursor = nullptr;
    OruSimController* mFriendResume = nullptr;
    uint64_t mSightChecks = 0;
    std::vector<PassEntry> mPass;
    // Ids logged once for a position that is not finite, until it is finite again.
    std::vector<int32_t> mNonFinite;
    KvRoomGraph mRoomGraph;
};

// The simulation's doors and panes for the room graph: a door is open unless it says it is
// closed, a pane broken once it is destroyed.
class OruSimPortalControllerInfo final : public IKvPortalControllerInfo {
public:
    static OruSimPortalControllerInfo& Instance();

    bool IsDoor(const KvSimController* controller) const override;
    bool IsDoorOpen(const KvSimController* controller) const override;
    bool IsGlass(const KvSimController* controller) const override;
    bool IsGlassBroken(const KvSimController* controller) const override;
};
