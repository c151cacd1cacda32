#include "ui/screens/ui_screen.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_writer.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "platform/files/path.h"
#include "render/objects/geometry_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "testsupport/animation/human_rig.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/scene/map_builder.h"
#include "testsupport/ui/ui_builder.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/root_container.h"
#include "ui/framework/ui_file_writer.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/managers/ui_scene_view.h"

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
        // A plain screen, not one of the screen types that stand on the container alone.
        std::unique_ptr<KvComponent> made =
            isScreen ? std::make_unique<UIScreen>() : UIComponentFactory(kUIType_Container);
        made->SetName(KvWString("S"));
        made->SetStateWord(KvComponent::kVisible | KvComponent::kEnabled);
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

// Shell maps of the given rooms, their camera points on the first room's floor, in a data folder
// the data sources find them in by name.
class ShellSceneTest : public ::testing::Test {
protected:
    struct Point {
        const char* name;
        KvVector3 position;
    };
    void SetUp() override {
        mSource.mFolder = PlatGamePath(mFolder.File("data/models")) + "\\";
        mFiles.SetDataSources(&mSource);
        gOruUIDataMgr = &mData;
        mData.Startup();
        ASSERT_NE(mData.GetSceneView(), nullptr);
    }
    void TearDown() override {
        gOruUIDataMgr = nullptr;
        mFiles.SetDataSources(nullptr);
    }
    void WriteMap(const char* file, std::initializer_list<const char*> rooms,
                  const std::vector<Point>& points) {
        TsMapBuilder map;
        bool first = true;
        for (const char* room : rooms) {
            KvGeometryObject& floor = map.Room(room, -5.0f, -5.0f, 5.0f, 5.0f);
            if (first) {
                for (const Point& point : points) {
                    floor.mMountPoints.push_back({KvString(point.name), point.position,
                                                  KvQuaternion(0.0f, 0.0f, 0.6f, 0.8f), nullptr});
                }
            }
            first = false;
        }
        // The registry looks names up in lower case.
        std::string lower = file;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        const std::vector<uint8_t> bytes = map.Bytes();
        mFolder.Write("data/models/" + lower, std::string(bytes.begin(), bytes.end()));
        mSource.mFiles.insert(lower);
    }
    static std::unique_ptr<UIScreen> Screen(const char* shell) {
        auto screen = std::make_unique<UIScreen>();
        screen->SetName(KvWString("MAIN"));
        screen->SetShellName(KvWString(shell));
        screen->CreateGraphics();
        return screen;
    }
    UISceneView& View() const { return *mData.GetSceneView(); }

    KvFileData mFiles;
    TsNamedModels mSource;
    TsTempDir mFolder;
    TsLogCapture mLog;
    OruUIDataMgr mData;
};

// What a shown screen does with its shell's camera points: none keep the pose, one places the
// camera, two or more make a path; the lookup stops at the first number missing.
TEST_F(ShellSceneTest, TheCameraPointsUpToTheFirstGapPlaceTheCameraOrMakeAPath) {
    const KvVector3 p0(1.0f, 2.0f, 3.0f), p1(4.0f, 6.0f, 3.0f), p2(4.0f, 6.0f, 15.0f);
    const struct {
        const char* shell;
        std::vector<Point> points;
        size_t keys; // keys of the path; 0: no path made
        bool placed; // the camera stands on point 0
    } cases[] = {
        {"NONE", {}, 0, false},
        {"ONE", {{"ONE0", p0}}, 0, true},
        {"GAP", {{"GAP0", p0}, {"GAP2", p2}}, 0, true},
        {"TWO", {{"TWO0", p0}, {"TWO1", p1}}, 2, false},
        {"THREE", {{"THREE1", p1}, {"THREE0", p0}, {"THREE2", p2}, {"THREE10", p0}}, 3, false},
        {"SHORT", {{"SHORT01", p0}, {"SHORT", p1}}, 0, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.shell);
        const std::string file = std::string(k.shell) + ".map";
        const std::string room = std::string(k.shell) + "room0";
        WriteMap(file.c_str(), {room.c_str()}, k.points);
        UISceneView& view = View();
        view.ClearKeys();
        view.SetAnimating(false);
        view.mPosition = KvVector3(-7.0f, -7.0f, -7.0f);
        std::unique_ptr<UIScreen> screen = Screen(k.shell);
        screen->SetVisible(true);
        ASSERT_NE(screen->GetShellScene(), nullptr) << mLog.Text();
        EXPECT_EQ(view.mScene, screen->GetShellScene()->mScene.get());
        EXPECT_EQ(view.mPositionKeys.size(), k.keys);
        EXPECT_EQ(view.mRotationKeys.size(), k.keys);
        EXPECT_EQ(view.IsAnimating(), k.keys > 0);
        for (const auto& key : view.mPositionKeys) {
            EXPECT_EQ(key->keyTime, 0.0f) << "the screens run their path in no time";
        }
        if (k.placed) {
            EXPECT_EQ(view.mPosition.x, p0.x);
            EXPECT_EQ(view.mPosition.y, p0.y);
            EXPECT_EQ(view.mPosition.z, p0.z);
            EXPECT_NEAR(view.mOrientation.z, 0.6f, 1e-5f);
            EXPECT_NEAR(view.mOrientation.w, 0.8f, 1e-5f);
        } else if (k.keys == 0) {
            EXPECT_EQ(view.mPosition.x, -7.0f) << "no point: the camera keeps its pose";
        }
        if (k.keys > 0) {
            EXPECT_EQ(view.mPositionKeys[0]->value.x, p0.x) << "point 0 first, whatever the order stored";
            EXPECT_EQ(view.mPositionKeys[1]->value.y, p1.y);
            EXPECT_EQ(view.minimum, 0.0f);
            EXPECT_EQ(view.maximum, 0.0f);
        }
        screen->SetVisible(false);
        EXPECT_EQ(mData.GetShellSceneCount(), 0);
    }

    // Over a duration the keys are spaced by the distances between the points: 5 then 12 of 17.
    std::unique_ptr<UIScreen> screen = Screen("THREE");
    screen->SetVisible(true);
    screen->StartCameraPath(3.4f);
    ASSERT_EQ(View().mPositionKeys.size(), 3u);
    EXPECT_FLOAT_EQ(View().mPositionKeys[1]->keyTime, 1.0f);
    EXPECT_FLOAT_EQ(View().mPositionKeys[2]->keyTime, 3.4f);
    EXPECT_FLOAT_EQ(View().maximum, 3.4f);
}

// The scene is held while the screen shows: loaded once, shared by two screens that name one map,
// given back on hiding, and a missing map is looked for again at the next show. A screen without
// a shell name never asks for a scene.
TEST_F(ShellSceneTest, AScreenHoldsItsShellSceneWhileShownAndScreensShareOneMap) {
    std::unique_ptr<UIScreen> none = Screen("");
    none->SetVisible(true);
    EXPECT_EQ(none->GetShellScene(), nullptr);
    EXPECT_EQ(mData.GetShellSceneCount(), 0);
    EXPECT_EQ(View().mScene, nullptr);
    none->SetVisible(false);

    std::unique_ptr<UIScreen> first = Screen("CAMP");
    first->SetVisible(true);
    EXPECT_EQ(first->GetShellScene(), nullptr) << "no map yet: the screen shows without a scene";
    EXPECT_EQ(mData.GetShellSceneCount(), 0);
    first->SetVisible(false);
    WriteMap("CAMP.map", {"hall", "CAMProom0"}, {});
    first->SetVisible(true);
    ASSERT_NE(first->GetShellScene(), nullptr) << mLog.Text();
    EXPECT_EQ(View().mSceneHandle, first->GetShellScene()->mScene->GetRoom(1)) << "the room of the shell";
    EXPECT_EQ(View().mSceneHandle->GetName(), KvString("camproom0")) << "as the map keeps its names";
    first->SetVisible(true);
    EXPECT_EQ(first->GetShellScene()->mRefCount, 1u) << "a second show takes no second reference";

    std::unique_ptr<UIScreen> second = Screen("CAMP");
    second->SetVisible(true);
    EXPECT_EQ(second->GetShellScene(), first->GetShellScene());
    EXPECT_EQ(first->GetShellScene()->mRefCount, 2u);
    EXPECT_EQ(mData.GetShellSceneCount(), 1);
    first->SetVisible(false);
    EXPECT_EQ(first->GetShellScene(), nullptr);
    EXPECT_EQ(mData.GetShellSceneCount(), 1) << "the other screen still holds it";
    // Released graphics give the scene back, restored ones take it again.
    second->ReleaseGraphics();
    EXPECT_EQ(mData.GetShellSceneCount(), 0);
    EXPECT_EQ(View().mScene, nullptr) << "the view no longer looks into a scene that went";
    second->RestoreGraphics();
    EXPECT_EQ(mData.GetShellSceneCount(), 1);
    second.reset();
    EXPECT_EQ(mData.GetShellSceneCount(), 0) << "a screen that goes gives back what it held";

    // No room of the shell's name: the first room.
    WriteMap("YARD.map", {"hall", "store"}, {});
    std::unique_ptr<UIScreen> yard = Screen("YARD");
    yard->SetVisible(true);
    ASSERT_NE(yard->GetShellScene(), nullptr);
    EXPECT_EQ(View().mSceneHandle, yard->GetShellScene()->mScene->GetRoom(0));
}

} // namespace
