#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/vector.h"
#include "simulation/awareness_list.h"
#include "world/sound/portal_controller_info.h"
#include "world/sound/room_graph.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGameMessage;
class OruSimController;

// Awareness of enemies and the room graph it owns: the lists of what every soldier, vehicle and
// placed charge knows of the others. It keeps the stimuli it is given until the soldiers'
// senses take them.
class AwarenessMgr {
public:
    struct Stimulus {
        enum Kind { kShotPassing, kExplosion, kNoise } mKind = kShotPassing;
        OruSimController* mListener = nullptr;
        OruSimController* mSource = nullptr;
        KvVector3 mPosition;
        int32_t mFlag = 0;
        std::string mSound;
        // How loud a noise reached the listener, 0 to 100.
        float mLevel = 0.0f;
    };

    // Hears door changes (457) from the message manager while it lives.
    AwarenessMgr();
    ~AwarenessMgr();
    AwarenessMgr(const AwarenessMgr&) = delete;
    AwarenessMgr& operator=(const AwarenessMgr&) = delete;

    void Update() { ++mUpdateCount; }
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
    // Forgets every stimulus; a built room graph is built again from the loaded scene. A graph
    // that was released stays released, so a shut-down never rebuilds it over a dying scene.
    void Reset();
    // A saved game was read: the scene's doors may stand otherwise than the graph thinks.
    void OnSavedGameLoaded();
    // The block of a saved game: a flag byte, and while the lists are built the noise key and
    // the lists with their 52-byte records. The stand-in builds no lists, so it writes the flag
    // alone and passes over the lists of a block that has them; a count beyond the bytes left
    // fails the reader.
    static constexpr size_t kRecordSize = 52;
    void Write(KvBinaryWriter& out) const;
    static void Read(KvBinaryReader& in);
    void ReportShotPassing(OruSimController* listener, OruSimController* shooter, const KvVector3& origin) {
        mStimuli.push_back({Stimulus::kShotPassing, listener, shooter, origin, 0, {}, 0.0f});
    }
    void ReportExplosion(OruSimController* listener, OruSimController* owner, const KvVector3& position,
                         int32_t flag) {
        mStimuli.push_back({Stimulus::kExplosion, listener, owner, position, flag, {}, 0.0f});
    }
    // A soldier heard a noise through the rooms.
    void ReportNoise(OruSimController* listener, OruSimController* source, const std::string& sound,
                     const KvVector3& position, float level) {
        mStimuli.push_back({Stimulus::kNoise, listener, source, position, 0, sound, level});
    }
    // A door is operated: its object id, whoever works it, and whether it opens.
    void HandleOperateDoor(KvGameMessage* message);
    // The second way in: a door that is being opened.
    void ScheduleDoorOpening(OruSimController* door);

    int32_t GetUpdateCount() const { return mUpdateCount; }
    int32_t GetResetCount() const { return mResetCount; }
    const std::vector<Stimulus>& GetStimuli() const { return mStimuli; }
    void ClearStimuli() { mStimuli.clear(); }

    // How sound travels between the rooms of the loaded map.
    KvRoomGraph& GetRoomGraph() { return mRoomGraph; }

private:
    // Nothing may be recorded about the target now: squad shadow, or the shadowed local player.
    static bool IsShadowed(const OruSimController* target);
    void ClearLists();

    int32_t mUpdateCount = 0;
    int32_t mResetCount = 0;
    AwarenessRecordPool mPool;
    std::vector<std::unique_ptr<AwarenessList>> mLists;
    uint8_t mListsBuilt = 0;
    KvRoomGraph mRoomGraph;
    std::vector<Stimulus> mStimuli;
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
