#include "ui/screens/ui_screen.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

std::vector<uint8_t> RecordOf(const KvComponent& component) {
    KvBinaryWriter out;
    component.WriteRecord(out);
    return out.Bytes();
}

TEST(UIScreenTest, TheRecordBeginsWithTheShellStringIdAndNameBeforeTheContainer) {
    UIScreen screen;
    screen.SetName(KvWString("MAIN"));
    screen.SetShellName(KvWString("WOODS"));
    KvContainer plain;
    plain.SetName(KvWString("MAIN"));
    const std::vector<uint8_t> container = RecordOf(plain);
    std::vector<uint8_t> expected = {0xFF, 0xFF, 0xFF, 0xFF, 5, 0, 0, 0, 'W', 'O', 'O', 'D', 'S'};
    expected.insert(expected.end(), container.begin(), container.end());
    EXPECT_EQ(RecordOf(screen), expected);

    // A name from the string tables is written as its id alone.
    screen.SetShellName(KvWString("WOODS"), 7);
    expected = {7, 0, 0, 0, 0, 0, 0, 0};
    expected.insert(expected.end(), container.begin(), container.end());
    EXPECT_EQ(RecordOf(screen), expected);
}

TEST(UIScreenTest, EveryScreenTypeReadsItsShellNameAndChildrenFromAUIFile) {
    for (uint8_t type = kUIType_FirstScreen; type <= kUIType_LastScreen; ++type) {
        KvRootContainer written;
        auto screen = TsUIComponent(type, "OPTIONS", 340, 60, 260, 360);
        // The loading screen stands on the container alone: it has no shell.
        if (!dynamic_cast<UIScreen*>(screen.get())) {
            continue;
        }
        static_cast<UIScreen&>(*screen).SetShellName(KvWString("SHELL_CAMP"));
        screen->AddChild(TsUIComponent(kUIType_Component, "TITLE", 20, 20, 220, 40));
        written.AddChild(std::move(screen));
        const auto palette = TsUIPalette({});
        const std::vector<uint8_t> bytes = KvUIFileBytes(written, *palette);

        KvRootContainer root;
        UIColorPalette read;
        ASSERT_TRUE(TsReadUIFile(bytes, root, read)) << int{type};
        auto* screenRead = dynamic_cast<UIScreen*>(root.GetChild(0));
        ASSERT_NE(screenRead, nullptr) << int{type};
        EXPECT_EQ(screenRead->GetUIType(), type);
        EXPECT_TRUE(screenRead->GetShellName().EqualsUnits(u"SHELL_CAMP")) << int{type};
        EXPECT_EQ(screenRead->GetShellStringId(), UIScreen::kNoShellString);
        ASSERT_NE(screenRead->FindChildA("TITLE"), nullptr) << int{type};
        EXPECT_EQ(KvUIFileBytes(root, read), bytes) << int{type};
    }
}

// Activations reach a screen as 180 with the activated control: only "PDA_CENTER" does anything
// here, posting the escape message (466, false) to the local player.
TEST(UIScreenTest, OnlyThePdaCentreControlActsAsTheEscapeKey) {
    const struct {
        const char* control; // null: no control parameter
        size_t escapes;
    } cases[] = {
        {"PDA_CENTER", 1}, {"PDA_CENTRE", 0}, {"pda_center", 0}, {"PDA_CENTER_X", 0}, {nullptr, 0},
    };
    for (const auto& k : cases) {
        TsRecordingMessageMgr messages;
        UIScreen screen;
        auto control = TsUIComponent(kUIType_Component, k.control ? k.control : "OK");
        KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
        if (k.control) {
            ASSERT_TRUE(KvUIAddComponentParam(activated, control.get()));
        } else {
            activated->AddInt(3);
        }
        TsDeliver(screen, activated);
        EXPECT_EQ(control->GetRefCount(), 1) << "the message let go of the control";
        ASSERT_EQ(messages.Messages().size(), k.escapes) << (k.control ? k.control : "none");
        if (k.escapes) {
            const TsRecordedMessage& escape = messages.Messages()[0];
            EXPECT_EQ(escape.id, kMsgID_EscapeKey);
            EXPECT_EQ(escape.operation, "Post");
            EXPECT_EQ(escape.recipients, uint64_t{1} << KvLocalPlayerSlot());
            ASSERT_EQ(escape.ParamCount(), 1);
            EXPECT_EQ(escape.ParamClassId(0), kClassId_KvBool);
            EXPECT_FALSE(escape.Param(0)->GetBool());
        }
    }
}

// Back closes the screen and opens the screen that opened it, which remembers this one; a
// screen with no opener in a tree stays.
TEST(UIScreenTest, BackReturnsToTheOpenerOnlyWhenTheOpenerIsInATree) {
    const struct {
        bool opener, openerInTree;
        std::vector<uint16_t> posted;
    } cases[] = {
        {true, true, {kMsgID_CloseScreen, kMsgID_OpenScreen}},
        {true, false, {}},
        {false, false, {}},
    };
    for (const auto& k : cases) {
        TsRecordingMessageMgr messages;
        KvRootContainer root;
        root.AddChild(TsUIComponent(kUIType_FirstScreen, "MAIN"));
        auto lonely = TsUIComponent(kUIType_FirstScreen, "LONELY");
        UIScreen options;
        options.SetName(KvWString("OPTIONS"));
        if (k.opener) {
            options.SetOpener(k.openerInTree ? root.GetChild(0) : lonely.get());
        }
        TsDeliver(options, KvGameMessage::Create(kMsgID_Back));
        std::vector<uint16_t> posted;
        for (const TsRecordedMessage& m : messages.Messages()) {
            posted.push_back(m.id);
        }
        ASSERT_EQ(posted, k.posted);
        if (!posted.empty()) {
            EXPECT_EQ(std::u16string(messages.Messages()[0].Param(0)->GetUIStr()), u"OPTIONS");
            const TsRecordedMessage& open = messages.Messages()[1];
            EXPECT_EQ(std::u16string(open.Param(0)->GetUIStr()), u"OPTIONS");
            EXPECT_EQ(std::u16string(open.Param(1)->GetUIStr()), u"MAIN");
            EXPECT_TRUE(open.Param(2)->GetBool());
        }
    }
}

// Showing a screen that shows already does not start its slide-in again, where a plain container
// would.
TEST(UIScreenTest, ShowingAShownScreenDoesNotStartItsSlideAgain) {
    for (bool isScreen : {true, false}) {
        // The first screen type stands on the container alone: the next is a plain screen.
        constexpr auto kPlainScreen = static_cast<uint8_t>(kUIType_FirstScreen + 1);
        std::unique_ptr<KvComponent> made =
            TsUIComponent(isScreen ? kPlainScreen : static_cast<uint8_t>(kUIType_Container), "S",
                          KvComponent::kVisible | KvComponent::kEnabled);
        auto& screen = static_cast<KvContainer&>(*made);
        screen.SetTransition(0, KvContainer::kSlideIn);
        screen.SetVisible(true);
        EXPECT_EQ(screen.IsTransitionRunning(), !isScreen) << isScreen;
        screen.SetVisible(false);
        screen.SetVisible(true);
        EXPECT_TRUE(screen.IsTransitionRunning()) << isScreen << ": shown anew, it slides";
    }
}

// Showing or hiding changes the cursor with the screen; showing a shown screen or hiding a
// hidden one touches nothing, so the cursor keeps whatever it was set to since.
TEST(UIScreenTest, OnlyAChangeOfVisibilityShowsOrHidesTheCursor) {
    TsRecordingMessageMgr messages;
    OruUIMgr ui;
    gOruUIMgr = &ui;
    const struct {
        bool shownBefore, show;
        uint8_t cursorBefore, cursorAfter;
    } cases[] = {
        {false, true, 0, 1},
        {true, false, 1, 0},
        {true, true, 0, 0},
        {false, false, 1, 1},
    };
    for (const auto& k : cases) {
        UIScreen screen;
        screen.SetState(KvComponent::kVisible, k.shownBefore);
        ui.SetCursorVisible(k.cursorBefore);
        screen.SetVisible(k.show);
        EXPECT_EQ(screen.HasState(KvComponent::kVisible), k.show);
        EXPECT_EQ(ui.IsCursorVisible(), k.cursorAfter != 0) << k.shownBefore << " " << k.show;
    }
    gOruUIMgr = nullptr;
}

// The background names that take the options' variant, and those that stay; the shell's map and
// room names follow the shell name, and a screen without one has none.
TEST(UIScreenTest, TheStandardBackgroundsTakeTheirVariantAndTheShellNameGivesTheMapAndRoom) {
    const struct {
        const char16_t* texture;
        int32_t index;
        const char16_t* loaded;
    } backgrounds[] = {
        {u"main_menu.kvb", 4, u"main_menu-05.kvb"},
        {u"main_menu.kvb", 0, u"main_menu-01.kvb"},
        {u"shell_bgd.kvb", 2, u"shell_bgd-03.kvb"},
        {u"Main_Menu.kvb", 4, u"Main_Menu.kvb"},
        {u"main_menu.KVB", 1, u"main_menu.KVB"},
        {u"main_menu-05.kvb", 1, u"main_menu-05.kvb"},
        {u"panel.kvb", 3, u"panel.kvb"},
        {u"main_menu.kvb", 7, u"main_menu-03.kvb"},
    };
    for (const auto& k : backgrounds) {
        const KvWString loaded = UIScreen::BackgroundVariant(KvWString::KvWStringUnits(k.texture), k.index);
        EXPECT_EQ(std::u16string(loaded.Units()), std::u16string(k.loaded)) << k.index;
    }

    const struct {
        const char* shell;
        const char* map;
        const char* room;
    } shells[] = {{"", "", ""}, {"SHELL_CAMP", "SHELL_CAMP.map", "SHELL_CAMProom0"}};
    for (const auto& k : shells) {
        UIScreen screen;
        screen.SetShellName(KvWString(k.shell));
        screen.CreateGraphics();
        EXPECT_STREQ(screen.GetShellMapFile().Chars() ? screen.GetShellMapFile().Chars() : "", k.map);
        EXPECT_STREQ(screen.GetShellRoomName().Chars() ? screen.GetShellRoomName().Chars() : "", k.room);
    }
    // Without options the first variant; once taken it stays, as the name no longer matches.
    UIScreen screen;
    screen.SetTextureName(KvWString("main_menu.kvb"));
    screen.CreateGraphics();
    screen.CreateGraphics();
    EXPECT_EQ(std::u16string(screen.GetTextureName().Units()), u"main_menu-01.kvb");
}

} // namespace
