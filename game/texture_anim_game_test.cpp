/*
 * Checks a three-frame flip-book texture in two ways: by the frame number its animation instance
 * holds, and by the colour of pixels the game presents. Time comes from the fixture's clock, which
 * RunFrame moves 20 ms per game update, so frame counts translate directly into animation time.
 * The first test builds a bare model and steps its animation by hand, while the second places a
 * sign in the mission and lets the game animate and draw it. Both end by giving the model's
 * animation a huge period and checking that the shown frame stays put.
 */
#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "effects/catalogue/effect_manager.h"
#include "effects/catalogue/texture_anim_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/files/file_name.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "game/oru_game_mgr.h"
#include "objects/scenery/sim_dynamic.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "scene/objects/node.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/mission/tagged_objects.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/png_file.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// The training mission running off-screen; a model wearing the sample flip-book sign is handed to
// the game's effects manager as a dynamic object's model is.
class TextureAnimGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        ASSERT_NO_FATAL_FAILURE(StartSampleMission("training_yard.mis"));
        ASSERT_NE(gOruEffectsMgr, nullptr);
        gOruEffectsMgr->SetWeather(0);
        RunFrame();
    }
    // The clock moves before the update, so each update sees 20 ms more: 25 frames make 500 ms, 30
    // make 600 ms.
    void RunFrame(int frames = 1) {
        for (int i = 0; i < frames; ++i) {
            mClock.AdvanceMs(20);
            gOruGameMgr->Update();
        }
    }
};

TEST_F(TextureAnimGameTest, TheSignsFlipBookTurnsWithTheGamesTimeAndATrackPeriodKeepsItsFrame) {
    KvSurface* sign = gKvRenderer->GetTextureMgr()->AcquireSurface(KvFileName("flipbook_sign.kvb"), 0, 1);
    ASSERT_NE(sign, nullptr) << mLog.Text();
    KvNode model;
    {
        auto geometry = std::make_unique<KvGeometryObject>();
        geometry->BuildBox(0.5f, 0.5f, 0.5f);
        // The layer is added before StartModelAnimations is called, so the sign's surface is
        // already on the material when the model is handed over.
        geometry->mSubMeshes[0]->GetMaterial()->AddLayer(gKvRenderer->GetTextureCLayer(sign, 0, 0, 0));
        model.AddChild(std::move(geometry));
    }
    // The geometry pointer was moved into the model and is now empty, so the mesh is reached
    // through the model's only child.
    KvSubMesh& mesh = *static_cast<KvGeometryObject*>(model.GetChild(0))->mSubMeshes[0];

    gIOruEffectsMgr->StartModelAnimations(&model);
    auto* anim = dynamic_cast<TextureAnimInstance*>(mesh.mTextureAnim.Get());
    ASSERT_NE(anim, nullptr) << "the game's effects manager starts the model's flip-book";
    EXPECT_EQ(anim->mKeep, 1);
    // Later checks count modulo 3 because of this number; index 2 below is the last frame.
    ASSERT_EQ(anim->mFrameCount, 3u);
    EXPECT_NE(anim->mFrameLayers[2], nullptr) << "the sample frames are found";

    // The sub-mesh's draw steps it at the game's frame time: 500 ms a frame.
    anim->Update();
    const int first = anim->mShownFrame;
    // 600 ms is more than one 500 ms frame and less than two, so the book turns once; from frame
    // 2, (2 + 1) % 3 gives 0.
    RunFrame(30);
    anim->Update();
    EXPECT_EQ(anim->mShownFrame, (first + 1) % 3);
    gKvWorldInterface->SetNodeAnimationPeriod(&model, 1e9f);
    const int held = anim->mShownFrame;
    // Each round lasts 600 ms, longer than one frame of the book, so a book still turning would
    // show up in the first round already.
    for (int i = 0; i < 4; ++i) {
        RunFrame(30);
        anim->Update();
        EXPECT_EQ(anim->mShownFrame, held) << "the stopped tracks keep their frame";
    }
    // The surface is released only after the last Update of the animation that shows it.
    gKvRenderer->GetTextureMgr()->ReleaseSurface(sign);
}

// The sample's flip-book sign placed in the training yard as map scenery tagged dynamic, as a map
// places its crates: the game makes it a dynamic object, whose first step starts the sign's
// animation, and the game's own frames show the sign red, green and blue in turn; stopped tracks
// hold the colour it shows.
TEST_F(TextureAnimGameTest, ADynamicSignInTheYardTurnsItsFramesInTheGamesPicture) {
    // The eye is 3 units from the sign at the same height, so the look direction is (3, 0, 0) and
    // the sign sits in the middle of the view.
    const KvVector3 eye(-9.0f, -7.5f, 1.5f);
    const KvVector3 at(-6.0f, -7.5f, 1.5f);
    KvSimRoom* simRoom = gKvSimScene ? gKvSimScene->FindRoomAt(at) : nullptr;
    ASSERT_NE(simRoom, nullptr) << "the start zone is inside the yard";
    auto* room = static_cast<KvWorldRoom*>(simRoom->mRenderRoom);
    ASSERT_NE(room, nullptr);
    auto* node = new KvNode;
    node->mName = "flipbook_sign<dyn>";
    ASSERT_TRUE(node->LoadModel(KvString("flipbook_sign.qob"), 0)) << mLog.Text();
    node->mLocalPosition = at;
    // The transform is brought up to date with the new position before the node goes to the world
    // object.
    node->UpdateTransform();
    KvWorldObject* object = gKvWorldScene->CreateObject();
    object->SetNode(node);
    object->SetPlacementMode(KvWorldObject::kNodeAsIs);
    object->SetRoom(room);
    CreateTaggedMapObject(object, object->GetNodeInterface(), true, nullptr);
    SimDynamic* sign = nullptr;
    // The new object's id is not known here, so ids 0 to 4096 are searched for the dynamic object
    // whose scene node is the sign's. The cast gives null for an empty id or another kind of
    // object, and the search goes on.
    for (int32_t id = 0; id <= 4096 && !sign; ++id) {
        auto* dynamic = dynamic_cast<SimDynamic*>(gKvGameObjectMgr->GetObject(id));
        sign = dynamic && dynamic->GetSceneNode() == object->GetNodeInterface() ? dynamic : nullptr;
    }
    ASSERT_NE(sign, nullptr) << mLog.Text();
    // The mission under way: its objects take part and the simulation steps them.
    gOruStateMgr->ChangeState(uint32_t{kKvMainStateInMission} << 24);
    ASSERT_TRUE(KvIsInMission());
    KvGameMessage* replicate = KvGameMessage::Create(kMsgID_SetReplication);
    replicate->AddBool(true);
    gKvGameMessageMgr->Post(replicate, 0);
    // Gives up this function's own reference once the message is posted; the pointer must not be
    // used after it.
    replicate->RemoveRef();

    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    // One game frame seen from the eye; the sign's centre as the game showed it.
    auto show = [&](int frames, const char* tag) {
        // The camera is set again before every frame, so each one is drawn from the eye whatever
        // the frame before left behind.
        for (int i = 0; i < frames; ++i) {
            gIOruDisplayMgr->SetCameraPosition(eye);
            gIOruDisplayMgr->SetCameraLookDirection(at - eye);
            gIOruDisplayMgr->SetCameraUpDirection(KvVector3(0.0f, 0.0f, 1.0f));
            gIOruDisplayMgr->SetFieldOfView(0.7853982f);
            gIOruDisplayMgr->SetCameraRoom(room);
            RunFrame();
        }
        float screen[4];
        gOruDisplayMgr->GetMainCamera()->ProjectToScreen(at, screen);
        // Pictures are written only when the variable is set. Its value is put straight before the
        // tag, so a folder needs its closing slash.
        if (const char* prefix = std::getenv("TESS_FRAME_DUMP")) {
            std::vector<uint32_t> pixels;
            for (uint32_t y = 0; y < 480; ++y) {
                for (uint32_t x = 0; x < 640; ++x) {
                    pixels.push_back(renderer->ReadPresentedPixel(x, y));
                }
            }
            TsWritePng(std::string(prefix) + tag + ".png", 640, 480, pixels);
        }
        // The projected centre is rounded to the nearest pixel. It must lie inside the picture,
        // since a negative coordinate would turn into a huge unsigned one.
        return renderer->ReadPresentedPixel(static_cast<uint32_t>(std::lround(screen[0])),
                                            static_cast<uint32_t>(std::lround(screen[1])));
    };
    // Which of red, green and blue a lit pixel leans to; -1 for none.
    auto hue = [](uint32_t pixel) {
        const int r = static_cast<int>((pixel >> 16) & 0xFF);
        const int g = static_cast<int>((pixel >> 8) & 0xFF);
        const int b = static_cast<int>(pixel & 0xFF);
        // A colour wins only if it is more than twice each other channel plus 20. Red 200, green
        // 80, blue 60 passes, as 200 is above 180 and 140; red 30 with 5 and 5 does not, as 30 is
        // not above 30, so near-black pixels give -1.
        if (r > 2 * g + 20 && r > 2 * b + 20) {
            return 0;
        }
        if (g > 2 * r + 20 && g > 2 * b + 20) {
            return 1;
        }
        if (b > 2 * r + 20 && b > 2 * g + 20) {
            return 2;
        }
        return -1;
    };

    const uint32_t first = show(3, "sign_first");
    KvNode* model = node;
    KvSubMesh* animated = nullptr;
    // The animation is looked up after the first frames have run, because the sign gets it from
    // the object's first step; with none found, animated stays null.
    model->ForEachSubMesh([&](KvSubMesh& mesh) {
        if (mesh.mTextureAnim.Get()) {
            animated = &mesh;
        }
    });
    ASSERT_NE(animated, nullptr) << "the dynamic object's first step started the sign's flip-book";
    // The test may start on any colour, since later checks count onward from this one.
    const int shown = hue(first);
    ASSERT_GE(shown, 0) << std::hex << first;
    // Half a second a frame: 25 game frames of 20 ms show the next colour.
    const uint32_t second = show(25, "sign_second");
    // The remainder wraps the order round: after blue, (2 + 1) % 3 expects red.
    EXPECT_EQ(hue(second), (shown + 1) % 3) << std::hex << second;
    const uint32_t third = show(25, "sign_third");
    EXPECT_EQ(hue(third), (shown + 2) % 3) << std::hex << third;
    // Stopped right after the third picture, so the colour to be held is the one two steps on from
    // the first.
    gKvWorldInterface->SetNodeAnimationPeriod(model, 1e9f);
    // The three rounds make 1500 ms, a full turn of the book that would end on the same colour
    // again, so the colour is checked after each round and not just at the end.
    for (int i = 0; i < 3; ++i) {
        const uint32_t held = show(25, "sign_held");
        EXPECT_EQ(hue(held), (shown + 2) % 3)
            << "the stopped tracks keep the sign's colour " << std::hex << held;
    }
}

} // namespace
