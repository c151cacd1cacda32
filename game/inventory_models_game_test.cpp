#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ai/core/oru_ai_mgr.h"
#include "animation/character/inventory_model.h"
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "animation/human/human_motion_owner.h"
#include "data/files/actor_file.h"
#include "data/files/gun_file.h"
#include "data/files/kit_firearm.h"
#include "display/display_switches.h"
#include "display/model_textures.h"
#include "display/oru_display_mgr.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/files/file_name.h"
#include "framework/console/console.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/sample_picture.h"

namespace {

// The training mission drawn off-screen by the game's own frame, looking at a helmeted rifleman.
class InventoryModelsGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartDrawnYard());
        RunFrame(20);
    }
    void RunFrame(uint32_t ms) {
        mClock.AdvanceMs(ms);
        gOruGameMgr->Update();
    }
    static bool HoldsRifle(SimHuman* human) {
        const KitFirearm* firearm = human ? human->GetCurrentFirearm() : nullptr;
        const GunFile* gun = firearm ? firearm->GetGun() : nullptr;
        return gun && gun->mModelFileName.EqualsChars("rifle_ar7.kvm");
    }
    static std::vector<SimHuman*> Riflemen(bool helmeted) {
        std::vector<SimHuman*> found;
        for (int32_t id = 0; id < 256; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (HoldsRifle(human) &&
                (!helmeted || human->mAttachSlots[IHumanMotionOwner::kAttachHead].mLoaded)) {
                found.push_back(human);
            }
        }
        return found;
    }
    // Pixels of the presented frame within `radius` of the point's place on the screen.
    std::vector<uint32_t> Around(const KvVector3& point, int radius) const {
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(point, screen);
        const int cx = static_cast<int>(std::lround(screen[0]));
        const int cy = static_cast<int>(std::lround(screen[1]));
        std::vector<uint32_t> pixels;
        for (int y = cy - radius; y <= cy + radius; ++y) {
            for (int x = cx - radius; x <= cx + radius; ++x) {
                const bool inside = x >= 0 && y >= 0 && x < 640 && y < 480;
                pixels.push_back(inside ? mRenderer->ReadPresentedPixel(static_cast<uint32_t>(x),
                                                                        static_cast<uint32_t>(y)) &
                                              0xFFFFFFu
                                        : 0u);
            }
        }
        return pixels;
    }
};

// Kit pixels where the kit is drawn and not where it is hidden: the frame shown with it, and the
// one shown with it hidden, compared near the point.
int32_t KitPixelsGained(const std::vector<uint32_t>& shown, const std::vector<uint32_t>& hidden) {
    int32_t gained = 0;
    for (size_t i = 0; i < shown.size(); ++i) {
        gained += shown[i] != hidden[i] && TsIsKitColour(TsRgb{static_cast<int>((shown[i] >> 16) & 255),
                                                               static_cast<int>((shown[i] >> 8) & 255),
                                                               static_cast<int>(shown[i] & 255)})
                      ? 1
                      : 0;
    }
    return gained;
}

// A yard rifleman's rifle hangs in his right hand and his helmet on his head: seen from in front,
// the frame shows the kit's colour at both, and hiding them takes it away.
TEST_F(InventoryModelsGameTest, ARiflemanShowsHisRifleInHisHandAndHisHelmetOnHisHead) {
    const std::vector<SimHuman*> riflemen = Riflemen(true);
    ASSERT_FALSE(riflemen.empty()) << "the yard has a helmeted rifleman\n" << mLog.Text();
    SimHuman* soldier = riflemen.front();
    auto* hand = dynamic_cast<KvNode*>(soldier->mItemNode);
    auto* head = dynamic_cast<KvNode*>(soldier->mAttachSlots[IHumanMotionOwner::kAttachHead].mNode);
    ASSERT_NE(hand, nullptr);
    ASSERT_NE(head, nullptr);
    KvGeometryObject* rifle = soldier->GetCurrentFirearm()->GetModel()->GetModel();
    ASSERT_NE(rifle, nullptr);
    bool hung = false;
    for (uint32_t i = 0; i < hand->GetChildCount(); ++i) {
        hung = hung || hand->GetChild(i) == rifle;
    }
    EXPECT_TRUE(hung) << "the rifle's model hangs below the hand";

    // In front of him at chest height, a little to his right.
    const KvVector3 facing = soldier->GetFacingDirection();
    const KvVector3 chest = soldier->GetWorldPosition() + KvVector3(0.0f, 0.0f, 1.2f);
    const KvVector3 right(facing.y, -facing.x, 0.0f);
    const KvVector3 eye = chest + 2.2f * facing + 0.6f * right + KvVector3(0.0f, 0.0f, 0.3f);
    gIOruDisplayMgr->SetCameraPosition(eye);
    gIOruDisplayMgr->SetCameraLookDirection(chest - eye);
    gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
    gIOruDisplayMgr->SetFieldOfView(0.7853982f);
    RunFrame(20);
    RunFrame(20);
    TsDumpFrame(*mRenderer, "inventory_models_shown", true);
    const KvVector3 handAt = hand->GetWorldPosition();
    const KvVector3 headAt = head->GetWorldPosition();
    const std::vector<uint32_t> handShown = Around(handAt, 10);
    const std::vector<uint32_t> headShown = Around(headAt, 10);

    soldier->mHideHeldItem = 1;
    soldier->mAttachSlots[IHumanMotionOwner::kAttachHead].mLoaded = 0;
    RunFrame(20);
    RunFrame(20);
    TsDumpFrame(*mRenderer, "inventory_models_hidden", true);
    EXPECT_GT(KitPixelsGained(handShown, Around(handAt, 10)), 20) << "the rifle at his hand";
    EXPECT_GT(KitPixelsGained(headShown, Around(headAt, 10)), 20) << "the helmet on his head";
}

// One model per file for every item and soldier that shows it: the rifle the soldier holds is the
// one his kit loaded, a second request is that model with the later request's value and pass, and
// giving them back leaves the users as they were.
TEST_F(InventoryModelsGameTest, ARifleFileIsOneSharedModel) {
    const std::vector<SimHuman*> riflemen = Riflemen(false);
    ASSERT_FALSE(riflemen.empty()) << mLog.Text();
    OruInventoryModel* first = riflemen[0]->GetCurrentFirearm()->GetModel();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(riflemen[0]->mShownItem, first);
    EXPECT_GE(first->GetUserCount(), 2) << "the kit's and the shown hand's";
    const int32_t users = first->GetUserCount();
    OruInventoryModel* lit = gIOruDisplayMgr->LoadInventoryItemModel(KvString("RIFLE_AR7.KVM"), 1, 7);
    EXPECT_EQ(lit, first);
    EXPECT_EQ(first->GetItemValue(), 7);
    EXPECT_EQ(first->GetDrawPass(), 3u);
    OruInventoryModel* plain = gIOruDisplayMgr->LoadInventoryItemModel(KvString("rifle_ar7.kvm"), 0, 2);
    EXPECT_EQ(plain, first);
    EXPECT_EQ(first->GetItemValue(), 2);
    EXPECT_EQ(first->GetDrawPass(), 0u);
    EXPECT_EQ(first->GetUserCount(), users + 2);
    gIOruDisplayMgr->ReleaseInventoryItemModel(lit);
    gIOruDisplayMgr->ReleaseInventoryItemModel(plain);
    EXPECT_EQ(first->GetUserCount(), users);

    mLog.Clear();
    EXPECT_EQ(gIOruDisplayMgr->LoadInventoryItemModel(KvString("no_such_rifle.kvm"), 0, 0), nullptr);
    EXPECT_TRUE(mLog.Contains("InventoryItem: Could not load model no_such_rifle.kvm")) << mLog.Text();
}

// Pixels of a frame near a soldier's head: those of his face's skin and those of the evil twin's
// magenta checks.
struct FaceShown {
    int32_t skin = 0;
    int32_t magenta = 0;
};

// A yard soldier wears his own face on every part's head band from the moment his model is made,
// and the frame shows it on his head; typed at the console, "eviltwin" puts its texture there at
// his next blink, and his body keeps its camouflage.
TEST_F(InventoryModelsGameTest, AYardSoldierWearsHisFaceAndTheEvilTwinShowsAtHisNextBlink) {
    // The mission under way, as once a game has started: only then are the soldiers stepped,
    // and so only then do they blink. The AI is off so that he stands where the camera looks.
    gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
    gOruAIMgr->SetAIEnabled(false);
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    gKvGameMessageMgr->Post(replicate, 0);
    replicate->RemoveRef();
    RunFrame(20);
    ASSERT_TRUE(gIOruSimulationMgr->AreObjectsActive());

    const std::vector<SimHuman*> riflemen = Riflemen(false);
    ASSERT_FALSE(riflemen.empty()) << mLog.Text();
    SimHuman* soldier = riflemen.front();
    ASSERT_NE(soldier->mActorData, nullptr);
    const KvString face = KvFileName(soldier->mActorData->mModelFace).GetFileName();
    IMotionManager* character = soldier->GetMotion().GetCharacter();
    ASSERT_NE(character, nullptr);
    ASSERT_NE(soldier->mHeadTextures[0], nullptr) << "his face, made from his head";
    ASSERT_NE(soldier->mHeadTextures[1], nullptr) << "his blinking face";
    const int32_t parts = character->GetGeometrySlotCount();
    ASSERT_GE(parts, 2);
    for (int32_t i = 0; i < parts; ++i) {
        SCOPED_TRACE(i);
        KvGeometryObject* part = soldier->GetCharacterPartModel(i);
        ASSERT_NE(part, nullptr);
        ASSERT_EQ(part->mSubMeshes.size(), 2u) << "the body and the head band";
        EXPECT_TRUE(OruSubMeshShows(*part->mSubMeshes[0], KvString("soldier_woodland.kvb")));
        EXPECT_TRUE(OruSubMeshShows(*part->mSubMeshes[1], face)) << face.Chars();
    }
    KvGeometryObject* shown = character->GetCurrentModel();
    ASSERT_NE(shown, nullptr);
    const KvSubMesh& band = *shown->mSubMeshes[1];

    // Bare-headed, his hands empty, seen from 1.2 m in front of his head: the band lies a little
    // below the head's point, all round it.
    for (SimHuman::AttachSlot& slot : soldier->mAttachSlots) {
        slot.mLoaded = 0;
    }
    soldier->mHideHeldItem = 1;
    auto* head = dynamic_cast<KvNode*>(soldier->mAttachSlots[IHumanMotionOwner::kAttachHead].mNode);
    ASSERT_NE(head, nullptr);
    const auto look = [&](const char* frame) {
        for (int i = 0; i < 3; ++i) {
            const KvVector3 at = head->GetWorldPosition();
            const KvVector3 eye = at + 1.2f * soldier->GetFacingDirection();
            gIOruDisplayMgr->SetCameraPosition(eye);
            gIOruDisplayMgr->SetCameraLookDirection(at - eye);
            gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
            gIOruDisplayMgr->SetFieldOfView(0.7853982f);
            RunFrame(20);
        }
        TsDumpFrame(*mRenderer, frame, true);
        FaceShown seen;
        for (const uint32_t p : Around(head->GetWorldPosition() - KvVector3(0.0f, 0.0f, 0.07f), 20)) {
            const int32_t r = static_cast<int32_t>((p >> 16) & 0xFF);
            const int32_t g = static_cast<int32_t>((p >> 8) & 0xFF);
            const int32_t b = static_cast<int32_t>(p & 0xFF);
            // The face's skin, lit: the court's bricks are redder and their mortar paler.
            seen.skin += r > 100 && 10 * g > 6 * r && 100 * g < 85 * r && b + 15 < g ? 1 : 0;
            seen.magenta += r > 2 * g + 30 && b > 2 * g + 30 ? 1 : 0;
        }
        return seen;
    };
    const FaceShown before = look("yard_soldier_face");
    EXPECT_GT(before.skin, 150) << "his face on the band";
    EXPECT_EQ(before.magenta, 0);

    ASSERT_NE(KvConsole::Get(), nullptr);
    ASSERT_TRUE(KvConsole::Get()->ExecuteText(false, "eviltwin"));
    RunFrame(20);
    EXPECT_TRUE(OruSubMeshShows(band, face)) << "nothing changes until a texture is swapped";
    // His next blink brought forward to now; his own step closes his eyes.
    soldier->mHeadTextureTime = gKvClock->GetGameTime();
    const FaceShown twin = look("yard_soldier_eviltwin");
    const bool blinked = soldier->mAltHeadTexture != 0;
    const bool twinOnBand = OruSubMeshShows(band, KvString("eviltwin.kvb"));
    // The switch lasts the run; the other tests run without it.
    gKvDisplaySwitches.mEvilTwin = 0;
    EXPECT_TRUE(blinked) << "his eyes closed";
    EXPECT_TRUE(twinOnBand);
    EXPECT_TRUE(OruSubMeshShows(*shown->mSubMeshes[0], KvString("soldier_woodland.kvb")));
    EXPECT_GT(twin.magenta, 200) << "the checks on his head";
    EXPECT_LT(twin.skin, before.skin / 4);
}

} // namespace
