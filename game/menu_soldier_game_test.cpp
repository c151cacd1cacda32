// The menu soldier in the running game: the sample rifleman stands in a shell room behind the
// pre-game screen, drawn only inside the scene view's rectangle, idling, blinking and holding his
// rifle in his right hand; the UI data manager keeps him, the shell room and the motions.
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "animation/character/motion_manager_interface.h"
#include "data/files/actor_file.h"
#include "display/display_switches.h"
#include "display/model_textures.h"
#include "display/oru_display_mgr.h"
#include "foundation/memory/typed_values.h"
#include "framework/console/console.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "game/game_main.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_layer.h"
#include "render/models/model_cache.h"
#include "render/models/qob_loader.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "testsupport/game/frame_dump.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/png_file.h"
#include "testsupport/scene/map_builder.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/container.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/managers/ui_human.h"
#include "ui/managers/ui_scene_view.h"

namespace {

constexpr const char* kShellRoom = "menu_room.map";

KvSurface* SurfaceOf(KvRenderLayer* layer) {
    return layer && layer->mType == KvRenderLayer::kTextureC
               ? static_cast<KvTextureCLayer*>(layer)->mValues.mSurface
               : nullptr;
}

class MenuSoldierGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        TsCopySampleData(mRoot);
        WriteShellRoom();
        EnterFolder();
        ASSERT_NO_FATAL_FAILURE(StartGameOffscreen());
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        ASSERT_NE(mRenderer, nullptr);
        gOruGameMgr->Start();
        Frame();
        mActor = gIOruDataMgr->GetActorByName(KvString("rifleman_woodland.atr"));
        ASSERT_NE(mActor, nullptr) << mLog.Text();
    }
    // A floor the soldier stands on, the room the scene view looks into.
    void WriteShellRoom() {
        TsMapBuilder map;
        KvShaderRecord plaster;
        plaster.mTextureName = "plaster";
        plaster.mRecordVersion = 1;
        plaster.mStageValue1 = 4;
        plaster.mStageValue2 = 1;
        map.mFile.mShaders.mMaterials = {KvMaterialColors()};
        map.mFile.mShaders.mShaderRecords = {plaster};
        KvQOBSubMeshHeader header;
        header.mMaterial = 0;
        header.mTextures = {0};
        map.mFile.mShaders.mSubMeshHeaders = {header};
        map.Room("1", -20.0f, -10.0f, 20.0f, 10.0f);
        const std::vector<uint8_t> bytes = map.Bytes();
        std::ofstream out(mRoot.Path() + "/data/maps/" + kShellRoom, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void Frame(uint32_t ms = 20) {
        mClock.AdvanceMs(ms);
        gOruGameMgr->Update();
        PumpGameEvents();
    }
    // The view looking into the shell room from its normal preset.
    UISceneView& AttachShellRoom() {
        mRoom = gOruUIDataMgr->AcquireModel(KvString(kShellRoom));
        EXPECT_NE(mRoom, nullptr) << mLog.Text();
        UISceneView& view = *gOruUIDataMgr->GetSceneView();
        if (mRoom) {
            view.mScene = mRoom->mScene.get();
            view.mSceneHandle = mRoom->mScene->GetRoom(0);
        }
        view.mSmallView = 0;
        view.mOrientation = KvQuaternion();
        view.SetCameraPreset();
        return view;
    }
    UIHuman* StandSoldier(uint32_t pose) {
        UIHuman* soldier = gOruUIDataMgr->CreateHuman(KvString("UI_Soldier"));
        soldier->SetPose(pose);
        EXPECT_TRUE(soldier->Initialize(mActor)) << mLog.Text();
        if (soldier->GetCharacter()) {
            soldier->GetCharacter()->SetPosition(KvVector3(2.0f, -0.1f, 0.0f));
        }
        return soldier;
    }
    static KvGeometryObject* Rifle(UIHuman& soldier) {
        return soldier.LoadPartModel(KvString("rifle_ar7.kvm"));
    }
    // The frame being drawn, or with `presented` the one last shown, without alpha.
    std::vector<uint32_t> Pixels(bool presented) const {
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                pixels.push_back(
                    (presented ? mRenderer->ReadPresentedPixel(x, y) : mRenderer->ReadPixel(x, y)) &
                    0xFFFFFFu);
            }
        }
        return pixels;
    }
    std::vector<uint32_t> Shown() const { return Pixels(true); }
    // Where the soldier changed the frame without him, inside the view and outside it, how much
    // of that is below row 260, and how much inside changed again by the later frame.
    struct Changes {
        int32_t inside = 0;
        int32_t outside = 0;
        int32_t low = 0;
        int32_t moved = 0;
    };
    static Changes Compare(const std::vector<uint32_t>& empty, const std::vector<uint32_t>& first,
                           const std::vector<uint32_t>& later,
                           const UISceneView::Rect& view = UISceneView::kNormalRect) {
        Changes changes;
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                const size_t i = y * 640 + x;
                const bool changed = first[i] != empty[i];
                (InView(x, y, view) ? changes.inside : changes.outside) += changed ? 1 : 0;
                changes.low += changed && y >= 260 ? 1 : 0;
                changes.moved += InView(x, y, view) && first[i] != later[i] ? 1 : 0;
            }
        }
        return changes;
    }
    static bool InView(uint32_t x, uint32_t y, const UISceneView::Rect& r = UISceneView::kNormalRect) {
        return static_cast<float>(x) >= r.mLeft && static_cast<float>(x) < r.mRight &&
               static_cast<float>(y) >= r.mTop && static_cast<float>(y) < r.mBottom;
    }
    // With its soldier's page shown, behind which the figure stands.
    void OpenPregame() {
        TsPostOpenScreen("MULTI_PREGAME");
        Frame();
        Frame();
        auto* pregame = gOruUIMgr->GetRootContainer()->FindChildA("MULTI_PREGAME")->AsContainer();
        pregame->ClickComponent(u"ROSTERTAB1");
        Frame();
    }

    KvGLRenderer* mRenderer = nullptr;
    ActorFile* mActor = nullptr;
    UIModelEntry* mRoom = nullptr;
};

// The UI data manager is the running game's: it has its scene view on the display's scene
// camera, and its soldiers are found by name, the first of two namesakes first. Leaving game
// mode 3 shuts every soldier down and keeps them listed.
TEST_F(MenuSoldierGameTest, SoldiersAreFoundByNameAndShutDownLeavingTheMenus) {
    ASSERT_EQ(gOruUIDataMgr, gKvUIDataMgr);
    ASSERT_NE(gOruUIDataMgr->GetSceneView(), nullptr);
    EXPECT_EQ(gOruUIDataMgr->GetSceneView()->mCamera, gOruDisplayMgr->GetWorldCamera());
    UIHuman* first = StandSoldier(2);
    UIHuman* second = gOruUIDataMgr->CreateHuman(KvString("UI_Soldier"));
    ASSERT_TRUE(second->Initialize(mActor));
    EXPECT_EQ(gOruUIDataMgr->FindHuman(KvString("UI_Soldier")), first);
    EXPECT_EQ(gOruUIDataMgr->FindHuman(KvString("ui_soldier")), nullptr);
    ASSERT_TRUE(first->IsInitialized());

    KvGameMessage* change = KvGameMessage::Create(kMsgID_GameStateChanged);
    change->AddParam(KvULong::CreateWith(0x00020000u));
    change->AddParam(KvULong::CreateWith(0x00030000u));
    gOruUIDataMgr->OnGameStateChanged(change);
    change->Release();
    EXPECT_FALSE(first->IsInitialized());
    EXPECT_FALSE(second->IsInitialized());
    EXPECT_EQ(gOruUIDataMgr->GetHumanCount(), 2);
    gOruUIDataMgr->DestroyHuman(first);
    gOruUIDataMgr->DestroyHuman(first);
    EXPECT_EQ(gOruUIDataMgr->GetHumanCount(), 1);
    EXPECT_EQ(gOruUIDataMgr->GetHuman(0), second);
}

// A model file is loaded once and shared by count; a missing one gives nothing and caches
// nothing.
TEST_F(MenuSoldierGameTest, TheModelCacheSharesAFileByCount) {
    UIModelEntry* entry = gOruUIDataMgr->AcquireModel(KvString(kShellRoom));
    ASSERT_NE(entry, nullptr) << mLog.Text();
    ASSERT_EQ(entry->mScene->GetRoomCount(), 1);
    // The floor's material is named by its texture, whatever the letter case or the folder.
    KvGeometryObject* floor = entry->mScene->GetRoom(0)->mGeometry;
    ASSERT_NE(floor, nullptr);
    EXPECT_EQ(entry->FindObjectWithMaterial(KvString("plaster.kvb")), floor);
    ASSERT_FALSE(floor->mSubMeshes.empty());
    EXPECT_EQ(entry->FindMaterialSlot(KvString("data\\textures\\PLASTER.kvb")),
              floor->mSubMeshes.front().get());
    EXPECT_EQ(entry->FindObjectWithMaterial(KvString("head.kvb")), nullptr);
    EXPECT_EQ(entry->FindMaterialSlot(KvString("head.kvb")), nullptr);
    EXPECT_EQ(gOruUIDataMgr->AcquireModel(KvString(kShellRoom)), entry);
    EXPECT_EQ(entry->mRefCount, 2u);
    EXPECT_EQ(gOruUIDataMgr->GetModelCount(), 1);
    gOruUIDataMgr->ReleaseModel(entry);
    EXPECT_EQ(gOruUIDataMgr->GetModelCount(), 1);
    gOruUIDataMgr->ReleaseModel(entry);
    EXPECT_EQ(gOruUIDataMgr->GetModelCount(), 0);
    gOruUIDataMgr->ReleaseModel(entry);
    EXPECT_EQ(gOruUIDataMgr->AcquireModel(KvString("no_such_room.map")), nullptr);
    EXPECT_EQ(gOruUIDataMgr->GetModelCount(), 0);
}

// The sample rifleman as a menu soldier: a second Initialize reuses what is loaded, another face
// loads him again; his kit is on him, his hand item follows his right hand; the first blink
// comes 5 s after he is loaded; and a shut-down gives each face texture back once.
TEST_F(MenuSoldierGameTest, TheRiflemanLoadsOnceBlinksAndHoldsHisRifle) {
    AttachShellRoom();
    UIHuman* soldier = StandSoldier(2);
    ASSERT_TRUE(soldier->IsInitialized());
    EXPECT_EQ(soldier->GetLoadCount(), 1u);
    EXPECT_TRUE(soldier->Initialize(mActor));
    EXPECT_EQ(soldier->GetLoadCount(), 1u);
    ASSERT_NE(soldier->GetModelNode(), nullptr);
    EXPECT_TRUE(soldier->IsAttachmentLoaded(0)) << "the helmet";
    EXPECT_TRUE(soldier->IsAttachmentLoaded(4)) << "the pack";
    EXPECT_FALSE(soldier->IsAttachmentLoaded(1));
    ASSERT_NE(soldier->GetFaceTexture(), nullptr) << "the head part's own layer, of his face";
    ASSERT_NE(soldier->GetBlinkTexture(), nullptr);

    ActorFile otherFace;
    otherFace.mModelNames = mActor->mModelNames;
    otherFace.mModelFace = KvString("face_marksman.kvb");
    otherFace.mBlinkFaceName = mActor->mBlinkFaceName;
    otherFace.mHeadAttachment = mActor->mHeadAttachment;
    ASSERT_TRUE(soldier->Initialize(&otherFace));
    EXPECT_EQ(soldier->GetLoadCount(), 2u);
    EXPECT_FALSE(soldier->IsAttachmentLoaded(4)) << "no pack on this one";
    ASSERT_TRUE(soldier->Initialize(mActor));
    EXPECT_EQ(soldier->GetLoadCount(), 3u);

    const float loaded = soldier->GetNextBlinkTime() - UIHuman::kFirstBlinkDelay;
    soldier->AttachHandItem(Rifle(*soldier), 0);
    const UIHumanItemSlot& hand = soldier->GetItemSlot(0);
    EXPECT_TRUE(hand.mActive);
    EXPECT_STREQ(hand.mPointName.Chars(), "RHand");
    ASSERT_NE(hand.mNode, nullptr);
    EXPECT_EQ(hand.mNode->GetChildCount(), 1u);
    // The sample soldier's head band, made with "head.kvb", shows his face; his body keeps its
    // camouflage.
    KvGeometryObject* model = soldier->GetModelNode();
    ASSERT_EQ(model->mSubMeshes.size(), 2u);
    const KvSubMesh& skin = *model->mSubMeshes[1];
    ASSERT_NE(OruSubMeshTexture(skin), nullptr);
    EXPECT_EQ(OruSubMeshTexture(skin), SurfaceOf(soldier->GetFaceTexture()));
    EXPECT_TRUE(OruSubMeshShows(skin, KvString("face_rifleman.kvb")));
    EXPECT_TRUE(OruSubMeshShows(*model->mSubMeshes[0], KvString("soldier_woodland.kvb")));
    // The eyes close at the first frame past 5 s, for less than 0.3 s.
    for (;;) {
        Frame(100);
        const float now = gKvClock->GetRealTime();
        soldier->UpdateBoneAim();
        if (now > loaded + UIHuman::kFirstBlinkDelay) {
            EXPECT_TRUE(soldier->IsBlinking());
            EXPECT_EQ(OruSubMeshTexture(skin), SurfaceOf(soldier->GetBlinkTexture()));
            EXPECT_LT(soldier->GetNextBlinkTime() - now, UIHuman::kBlinkClosed);
            break;
        }
        EXPECT_FALSE(soldier->IsBlinking()) << now - loaded;
        EXPECT_EQ(OruSubMeshTexture(skin), SurfaceOf(soldier->GetFaceTexture()));
    }
    KvVector3 p;
    KvQuaternion q;
    ASSERT_TRUE(soldier->GetMotionManager()->GetBoneTransform(KvString("RHand"), p, q));
    EXPECT_FLOAT_EQ(hand.mNode->GetLocalPosition().x, p.x);
    EXPECT_FLOAT_EQ(hand.mNode->GetLocalPosition().z, p.z);

    soldier->AttachHandItem(nullptr, 0);
    EXPECT_EQ(hand.mNode->GetChildCount(), 0u);
    EXPECT_TRUE(hand.mActive);
    for (int i = 1; i < UIHuman::kItemSlotCount; ++i) {
        EXPECT_FALSE(soldier->GetItemSlot(i).mActive) << i;
    }

    // A reference of the test's own keeps the face layer to count on.
    KvRenderLayer* face = soldier->GetFaceTexture();
    face->AddRef();
    const uint32_t held = face->mRefCount;
    soldier->Shutdown();
    EXPECT_LT(face->mRefCount, held) << "his own reference given back";
    const uint32_t after = face->mRefCount;
    soldier->Shutdown();
    EXPECT_EQ(face->mRefCount, after) << "once";
    EXPECT_EQ(soldier->GetFaceTexture(), nullptr);
    EXPECT_FALSE(soldier->IsInitialized());
    face->Release();
}

// A bare-headed soldier without a pack shows his face on his head band; typed at the console,
// "eviltwin" puts its magenta checks there instead, and his body keeps its camouflage.
TEST_F(MenuSoldierGameTest, TheEvilTwinShowsWhereTheMenuSoldiersFaceGoes) {
    UISceneView& view = AttachShellRoom();
    ActorFile bare;
    bare.mModelNames = mActor->mModelNames;
    bare.mModelFace = mActor->mModelFace;
    bare.mBlinkFaceName = mActor->mBlinkFaceName;
    struct Shown {
        int32_t magenta = 0;
        bool faceOnBand = false;
        bool evilTwinOnBand = false;
    };
    const auto stand = [&](const char* name) {
        UIHuman* soldier = gOruUIDataMgr->CreateHuman(KvString(name));
        soldier->SetPose(0);
        EXPECT_TRUE(soldier->Initialize(&bare)) << mLog.Text();
        Shown shown;
        const KvGeometryObject* model = soldier->GetModelNode();
        if (!model || model->mSubMeshes.size() != 2 || !soldier->GetCharacter()) {
            ADD_FAILURE() << "no head band";
            return shown;
        }
        EXPECT_TRUE(OruSubMeshShows(*model->mSubMeshes[0], KvString("soldier_woodland.kvb")));
        shown.faceOnBand = OruSubMeshShows(*model->mSubMeshes[1], KvString("face_rifleman.kvb"));
        shown.evilTwinOnBand = OruSubMeshShows(*model->mSubMeshes[1], KvString("eviltwin.kvb"));
        soldier->GetCharacter()->SetPosition(KvVector3(2.0f, -0.1f, 0.0f));
        soldier->UpdateBoneAim();
        mRenderer->BeginFrame();
        mRenderer->Clear(0);
        view.Render();
        const std::vector<uint32_t> pixels = Pixels(false);
        if (const char* folder = std::getenv("TESS_UI_FRAME_DUMP")) {
            TsWritePng(std::string(folder) + "/menu_soldier_" + name + ".png", 640, 480, pixels);
        }
        mRenderer->EndFrame(nullptr, false);
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                const uint32_t p = pixels[y * 640 + x];
                const int32_t r = static_cast<int32_t>((p >> 16) & 0xFF);
                const int32_t g = static_cast<int32_t>((p >> 8) & 0xFF);
                const int32_t b = static_cast<int32_t>(p & 0xFF);
                shown.magenta += InView(x, y) && r > 2 * g + 30 && b > 2 * g + 30 ? 1 : 0;
            }
        }
        gOruUIDataMgr->DestroyHuman(soldier);
        return shown;
    };
    const Shown face = stand("face");
    EXPECT_TRUE(face.faceOnBand);
    EXPECT_EQ(face.magenta, 0);

    ASSERT_NE(KvConsole::Get(), nullptr);
    ASSERT_TRUE(KvConsole::Get()->ExecuteText(false, "eviltwin"));
    const Shown twin = stand("eviltwin");
    // The switch lasts the run; the other tests run without it.
    gKvDisplaySwitches.mEvilTwin = 0;
    EXPECT_TRUE(twin.evilTwinOnBand);
    EXPECT_FALSE(twin.faceOnBand);
    EXPECT_GT(twin.magenta, 20) << "the checks on his head";
}

// What a soldier holds stays his until he is shut down, whatever empties the hand it was in: the
// rifle he put down is still loaded beside the one he took up, a second soldier's rifle outlives
// the first soldier and is still drawn from, and once both are gone the cache holds what it held
// before them.
TEST_F(MenuSoldierGameTest, AHandItemStaysTheSoldiersUntilHeIsShutDown) {
    AttachShellRoom();
    KvModelCache& cache = *mRenderer->GetModelCache();
    const uint32_t before = cache.GetModelCount();
    UIHuman* first = StandSoldier(2);
    UIHuman* second = gOruUIDataMgr->CreateHuman(KvString("UI_Soldier1"));
    ASSERT_TRUE(second->Initialize(mActor));
    const uint32_t standing = cache.GetModelCount();

    KvGeometryObject* putDown = Rifle(*first);
    ASSERT_NE(putDown, nullptr) << mLog.Text();
    first->AttachHandItem(putDown, 0);
    KvGeometryObject* taken = Rifle(*first);
    first->AttachHandItem(taken, 0);
    KvGeometryObject* other = Rifle(*second);
    second->AttachHandItem(other, 0);
    EXPECT_EQ(cache.GetModelCount(), standing + 3);
    EXPECT_TRUE(cache.Owns(putDown));
    first->AttachHandItem(nullptr, 0);
    EXPECT_TRUE(cache.Owns(taken)) << "an emptied hand gives nothing back";

    gOruUIDataMgr->DestroyHuman(first);
    ASSERT_TRUE(cache.Owns(other));
    ASSERT_EQ(second->GetItemSlot(0).mNode->GetChildCount(), 1u);
    EXPECT_EQ(second->GetItemSlot(0).mNode->GetChild(0), other);
    second->UpdateBoneAim();
    Frame();
    gOruUIDataMgr->DestroyHuman(second);
    EXPECT_EQ(cache.GetModelCount(), before);
}

// Standing in pose 0 the soldier never idles; in pose 2 his first idle comes within 2 s.
TEST_F(MenuSoldierGameTest, OnlyAPoseOtherThanZeroIdles) {
    AttachShellRoom();
    UIHuman* still = StandSoldier(0);
    UIHuman* idler = gOruUIDataMgr->CreateHuman(KvString("idler"));
    idler->SetPose(2);
    ASSERT_TRUE(idler->Initialize(mActor));
    bool idled = false;
    for (int i = 0; i < 40; ++i) {
        Frame(100);
        still->UpdateBoneAim();
        idler->UpdateBoneAim();
        EXPECT_FALSE(still->IsIdlePlaying()) << i;
        idled = idled || idler->IsIdlePlaying();
    }
    EXPECT_TRUE(idled);
    EXPECT_NE(still->GetMotionManager()->GetChannelMotion(KvString()), nullptr) << "the pose-0 base plays";
}

// A soldier whose character does not load is refused with the actor's name and is neither posed
// nor drawn.
TEST_F(MenuSoldierGameTest, ASoldierWithoutAModelIsRefusedAndNotPosed) {
    ActorFile ghost;
    ghost.mActorName = KvString("GHOST");
    ghost.mModelNames.Add(KvString("no_such_soldier.kvm"));
    UIHuman* soldier = gOruUIDataMgr->CreateHuman(KvString("ghost"));
    EXPECT_FALSE(soldier->Initialize(&ghost));
    EXPECT_FALSE(soldier->IsInitialized());
    EXPECT_TRUE(mLog.Contains("UIHuman: Could not load character: no_such_soldier.kvm\n")) << mLog.Text();
    EXPECT_TRUE(mLog.Contains("UIHuman: Could not initialize models for GHOST\n")) << mLog.Text();
    soldier->UpdateBoneAim();
    EXPECT_EQ(soldier->GetCharacter(), nullptr);
}

// A helmet that is not there, and a far level of detail that is not there, are each logged once
// and left off; the soldier stands without them.
TEST_F(MenuSoldierGameTest, AMissingAttachmentIsLoggedOnceAndLeftHidden) {
    AttachShellRoom();
    ActorFile bareHeaded;
    bareHeaded.mModelNames = mActor->mModelNames;
    bareHeaded.mModelNames.Add(KvString("no_such_lod.kvm"));
    bareHeaded.mModelFace = mActor->mModelFace;
    bareHeaded.mBlinkFaceName = mActor->mBlinkFaceName;
    bareHeaded.mHeadAttachment = KvString("no_such_helmet.kvm");
    UIHuman* soldier = gOruUIDataMgr->CreateHuman(KvString("UI_Soldier"));
    ASSERT_TRUE(soldier->Initialize(&bareHeaded)) << mLog.Text();
    soldier->UpdateBoneAim();
    EXPECT_FALSE(soldier->IsAttachmentLoaded(0));
    ASSERT_NE(soldier->GetAttachmentNode(0), nullptr);
    EXPECT_TRUE(soldier->GetAttachmentNode(0)->IsHidden());
    EXPECT_NE(soldier->GetModelNode(), nullptr) << "the nearest level stands";
    const std::string text = mLog.Text();
    for (const std::string line : {"UIHuman: Could not load model no_such_helmet.kvm\n",
                                   "UIHuman: Could not load character: no_such_lod.kvm\n"}) {
        const size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos) << text;
        EXPECT_EQ(text.find(line, at + 1), std::string::npos) << text;
    }
}

// The pre-game screen shows its own soldier in the scene view, over the ground of its shell map
// and through the view's small preset: he changes the frame only inside that rectangle, the chat
// box stays over his legs, and the screen poses him every frame, blinking but never idling.
TEST_F(MenuSoldierGameTest, ThePregameScreenDrawsItsSoldierInsideTheSmallViewRectangle) {
    OpenPregame();
    UIHuman* soldier = gOruUIDataMgr->FindHuman(KvString("UI_Soldier"));
    ASSERT_NE(soldier, nullptr) << "the pregame's own figure";
    EXPECT_EQ(soldier->GetPose(), 0u);
    const UISceneView& view = *gOruUIDataMgr->GetSceneView();
    EXPECT_EQ(view.mSmallView, 1);
    ASSERT_NE(view.mScene, nullptr) << "the pregame's shell ground: " << mLog.Text();
    Frame();
    const std::vector<uint32_t> empty = Shown();
    TsDumpPresentedPng(*mRenderer, "menu_soldier_pregame_empty");
    ASSERT_TRUE(soldier->Initialize(mActor)) << mLog.Text();
    soldier->AttachHandItem(Rifle(*soldier), 0);
    Frame();
    Frame();
    const std::vector<uint32_t> first = Shown();
    TsDumpPresentedPng(*mRenderer, "menu_soldier_pregame_a");

    // The screen alone poses him: within the next 7 s he blinks, never idles, and the rifle
    // stays in his right hand.
    bool blinked = false;
    for (int i = 0; i < 70; ++i) {
        Frame(100);
        EXPECT_FALSE(soldier->IsIdlePlaying()) << i;
        blinked = blinked || soldier->IsBlinking();
        KvVector3 p;
        KvQuaternion q;
        ASSERT_TRUE(soldier->GetMotionManager()->GetBoneTransform(KvString("RHand"), p, q));
        const KvVector3 held = soldier->GetItemSlot(0).mNode->GetLocalPosition();
        EXPECT_FLOAT_EQ(held.x, p.x) << i;
        EXPECT_FLOAT_EQ(held.y, p.y) << i;
        EXPECT_FLOAT_EQ(held.z, p.z) << i;
    }
    EXPECT_TRUE(blinked);
    const std::vector<uint32_t> later = Shown();
    TsDumpPresentedPng(*mRenderer, "menu_soldier_pregame_b");

    const Changes changes = Compare(empty, first, later, UISceneView::kSmallRect);
    EXPECT_GT(changes.inside, 2000);
    EXPECT_EQ(changes.outside, 0);
    EXPECT_GT(changes.moved, 0) << "he stands, but he is posed";
    // His legs stand where the chat box covers the view: none of him shows through it.
    const KvComponent* chat =
        gOruUIMgr->GetRootContainer()->FindChildA("MULTI_PREGAME")->AsContainer()->FindChildA("CHATBOX");
    ASSERT_NE(chat, nullptr);
    int32_t throughChat = 0;
    int32_t covered = 0;
    for (int32_t y = chat->GetY(); y < chat->GetY() + chat->GetHeight() && y < 480; ++y) {
        for (int32_t x = chat->GetX(); x < chat->GetX() + chat->GetWidth() && x < 640; ++x) {
            if (!InView(static_cast<uint32_t>(x), static_cast<uint32_t>(y), UISceneView::kSmallRect)) {
                continue;
            }
            ++covered;
            throughChat += first[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)] !=
                                   empty[static_cast<size_t>(y) * 640 + static_cast<size_t>(x)]
                               ? 1
                               : 0;
        }
    }
    EXPECT_GT(covered, 0) << "the chat box lies over the view";
    EXPECT_EQ(throughChat, 0);
}

// The scene view alone, as a menu draws it between its controls: the soldier with his helmet,
// pack and rifle fills part of the view's rectangle and nothing outside it, legs included, and
// he moves from one frame to the next.
TEST_F(MenuSoldierGameTest, TheSceneViewDrawsTheSoldierOnlyInItsRectangle) {
    UISceneView& view = AttachShellRoom();
    UIHuman* soldier = StandSoldier(2);
    soldier->AttachHandItem(Rifle(*soldier), 0);
    auto draw = [&](const char* name) {
        mRenderer->BeginFrame();
        mRenderer->Clear(0);
        view.Render();
        std::vector<uint32_t> pixels = Pixels(false);
        if (const char* folder = std::getenv("TESS_UI_FRAME_DUMP")) {
            TsWritePng(std::string(folder) + "/" + name + ".png", 640, 480, pixels);
        }
        mRenderer->EndFrame(nullptr, false);
        return pixels;
    };
    // The room's floor alone, then with the soldier on it.
    soldier->GetCharacter()->SetRoom(nullptr);
    const std::vector<uint32_t> empty = draw("scene_view_empty");
    soldier->UpdateBoneAim();
    const std::vector<uint32_t> first = draw("scene_view_a");
    for (int i = 0; i < 8; ++i) {
        Frame(100);
        soldier->UpdateBoneAim();
    }
    const std::vector<uint32_t> later = draw("scene_view_b");
    const Changes changes = Compare(empty, first, later);
    int32_t clearInside = 0;
    int32_t drawnOutside = 0;
    for (uint32_t y = 0; y < 480; ++y) {
        for (uint32_t x = 0; x < 640; ++x) {
            const uint32_t pixel = first[y * 640 + x];
            clearInside += InView(x, y) && pixel == 0 ? 1 : 0;
            drawnOutside += !InView(x, y) && pixel != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(clearInside, 0) << "the view shows the clear colour above the floor";
    EXPECT_EQ(drawnOutside, 0);
    EXPECT_GT(changes.inside, 2000);
    EXPECT_EQ(changes.outside, 0);
    EXPECT_GT(changes.low, 200) << "his legs";
    EXPECT_GT(changes.moved, 20);
}

} // namespace
