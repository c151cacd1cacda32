/*
 * Puts doubles in place of the global state, network, input and display managers, and builds a
 * fixture on MenuScreenTest that runs framed menu screens against them. A double installs itself
 * in its global pointer when constructed and puts the earlier pointer back when destroyed. A test
 * sets the doubles' public fields, adds screens to the root, opens them by message and clicks
 * their controls, then reads what the doubles recorded. SetUp also writes a string file and loads
 * it through KvStrMgr, so that the screens' texts can be predicted.
 */
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "state/default_state_mgr.h"
#include "testsupport/ui/menu_game.h"
#include "testsupport/ui/menu_test_fixture.h"
#include "ui/framework/framed_container.h"
#include "ui/screens/ui_screen.h"

// The game-state word, the command-line flags and the training flag the menus read, and what
// they ask of the state manager beside messages.
class TsMenuState final : public OruDefaultStateMgr {
public:
    // The pointer found here is put back by the destructor, so nested instances must be destroyed
    // in the reverse order of their construction. Copying is deleted because a copy's destructor
    // would restore the old pointer while the original was still in use.
    TsMenuState() : mPrevious(gIOruStateMgr) { gIOruStateMgr = this; }
    ~TsMenuState() override { gIOruStateMgr = mPrevious; }
    TsMenuState(const TsMenuState&) = delete;
    TsMenuState& operator=(const TsMenuState&) = delete;

    uint32_t GetState() const override { return mState; }
    // One shared bit is enough: with mFlags at 0x2, asking for 0x6 gives true. Asking for 0 gives
    // false whatever the flags are.
    bool IsModeFlagSet(uint32_t bits) const override { return (mFlags & bits) != 0; }
    bool IsTrainingSession() const override { return mTraining; }
    bool IsObserverFlagSet() const override { return mObserver; }
    bool IsMultiplayer() const override { return mMultiplayer; }
    uint32_t GetObservedObjectId() const override { return mObserved; }
    // Records the word as it stands at the call and leaves mState alone, so a later change to
    // mState does not alter what was recorded.
    void PushState() override { mPushed.push_back(mState); }
    // The levels are stored in argument order, highest first: mLevels[0] is level3 and mLevels[3]
    // is level0. The index therefore runs against the level's number.
    void SendStateToGroup(uint32_t group, bool level3, bool level2, bool level1, bool level0) override {
        mBroadcasts.push_back({group, {level3, level2, level1, level0}});
    }
    void SetSaveDescription(const KvWString& text) override { mSaveTitles.push_back(text); }

    struct Broadcast {
        uint32_t mGroup;
        bool mLevels[4];
    };
    uint32_t mState = 0x06010000u;
    uint32_t mFlags = 0;
    bool mTraining = false;
    bool mObserver = false;
    bool mMultiplayer = false;
    uint32_t mObserved = 0xFFFFFFFFu;
    std::vector<uint32_t> mPushed;
    std::vector<Broadcast> mBroadcasts;
    std::vector<KvWString> mSaveTitles;

private:
    IOruStateMgr* mPrevious;
};

// A network game or not, the local connection open or not, and the players by slot.
class TsMenuNetwork final : public OruDefaultNetworkMgr {
public:
    TsMenuNetwork() : mPrevious(gIOruNetworkMgr) { gIOruNetworkMgr = this; }
    ~TsMenuNetwork() { gIOruNetworkMgr = mPrevious; }
    TsMenuNetwork(const TsMenuNetwork&) = delete;
    TsMenuNetwork& operator=(const TsMenuNetwork&) = delete;

    bool IsNetworkGame() const override { return mNetworkGame; }
    bool HasLocalConnection() const override { return mLocalConnection; }
    // The map is sorted by slot, so its last key is the highest one in use: names in slots 0 and 3
    // give 3, not the count of 2. The empty case is tested first because an empty map has no last
    // element to read.
    int32_t GetHighestOccupiedSlot() const override { return mNames.empty() ? -1 : mNames.rbegin()->first; }
    // An unoccupied slot returns false and leaves `name` as the caller passed it.
    bool GetSlotUserName(int32_t slot, KvString& name) const override {
        const auto found = mNames.find(slot);
        if (found == mNames.end()) {
            return false;
        }
        name = KvString(found->second.c_str());
        return true;
    }

    bool mNetworkGame = false;
    bool mLocalConnection = false;
    std::map<int32_t, std::string> mNames;

private:
    IOruNetworkMgr* mPrevious;
};

// Which key set is bound, in order, and where the pointer was put.
class TsMenuInput final : public OruDefaultInputMgr {
public:
    TsMenuInput() : mPrevious(gIOruInputMgr) { gIOruInputMgr = this; }
    ~TsMenuInput() { gIOruInputMgr = mPrevious; }
    TsMenuInput(const TsMenuInput&) = delete;
    TsMenuInput& operator=(const TsMenuInput&) = delete;

    // Both binding calls append to one list, so a test can check their order as well as their
    // number: menus, then mission, then menus again leaves three entries.
    void SetUIBindings() override { mBindings.push_back("menus"); }
    void SetGameBindings() override { mBindings.push_back("mission"); }
    void SetCursorPosition(int32_t x, int32_t y) override {
        mCursorX = x;
        mCursorY = y;
    }

    std::vector<std::string> mBindings;
    // Both coordinates stay at -1 until SetCursorPosition is called, which lets a test tell an
    // untouched pointer from one put at 0, 0.
    int32_t mCursorX = -1;
    int32_t mCursorY = -1;

private:
    IOruInputMgr* mPrevious;
};

// A display of a size of the test's choosing.
class TsMenuDisplay final : public OruDefaultDisplayMgr {
public:
    TsMenuDisplay() : mPrevious(gIOruDisplayMgr) { gIOruDisplayMgr = this; }
    ~TsMenuDisplay() { gIOruDisplayMgr = mPrevious; }
    TsMenuDisplay(const TsMenuDisplay&) = delete;
    TsMenuDisplay& operator=(const TsMenuDisplay&) = delete;

    int32_t GetWidth() const override { return mWidth; }
    int32_t GetHeight() const override { return mHeight; }

    // Larger than the 640 by 480 root that MenuScreenTest sets up, so code that takes the
    // display's size for the root's gives different numbers.
    int32_t mWidth = 800;
    int32_t mHeight = 600;

private:
    IOruDisplayMgr* mPrevious;
};

// The menus' screens under a root, with the state, network, input, pause and display doubles, and
// every entry n of the screens' table reading "text n".
class FramedMenuTest : public MenuScreenTest {
protected:
    // The base comes first, since it prepares the root and the folders. The string file then makes
    // a full round trip: built in memory, written to the test's folder and read back by the string
    // manager. If loading fails, the test body is skipped but TearDown still runs.
    void SetUp() override {
        MenuScreenTest::SetUp();
        // Table 38 is the last of the 39. The 38 before it stay empty and are there so that the
        // filled one lands at the right index.
        std::vector<KvStrMgr::TableSource> tables(39);
        for (uint32_t entry = 0; entry < 600; ++entry) {
            // Entry 17 reads "text 17", so a text seen on a screen names the entry it came from.
            // The entries run from 0 to 599.
            tables[38].mEntries.push_back({KvWString(("text " + std::to_string(entry)).c_str()), 0});
        }
        KvBinaryWriter out;
        KvStrMgr::WriteBinary(out, tables, {});
        const std::vector<uint8_t> bytes = out.Take();
        // Building the string from a range keeps zero bytes inside the binary data, where a plain
        // character pointer would stop at the first one.
        mFolder.Write("strings.res", std::string(bytes.begin(), bytes.end()));
        CreateStrMgr();
        ASSERT_TRUE(GetStrMgr()->LoadBinary(mFolder.File("strings.res").c_str()));
    }
    // The string manager goes before the base clears its global pointers. The doubles remain
    // installed until the fixture itself is destroyed, after this returns.
    void TearDown() override {
        DestroyStrMgr();
        MenuScreenTest::TearDown();
    }
    // A framed screen of the type, hidden, of the size, with buttons of the names.
    static std::unique_ptr<KvComponent> Framed(uint8_t type, const char* name, int32_t width, int32_t height,
                                               std::initializer_list<const char*> buttons) {
        std::unique_ptr<KvComponent> screen = UIComponentFactory(type);
        screen->SetStateWord(0x92);
        screen->SetName(KvWString(name));
        screen->SetSize(width, height);
        for (const char* button : buttons) {
            // The cast is unchecked, so `type` has to be one for which the factory makes a
            // KvContainer.
            static_cast<KvContainer&>(*screen).AddChild(Button(button));
        }
        // The caller owns the screen and has to add it to the root before it can be opened by
        // name.
        return screen;
    }
    // A hidden screen of the screen base, for the screens the menus lead to.
    void AddPlainScreen(const char* name) {
        auto screen = std::make_unique<UIScreen>();
        screen->SetStateWord(0x92);
        screen->SetName(KvWString(name));
        // The move leaves `screen` null, so the state and name must be set before this line.
        mRoot.AddChild(std::move(screen));
    }
    // A question with its three lines and YES and NO.
    void AddQuestion(const char* name) {
        std::unique_ptr<KvComponent> dialog = UIComponentFactory(kUIType_DialogBox);
        dialog->SetStateWord(0x92);
        dialog->SetName(KvWString(name));
        dialog->SetSize(300, 100);
        // A line is a text box of its own, found by name, so a test can read the lines one at a
        // time.
        for (const char* text : {"TEXT1", "TEXT2", "TEXT3"}) {
            std::unique_ptr<KvComponent> line = UIComponentFactory(kUIType_TextBox);
            line->SetName(KvWString(text));
            static_cast<KvContainer&>(*dialog).AddChild(std::move(line));
        }
        static_cast<KvContainer&>(*dialog).AddChild(Button("YES"));
        static_cast<KvContainer&>(*dialog).AddChild(Button("NO"));
        mRoot.AddChild(std::move(dialog));
    }
    // Opens as the root's flow does: with the opener remembered.
    void OpenFrom(const char* opener, const char* name) {
        // The opener is the first parameter and the screen to open the second; swapping them would
        // ask for the wrong screen. The base's Open sends false where this sends true.
        KvGameMessage* open = KvGameMessage::Create(kMsgID_OpenScreen);
        open->AddParam(KvUIStr::CreateWith(KvWString(opener)));
        open->AddParam(KvUIStr::CreateWith(KvWString(name)));
        open->AddBool(true);
        mMessages.Post(open, 0);
        open->RemoveRef();
    }
    // A misspelled name gives a null child, which Activate reports as a fatal failure. That ends
    // Activate but not the calling test, which runs on.
    void Click(KvContainer& screen, const char* name) { Activate(screen, screen.FindChildA(name)); }
    // False stands for a disabled child and also for one that does not exist, so a check for false
    // does not prove that the name was found.
    bool Enabled(const KvContainer& screen, const char* name) const {
        const KvComponent* child = screen.FindChildA(name);
        return child && child->HasState(KvComponent::kEnabled);
    }
    // The game messages posted, without the screens' own open and close requests.
    std::vector<uint16_t> GameIds() const {
        std::vector<uint16_t> ids;
        // The order of posting and any repeats are kept, so the result can be compared with an
        // exact list.
        for (const uint16_t id : PostedIds()) {
            if (id != kMsgID_OpenScreen && id != kMsgID_CloseScreen && id != kMsgID_CloseAllScreens &&
                id != kMsgID_Activated && id != kMsgID_Click && id != kMsgID_ComponentState) {
                ids.push_back(id);
            }
        }
        return ids;
    }
    static std::string Text(const KvComponent* component) {
        const KvString text = UIScreen::GetControlText(component).ToKvString();
        // Chars may be null, and a std::string must not be built from a null pointer.
        return text.Chars() ? text.Chars() : "";
    }

    // These are constructed after the base's members and destroyed before them, so the doubles are
    // already in place when SetUp runs.
    TsMenuState mMenuState;
    TsMenuNetwork mNetwork;
    TsMenuInput mInput;
    TsMenuGame mGame;
    TsMenuDisplay mDisplay;
};
