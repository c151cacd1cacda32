#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "framework/messages/message_ids.h"
#include "objects/human/sim_human.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/synthetic_map.h"
#include "world/primitives/collision_face.h"

namespace {

// The two rooms of the synthetic map (x 0 to 20, the door at x 10) with three floors: concrete
// to x 5, wood to the door, dirt beyond it, and a pool 0.5 deep from x 15.
TsSynthMap FootstepsGameMap() {
    TsSynthMap map = TsSyntheticRoomsMap(2);
    TsMapMesh concrete;
    concrete.mName = "floor";
    concrete.mHasMaterial = true;
    concrete.mMaterialId = 2;
    TsAddFloorRect(concrete, 0, 0, 5, 10, 0.0f);
    TsMapMesh wood = concrete;
    wood.mName = "boards";
    wood.mMaterialId = 3;
    wood.mVertices.clear();
    wood.mFaces.clear();
    TsAddFloorRect(wood, 5, 0, 10, 10, 0.0f);
    map.mRooms[0].mMeshes[0] = concrete;
    map.mRooms[0].mMeshes.push_back(wood);
    TsSynthRoom& east = map.mRooms[1];
    east.mMeshes[0].mMaterialId = 7;
    TsMapMesh pool;
    pool.mName = "pool";
    pool.mFlags = kMeshFlagNotSimulated;
    pool.mHasMaterial = true;
    pool.mMaterialId = kSurfaceMaterialWater;
    TsAddFloorRect(pool, 15, 0, 20, 10, 0.5f);
    east.mMeshes.push_back(pool);
    return map;
}

class SoldierFootstepsGameTest : public TsSampleMissionServerTest {
protected:
    // The fake takes over from the game's sound manager once the game has wired its own, and
    // gives it back before the game goes.
    void SetUp() override {
        StartServer(FootstepsGameMap());
        mSoundMgr = std::make_unique<TsFakeSoundMgr>();
    }
    void TearDown() override {
        mSoundMgr.reset();
        TsSampleMissionServerTest::TearDown();
    }
    void Key(const SimHuman& soldier, uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddLong(soldier.GetId());
        key->AddBool(pressed);
        PostAndRun(key);
    }
    // A frame, then whatever the fake's sound objects began to play in it.
    void Frame() {
        RunFrame();
        const TsFakeSoundMgr& sound = *mSoundMgr;
        mPlayedCounts.resize(sound.mCreated.size(), 0);
        for (size_t i = 0; i < sound.mCreated.size(); ++i) {
            const std::vector<TsFakeSoundObject::Played>& played = sound.mCreated[i]->mPlayed;
            for (size_t k = mPlayedCounts[i]; k < played.size(); ++k) {
                mHeard.push_back(played[k].mFile);
            }
            mPlayedCounts[i] = played.size();
        }
    }
    // Where the first of the sounds with the prefix was heard, and where the last was.
    std::pair<int, int> Span(const std::string& prefix, const std::string& suffix) const {
        int first = -1;
        int last = -1;
        for (size_t i = 0; i < mHeard.size(); ++i) {
            const std::string& file = mHeard[i];
            if (file.rfind(prefix, 0) == 0 && file.size() >= suffix.size() &&
                file.compare(file.size() - suffix.size(), suffix.size(), suffix) == 0) {
                first = first < 0 ? static_cast<int>(i) : first;
                last = static_cast<int>(i);
            }
        }
        return {first, last};
    }

    std::unique_ptr<TsFakeSoundMgr> mSoundMgr;
    std::vector<size_t> mPlayedCounts;
    std::vector<std::string> mHeard;
};

TEST_F(SoldierFootstepsGameTest, ThePlayersSoldierRunsOverThreeFloorsIntoThePoolAndIsHeardInOrder) {
    LoadMission();
    // The test's keys steer these soldiers; their AI, left on, would answer with its own.
    gOruAIMgr->SetAIEnabled(false);
    const std::vector<SimHuman*> soldiers = Soldiers();
    // The mission file's four and the two of the opposing force its start spawns.
    ASSERT_EQ(soldiers.size(), 6u) << mLog.Text();
    SimHuman& walker = *soldiers[0];
    const KvVector3 elsewhere[] = {{18.0f, 1.0f, 0.0f},
                                   {18.0f, 9.0f, 0.0f},
                                   {12.0f, 9.0f, 0.0f},
                                   {12.0f, 1.0f, 0.0f},
                                   {6.0f, 9.0f, 0.0f}};
    for (size_t i = 1; i < soldiers.size(); ++i) {
        ASSERT_TRUE(soldiers[i]->TeleportTo(elsewhere[i - 1]));
    }
    ASSERT_TRUE(walker.TeleportTo(KvVector3(2.0f, 5.0f, 0.0f)));
    walker.SetHeading(0.0f);
    // Played as if the local player had taken the soldier over.
    walker.SetActivationState(0);
    ASSERT_NE(gOruSimulationMgr->GetSimCamera(), nullptr);
    gOruSimulationMgr->GetSimCamera()->SetPosition(KvVector3(-40.0f, 5.0f, 1.7f));

    Key(walker, kMsgID_Run, true);
    Key(walker, kMsgID_MoveForward, true);
    for (int frame = 0; frame < 200 && walker.GetPosition().x < 17.5f; ++frame) {
        Frame();
    }
    ASSERT_GE(walker.GetPosition().x, 17.5f) << "ran into the pool";
    EXPECT_EQ(walker.mInWater, 1);
    for (int frame = 0; frame < 6; ++frame) {
        Frame();
    }
    Key(walker, kMsgID_MoveForward, false);
    Frame();

    std::string heard;
    for (const std::string& file : mHeard) {
        heard += file + " ";
    }
    ASSERT_FALSE(mHeard.empty());
    EXPECT_EQ(mHeard.front().rfind("breath_run_", 0), 0u) << "the run's breath first: " << heard;
    const auto concrete = Span("f_", "concrete.wav");
    const auto wood = Span("f_", "hwood.wav");
    const auto dirt = Span("f_", "dirt.wav");
    const auto in = Span("f_inwater", ".wav");
    const auto wading = Span("f_", "wading.wav");
    ASSERT_GE(concrete.first, 0) << heard;
    ASSERT_GE(wood.first, 0) << heard;
    ASSERT_GE(dirt.first, 0) << heard;
    ASSERT_GE(in.first, 0) << heard;
    ASSERT_GE(wading.first, 0) << heard;
    EXPECT_LT(concrete.second, wood.first) << heard;
    EXPECT_LT(wood.second, dirt.first) << heard;
    EXPECT_LT(dirt.second, in.first) << heard;
    EXPECT_EQ(in.first, in.second) << "once: " << heard;
    EXPECT_LT(in.first, wading.first) << heard;
    ASSERT_NE(walker.mBreathSound, nullptr);
    const auto* breath = static_cast<const TsFakeSoundObject*>(walker.mBreathSound);
    EXPECT_GE(breath->mStopCount, 1);
    EXPECT_FALSE(breath->mPlaying) << "the run ended";

    // Another soldier is heard only while the camera is within 20 of him.
    SimHuman& other = *soldiers[1];
    Key(other, kMsgID_MoveForward, true);
    const size_t before = mHeard.size();
    for (int frame = 0; frame < 10; ++frame) {
        Frame();
    }
    EXPECT_EQ(mHeard.size(), before) << "the camera is far";
    gOruSimulationMgr->GetSimCamera()->SetPosition(other.GetPosition());
    for (int frame = 0; frame < 10; ++frame) {
        Frame();
    }
    EXPECT_GT(mHeard.size(), before) << "the camera came near";
}

} // namespace
