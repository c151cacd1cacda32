#include "ui/managers/oru_ui_mgr.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/files/file_data.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "platform/files/path.h"
#include "simulation/oru_sim_controller.h"
#include "sound/device/media_player.h"
#include "state/ded_server_script.h"
#include "state/default_state_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/framework/recording_message_mgr.h"
#include "testsupport/framework/recording_object_mgr.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// The arrow's point is the pointer's pixel; it spans 32 pixels right and down.
TEST(OruUIMgrCursor, TheArrowSpansThirtyTwoPixelsFromThePointersPixel) {
    // Each expected edge is written as pixel over screen size, so the 32 pixels stay visible in
    // the numerator: from x 320 the right edge is 352 / 640 = 0.55. Width and height are divided
    // separately, which is why the arrow covers different fractions across and down.
    const struct {
        int32_t x, y, width, height;
        float left, top, right, bottom;
    } cases[] = {
        {0, 0, 640, 480, 0.0f, 0.0f, 32.0f / 640, 32.0f / 480},
        {320, 240, 640, 480, 320.0f / 640, 240.0f / 480, 352.0f / 640, 272.0f / 480},
        // At the last pixel most of it is off the screen.
        {639, 479, 640, 480, 639.0f / 640, 479.0f / 480, 671.0f / 640, 511.0f / 480},
        {100, 50, 1024, 768, 100.0f / 1024, 50.0f / 768, 132.0f / 1024, 82.0f / 768},
        // No screen yet: nowhere, rather than a division by zero.
        {10, 10, 0, 0, 0.0f, 0.0f, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y) + " on " + std::to_string(c.width));
        // The span is not clamped to the screen: at x 639 of 640 the right edge is 671 / 640,
        // about 1.05, and the part above 1 simply lies outside.
        const OruUIMgr::CursorSpan span = OruUIMgr::ComputeCursorSpan(c.x, c.y, c.width, c.height);
        EXPECT_FLOAT_EQ(span.mLeft, c.left);
        EXPECT_FLOAT_EQ(span.mTop, c.top);
        EXPECT_FLOAT_EQ(span.mRight, c.right);
        EXPECT_FLOAT_EQ(span.mBottom, c.bottom);
    }
}

TEST(OruUIMgrCursor, APointerMoveIsKeptAndToldToTheScreensAsTheLocalPlayers168) {
    TsRecordingMessageMgr messages;
    OruUIMgr ui;
    // The negative y shows that the position is stored and posted as given, without being clamped
    // to the screen.
    ui.SetCursor(123, -4);
    EXPECT_EQ(ui.GetCursorX(), 123);
    EXPECT_EQ(ui.GetCursorY(), -4);
    const TsRecordedMessage* moved = messages.Find(kMsgID_CursorMoved);
    ASSERT_NE(moved, nullptr);
    ASSERT_EQ(moved->ParamCount(), 2);
    // The class is checked as well as the value, because a receiver reads the coordinate as a
    // long.
    EXPECT_EQ(moved->Param(0)->GetClassId(), kClassId_KvLong);
    EXPECT_EQ(moved->Param(0)->GetLong(), 123);
    EXPECT_EQ(moved->Param(1)->GetLong(), -4);
    // One move must give exactly one message; Find alone would not notice a second.
    EXPECT_EQ(messages.Count(kMsgID_CursorMoved), 1u);
}

// A soldier whose view the mouse's turn depends on.
class UISteeredSoldier final : public OruSimController, public ISimHuman {
public:
    // The object is both the controller the object manager hands out and the human whose view is
    // read, so GetHuman returns the object itself. A field of view left at 0 gives the unzoomed
    // turn in the table below.
    UISteeredSoldier() : OruSimController(KvString("steered")) {}
    uint16_t GetClassId() const override { return 57; }
    bool IsHuman() const override { return true; }
    ISimHuman* GetHuman() override { return this; }
    float GetCurrentFieldOfView() const override { return mFieldOfView; }
    void RequestReload() override {}
    void SetDetailLevel(int32_t) override {}
    void ClearFireTeamReference(const OruSimController*) override {}
    ShooterRecord GetShooterRecord() const override { return {}; }
    float mFieldOfView = 0.0f;
};

// The game's options, as the state manager holds them.
class UISteeringState final : public OruDefaultStateMgr {
public:
    // Takes the global state manager's place for its lifetime and puts the previous one back, so
    // that later tests do not see a dangling pointer. Nested instances must end in reverse order.
    UISteeringState() : mPrevious(gIOruStateMgr) { gIOruStateMgr = this; }
    ~UISteeringState() { gIOruStateMgr = mPrevious; }
    OruOptions* GetOruOptions() const override { return &mOptions; }
    // Mutable because the const getter hands out a pointer through which options may be changed;
    // the test also sets them directly between cases.
    mutable OruOptions mOptions;

private:
    IOruStateMgr* mPrevious;
};

// One mouse message: its id, then the object and the delta in the order they are added as
// parameters.
struct UISteer {
    uint16_t mId;
    int32_t mObject;
    int32_t mDelta;
};

// The mouse's four movements against what the soldier is told: the turn is slower through a
// zoomed sight, reversed for the look when the options say so, and the gait follows the
// thresholds (10, 30, 100), each exclusive.
TEST(OruUIMgrSteering, TheMouseTurnsLooksAndWalksTheSoldierByItsOptions) {
    // Declared ahead of the manager because locals are destroyed in reverse order: what the
    // manager looks up and posts to is still there when it goes.
    TsRecordingMessageMgr messages;
    TsRecordingObjectMgr objects;
    UISteeringState state;
    UISteeredSoldier soldier;
    UISteeredSoldier zoomed;
    // 0.7853982 radians is 45 degrees. For the same delta of 10 the turn falls from 0.0870 to
    // 0.0267, about three tenths.
    zoomed.mFieldOfView = 0.7853982f;
    objects.Add(5, &soldier);
    objects.Add(6, &zoomed);
    OruUIMgr ui;
    // Only the angle counts for 196 and 197, only direction and gait for 209 and 210; the unused
    // columns are 0. The angle is not proportional to the delta: 250 is 25 times 10, yet turns
    // only about 13 times as far. A positive delta turns by a negative angle. Direction is 1 or 0
    // for walking and 3 or 2 for sidestepping, and a delta of 0 takes the positive side's
    // direction with gait 0.
    const struct {
        const char* name;
        UISteer steer;
        bool reverseY;
        uint16_t posted;
        float angle;
        int32_t direction, gait;
    } cases[] = {
        {"turn right", {196, 5, 10}, false, kMsgID_TurnBy, -0.08704946f, 0, 0},
        {"turn left, far", {196, 5, -250}, false, kMsgID_TurnBy, 1.1410222f, 0, 0},
        {"turn through a sight at 45 degrees", {196, 6, 10}, false, kMsgID_TurnBy, -0.02674107f, 0, 0},
        {"look", {197, 5, 10}, false, kMsgID_PitchBy, 0.08704946f, 0, 0},
        {"look reversed", {197, 5, 10}, true, kMsgID_PitchBy, -0.08704946f, 0, 0},
        {"walk: still", {209, 5, 0}, false, kMsgID_MoveWithGait, 0.0f, 1, 0},
        {"walk: at the shuffle threshold", {209, 5, 10}, false, kMsgID_MoveWithGait, 0.0f, 1, 0},
        {"walk: past it", {209, 5, 11}, false, kMsgID_MoveWithGait, 0.0f, 1, 3},
        {"walk back at the normal threshold", {209, 5, -30}, false, kMsgID_MoveWithGait, 0.0f, 0, 3},
        {"walk: past it", {209, 5, 31}, false, kMsgID_MoveWithGait, 0.0f, 1, 1},
        {"walk: at the fast threshold", {209, 5, 100}, false, kMsgID_MoveWithGait, 0.0f, 1, 1},
        {"walk: past it", {209, 5, 101}, false, kMsgID_MoveWithGait, 0.0f, 1, 2},
        {"sidestep: still", {210, 5, 0}, false, kMsgID_SidestepWithGait, 0.0f, 3, 0},
        {"sidestep left", {210, 5, -50}, false, kMsgID_SidestepWithGait, 0.0f, 2, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Written for every case, not just the reversed one, so that the setting does not carry
        // over into the cases after it.
        state.mOptions.mMouseLookReverseY = c.reverseY ? 1 : 0;
        // Without this, Find could return a message posted by an earlier case with the same id.
        messages.Clear();
        KvGameMessage* mouse = KvGameMessage::Create(c.steer.mId);
        mouse->AddLong(c.steer.mObject);
        mouse->AddLong(c.steer.mDelta);
        ui.ProcessMessage(mouse);
        // Create gave the test a reference, so it is dropped here once the message has been
        // handled.
        mouse->RemoveRef();
        const TsRecordedMessage* posted = messages.Find(c.posted);
        ASSERT_NE(posted, nullptr);
        // Turns and looks carry the object and an angle, two parameters; moves carry the object,
        // direction and gait, three. The test tells them apart by id, relying on both gait
        // messages being numbered above kMsgID_PitchBy.
        ASSERT_EQ(posted->ParamCount(), 3 - (c.posted <= kMsgID_PitchBy ? 1 : 0));
        EXPECT_EQ(posted->Param(0)->GetLong(), c.steer.mObject);
        if (c.posted <= kMsgID_PitchBy) {
            // A tolerance of a millionth leaves room for rounding in the float arithmetic while
            // still telling the table's angles apart.
            EXPECT_NEAR(posted->Param(1)->GetFloat(), c.angle, 1e-6f);
        } else {
            EXPECT_EQ(posted->Param(1)->GetInt(), c.direction);
            EXPECT_EQ(posted->Param(2)->GetInt(), c.gait);
        }
    }
}

// Two separate reasons for silence: first an object that cannot be found, then a known soldier
// with the steering switched off.
TEST(OruUIMgrSteering, NothingMovesForAnUnknownObjectOrWhileSteeringIsOff) {
    TsRecordingMessageMgr messages;
    TsRecordingObjectMgr objects;
    UISteeredSoldier soldier;
    objects.Add(5, &soldier);
    OruUIMgr ui;
    const auto send = [&ui](uint16_t id, int32_t object) {
        KvGameMessage* mouse = KvGameMessage::Create(id);
        mouse->AddLong(object);
        // A delta of 40 lies past the shuffle and normal thresholds, so with steering on it would
        // ask for gait 1; silence cannot be blamed on too small a movement.
        mouse->AddLong(40);
        ui.ProcessMessage(mouse);
        mouse->RemoveRef();
    };
    send(196, 77);
    send(197, 77);
    EXPECT_EQ(messages.Count(kMsgID_TurnBy) + messages.Count(kMsgID_PitchBy), 0u) << "no object 77";
    // False switches the steering off. From here on object 5, which does exist, is used, so that
    // only the switch can explain the missing messages.
    KvGameMessage* off = KvGameMessage::Create(kMsgID_CursorCentred);
    off->AddBool(false);
    ui.ProcessMessage(off);
    off->RemoveRef();
    EXPECT_FALSE(ui.IsMouseSteering());
    for (const uint16_t id : {uint16_t{196}, uint16_t{197}, uint16_t{209}, uint16_t{210}}) {
        send(id, 5);
    }
    EXPECT_EQ(messages.Count(kMsgID_TurnBy) + messages.Count(kMsgID_PitchBy) +
                  messages.Count(kMsgID_MoveWithGait) + messages.Count(kMsgID_SidestepWithGait),
              0u);
}

// Builds a line in the order the manager expects: slot, group, text, kind. The caller owns the
// returned reference, and UIAddLine drops it. A group of -1 is the byte 0xFF.
KvGameMessage* UILineMessage(uint16_t id, int8_t slot, int8_t group, const KvWString& text, int8_t kind) {
    KvGameMessage* line = KvGameMessage::Create(id);
    line->AddChar(slot);
    line->AddChar(group);
    line->AddParam(KvUIStr::CreateWith(text));
    line->AddChar(kind);
    return line;
}

void UIAddLine(OruUIMgr& ui, KvGameMessage* line) {
    // The message is released right after being added, so the checks that follow read the
    // manager's own record of the line.
    ui.AddMessageLine(line);
    line->RemoveRef();
}

// The twenty message lines, newest first: the 21st pushes the oldest out, a line without a group
// is kept but not shown, a peer's long text is kept whole, and 125 empties them.
TEST(OruUIMgrMessageLines, TwentyLinesNewestFirstKeptWholeAndEmptiedBy125) {
    TsLogCapture log;
    OruUIMgr ui;
    for (int i = 0; i < 21; ++i) {
        UIAddLine(ui,
                  UILineMessage(kMsgID_ChatLine, 2, 0, KvWString(("line " + std::to_string(i)).c_str()), 0));
    }
    EXPECT_EQ(ui.GetMessageLineCount(), 20);
    EXPECT_EQ(ui.GetMessageLine(0)->mText, KvWString("line 20"));
    EXPECT_EQ(ui.GetMessageLine(19)->mText, KvWString("line 1"));
    EXPECT_EQ(ui.GetMessageLine(20), nullptr);

    std::string longText(1500, 'x');
    UIAddLine(ui, UILineMessage(kMsgID_HudText, 2, 0, KvWString(longText.c_str()), 0));
    EXPECT_EQ(ui.GetMessageLine(0)->mText.Length(), 1500) << "kept whole";
    UIAddLine(ui, UILineMessage(kMsgID_LocalChatLine, 2, -1, KvWString("no group"), 0));
    EXPECT_EQ(ui.GetMessageLine(0)->mText, KvWString("no group"));
    EXPECT_EQ(ui.GetMessageLineCount(), 19) << "a line of group 0xFF is not counted";

    KvGameMessage* bad = KvGameMessage::Create(kMsgID_ChatLine);
    bad->AddChar(2);
    // An int where the group's char belongs, and no text or kind at all. Such a message must be
    // refused before the older lines are shifted down.
    bad->AddInt(0);
    UIAddLine(ui, bad);
    EXPECT_TRUE(log.Contains("KvUIMgr::AddMessageLine: message 90 without its slot, group, text and kind; "
                             "nothing shown"))
        << log.Text();
    EXPECT_EQ(ui.GetMessageLine(0)->mText, KvWString("no group")) << "nothing shifted";

    ui.ClearMessageLines();
    EXPECT_EQ(ui.GetMessageLineCount(), 0);
    for (int i = 0; i < OruUIMgr::kMessageLines; ++i) {
        // The places still exist after clearing: each index below kMessageLines gives a line with
        // empty texts, not null.
        EXPECT_EQ(ui.GetMessageLine(i)->mText.Length(), 0);
        EXPECT_EQ(ui.GetMessageLine(i)->mSenderName.Length(), 0);
    }
}

TEST(OruUIMgrMessageLines, EachKindHasItsColour) {
    OruUIMgr ui;
    const struct {
        int32_t kind;
        KvColor color;
    } cases[] = {
        {0, KvColor(1.0f, 0.0f, 0.0f, 1.0f)}, {1, KvColor(1.0f, 1.0f, 0.0f, 1.0f)},
        {2, KvColor(0.0f, 1.0f, 0.0f, 1.0f)}, {3, KvColor(0.0f, 0.0f, 1.0f, 1.0f)},
        {7, KvColor(1.0f, 1.0f, 0.0f, 1.0f)},
    };
    // Kind 7 gets the same yellow as kind 1, so a kind outside 0 to 3 still yields a usable
    // colour.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const KvColor& color = ui.GetMessageColor(c.kind);
        EXPECT_EQ(color.r, c.color.r);
        EXPECT_EQ(color.g, c.color.g);
        EXPECT_EQ(color.b, c.color.b);
        EXPECT_EQ(color.a, c.color.a);
    }
}

// The screens' rotation as they build it through the interface: entries at places from 0 to the
// count, a rotation of options alone or with an empty list invalid, and what is saved loads back.
TEST(OruUIMgrFactory, ARotationBuiltEntryByEntryIsValidOnlyWithAMissionAndLoadsBackAsSaved) {
    TsLogCapture log;
    TsTempDir dir;
    std::unique_ptr<DedServerScript> script = OruUIMgr::CreateDedServerScript();
    ASSERT_NE(script, nullptr);
    EXPECT_FALSE(OruUIMgr::IsDedServerScriptValid(script.get())) << "empty";
    EXPECT_FALSE(OruUIMgr::IsDedServerScriptValid(nullptr));
    // The list's content, step by step: options; options, map; nested list, options, map; and
    // after the removal options, map again.
    DedServerBlockEntry& top = script->mTopBlock;
    DedServerOptionsEntry* options = OruUIMgr::InsertOptionsEntry(&top, 0);
    ASSERT_NE(options, nullptr);
    EXPECT_EQ(options->mMaxPlayers, 0xFF) << "every option unset";
    EXPECT_FALSE(OruUIMgr::IsDedServerScriptValid(script.get())) << "options alone";
    DedServerMapEntry* map = OruUIMgr::InsertFilesEntry(&top, 1);
    ASSERT_NE(map, nullptr);
    map->mMapName = KvFileName("yard.map");
    map->mGameType = KvFileName("coop.gt");
    EXPECT_TRUE(OruUIMgr::IsDedServerScriptValid(script.get()));
    // Inserting at 0 moves the others down, and the empty list makes the whole rotation invalid
    // although a map is still in it.
    DedServerBlockEntry* nested = OruUIMgr::InsertListEntry(&top, 0);
    ASSERT_NE(nested, nullptr);
    EXPECT_EQ(nested->mCursor, -1);
    EXPECT_FALSE(OruUIMgr::IsDedServerScriptValid(script.get())) << "an empty nested list";
    // With three entries, places 0 to 3 are allowed, 3 meaning the end; -1 and 4 are the nearest
    // places outside.
    for (int32_t position : {-1, 4}) {
        EXPECT_EQ(OruUIMgr::InsertFilesEntry(&top, position), nullptr) << position;
    }
    EXPECT_EQ(OruUIMgr::InsertFilesEntry(nullptr, 0), nullptr);
    OruUIMgr::RemoveEntry(&top, 0);
    // Place 7 and a missing list are ignored, so only the first call removes anything and two
    // entries remain.
    OruUIMgr::RemoveEntry(&top, 7);
    OruUIMgr::RemoveEntry(nullptr, 0);
    ASSERT_EQ(top.GetEntryCount(), 2);
    EXPECT_TRUE(OruUIMgr::IsDedServerScriptValid(script.get()));

    KvFileData files;
    const int32_t saved = files.RegisterPath(KvFileName(PlatGamePath(dir.File("rotation.ass")).c_str()));
    ASSERT_TRUE(OruUIMgr::SaveDedServerScript(script.get(), saved)) << log.Text();
    // Loading goes into a fresh script, so the two entries found below can only have come from the
    // file.
    std::unique_ptr<DedServerScript> again = OruUIMgr::CreateDedServerScript();
    ASSERT_TRUE(OruUIMgr::LoadDedServerScript(again.get(), saved)) << log.Text();
    EXPECT_TRUE(OruUIMgr::IsDedServerScriptValid(again.get()));
    EXPECT_EQ(again->mTopBlock.GetEntryCount(), 2);
    EXPECT_FALSE(OruUIMgr::LoadDedServerScript(nullptr, saved));
}

// A movie player of the interface starts closed, and a movie that is not there does not open.
TEST(OruUIMgrFactory, AMediaPlayerStartsClosedAndOpensNoMissingMovie) {
    TsLogCapture log;
    std::unique_ptr<KvMediaPlayer> player = OruUIMgr::CreateMediaPlayer();
    ASSERT_NE(player, nullptr);
    EXPECT_EQ(player->GetState(), KvMediaPlayer::kClosed);
    // The failed open must leave the player closed, not in some half-open state.
    EXPECT_FALSE(player->Open("no_such_movie.mpg", nullptr));
    EXPECT_EQ(player->GetState(), KvMediaPlayer::kClosed);
}

} // namespace
