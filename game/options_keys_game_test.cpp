// The options' key bindings in the running game, worked with the pointer and the keyboard: the
// input page lists the actions by their texts; a key pressed in the key-capture dialog joins a
// row; the keys are saved under a typed name and loaded back from the list of key files; and
// once accepted, the new key walks the player's soldier in a quick mission of the training yard.
#include <SDL2/SDL.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "objects/human/sim_human.h"
#include "state/state_mgr.h"
#include "testsupport/game/menu_game_fixture.h"
#include "testsupport/game/running_game_fixture.h"
#include "testsupport/game/screen_driver.h"
#include "testsupport/platform/sdl_events.h"
#include "ui/framework/root_container.h"

namespace {

using Names = std::vector<std::string>;

// The sample font's text.
constexpr uint32_t kKeysWhite = 0xFFFFFFu;
// The selected row's text.
constexpr uint32_t kKeysAmber = 0xFFBF40u;

class OptionsKeysGameTest : public TsMenuGameTest {
protected:
    void SetUp() override {
        TsMenuGameTest::SetUp();
        TsCopySampleData(mRoot);
        EnterFolder();
    }
    std::string Text(std::initializer_list<const char*> path) const {
        return TsScreenDriver::TextOf(mDriver->Find(path));
    }
    int32_t Glyphs(std::initializer_list<const char*> path, uint32_t rgb = kKeysWhite) const {
        const KvComponent* c = mDriver->Find(path);
        if (!c) {
            return 0;
        }
        return mDriver->CountPixels(static_cast<uint32_t>(c->GetX()), static_cast<uint32_t>(c->GetY()),
                                    static_cast<uint32_t>(c->GetX() + c->GetWidth()),
                                    static_cast<uint32_t>(c->GetY() + c->GetHeight()), rgb);
    }
    std::string KeyRow(int32_t slot) const {
        const std::string row = "ACTION_KEY" + std::to_string(slot);
        return Text({"OPTIONS", "INPUT", "INPUT_ACTION_BOX", "INPUT_ACTION_LIST", row.c_str()});
    }
    // The forward row (the sixth of the defaults) given the key through the dialog.
    void GiveForwardTheKey(int32_t sdlScanCode) {
        ASSERT_TRUE(
            mDriver->Click({"OPTIONS", "INPUT", "INPUT_ACTION_BOX", "INPUT_ACTION_LIST", "ACTION_KEY5"}));
        ASSERT_TRUE(mDriver->Click({"OPTIONS", "INPUT", "MAP_KEY"}));
        ASSERT_EQ(mDriver->OpenScreens(), (Names{"OPTIONS", "DIALOG_KEYMAP"}));
        mDriver->TypeKey(sdlScanCode);
        ASSERT_EQ(mDriver->OpenScreens(), Names{"OPTIONS"}) << mLog.Text();
    }
    std::string ReadKeyFile(const char* name) const {
        std::ifstream in(mRoot.File(std::string("data/player/") + name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
};

TEST_F(OptionsKeysGameTest, AKeyGivenOnTheInputPageIsSavedLoadedAndWalksTheSoldier) {
    ASSERT_NO_FATAL_FAILURE(StartToMainMenu());
    ASSERT_TRUE(mDriver->Click({"MAIN", "OPTIONS"}));
    ASSERT_EQ(mDriver->OpenScreens(), Names{"OPTIONS"});
    mDriver->Frame();
    mDriver->WritePng("options_keys_input");
    // The defaults by their action texts, the mouse's keys by theirs.
    EXPECT_EQ(KeyRow(0), "Fire,Mouse 1");
    EXPECT_EQ(KeyRow(5), "Forward,W");
    EXPECT_EQ(Text({"OPTIONS", "INPUT", "MOUSE_TEXT"}), "1.0");
    // The selected row in amber, the others white.
    for (const int32_t slot : {0, 5, 11}) {
        const std::string row = "ACTION_KEY" + std::to_string(slot);
        EXPECT_GT(Glyphs({"OPTIONS", "INPUT", "INPUT_ACTION_BOX", "INPUT_ACTION_LIST", row.c_str()},
                         slot == 0 ? kKeysAmber : kKeysWhite),
                  20)
            << row;
    }
    EXPECT_GT(Glyphs({"OPTIONS", "INPUT", "MAP_KEY"}), 20);

    // The dialog names the row and its key, and the next key pressed joins the row.
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "INPUT", "INPUT_ACTION_BOX", "INPUT_ACTION_LIST", "ACTION_KEY5"}));
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "INPUT", "MAP_KEY"}));
    ASSERT_EQ(mDriver->OpenScreens(), (Names{"OPTIONS", "DIALOG_KEYMAP"}));
    EXPECT_EQ(Text({"DIALOG_KEYMAP", "TITLE"}), "Key for Forward: \"W\"");
    mDriver->Frame();
    mDriver->WritePng("options_keys_dialog");
    EXPECT_GT(Glyphs({"DIALOG_KEYMAP", "TITLE"}), 40) << "the title drawn over the options";
    mDriver->TypeKey(SDL_SCANCODE_ESCAPE);
    EXPECT_EQ(mDriver->OpenScreens(), (Names{"OPTIONS", "DIALOG_KEYMAP"})) << "Escape is no key to give";
    mDriver->TypeKey(SDL_SCANCODE_I);
    ASSERT_EQ(mDriver->OpenScreens(), Names{"OPTIONS"}) << mLog.Text();
    EXPECT_EQ(KeyRow(5), "Forward,W,I");
    mDriver->Frame();
    mDriver->WritePng("options_keys_bound");

    // Saved under a typed name, in lower case.
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "INPUT", "SAVE_KEYS"}));
    ASSERT_EQ(mDriver->OpenScreens(), (Names{"OPTIONS", "SAVE_KEYS"}));
    ASSERT_TRUE(mDriver->Click({"SAVE_KEYS", "NEW_SAVE"}));
    ASSERT_EQ(mDriver->OpenScreens(), (Names{"OPTIONS", "SAVE_KEYS", "DIALOG_EDIT"}));
    TsPushSdlText("Raid");
    mDriver->Frame();
    mDriver->Frame();
    EXPECT_EQ(Text({"DIALOG_EDIT", "EDIT"}), "Raid");
    EXPECT_GT(Glyphs({"DIALOG_EDIT", "EDIT"}), 10);
    mDriver->WritePng("options_keys_name");
    ASSERT_TRUE(mDriver->Click({"DIALOG_EDIT", "YES"}));
    ASSERT_EQ(mDriver->OpenScreens(), Names{"OPTIONS"}) << mLog.Text();
    EXPECT_NE(ReadKeyFile("raid.keys").find("<bind action = \"forward\" key1 = \"W\" key2 = \"I\"/>"),
              std::string::npos)
        << ReadKeyFile("raid.keys");

    // Another key, then the saved file loaded back from the list.
    ASSERT_NO_FATAL_FAILURE(GiveForwardTheKey(SDL_SCANCODE_J));
    EXPECT_EQ(KeyRow(5), "Forward,I,J");
    ASSERT_TRUE(mDriver->Click({"OPTIONS", "INPUT", "LOAD_KEYS"}));
    ASSERT_EQ(mDriver->OpenScreens(), (Names{"OPTIONS", "LOAD_KEYS"}));
    EXPECT_EQ(Text({"LOAD_KEYS", "BOX", "SAVE_LIST", "SAVE0"}), "DEFPLAYR");
    EXPECT_EQ(Text({"LOAD_KEYS", "BOX", "SAVE_LIST", "SAVE1"}), "RAID");
    mDriver->Frame();
    mDriver->WritePng("options_keys_load");
    EXPECT_GT(Glyphs({"LOAD_KEYS", "BOX", "SAVE_LIST", "SAVE1"}), 10);
    ASSERT_TRUE(mDriver->Click({"LOAD_KEYS", "BOX", "SAVE_LIST", "SAVE1"}));
    ASSERT_TRUE(mDriver->Click({"LOAD_KEYS", "LOAD"}));
    ASSERT_EQ(mDriver->OpenScreens(), Names{"OPTIONS"});
    EXPECT_EQ(KeyRow(5), "Forward,W,I");

    ASSERT_TRUE(mDriver->Click({"OPTIONS", "ACCEPT"}));
    ASSERT_TRUE(mDriver->FramesUntil([this] { return mDriver->OpenScreens() == Names{"MAIN"}; }, 5));
    EXPECT_STREQ(gOruStateMgr->GetOruOptions()->mDefaultKeyMappingFilename.Chars(), "raid.keys");
    EXPECT_NE(mRoot.Read("options.xml").find("raid.keys"), std::string::npos)
        << "the player's key file from now on";

    // The training yard from the quick mission, as the player starts it.
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] { return gOruStateMgr->GetLevel3() == 3 && mDriver->OpenScreens() == Names{"MAIN"}; }, 10));
    ASSERT_TRUE(mDriver->Click({"MAIN", "CUSTOM_MISSION"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "BOX", "MISSION_LIST", "MISSION_1"}));
    ASSERT_TRUE(mDriver->Click({"QUICK_MISSION", "ACCEPT"}));
    ASSERT_TRUE(
        mDriver->FramesUntil([this] { return mDriver->OpenScreens() == Names{"SINGLE_BRIEFING"}; }, 5))
        << mLog.Text();
    ASSERT_TRUE(mDriver->Click({"SINGLE_BRIEFING", "CONTINUE"}));
    ASSERT_TRUE(mDriver->FramesUntil(
        [this] { return gOruStateMgr->GetLevel3() == 6 && mDriver->OpenScreens().empty(); }, 40))
        << std::hex << gOruStateMgr->GetState() << " " << mLog.Text();
    auto* soldier = dynamic_cast<SimHuman*>(gKvGameObjectMgr->GetObject(KvControlledObjectId()));
    ASSERT_NE(soldier, nullptr);
    for (int32_t i = 0; i < 10; ++i) {
        mDriver->Frame();
    }
    // A key bound to nothing leaves him standing; the key given walks him.
    const struct {
        int32_t key;
        bool walks;
    } holds[] = {{SDL_SCANCODE_J, false}, {SDL_SCANCODE_I, true}};
    for (const auto& hold : holds) {
        SCOPED_TRACE(hold.key);
        const KvVector3 before = soldier->GetPosition();
        TsPushSdlKey(hold.key, true);
        for (int32_t i = 0; i < 40; ++i) {
            mDriver->Frame();
        }
        TsPushSdlKey(hold.key, false);
        mDriver->Frame();
        const KvVector3 moved = soldier->GetPosition() - before;
        const float distance = std::sqrt(moved.x * moved.x + moved.y * moved.y);
        if (hold.walks) {
            EXPECT_GT(distance, 0.5f) << mLog.Text();
        } else {
            EXPECT_LT(distance, 0.05f);
        }
    }
}

} // namespace
