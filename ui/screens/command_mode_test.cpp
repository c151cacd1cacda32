#include "ui/screens/command_mode.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "framework/managers/state_flags.h"
#include "testsupport/ui/framed_menu_test_fixture.h"

namespace {

// The observed soldier's fire team, the player's own with its AI's orders, the platoon's leader
// and what lies in the soldier's sight.
class CommandTestWorld final : public UICommandWorld {
public:
    bool GetObservedTeam(UIFireTeamRef& team, bool& outOfAction) const override {
        team = mObserved;
        outOfAction = mOutOfAction;
        return mHasObserved;
    }
    bool GetLocalFireTeam(UIFireTeamRef& team) const override {
        team = mOwn;
        return mHasOwn;
    }
    bool GetOrders(const UIFireTeamRef& team, int32_t& formation, int32_t& movement,
                   int32_t& combat) const override {
        ++mOrderReads;
        if (!mHasAI || !(team == mOwn)) {
            return false;
        }
        formation = mFormation;
        movement = mMovement;
        combat = mCombat;
        return true;
    }
    bool IsPlatoonCommander(int32_t company, int32_t platoon) const override {
        return mCommander && company == mObserved.mCompany && platoon == mObserved.mPlatoon;
    }
    int32_t PickViewedObject(float range) const override {
        mPickRange = range;
        return mInSight;
    }
    uint64_t GetCompanyRecipients(int32_t company) const override { return company == 2 ? 0x30u : 0; }

    bool mHasObserved = true;
    bool mOutOfAction = false;
    UIFireTeamRef mObserved{2, 1, 0};
    bool mHasOwn = true;
    UIFireTeamRef mOwn{2, 1, 0};
    bool mHasAI = true;
    int32_t mFormation = 1;
    int32_t mMovement = 0;
    int32_t mCombat = 0;
    bool mCommander = true;
    int32_t mInSight = -1;
    mutable float mPickRange = 0.0f;
    mutable int32_t mOrderReads = 0;
};

class UICommandModeTest : public FramedMenuTest {
protected:
    void SetUp() override {
        FramedMenuTest::SetUp();
        std::unique_ptr<KvComponent> panel =
            Framed(UICommandMode::kUIType, "COMMAND_MODE", 520, 96,
                   {"FORMATION_C", "FORMATION_S", "MOVEMENT_H", "MOVEMENT_A", "ROE_R", "ROE_A", "CLEAR",
                    "OPEN", "OPEN_CLEAR", "FRAG", "FLASH", "ELSEWHERE"});
        panel->SetRelativePosition(60, 20);
        for (const char* mark : {"FC", "FO", "MH", "MA", "RR", "RA"}) {
            for (const char* suffix : {"_IMAGE", "_IMAGE_H"}) {
                std::unique_ptr<KvComponent> image = UIComponentFactory(kUIType_Image);
                image->SetName(KvWString((std::string(mark) + suffix).c_str()));
                static_cast<KvContainer&>(*panel).AddChild(std::move(image));
            }
        }
        mPanel = &AddScreen<UICommandMode>(std::move(panel));
        mPanel->SetWorld(&mWorld);
        mMenuState.mObserved = 7;
    }
    // As the interface's read makes it, with the flags of the command line known.
    void Start() {
        ASSERT_EQ(mPanel->Initialize(), 0);
        ASSERT_EQ(mRoot.Initialize(), 0);
        mMessages.SetPassThrough(true);
    }
    // The choice each pair marks as current, by the highlighted mark shown and the plain one hidden.
    std::string Marked() const {
        std::string marked;
        for (const auto& [first, second] : {std::pair{"FC", "FO"}, {"MH", "MA"}, {"RR", "RA"}}) {
            const auto shown = [this](const std::string& name) {
                return mPanel->FindChildA(name.c_str())->HasState(KvComponent::kVisible);
            };
            const std::string a(first), b(second);
            const bool firstMarked = shown(a + "_IMAGE_H") && !shown(a + "_IMAGE");
            const bool secondMarked = shown(b + "_IMAGE_H") && !shown(b + "_IMAGE");
            marked += firstMarked == secondMarked ? "?" : firstMarked ? a : b;
        }
        return marked;
    }
    static void ExpectOrder(const TsRecordedMessage& order, std::vector<int32_t> values) {
        ASSERT_EQ(order.ParamCount(), static_cast<int32_t>(values.size()));
        for (int32_t i = 0; i < order.ParamCount(); ++i) {
            const bool index = i < 3;
            ASSERT_EQ(order.ParamClassId(i), index ? kClassId_KvULong : kClassId_KvInt) << i;
            EXPECT_EQ(index ? static_cast<int32_t>(order.Param(i)->GetULong()) : order.Param(i)->GetInt(),
                      values[static_cast<size_t>(i)])
                << i;
        }
    }
    void PostEcho(uint16_t id, UIFireTeamRef team, int32_t value) {
        KvGameMessage* echo = KvGameMessage::Create(id);
        echo->AddULong(static_cast<uint32_t>(team.mCompany));
        echo->AddULong(static_cast<uint32_t>(team.mPlatoon));
        echo->AddULong(static_cast<uint32_t>(team.mTeam));
        echo->AddInt(value);
        mMessages.Post(echo, 0);
        echo->RemoveRef();
    }
    void Key(uint16_t id, bool pressed) {
        KvGameMessage* key = KvGameMessage::Create(id);
        key->AddBool(pressed);
        mMessages.Post(key, 0);
        key->RemoveRef();
    }

    CommandTestWorld mWorld;
    UICommandMode* mPanel = nullptr;
};

// A click on the current choice sends nothing; on the other it sends the toggle to the server and
// the company, and the highlight moves only when the order's echo comes back. Every click closes.
TEST_F(UICommandModeTest, AClickSendsTheOtherChoiceAndTheEchoMovesTheHighlight) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const struct {
        const char* button;
        uint16_t id;
        int32_t value;
    } cases[] = {
        {"FORMATION_S", 0, 0}, {"FORMATION_C", kMsgID_OrderFormationROE, 0},
        {"MOVEMENT_H", 0, 0},  {"MOVEMENT_A", kMsgID_OrderMovementROE, 1},
        {"ROE_R", 0, 0},       {"ROE_A", kMsgID_OrderCombatROE, 1},
        {"ELSEWHERE", 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.button);
        Open("COMMAND_MODE");
        ASSERT_EQ(OpenNames(), std::vector<std::string>{"COMMAND_MODE"});
        EXPECT_EQ(Marked(), "FOMHRR") << "the player's own team's orders";
        mMessages.Clear();
        mMessages.SetPassThrough(false);
        Click(*mPanel, k.button);
        const std::vector<uint16_t> sent = GameIds();
        if (k.id == 0) {
            EXPECT_TRUE(sent.empty());
        } else {
            ASSERT_EQ(sent, std::vector<uint16_t>{k.id});
            const TsRecordedMessage& order = mMessages.Messages()[0];
            ExpectOrder(order, {2, 1, 0, k.value});
            EXPECT_EQ(order.recipients, 0x31u) << "the company's players and the server";
            EXPECT_EQ(Marked(), "FOMHRR") << "nothing moves before the echo";
        }
        EXPECT_EQ(mMessages.Count(kMsgID_CloseScreen), 1u);
        mMessages.SetPassThrough(true);
        mRoot.CloseAllScreens();
    }

    // The formation's echo marks the formation at once; the others' marks follow at the next show.
    PostEcho(kMsgID_OrderFormationROE, {2, 1, 0}, 0);
    PostEcho(kMsgID_OrderMovementROE, {2, 1, 0}, 1);
    EXPECT_FALSE(mPanel->IsFormationS());
    EXPECT_FALSE(mPanel->IsMovementH());
    EXPECT_EQ(Marked().substr(0, 2), "FC");
    Open("COMMAND_MODE");
    EXPECT_EQ(Marked(), "FCMARR");
}

// An echo for another fire team leaves the flags and only marks the formation again; a short one
// is dropped with a line.
TEST_F(UICommandModeTest, AnotherTeamsEchoOnlyMarksTheFormationAgain) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Open("COMMAND_MODE");
    mPanel->FindChildA("FO_IMAGE_H")->SetVisible(false);
    mPanel->FindChildA("FC_IMAGE_H")->SetVisible(true);
    PostEcho(kMsgID_OrderFormationROE, {2, 1, 1}, 0);
    PostEcho(kMsgID_OrderCombatROE, {3, 1, 0}, 1);
    EXPECT_TRUE(mPanel->IsFormationS());
    EXPECT_TRUE(mPanel->IsCombatR());
    EXPECT_EQ(Marked(), "FOMHRR");

    KvGameMessage* shortEcho = KvGameMessage::Create(kMsgID_OrderMovementROE);
    shortEcho->AddULong(2);
    mMessages.Post(shortEcho, 0);
    shortEcho->RemoveRef();
    EXPECT_TRUE(mPanel->IsMovementH());
    EXPECT_TRUE(mLog.Contains("UICommandMode::OnMovementOrder: message 417 lacks its parameters, dropped"))
        << mLog.Text();
}

// The three keys toggle without the panel, on press only, exactly as its buttons do; with nobody
// observed they send nothing, with the soldier out of action they still do.
TEST_F(UICommandModeTest, TheToggleKeysSendTheButtonsOrdersOnPress) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Open("COMMAND_MODE");
    mRoot.CloseAllScreens();
    mMessages.Clear();
    Key(kMsgID_ToggleFormationOrder, false);
    EXPECT_EQ(mMessages.Count(kMsgID_OrderFormationROE), 0u) << "a release sends nothing";
    Key(kMsgID_ToggleFormationOrder, true);
    Key(kMsgID_ToggleMovementOrder, true);
    Key(kMsgID_ToggleCombatOrder, true);
    ASSERT_EQ(mMessages.Count(kMsgID_OrderFormationROE), 1u);
    ExpectOrder(*mMessages.Find(kMsgID_OrderFormationROE), {2, 1, 0, 0});
    ExpectOrder(*mMessages.Find(kMsgID_OrderMovementROE), {2, 1, 0, 1});
    ExpectOrder(*mMessages.Find(kMsgID_OrderCombatROE), {2, 1, 0, 1});
    EXPECT_EQ(mMessages.Find(kMsgID_OrderFormationROE)->recipients, 0x31u);

    EXPECT_FALSE(mPanel->IsFormationS()) << "each echo heard";

    // The toggles go to the soldier observed, not to the player's own team.
    mWorld.mObserved = {2, 0, 3};
    mWorld.mOutOfAction = true;
    mMessages.Clear();
    Key(kMsgID_ToggleFormationOrder, true);
    ASSERT_EQ(mMessages.Count(kMsgID_OrderFormationROE), 1u);
    ExpectOrder(*mMessages.Find(kMsgID_OrderFormationROE), {2, 0, 3, 1});
    mWorld.mHasObserved = false;
    mMessages.Clear();
    Key(kMsgID_ToggleFormationOrder, true);
    EXPECT_EQ(mMessages.Count(kMsgID_OrderFormationROE), 0u);
}

// A door order aims at what the soldier sees within ten metres, -1 for nothing, and goes to the
// server alone; a player who does not lead the platoon sends none, and the panel closes anyway.
TEST_F(UICommandModeTest, ADoorOrderCarriesItsTargetOrMinusOne) {
    ASSERT_NO_FATAL_FAILURE(Start());
    const struct {
        const char* button;
        int32_t inSight;
        bool commander;
        int32_t action;
    } cases[] = {
        {"CLEAR", -1, true, 0}, {"OPEN", 41, true, 1},  {"OPEN_CLEAR", 41, true, 2},
        {"FRAG", 41, true, 3},  {"FLASH", -1, true, 4}, {"FRAG", 41, false, -1},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.button);
        mWorld.mInSight = k.inSight;
        mWorld.mCommander = k.commander;
        Open("COMMAND_MODE");
        mMessages.Clear();
        mMessages.SetPassThrough(false);
        Click(*mPanel, k.button);
        if (k.action < 0) {
            EXPECT_EQ(mMessages.Count(kMsgID_OrderDoorAction), 0u);
        } else {
            ASSERT_EQ(mMessages.Count(kMsgID_OrderDoorAction), 1u);
            const TsRecordedMessage& order = *mMessages.Find(kMsgID_OrderDoorAction);
            ASSERT_EQ(order.ParamCount(), 5);
            EXPECT_EQ(order.Param(3)->GetInt(), k.inSight);
            EXPECT_EQ(order.Param(4)->GetInt(), k.action);
            EXPECT_EQ(order.recipients, 0x1u) << "the server alone";
            EXPECT_FLOAT_EQ(mWorld.mPickRange, UICommandMode::kDoorPickRange);
        }
        EXPECT_EQ(mMessages.Count(kMsgID_CloseScreen), 1u);
        mMessages.SetPassThrough(true);
        mRoot.CloseAllScreens();
    }
}

// Docked at the foot of any display, 4 pixels above its edge, x as the layout put it, the pointer
// waiting over the choices; the menus' keys and the pause while up.
TEST_F(UICommandModeTest, ThePanelDocksFourPixelsAboveTheFootOfTheDisplay) {
    ASSERT_NO_FATAL_FAILURE(Start());
    mMenuState.mState = 0x06010000u;
    int32_t controlOffset = -1;
    for (const auto& [width, height] : {std::pair{800, 600}, {1280, 1024}}) {
        SCOPED_TRACE(height);
        mDisplay.mWidth = width;
        mDisplay.mHeight = height;
        mInput.mBindings.clear();
        Open("COMMAND_MODE");
        EXPECT_EQ(mPanel->GetY() + mPanel->GetHeight(), height - 4);
        EXPECT_EQ(mPanel->GetX(), 60);
        const int32_t offset = mPanel->FindChildA("CLEAR")->GetY() - mPanel->GetY();
        EXPECT_TRUE(controlOffset < 0 || offset == controlOffset) << "its controls go with it";
        controlOffset = offset;
        EXPECT_EQ(mInput.mCursorX, 185);
        EXPECT_EQ(mInput.mCursorY, height - 110);
        EXPECT_TRUE(mGame.mPaused);
        mRoot.CloseAllScreens();
        EXPECT_FALSE(mGame.mPaused);
        EXPECT_EQ(mInput.mBindings, (std::vector<std::string>{"menus", "mission"}));
    }
}

// The orders are read from the AI once a mission, again after its reset (122); without a fire team
// or its AI every flag is off. Nobody observed, or a soldier out of action, opens nothing.
TEST_F(UICommandModeTest, TheOrdersAreReadOncePerMissionAndOnlyOverASoldierInAction) {
    ASSERT_NO_FATAL_FAILURE(Start());
    Open("COMMAND_MODE");
    mRoot.CloseAllScreens();
    mWorld.mFormation = 0;
    Open("COMMAND_MODE");
    EXPECT_EQ(mWorld.mOrderReads, 1);
    EXPECT_EQ(Marked(), "FOMHRR") << "kept from the first showing";
    mRoot.CloseAllScreens();
    KvGameMessage* reset = KvGameMessage::Create(kMsgID_ResetManagers);
    reset->AddBool(false);
    mMessages.Post(reset, 0);
    reset->RemoveRef();
    mWorld.mHasAI = false;
    Open("COMMAND_MODE");
    EXPECT_EQ(mWorld.mOrderReads, 2);
    EXPECT_EQ(Marked(), "FCMARA");
    mRoot.CloseAllScreens();

    for (const bool outOfAction : {false, true}) {
        mWorld.mHasObserved = outOfAction;
        mWorld.mOutOfAction = outOfAction;
        mInput.mBindings.clear();
        Open("COMMAND_MODE");
        EXPECT_TRUE(OpenNames().empty()) << outOfAction;
        EXPECT_FALSE(mPanel->HasState(KvComponent::kVisible));
        EXPECT_FALSE(mGame.mPaused);
        EXPECT_TRUE(mInput.mBindings.empty());
    }
}

// A dedicated server's panel hears nothing: neither the keys nor the echoes.
TEST_F(UICommandModeTest, ADedicatedServerRegistersNoHandlers) {
    mMenuState.mFlags = kStateFlag_AutoServe;
    ASSERT_NO_FATAL_FAILURE(Start());
    EXPECT_TRUE(mMessages.RegisteredIds(dynamic_cast<const void*>(mPanel)).empty());
    Key(kMsgID_ToggleFormationOrder, true);
    EXPECT_EQ(mMessages.Count(kMsgID_OrderFormationROE), 0u);
}

} // namespace
