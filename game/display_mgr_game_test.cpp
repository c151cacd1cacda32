/*
 * Runs the game off-screen, or as a loopback server, and checks what its display manager does with
 * device resets, order keys, graphics options and server scripts. The HUD test reads whole frames
 * back as pixels and compares them across resets. The order test registers a listener for two
 * message ids, posts the keys and sorts what was heard. The other two compare renderer settings
 * with a table of limits, and a saved script with its own second save. The tests share the
 * fixture's clock and folder and the game's global managers, so a game has to be started before
 * the display is used.
 */
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "display/hud/progress_indicator.h"
#include "display/oru_display_mgr.h"
#include "foundation/files/file_name.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "render/device/gl_renderer.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/material_state.h"
#include "render/renderer/texture_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/state_mgr.h"
#include "testsupport/game/running_game.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/render/png_file.h"

namespace {

class DisplayMgrGameTest : public TsRunningGameTest {
protected:
    void SetUp() override {
        TsRunningGameTest::SetUp();
        EnterFolder();
    }
    // Moves the test's clock on by 50 ms before the one update, so the frames a test runs decide
    // how much time passes.
    void RunFrame() {
        mClock.AdvanceMs(50);
        gOruGameMgr->Update();
    }
    // The yard's mission running, its rifleman in the player's hands.
    bool PlayTheYard() {
        TsCopySampleData(mRoot);
        StartGameOffscreen();
        gOruGameMgr->Start();
        gOruGameMgr->Reset(0);
        TsLoadMissionFile("training_yard.mis");
        RunFrame();
        // Takes the first human, in order of id, whose inventory has a firearm at index 0. The
        // cast gives null for an id with no object or with one of another type, so gaps in the ids
        // are passed over. When none of the ids 0 to 256 fits, the method returns false and the
        // caller's assertion stops the test.
        for (int32_t id = 0; id <= 256; ++id) {
            auto* human = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(id));
            if (human && human->GetInventory()->IsFirearm(0)) {
                KvGameMessage* control = KvGameMessage::Create(kMsgID_ControlledObject);
                control->AddLong(human->GetId());
                KvPostToLocalPlayer(control);
                // Control is asked for by message, so a few frames are run before the HUD is
                // looked at.
                for (int frame = 0; frame < 4; ++frame) {
                    RunFrame();
                }
                return true;
            }
        }
        return false;
    }
    // The HUD alone over a black frame, read back.
    static std::vector<uint32_t> DrawHudFrame(KvGLRenderer& renderer) {
        // A mission's sky covers the frame, so its frames are not cleared to a colour.
        const uint8_t clearsColor = renderer.mClearColorTarget;
        // Forces a clear to opaque black for this one frame and puts the flag back straight after,
        // so later frames clear as the mission had set them.
        renderer.mClearColorTarget = 1;
        renderer.mClearColor = 0xFF000000u;
        EXPECT_TRUE(renderer.BeginFrame());
        EXPECT_TRUE(renderer.Clear(0));
        renderer.mClearColorTarget = clearsColor;
        gOruDisplayMgr->DrawHud();
        std::vector<uint32_t> pixels;
        pixels.reserve(640 * 480);
        // Reads row by row, which puts pixel (x, y) at index y * 640 + x, the layout Dump passes
        // on as 640 by 480. The reading is done before EndFrame, while the frame is still open.
        for (uint32_t y = 0; y < 480; ++y) {
            for (uint32_t x = 0; x < 640; ++x) {
                pixels.push_back(renderer.ReadPixel(x, y));
            }
        }
        EXPECT_TRUE(renderer.EndFrame(nullptr, true));
        return pixels;
    }
    // Writes a picture only when the environment variable names a folder; otherwise a test run
    // leaves no files.
    static void Dump(const std::vector<uint32_t>& pixels, const char* name) {
        if (const char* folder = std::getenv("TESS_UI_FRAME_DUMP")) {
            TsWritePng(std::string(folder) + "/" + name + ".png", 640, 480, pixels);
        }
    }
    static bool AnyMeshHoldsBuffers() {
        for (const KvColorMesh* mesh : KvColorMesh::GetDynamicRegistry()) {
            if (mesh->mVertexBuffer != 0 || mesh->mIndexBuffer != 0) {
                return true;
            }
        }
        return false;
    }
};

// The panels and the progress ring drawn, the device reset by a regained focus or by a round trip
// through another mode: the buffers all go and the HUD comes back pixel for pixel.
TEST_F(DisplayMgrGameTest, AResetDeviceDrawsTheHudAgainPixelForPixel) {
    ASSERT_TRUE(PlayTheYard()) << mLog.Text();
    auto* renderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
    ASSERT_NE(renderer, nullptr);
    const int32_t handle = gOruDisplayMgr->ShowProgressIndicator(0.4f, 0);
    gOruDisplayMgr->HideProgressIndicator(true, handle);
    const std::vector<uint32_t> before = DrawHudFrame(*renderer);
    Dump(before, "hud_before_reset");
    size_t lit = 0;
    for (uint32_t pixel : before) {
        // The mask drops alpha, so the cleared background 0xFF000000 counts as 0 and only pixels
        // with some colour are lit.
        lit += (pixel & 0xFFFFFFu) != 0 ? 1 : 0;
    }
    // Without this floor two black frames would compare equal and the test would pass with no HUD
    // at all.
    ASSERT_GT(lit, 2000u) << "the panels and the ring are drawn";
    // Buffers have to exist here, or finding none after the reset would prove nothing.
    ASSERT_TRUE(AnyMeshHoldsBuffers());

    const struct {
        const char* what;
        // Zero stands for no message and picks the branch that changes the mode.
        uint16_t focusId;
    } cases[] = {{"focus", kMsgID_WindowFocus}, {"activation", kMsgID_AppActive}, {"a mode change", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.focusId) {
            KvGameMessage* focus = KvGameMessage::Create(c.focusId);
            focus->AddBool(true);
            KvPostToLocalPlayer(focus);
            // No frame is run between the post and this check, so the buffers must already be gone
            // when the post returns.
            EXPECT_FALSE(AnyMeshHoldsBuffers()) << "every dynamic buffer went before the reset";
        } else {
            // The trip has to end at 640 by 480 again, because the first frame was read at that
            // size and is compared index by index.
            ASSERT_TRUE(
                gOruDisplayMgr->SetDisplayMode(800, 600, renderer->GetColorBits(), renderer->GetDepthBits()));
            ASSERT_TRUE(
                gOruDisplayMgr->SetDisplayMode(640, 480, renderer->GetColorBits(), renderer->GetDepthBits()));
            EXPECT_FALSE(AnyMeshHoldsBuffers());
        }
        const std::vector<uint32_t> after = DrawHudFrame(*renderer);
        Dump(after, "hud_after_reset");
        size_t differing = 0;
        for (size_t i = 0; i < after.size(); ++i) {
            differing += after[i] != before[i] ? 1 : 0;
        }
        EXPECT_EQ(differing, 0u);
    }
}

// What the order keys make the display post, as the fire teams hear it.
struct OrderListener {
    // Turns a message into text: its id, then three unsigned values and a signed one, as in "417 5
    // 6 7 2". A message without exactly four parameters leaves its id alone, which fails the
    // checks on the line's ending later.
    void Hear(KvGameMessage* message) {
        std::string line = std::to_string(message->GetId());
        if (message->GetParamCount() == 4) {
            for (int32_t i = 0; i < 3; ++i) {
                line += " " + std::to_string(message->GetParam(i)->GetULong());
            }
            line += " " + std::to_string(message->GetParam(3)->GetInt());
        }
        mHeard.push_back(line);
    }
    std::vector<std::string> mHeard;
};

// The yard's player leads his platoon: each order key reaches every fire team he has, with the
// order's index.
TEST_F(DisplayMgrGameTest, TheOrderKeysOfALeaderReachEachOfHisFireTeams) {
    TsCopySampleData(mRoot);
    StartGameOffscreen("-mission training_yard.mis -toe alpha_company.toe");
    gOruGameMgr->Setup();
    gOruGameMgr->Start();
    // Waits at most 100 frames, 5 seconds on the test's clock, for the mission to start and the
    // player to be given an object; 0xFFFFFFFF means he controls none yet.
    for (int frame = 0; frame < 100 && !(gOruSimulationMgr->IsMissionStarted() &&
                                         gOruStateMgr->GetControlledObjectId() != 0xFFFFFFFFu);
         ++frame) {
        RunFrame();
    }
    ASSERT_TRUE(gOruSimulationMgr->IsMissionStarted()) << mLog.Text();
    // The handlers keep a pointer to this local object, so both are unregistered before the first
    // assertion that could leave the test early.
    OrderListener listener;
    for (uint16_t id : {kMsgID_OrderMovementROE, kMsgID_OrderCombatROE}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<OrderListener>(&listener, &OrderListener::Hear), 0, 1);
    }
    for (uint16_t id : {kMsgID_AllTeamsAdvanceAtAllCosts, kMsgID_AllTeamsRecon}) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddBool(true);
        KvPostToLocalPlayer(key);
    }
    RunFrame();
    for (uint16_t id : {kMsgID_OrderMovementROE, kMsgID_OrderCombatROE}) {
        gKvGameMessageMgr->UnregisterProcessor(id, &listener);
    }
    ASSERT_FALSE(listener.mHeard.empty()) << mLog.Text();
    size_t movement = 0;
    size_t combat = 0;
    for (const std::string& line : listener.mHeard) {
        SCOPED_TRACE(line);
        // Matches only at the start of the line, and the space keeps a longer id from passing as
        // 417. With two ids registered, whatever is not 417 counts as combat.
        if (line.rfind("417 ", 0) == 0) {
            ++movement;
            // The last two characters are the space and the digit, so an index of 12 would give
            // "12" and not match " 2".
            EXPECT_EQ(line.substr(line.size() - 2), " 2") << "advance at all costs";
        } else {
            ++combat;
            EXPECT_EQ(line.substr(line.size() - 2), " 0") << "recon";
        }
    }
    // Something was heard, so equal counts also mean that neither order went missing.
    EXPECT_EQ(movement, combat) << "the same fire teams hear both";
}

// The graphics options as the display applies them at start and from the options screen.
TEST_F(DisplayMgrGameTest, TheGraphicsOptionsReachTheRendererWithinTheirLimits) {
    StartGameOffscreen();
    OruOptions* options = gOruStateMgr->GetOruOptions();
    ASSERT_NE(options, nullptr);
    KvRenderer* renderer = gOruDisplayMgr->GetRenderer();
    ASSERT_NE(renderer, nullptr);
    // The bias is held between -10 and 0: -12.5 becomes -10 and 0.7 becomes 0, while -0.5 and -3
    // pass unchanged. Detail 0 drops the most, 2 drops nothing, and 7, beyond the range, acts like
    // 2.
    const struct {
        float bias;
        float applied;
        int32_t detail;
        int32_t dropped;
        int32_t lowestDropped;
    } cases[] = {
        {-12.5f, -10.0f, 0, 2, 1},
        {0.7f, 0.0f, 1, 1, 0},
        {-0.5f, -0.5f, 2, 0, 0},
        {-3.0f, -3.0f, 7, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bias);
        options->mMipMapLODBias = c.bias;
        // All four details get the same value, so each category's record can be checked against
        // one row without knowing which option feeds it.
        options->mLevelTextureDetail = c.detail;
        options->mCharacterTextureDetail = c.detail;
        options->mEffectTextureDetail = c.detail;
        options->mUITextureDetail = c.detail;
        gOruDisplayMgr->ApplyGraphicsOptions();
        EXPECT_EQ(renderer->GetMaterialState()->mMipLodBias, c.applied);
        for (uint32_t category = 0; category < 4; ++category) {
            const KvTextureMgr::DetailRecord& record = renderer->GetTextureMgr()->GetDetailRecord(category);
            EXPECT_EQ(record.mHalvingsAtOrBelow, c.dropped) << category;
            EXPECT_EQ(record.mHalvingsAbove, c.lowestDropped) << category;
        }
    }
}

// Reads in binary so the bytes compare exactly. A file that cannot be opened gives an empty
// vector, which is why the caller checks for that before comparing.
std::vector<char> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A server asked for a rotation it does not have takes the default one; what it saves loads back
// and saves again to the same file.
TEST_F(DisplayMgrGameTest, TheServersRotationFallsBackToTheDefaultAndSavesWhatLoadsBack) {
    TsCopySampleData(mRoot);
    ASSERT_NO_FATAL_FAILURE(StartLoopbackServer());
    KvFileName missing("no_such_rotation.ass");
    ASSERT_TRUE(gOruDisplayMgr->LoadServerScript(missing)) << mLog.Text();
    // Loading rewrites the name it was given, so the caller learns which script was really taken.
    EXPECT_EQ(missing.GetFileName(), KvString("default.ass"));
    ASSERT_TRUE(gOruDisplayMgr->GetServerScript()->IsValid());
    KvFileName saved("saved.ass");
    ASSERT_TRUE(gOruDisplayMgr->SaveServerScript(saved)) << mLog.Text();
    KvFileName again("saved.ass");
    ASSERT_TRUE(gOruDisplayMgr->LoadServerScript(again)) << mLog.Text();
    // Shows that the saved file itself was loaded; after a fall back to the default, the
    // comparison below would say nothing about loading what was saved.
    EXPECT_EQ(again.GetFileName(), KvString("saved.ass"));
    KvFileName resaved("resaved.ass");
    ASSERT_TRUE(gOruDisplayMgr->SaveServerScript(resaved)) << mLog.Text();
    const std::vector<char> first = FileBytes(mRoot.File("data/save/script/saved.ass"));
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(FileBytes(mRoot.File("data/save/script/resaved.ass")), first);
}

} // namespace
