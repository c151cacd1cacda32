/*
 * Checks the save menu from outside, by typing, clicking and answering questions as a player would
 * and then reading what came of it: the messages posted, the titles handed over, the screens still
 * open and the files under mFolder. The fixture builds a small layout by hand instead of loading
 * one. WriteSave supplies saves with fixed times, so tests can count on their order in the list.
 */
#include "ui/screens/save_menu.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "testsupport/platform/full_disk.h"
#include "testsupport/ui/framed_menu_test_fixture.h"
#include "ui/controls/text_field.h"

namespace {

// INFO has a TEXT but no MAP_SHOTS, so the menu runs here with mMapShots null. The list has five
// rows to a page, and tests with more saves than that reach the others through mPageOffset.
class UISaveMenuTest : public FramedMenuTest {
protected:
    void SetUp() override {
        FramedMenuTest::SetUp();
        std::unique_ptr<KvComponent> menu = Framed(UISaveMenu::kUIType, "SAVE_MENU", 400, 320,
                                                   {"NEW_SAVE_GAME", "SAVE_GAME", "DELETE", "CANCEL"});
        auto& screen = static_cast<KvContainer&>(*menu);
        std::unique_ptr<KvComponent> box = Box("BOX");
        box->AddChild(List("SAVE_LIST", "SAVE", 5));
        screen.AddChild(std::move(box));
        std::unique_ptr<KvComponent> info = Box("INFO");
        std::unique_ptr<KvComponent> text = UIComponentFactory(kUIType_TextBox);
        text->SetName(KvWString("TEXT"));
        info->AddChild(std::move(text));
        screen.AddChild(std::move(info));
        std::unique_ptr<KvComponent> name = UIComponentFactory(kUIType_TextField);
        name->SetStateWord(KvComponent::kDefaultState);
        name->SetName(KvWString("GAME_NAME"));
        name->SetSize(600, 16);
        screen.AddChild(std::move(name));
        // Ownership goes to AddScreen and mMenu merely refers to the screen. The children are in
        // place by now, because CreateGraphics below looks them up by name.
        mMenu = &AddScreen<UISaveMenu>(std::move(menu));
        AddQuestion("DIALOG_YESNO_ACTION");
        ASSERT_EQ(mRoot.Initialize(), 0);
        mMenu->CreateGraphics();
        mMessages.SetPassThrough(true);
    }
    // A save of the quick missions, last written `age` seconds after the epoch's first day.
    void WriteSave(const std::string& file, const char* title, int64_t age) {
        SaveGameHeader header;
        header.mTitle = KvWString(title);
        header.mAutomaticDescription = KvWString((std::string("about ") + title).c_str());
        header.mMissionFileName = KvFileName("ridge.mis");
        KvBinaryWriter out;
        WriteSaveGameHeader(out, header);
        const std::string relative = "data/save/game/" + file;
        mFolder.Write(relative, std::string(out.Bytes().begin(), out.Bytes().end()) + "body");
        // A larger age means a newer save: 100 becomes second 86500, 94 becomes 86494. Setting the
        // times by hand keeps the order free of how fast the files were written.
        const timespec times[2] = {{86400 + age, 0}, {86400 + age, 0}};
        ASSERT_EQ(utimensat(AT_FDCWD, mFolder.File(relative).c_str(), times, 0), 0);
    }
    UISelector& Saves() const {
        return static_cast<UISelector&>(*mMenu->FindChildPath(u"BOX", u"SAVE_LIST"));
    }
    std::string Name() const { return Text(mMenu->FindChildA("GAME_NAME")); }
    void Type(char16_t unit) {
        KvGameMessage* typed = KvGameMessage::Create(kMsgID_Char);
        typed->AddLong(unit);
        typed->AddBool(true);
        TsDeliver(*mMenu, typed);
    }
    KvContainer& Question() const {
        return static_cast<KvContainer&>(*mRoot.FindChildA("DIALOG_YESNO_ACTION"));
    }
    void AnswerYes() { Activate(Question(), Question().FindChildA("YES")); }

    UISaveMenu* mMenu = nullptr;
};

// The next free number, with four digits: after the gap of a deleted save, that gap.
TEST_F(UISaveMenuTest, ANewSaveTakesTheFirstFreeNumber) {
    // notes.sav fits no numbered name and must not shift the result; the contents do not matter,
    // as the search looks just for existence.
    for (const char* file : {"save0000.sav", "save0001.sav", "save0002.sav", "notes.sav"}) {
        mFolder.Write(std::string("data/save/game/") + file, "x");
    }
    EXPECT_EQ(UISaveMenu::NextFreeSaveName(), KvString("save0003.sav"));
    // The search starts at 0 each time, so the gap at 1 is met before the free number 3.
    std::remove(mFolder.File("data/save/game/save0001.sav").c_str());
    EXPECT_EQ(UISaveMenu::NextFreeSaveName(), KvString("save0001.sav"));
}

// Without a save nothing but a new save can be made, and only once the title begins with a
// character that shows; the save goes under the screen's own name, the title into its header.
TEST_F(UISaveMenuTest, TheButtonsWaitForATitleThatBeginsWithACharacterThatShows) {
    Open("SAVE_MENU");
    for (const char* button : {"NEW_SAVE_GAME", "SAVE_GAME", "DELETE"}) {
        EXPECT_FALSE(Enabled(*mMenu, button)) << button;
    }
    EXPECT_TRUE(static_cast<UITextField&>(*mMenu->FindChildA("GAME_NAME")).IsEditing()) << "ready for typing";
    Type(u' ');
    EXPECT_FALSE(Enabled(*mMenu, "NEW_SAVE_GAME")) << "a blank first";
    Type(u'A');
    EXPECT_FALSE(Enabled(*mMenu, "NEW_SAVE_GAME")) << "still a blank first";
    // Two backspaces take away the A and the blank, so the D typed next is the first character.
    Type(u'\b');
    Type(u'\b');
    Type(u'D');
    EXPECT_TRUE(Enabled(*mMenu, "NEW_SAVE_GAME"));
    EXPECT_FALSE(Enabled(*mMenu, "SAVE_GAME")) << "nothing to save over";
    // The title may look like a path, since it is text in the header; the file name below must
    // still be save0000.sav.
    for (const char16_t unit : std::u16string(u"awn/../../x")) {
        Type(unit);
    }
    mMessages.Clear();
    Click(*mMenu, "NEW_SAVE_GAME");
    ASSERT_EQ(GameIds(), std::vector<uint16_t>{kMsgID_SaveGame});
    EXPECT_EQ(std::string(mMessages.Find(kMsgID_SaveGame)->Param(0)->GetStr()), "save0000.sav");
    ASSERT_EQ(mMenuState.mSaveTitles.size(), 1u);
    EXPECT_EQ(mMenuState.mSaveTitles[0].ToKvString(), KvString("Dawn/../../x"));
    EXPECT_TRUE(OpenNames().empty());

    // The no-break space and 0x7F are refused by the control range, the spaces 0x2003 and 0x3000
    // by the list of blanks. The empty title has no first unit at all.
    const struct {
        std::u16string title;
        bool starts;
    } starts[] = {{u"Dawn", true},     {u"7th", true},      {u"!", true},     {u"\u00E9t\u00E9", true},
                  {u"", false},        {u" Dawn", false},   {u"\tx", false},  {u"\u00A0x", false},
                  {u"\u3000x", false}, {u"\u2003x", false}, {u"\x7Fx", false}};
    for (const auto& k : starts) {
        EXPECT_EQ(UISaveMenu::IsTitleStart(KvWString(KvWString::KvWStringUnits(k.title.c_str()))), k.starts)
            << KvWString(KvWString::KvWStringUnits(k.title.c_str())).ToKvString().Chars();
    }
}

// A typed title goes into the header at its bound, whatever the field let through.
TEST_F(UISaveMenuTest, ATitleIsBounded) {
    const std::u16string longTitle(200, u'x');
    EXPECT_EQ(UISaveMenu::BoundedTitle(KvWString(KvWString::KvWStringUnits(longTitle.c_str()))).Length(),
              UISaveMenu::kMaxTitleUnits);
    EXPECT_EQ(UISaveMenu::BoundedTitle(KvWString("Dawn")).ToKvString(), KvString("Dawn"));
    Open("SAVE_MENU");
    // A hundred keys go well past the bound of 63. The letter y is one byte, so the length of
    // Name() equals the number of units.
    for (int32_t i = 0; i < 100; ++i) {
        Type(u'y');
    }
    EXPECT_LE(static_cast<int32_t>(Name().size()), UISaveMenu::kMaxTitleUnits);
}

// After paging, the row chosen is the save that is saved over and the one deleted; a row that
// stands for no save chooses nothing.
TEST_F(UISaveMenuTest, AfterPagingSaveAndDeleteTakeTheSelectedRow) {
    // The times fall as the numbers rise, from 100 for Save 0 to 94 for Save 6, so the
    // newest-first list runs in the order of the numbers.
    for (int32_t i = 0; i < 7; ++i) {
        WriteSave("save000" + std::to_string(i) + ".sav", ("Save " + std::to_string(i)).c_str(), 100 - i);
    }
    Open("SAVE_MENU");
    ASSERT_EQ(mMenu->GetEntries().size(), 7u);
    EXPECT_EQ(Name(), "Save 0") << "the newest selected, its title to save over";
    EXPECT_EQ(Text(mMenu->FindChildPath(u"INFO", u"TEXT")), "about Save 0");
    EXPECT_TRUE(Enabled(*mMenu, "SAVE_GAME"));
    EXPECT_TRUE(Enabled(*mMenu, "NEW_SAVE_GAME"));
    Saves().mPageOffset = 2;
    Saves().Refresh();
    // Row 1 on a page that begins at entry 2 is entry 3.
    Activate(*mMenu, Saves().FindChildA("SAVE1"));
    EXPECT_EQ(Name(), "Save 3");
    EXPECT_EQ(Text(mMenu->FindChildPath(u"INFO", u"TEXT")), "about Save 3");

    Click(*mMenu, "SAVE_GAME");
    EXPECT_EQ(OpenNames(), (std::vector<std::string>{"SAVE_MENU", "DIALOG_YESNO_ACTION"}));
    EXPECT_EQ(Text(Question().FindChildA("TEXT1")), "text 355");
    EXPECT_EQ(Question().GetX(), (800 - 300) / 2);
    mMessages.Clear();
    AnswerYes();
    ASSERT_EQ(GameIds(), std::vector<uint16_t>{kMsgID_SaveGame});
    EXPECT_EQ(std::string(mMessages.Find(kMsgID_SaveGame)->Param(0)->GetStr()), "save0003.sav")
        << "by its bare name";
    EXPECT_EQ(mMenuState.mSaveTitles.back().ToKvString(), KvString("Save 3"));
    EXPECT_TRUE(OpenNames().empty());

    Open("SAVE_MENU");
    Saves().mPageOffset = 1;
    Saves().Refresh();
    // Offset 1 and row 3 make entry 4, the file save0004.sav.
    Activate(*mMenu, Saves().FindChildA("SAVE3"));
    Click(*mMenu, "DELETE");
    EXPECT_EQ(Text(Question().FindChildA("TEXT1")), "text 91");
    AnswerYes();
    EXPECT_TRUE(mFolder.Read("data/save/game/save0004.sav").empty()) << "the save in the selected row went";
    EXPECT_FALSE(mFolder.Read("data/save/game/save0003.sav").empty());
    EXPECT_EQ(mMenu->GetEntries().size(), 6u);
    EXPECT_EQ(OpenNames(), std::vector<std::string>{"SAVE_MENU"});

    // The row's value is layout data: one past the page, or a row past the saves, chooses nothing.
    Saves().mPageOffset = 3;
    Saves().Refresh();
    const std::string chosen = Name();
    // Six saves are left. Value 9 lies outside the five rows of a page; value 4 is a row, but with
    // offset 3 it means entry 7, past the last one, 5.
    for (const uint32_t value : {9u, 4u}) {
        std::unique_ptr<KvComponent> stray = Button("SAVE_STRAY");
        stray->SetStyle(value);
        Activate(*mMenu, stray.get());
        EXPECT_EQ(Name(), chosen) << value;
    }
}

// Back closes without saving; the game waits behind the screen in single play, and its hiding
// resumes only what its showing paused.
TEST_F(UISaveMenuTest, BackClosesWithoutSavingAndHidingResumesOnlyInSinglePlay) {
    for (const uint32_t state : {0x06010000u, 0x06020000u}) {
        SCOPED_TRACE(state);
        mMenuState.mState = state;
        // In the second state the game is paused beforehand. If hiding the menu cleared the pause
        // regardless, the last check would fail there, while the first state has to end unpaused.
        mGame.mPaused = state == 0x06020000u;
        Open("SAVE_MENU");
        EXPECT_TRUE(mGame.mPaused);
        mMessages.Clear();
        TsDeliver(*mMenu, KvGameMessage::Create(kMsgID_Back));
        EXPECT_TRUE(GameIds().empty());
        EXPECT_TRUE(OpenNames().empty());
        EXPECT_EQ(mGame.mPaused, state == 0x06020000u) << "a game this screen did not pause stays as it was";
    }
}

// A save on a full disk fails with one line and leaves no file behind, not even a part of one.
TEST_F(UISaveMenuTest, AFullDiskFailsTheSaveWithOneLineAndNoFile) {
    TsFullDisk disk;
    mState.GetDirectories()->mCurrentSavedGames = KvString(PlatGamePath(disk.Path()).c_str());
    // The handlers let the posted message reach the real SaveGame, whose failure line is counted
    // below.
    ASSERT_EQ(mState.RegisterBaseHandlers(), 0);
    Open("SAVE_MENU");
    Type(u'D');
    // The disk fills up just before the click, so that opening the menu and typing are not
    // affected; the log is then cleared to count the lines of the save alone.
    disk.Fill();
    mLog.Clear();
    Click(*mMenu, "NEW_SAVE_GAME");
    int32_t lines = 0;
    for (const std::string& line : mLog.Messages()) {
        lines += line.find("KvGameStateMgr::SaveGame") != std::string::npos;
    }
    EXPECT_EQ(lines, 1) << mLog.Text();
    // The entry .filler belongs to the full-disk helper; another name would be a piece of the
    // failed save.
    for (const auto& entry : std::filesystem::directory_iterator(disk.Path())) {
        EXPECT_EQ(entry.path().filename().string(), ".filler") << entry.path();
    }
}

} // namespace
