#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/maths/vector.h"
#include "world/sound/room_graph.h"

class OruSimController;

// Awareness of enemies and the room graph it owns. Stand-in: it counts its frames and resets, and
// keeps the stimuli it is given until the room graph and the soldiers' senses take them.
class AwarenessMgr {
public:
    struct Stimulus {
        enum Kind { kShotPassing, kExplosion, kShotNoise } mKind = kShotPassing;
        OruSimController* mListener = nullptr;
        OruSimController* mSource = nullptr;
        KvVector3 mPosition;
        int32_t mFlag = 0;
        std::string mSound;
    };

    void Update() { ++mUpdateCount; }
    void Reset() {
        ++mResetCount;
        mStimuli.clear();
    }
    void ReportShotPassing(OruSimController* listener, OruSimController* shooter, const KvVector3& origin) {
        mStimuli.push_back({Stimulus::kShotPassing, listener, shooter, origin, 0, {}});
    }
    void ReportExplosion(OruSimController* listener, OruSimController* owner, const KvVector3& position,
                         int32_t flag) {
        mStimuli.push_back({Stimulus::kExplosion, listener, owner, position, flag, {}});
    }
    // An empty name is no sound.
    void ReportShotNoise(const std::string& sound, OruSimController* shooter) {
        if (!sound.empty()) {
            mStimuli.push_back({Stimulus::kShotNoise, nullptr, shooter, {}, 0, sound});
        }
    }

    int32_t GetUpdateCount() const { return mUpdateCount; }
    int32_t GetResetCount() const { return mResetCount; }
    const std::vector<Stimulus>& GetStimuli() const { return mStimuli; }
    void ClearStimuli() { mStimuli.clear(); }

    // How sound travels between the rooms of the loaded map.
    KvRoomGraph& GetRoomGraph() { return mRoomGraph; }

private:
    int32_t mUpdateCount = 0;
    int32_t mResetCount = 0;
    KvRoomGraph mRoomGraph;
    std::vector<Stimulus> mStimuli;
};
