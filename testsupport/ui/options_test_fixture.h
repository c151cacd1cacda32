#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/files/campaign_state_file.h"
#include "display/input_impl.h"
#include "display/key_mapping.h"
#include "display/oru_input_mgr.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "platform/files/path.h"
#include "render/renderer/renderer.h"
#include "state/records/game_records.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/lobby_state.h"
#include "testsupport/ui/menu_game.h"
#include "testsupport/ui/sample_shell.h"
#include "testsupport/ui/ui_builder.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/options_screen.h"

// The state word of the shell in single player, of a mission played, and of a hosted lobby.
inline constexpr uint32_t kOptShellWord = 0x03010000u;
inline constexpr uint32_t kOptMissionWord = 0x06010000u;
inline constexpr uint32_t kOptHostingWord = 0x03021000u;
inline constexpr uint32_t kOptJoinedWord = 0x03031000u;

// The state manager as the options screen reads it: the live options in the test's game folder,
// the state word and flags a test sets, and the local player's record as the lobby keeps it.
class OptTestState final : public TsLobbyStateMgr {
public:
    OptTestState() : mPlayer(new OruPlayerInfo()) {}
    ~OptTestState() override { mPlayer->RemoveRef(); }
    OptTestState(const OptTestState&) = delete;
    OptTestState& operator=(const OptTestState&) = delete;

    KvOptions* GetOptions() const override { return &mOptions; }
    KvDirectories* GetDirectories() const override { return &mDirectories; }
    uint32_t GetState() const override { return mWord; }
    uint8_t GetLevel3() const override { return static_cast<uint8_t>(mWord >> 24); }
    uint8_t GetLevel2() const override { return static_cast<uint8_t>(mWord >> 16); }
    bool Level3Is6() const override { return GetLevel3() == 6; }
    bool IsMissionPlaying() const override { return GetLevel3() == 6; }
    bool Level2Is1() const override { return GetLevel2() == 1; }
    bool Level2Is2() const override { return GetLevel2() == 2; }
    bool Level2Is3() const override { return GetLevel2() == 3; }
    bool Level2Is2Or3() const override { return Level2Is2() || Level2Is3(); }
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    OruOptions* CreateDefaultOptions() const override {
        return new OruOptions(KvMachineClass{1200, 512ull << 20});
    }
    // The name the server knows is what the options said the last time it was asked.
    KvPlayerInfo* GetLocalPlayerInfo() override {
        mPlayer->mUserName = mOptions.mPlayerName;
        mPlayer->mSystemId = mSlot;
        return mPlayer;
    }

    mutable OruDirectories mDirectories;
    uint32_t mWord = kOptShellWord;
    uint32_t mFlags = 0;
    int8_t mSlot = 2;
    OruPlayerInfo* mPlayer;
};

// The display's size, and what the screen asks of it.
class OptTestDisplay final : public OruDefaultDisplayMgr {
public:
    OptTestDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~OptTestDisplay() { gIOruDisplayMgr = mPrevious; }
    OptTestDisplay(const OptTestDisplay&) = delete;
    OptTestDisplay& operator=(const OptTestDisplay&) = delete;

    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }
    void SetGamma(float gamma) override {
        mGammas.push_back(gamma);
        if (mRenderer) {
            mRenderer->SetGamma(gamma);
        }
    }
    bool ApplyVideoSettings(uint32_t width, uint32_t height) override {
        mModes.push_back(std::to_string(width) + "x" + std::to_string(height));
        return mTakesModes;
    }
    void SetTextureDetail(uint32_t category, int32_t level, bool reload) override {
        mTextures.push_back("detail " + std::to_string(category) + " " + std::to_string(level) +
                            (reload ? " reload" : ""));
    }
    void SetDefaultMipMapping(bool on) override { mTextures.push_back(on ? "mip on" : "mip off"); }
    void SetTextureCompression(bool on) override { mTextures.push_back(on ? "compress on" : "compress off"); }
    void SetHudShown(bool on) override { mHudShown = on; }

    int32_t mWidth = 640;
    int32_t mHeight = 480;
    std::vector<float> mGammas;
    std::vector<std::string> mModes;
    // The texture settings changed at once, as notes in order.
    std::vector<std::string> mTextures;
    bool mHudShown = true;
    bool mTakesModes = true;
    // When set, the gamma goes on to this renderer, which sends the display its ramp.
    KvRenderer* mRenderer = nullptr;

private:
    IOruDisplayMgr* mPrevious;
};

// The machine's local addresses, as a test gives them.
class OptTestNetwork final : public OruDefaultNetworkMgr {
public:
    OptTestNetwork() : mPrevious(gIOruNetworkMgr) { gIOruNetworkMgr = this; }
    ~OptTestNetwork() { gIOruNetworkMgr = mPrevious; }
    OptTestNetwork(const OptTestNetwork&) = delete;
    OptTestNetwork& operator=(const OptTestNetwork&) = delete;

    int32_t GetLocalAddresses(std::set<KvString>& addresses) const override {
        addresses = mAddresses;
        return static_cast<int32_t>(addresses.size());
    }

    std::set<KvString> mAddresses{KvString("127.0.0.1")};

private:
    IOruNetworkMgr* mPrevious;
};

// Which key bindings are live and when keys are caught, as notes in order; the key mappings are
// the game's own, their names the keyboard's, their files written and read as the game does.
class OptTestInput final : public OruDefaultInputMgr {
public:
    OptTestInput() : mPrevious(gIOruInputMgr) {
        gIOruInputMgr = this;
        KvInputImpl& keyboard = KvInputImpl::GetInstance();
        keyboard.Initialize(nullptr);
        mManager.GetDefaultKeyMapping()->BuildActionTable(&keyboard);
        mManager.GetKeyMapping()->BuildActionTable(&keyboard);
        keyboard.Shutdown();
    }
    ~OptTestInput() { gIOruInputMgr = mPrevious; }
    OptTestInput(const OptTestInput&) = delete;
    OptTestInput& operator=(const OptTestInput&) = delete;

    void SetUIBindings() override { mNotes.push_back("menu keys"); }
    void SetGameBindings() override { mNotes.push_back("game keys"); }
    void PostReleaseControls() override { mNotes.push_back("let go"); }
    void BeginKeyCapture() override { mNotes.push_back("capture on"); }
    void EndKeyCapture() override { mNotes.push_back("capture off"); }
    bool SaveKeyMapping(const KvString& fileName) override { return mManager.SaveKeyMapping(fileName); }
    bool LoadKeyMapping(const KvString& fileName) override {
        mNotes.push_back("load");
        return mManager.LoadKeyMapping(fileName);
    }
    KeyMapping* GetKeyMapping() override { return mManager.GetKeyMapping(); }
    KeyMapping* GetDefaultKeyMapping() override { return mManager.GetDefaultKeyMapping(); }

    std::vector<std::string> mNotes;
    OruInputMgr mManager;

private:
    IOruInputMgr* mPrevious;
};

// The previews the sound page asks for.
class OptTestSound final : public OruDefaultSoundMgr {
public:
    OptTestSound() : mPrevious(gIOruSoundMgr) { gIOruSoundMgr = this; }
    ~OptTestSound() { gIOruSoundMgr = mPrevious; }
    OptTestSound(const OptTestSound&) = delete;
    OptTestSound& operator=(const OptTestSound&) = delete;

    void BeginPreview() override { mNotes.push_back("begin"); }
    void EndPreview() override { mNotes.push_back("end"); }
    void PreviewCategory(int32_t category, float volume, float masterVolume) override {
        mNotes.push_back("play " + std::to_string(category) + " " + Tenths(volume) + " " +
                         Tenths(masterVolume));
    }
    static std::string Tenths(float value) { return std::to_string(static_cast<int>(value * 10.0f + 0.5f)); }

    std::vector<std::string> mNotes;

private:
    IOruSoundMgr* mPrevious;
};

// A campaign being played, its state as the data manager holds it.
class OptTestCampaign final : public OruDefaultDataMgr {
public:
    OptTestCampaign() : mPrevious(gIOruDataMgr) { gIOruDataMgr = this; }
    ~OptTestCampaign() { gIOruDataMgr = mPrevious; }
    OptTestCampaign(const OptTestCampaign&) = delete;
    OptTestCampaign& operator=(const OptTestCampaign&) = delete;

    bool IsCampaignActive() const override { return mActive; }
    CampaignStateFile* GetCurrentCampaignState() const override { return mActive ? &mState : nullptr; }
    bool SaveCurrentCampaignState() override {
        ++mSaves;
        return true;
    }

    bool mActive = false;
    mutable CampaignStateFile mState;
    int mSaves = 0;

private:
    IOruDataMgr* mPrevious;
};

// The shipped sample interface under a root in a game folder of its own, with the sample's
// texts: the options screen as the game reads it, its managers the doubles above. A test makes
// one of these beside what else it needs (the sound page's samples take the real sound manager).
class OptionsWorld {
public:
    OptionsWorld() {
        mPreviousState = gIOruStateMgr;
        gIOruStateMgr = &mState;
        mState.mDirectories.SetRoot(KvString(PlatGamePath(mFolder.Path()).c_str()));
        mState.mOptions.SetDirectories(&mState.mDirectories);
        EXPECT_TRUE(TsLoadSampleStrings(mFolder));
        // The shown names by key, as the interface manager reads them.
        EXPECT_TRUE(GetStrMgr()->LoadText(mFolder.File("strings.txt").c_str()));
        EXPECT_TRUE(TsReadSampleShell(mRoot)) << mLog.Text();
        gKvRootContainer = &mRoot;
        mRoot.Initialize();
        mRoot.RegisterHandlers();
        mRoot.UpdateLayout();
        mRoot.CreateGraphics();
        mMessages.SetPassThrough(true);
        mScreen = dynamic_cast<UIOptionsScreen*>(mRoot.FindChild(u"OPTIONS"));
        EXPECT_NE(mScreen, nullptr) << "the sample's options screen";
    }
    ~OptionsWorld() {
        mRoot.CloseAllScreens();
        mRoot.UnregisterHandlers();
        gKvRootContainer = nullptr;
        gIOruStateMgr = mPreviousState;
        DestroyStrMgr();
        UIColorPalette::Destroy();
    }
    OptionsWorld(const OptionsWorld&) = delete;
    OptionsWorld& operator=(const OptionsWorld&) = delete;

    // The screen opened as another screen opens it: by name, remembering the screen that asked
    // (the root itself for a name it does not hold).
    void Open(const char* from) {
        KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
        open->AddParam(KvUIStr::CreateWith(KvWString(from)));
        open->AddParam(KvUIStr::CreateWith(KvWString("OPTIONS")));
        open->AddBool(true);
        mMessages.Post(open, 0);
        open->RemoveRef();
    }
    void OpenFromMain() { Open("MAIN"); }
    // The control at the path below the screen.
    KvComponent* Find(std::initializer_list<const char16_t*> path) const {
        KvComponent* at = mScreen;
        for (const char16_t* name : path) {
            KvContainer* container = at ? at->AsContainer() : nullptr;
            at = container ? container->FindChild(name) : nullptr;
        }
        return at;
    }
    // A click from the control's own parent, as the root delivers one: it goes up through the
    // boxes to the screen. Hit testing is the root's, shown by Covered.
    void Click(std::initializer_list<const char16_t*> path) {
        KvComponent* control = Find(path);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->GetParent(), nullptr);
        control->GetParent()->ClickChild(control);
    }
    // What the player's pointer would reach at the middle of the control.
    bool Reachable(std::initializer_list<const char16_t*> path) {
        const KvComponent* control = Find(path);
        if (!control) {
            return false;
        }
        const KvComponent* hit = mRoot.HitTest(control->GetX() + control->GetWidth() / 2,
                                               control->GetY() + control->GetHeight() / 2);
        return hit == control;
    }
    bool Visible(std::initializer_list<const char16_t*> path) const {
        const KvComponent* c = Find(path);
        return c && c->HasState(KvComponent::kVisible);
    }
    bool Enabled(std::initializer_list<const char16_t*> path) const {
        const KvComponent* c = Find(path);
        return c && c->HasState(KvComponent::kEnabled);
    }
    bool On(std::initializer_list<const char16_t*> path) const {
        return UIOptionsScreen::IsToggleOn(Find(path));
    }
    std::string Text(std::initializer_list<const char16_t*> path) const {
        const KvString text = UIScreen::GetControlText(Find(path)).ToKvString();
        return text.Chars() ? text.Chars() : "";
    }
    void Type(std::initializer_list<const char16_t*> path, const std::string& text) {
        UIScreen::SetControlText(Find(path), KvWString(text.c_str()));
    }
    // Characters as the keyboard sends them to the field being typed into.
    void TypeKeys(std::initializer_list<const char16_t*> path, const std::u16string& keys) {
        KvComponent* field = Find(path);
        ASSERT_NE(field, nullptr);
        for (const char16_t key : keys) {
            KvGameMessage* typed = KvGameMessage::Create(kMsgID_Char);
            typed->AddLong(key);
            typed->AddBool(true);
            field->ProcessMessage(typed);
            typed->RemoveRef();
        }
    }
    std::vector<std::string> OpenNames() const {
        std::vector<std::string> names;
        for (const KvComponent* screen : mRoot.GetOpenScreens()) {
            names.push_back(screen->GetName().ToKvString().Chars());
        }
        return names;
    }
    std::string SavedFile() const { return mFolder.Read("options.xml"); }
    OruOptions& Live() { return mState.mOptions; }

    TsTempDir mFolder;
    TsLogCapture mLog;
    TsRecordingMessageMgr mMessages;
    OptTestState mState;
    OptTestDisplay mDisplay;
    OptTestNetwork mNetwork;
    OptTestInput mInput;
    TsMenuGame mGame;
    KvRootContainer mRoot;
    UIOptionsScreen* mScreen = nullptr;

private:
    IOruStateMgr* mPreviousState = nullptr;
};
