#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/files/character_loader.h"
#include "effects/manager/oru_effects_mgr.h"
#include "effects/manager/surface_sound_table.h"
#include "effects/world/debris_projectile.h"
#include "foundation/maths/quaternion.h"
#include "framework/console/console.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/device/gl_renderer.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/framework/fake_sound_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "world/primitives/collision_face.h"
#include "world/rooms/map_room_geometry.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The training mission on the sample data, drawn off-screen, its clock moved 20 ms a frame.
class DebrisGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        ASSERT_NE(gOruEffectsMgr, nullptr);
        ASSERT_TRUE(gOruEffectsMgr->AreResourcesLoaded());
    }
    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            mClock.AdvanceMs(20);
            gOruGameMgr->Update();
        }
    }
    static KvWorldRoom* Room(const char* name) {
        for (int32_t i = 0; i < gKvWorldScene->GetRoomCount(); ++i) {
            if (gKvWorldScene->mRooms[i]->GetName().EqualsChars(name)) {
                return gKvWorldScene->mRooms[i];
            }
        }
        return nullptr;
    }
    static const KvCollisionMesh* SimMesh(const char* room, const char* mesh) {
        for (KvSimRoom* sim : gKvSimScene->mRooms) {
            if (!sim->mMapRoom || !sim->mMapRoom->mName.EqualsChars(room)) {
                continue;
            }
            for (const KvCollisionMesh& m : sim->mMapRoom->mMeshes) {
                if (m.mName.EqualsChars(mesh)) {
                    return &m;
                }
            }
        }
        return nullptr;
    }
    static SimHuman* Instructor() {
        for (int32_t id = 0; id <= 64; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (human && human->GetControllerName().EqualsChars("Instructor")) {
                return human;
            }
        }
        return nullptr;
    }
    void LookAt(const KvVector3& from, const KvVector3& at) {
        gIOruDisplayMgr->SetCameraPosition(from);
        gIOruDisplayMgr->SetCameraLookDirection(at - from);
        gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
        gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    }
};

// The game makes the surface table with its display and hands its lookup to the collision
// models: the yard's earth is heard as concrete, the house's boards as wood, and both carry the
// casing sound of their surface.
TEST_F(DebrisGameTest, CollisionFacesOfTheSampleFloorsCarryTheirSurfacesRecord) {
    EXPECT_EQ(gIOruDisplayMgr->GetSurfaceSoundLookup(), &LookUpSurfaceSound);
    ASSERT_NE(SurfaceSoundTable::Get(), nullptr);
    const struct {
        const char* room;
        const char* mesh;
        uint32_t record;
        const char* footstep;
        const char* shell;
    } floors[] = {
        {"3", "floor", 2, "f_mconcrete.wav", "w_cshells.wav"},
        {"4", "floor", 3, "f_mlwood.wav", "w_wshells.wav"},
        {"101", "grass", 8, "f_mlbrush.wav", ""},
        {"101", "road", 5, "f_masphalt.wav", "w_cshells.wav"},
    };
    for (const auto& f : floors) {
        SCOPED_TRACE(std::string(f.room) + " " + f.mesh);
        const KvCollisionMesh* mesh = SimMesh(f.room, f.mesh);
        ASSERT_NE(mesh, nullptr);
        ASSERT_FALSE(mesh->mFaces.empty());
        const KvMaterialRecord* record = mesh->mFaces.front().GetMaterial();
        ASSERT_NE(record, nullptr);
        EXPECT_EQ(record->mMaterialId, f.record);
        EXPECT_TRUE(record->mFootstepSound.EqualsChars(f.footstep));
        EXPECT_TRUE(record->mShellSound.EqualsChars(f.shell));
    }
    // The yard's side of the house window (the house's side is a pane object of its own).
    const KvCollisionMesh* glass = SimMesh("101", "window");
    ASSERT_NE(glass, nullptr);
    EXPECT_EQ(glass->mFaces.front().GetMaterial(), nullptr) << "a surface the map does not state";
}

// A chunk thrown up in the yard falls onto its floor and lies there, seen by the main camera;
// the saved game brings it back where it lay.
TEST_F(DebrisGameTest, DebrisFallsOntoTheYardFloorAndComesBackFromASavedGame) {
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    KvWorldRoom* yard = Room("3");
    ASSERT_NE(yard, nullptr);
    LookAt(KvVector3(-8.0f, -8.0f, 1.2f), KvVector3(-6.0f, -6.0f, 0.1f));
    Frames(2);
    const uint32_t bare = renderer->ReadPresentedPixel(320, 240);

    DebrisProjectile* chunk = gOruEffectsMgr->LaunchDebris(
        KvString("debris_chunk.qob"), yard, KvVector3(-6.3f, -6.3f, 1.6f), KvVector3(0.3f, 0.3f, 1.0f));
    ASSERT_NE(chunk, nullptr) << mLog.Text();
    Frames(150);
    ASSERT_TRUE(chunk->IsActive());
    EXPECT_TRUE(chunk->IsOnGround());
    const KvVector3 rest = chunk->GetState().mPosition;
    // Half the chunk's middle size above the floor.
    EXPECT_NEAR(rest.z, 0.071f, 2e-3f);
    EXPECT_EQ(chunk->GetState().mVelocity, KvVector3());
    EXPECT_EQ(chunk->GetRoom(), yard);

    LookAt(KvVector3(rest.x - 2.0f, rest.y - 2.0f, 1.2f), rest);
    Frames(2);
    const uint32_t lying = renderer->ReadPresentedPixel(320, 240);
    TsDumpFrame(*renderer, "debris_yard", true);
    EXPECT_NE(lying, bare) << "the chunk covers the middle of the picture";
    const uint32_t beside = renderer->ReadPresentedPixel(320, 120);

    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame debris.sav"));
    chunk->Deactivate();
    Frames(1);
    const uint32_t floor = renderer->ReadPresentedPixel(320, 240);
    EXPECT_NE(floor, lying) << "gone from the picture";
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame debris.sav"));
    EXPECT_FALSE(mLog.Contains("the load fails")) << mLog.Text();
    const auto& pieces = gOruEffectsMgr->GetDebris();
    const DebrisProjectile& back = *pieces.front();
    ASSERT_TRUE(back.IsActive()) << mLog.Text();
    EXPECT_TRUE(back.GetModelName().EqualsChars("debris_chunk.qob"));
    EXPECT_EQ(back.GetRoom(), Room("3"));
    EXPECT_NEAR(back.GetState().mPosition.x, rest.x, 1e-4f);
    EXPECT_NEAR(back.GetState().mPosition.z, rest.z, 1e-4f);
    LookAt(KvVector3(rest.x - 2.0f, rest.y - 2.0f, 1.2f), rest);
    Frames(2);
    TsDumpFrame(*renderer, "debris_yard_loaded", true);
    EXPECT_NE(renderer->ReadPresentedPixel(320, 240), floor) << "lying where it lay";
    EXPECT_EQ(renderer->ReadPresentedPixel(320, 120), beside) << "and nothing else moved";
}

// The instructor's rifle ejects its casings from the sample model's breech helper, and his burst
// on the yard's concrete is heard as casings landing there.
TEST_F(DebrisGameTest, ASoldiersRifleEjectsCasingsFromItsBreechAndTheyAreHeardOnConcrete) {
    SimHuman* instructor = Instructor();
    ASSERT_NE(instructor, nullptr);
    Frames(2);
    ASSERT_NE(instructor->mItemNode, nullptr);
    // Item selection does not hang the held item's model yet: the test hangs the sample rifle's
    // model there, read from its file as the character loader reads it.
    SkeletonBoneTable bones(KvString(""), nullptr, kSkeletonBoneTableSize);
    CharacterLoader loader(0);
    loader.modelCache = gKvRenderer->GetModelCache();
    ASSERT_TRUE(loader.LoadCharacterCHR(KvFileName("data/models/rifle_ar7.kvm"), &bones, 0, 1, true, false))
        << mLog.Text();
    KvGeometryObject* rifle = loader.TakeModel();
    ASSERT_NE(rifle, nullptr);
    auto* holder = new KvNode();
    holder->AddChild(rifle);
    instructor->mItemNode->AddChild(static_cast<IKvNode*>(holder));
    Frames(1);
    KvVector3 helper;
    KvQuaternion turn;
    ASSERT_TRUE(instructor->mItemNode->FindHelperPoint(KvString("BrassEjectionPoint"), helper, turn))
        << "the sample rifle carries the helper";
    const KvVector3 breech = instructor->GetBrassEjectionPoint();
    EXPECT_NE(breech, instructor->GetSightPoint());

    BrassProjectile* casing = gOruEffectsMgr->LaunchCasing(instructor);
    ASSERT_NE(casing, nullptr) << mLog.Text();
    EXPECT_EQ(casing->GetNode()->GetLocalPosition(), breech);
    EXPECT_EQ(casing->GetVelocity(), instructor->GetBrassEjectionDirection());
    EXPECT_EQ(casing->GetRoom(), Room("3"));
    Frames(10);
    EXPECT_LT(casing->GetNode()->GetLocalPosition().z, breech.z) << "falling";
    Frames(20);
    EXPECT_FALSE(casing->IsActive()) << "gone after half a second";

    // A soldier notes the floor's record as he walks onto it; this one stands still, so he is
    // given the record of the yard floor's faces as his first step would give it.
    const KvCollisionMesh* yardFloor = SimMesh("3", "floor");
    ASSERT_NE(yardFloor, nullptr);
    instructor->mFloorMaterial = yardFloor->mFaces.front().GetMaterial();
    const auto* floor = static_cast<const KvMaterialRecord*>(instructor->GetFloorMaterial());
    ASSERT_NE(floor, nullptr);
    EXPECT_TRUE(floor->mShellSound.EqualsChars("w_cshells.wav"));
    TsFakeSoundMgr sound;
    instructor->BeginFiring();
    size_t heard = 0;
    for (const auto& played : sound.mPlayedAt) {
        if (played.mFile == "w_cshells.wav") {
            ++heard;
            EXPECT_FLOAT_EQ(played.mDelay, 1.0f);
        }
    }
    EXPECT_EQ(heard, 1u);
}

} // namespace
