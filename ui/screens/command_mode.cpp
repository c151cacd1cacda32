/*
 * Runs the panel that gives orders to the fire team of the observed soldier. Clicks and toggle
 * keys become order messages that name the team, posted through the message manager. The panel's
 * three flags do not change when an order is sent: they follow when the order comes back as an
 * echo for the observed team. The flags are read from the local player's own team at the first
 * showing and again after a manager reset. The panel asks its questions about teams, orders and
 * targets through mWorld, for which UICommandWorld gives the answers of the running game.
 */
#include "ui/screens/command_mode.h"

#include "ai/team/ai_fire_team.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "ui/framework/root_container.h"

namespace {

// The echoes and keys the panel hears from the message manager.
constexpr uint16_t kCommandHeardIds[] = {kMsgID_OrderCombatROE,    kMsgID_OrderMovementROE,
                                         kMsgID_OrderFormationROE, kMsgID_ToggleMovementOrder,
                                         kMsgID_ToggleCombatOrder, kMsgID_ToggleFormationOrder,
                                         kMsgID_ResetManagers};

// The door orders' buttons in the order of their actions.
constexpr const char16_t* kDoorButtons[] = {u"CLEAR", u"OPEN", u"OPEN_CLEAR", u"FRAG", u"FLASH"};

// The id with all bits set means that nothing is observed. An object that is no sim controller
// gives null too, so callers have one case to check.
OruSimController* CommandObservedController() {
    const uint32_t id = gIOruStateMgr->GetObservedObjectId();
    if (id == 0xFFFFFFFFu || !gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(static_cast<int32_t>(id)));
}

bool CommandIsDedicatedServer() {
    return gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
}

} // namespace

// One shared object, created at the first call and kept until the program ends.
UICommandWorld& UICommandWorld::Game() {
    static UICommandWorld game;
    return game;
}

// Returns false, with both outputs untouched, when no human is observed. A dead one still returns
// true and is reported through outOfAction: SetVisible refuses to open for it, while the senders
// and the echo check ignore that flag.
bool UICommandWorld::GetObservedTeam(UIFireTeamRef& team, bool& outOfAction) const {
    OruSimController* controller = CommandObservedController();
    ISimHuman* human = controller ? controller->GetHuman() : nullptr;
    if (!human) {
        return false;
    }
    team = {human->GetCompanyIndex(), human->GetPlatoonIndex(), human->GetTeamIndex()};
    outOfAction = human->IsDead();
    return true;
}

bool UICommandWorld::GetLocalFireTeam(UIFireTeamRef& team) const {
    return gOruRulesMgr && gOruRulesMgr->GetAlphaTeam(&team.mCompany, &team.mPlatoon, &team.mTeam);
}

// Without an AI for the team the three outputs keep what the caller put in them.
bool UICommandWorld::GetOrders(const UIFireTeamRef& team, int32_t& formation, int32_t& movement,
                               int32_t& combat) const {
    const AIFireTeam* ai = gIOruAIMgr->GetFireTeamAI(team.mCompany, team.mPlatoon, team.mTeam);
    if (!ai) {
        return false;
    }
    formation = ai->mOrderedFormationROE;
    movement = ai->mOrderedMovementROE;
    combat = ai->mOrderedCombatROE;
    return true;
}

bool UICommandWorld::IsPlatoonCommander(int32_t company, int32_t platoon) const {
    return gOruRulesMgr && gOruRulesMgr->IsLocalPlatoonLeader(company, platoon);
}

// Gives -1 when there is no viewer or nothing is hit within the range; a door order carries that
// -1 along as its target.
int32_t UICommandWorld::PickViewedObject(float range) const {
    OruSimController* viewer = CommandObservedController();
    IOruSimController* target = viewer ? gIOruSimulationMgr->PickAlongView(viewer, range) : nullptr;
    return target ? target->GetControllerId() : -1;
}

// Without a rules manager the mask is 0, and an order then goes only to the owner of group 1.
uint64_t UICommandWorld::GetCompanyRecipients(int32_t company) const {
    return gOruRulesMgr ? gOruRulesMgr->GetCompanyMask(company, 1) : 0;
}

// The message manager holds handlers that point at this panel, so they have to be removed before
// it is gone.
UICommandMode::~UICommandMode() {
    UnregisterHandlers();
}

// The base class registers before the checks, so its handlers are set even where the panel's own
// are not. On a dedicated server mRegistered stays 0, and UnregisterHandlers then has nothing of
// the panel's to remove.
void UICommandMode::RegisterHandlers() {
    UIFramedScreen::RegisterHandlers();
    if (mRegistered || !gKvGameMessageMgr || CommandIsDedicatedServer()) {
        return;
    }
    struct Binding {
        uint16_t mId;
        void (UICommandMode::*mHandler)(KvGameMessage*);
    };
    // These ids have to match kCommandHeardIds, which drives the removal: an id found only here
    // would stay registered after the panel is gone. The orders have a handler each, while the
    // keys and the reset share ProcessMessage with the clicks.
    const Binding bindings[] = {
        {kMsgID_OrderCombatROE, &UICommandMode::OnCombatOrder},
        {kMsgID_OrderMovementROE, &UICommandMode::OnMovementOrder},
        {kMsgID_OrderFormationROE, &UICommandMode::OnFormationOrder},
        {kMsgID_ToggleMovementOrder, &UICommandMode::ProcessMessage},
        {kMsgID_ToggleCombatOrder, &UICommandMode::ProcessMessage},
        {kMsgID_ToggleFormationOrder, &UICommandMode::ProcessMessage},
        {kMsgID_ResetManagers, &UICommandMode::ProcessMessage},
    };
    for (const Binding& binding : bindings) {
        gKvGameMessageMgr->RegisterProcessor(
            binding.mId, new KvGameMessageHandler<UICommandMode>(this, binding.mHandler), 0, 1);
    }
    mRegistered = 1;
}

void UICommandMode::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        for (const uint16_t id : kCommandHeardIds) {
            gKvGameMessageMgr->UnregisterProcessor(id, this);
        }
    }
    mRegistered = 0;
    UIFramedScreen::UnregisterHandlers();
}

// The old visibility is read before the base class changes it, because both LeaveMenu and the
// refusal below depend on it. A panel that is already open when its soldier dies is not closed by
// a second call to show; the call just returns.
void UICommandMode::SetVisible(bool show) {
    const bool wasShown = HasState(kVisible);
    if (!show) {
        UIFramedScreen::SetVisible(false);
        LeaveMenu(wasShown);
        return;
    }
    UIFireTeamRef observed;
    bool outOfAction = false;
    if (!mWorld->GetObservedTeam(observed, outOfAction) || outOfAction) {
        // Nobody to give orders through: the root's list keeps no screen that never showed.
        if (!wasShown && GetParent()) {
            CloseSelf();
        }
        return;
    }
    UIFramedScreen::SetVisible(true);
    EnterMenu();
    // Read only while unknown. After that the echoes keep the flags current, also while the panel
    // is hidden.
    if (!mOrdersKnown) {
        ReadOrders();
    }
    int32_t width = 0;
    int32_t height = 0;
    GetDisplaySize(width, height);
    // Docks the panel at the bottom: on a display 600 high, a panel 200 high gets its top at 400
    // less kDockGap. The cursor is placed from the same bottom edge.
    SetRelativePosition(GetRelativeX(), height - GetHeight() - kDockGap);
    UpdateLayout();
    MarkAll();
    gIOruInputMgr->SetCursorPosition(kCursorX, height - kCursorRise);
}

// Reads the local player's own team, not the observed one. The codes differ: formation 1 sets its
// flag, while movement and combat set theirs on 0. If the team or its orders are not found, the
// three flags are 0, which highlights FC, MA and RA. The orders count as known even then, so no
// new attempt is made until a reset.
void UICommandMode::ReadOrders() {
    UIFireTeamRef own;
    int32_t formation = 0;
    int32_t movement = 0;
    int32_t combat = 0;
    const bool known = mWorld->GetLocalFireTeam(own) && mWorld->GetOrders(own, formation, movement, combat);
    mFormationS = known && formation == 1 ? 1 : 0;
    mMovementH = known && movement == 0 ? 1 : 0;
    mCombatR = known && combat == 0 ? 1 : 0;
    mOrdersKnown = 1;
}

namespace {

// The current choice shows its highlighted mark, the other its plain one.
void CommandMarkPair(KvContainer& panel, bool firstCurrent, const char* first, const char* second) {
    const std::string a(first);
    const std::string b(second);
    // With FC current, FC_IMAGE_H and FO_IMAGE are shown and FC_IMAGE and FO_IMAGE_H hidden, so
    // each choice has one image showing. A name the panel lacks is skipped.
    const struct {
        std::string mName;
        bool mShown;
    } marks[] = {{a + "_IMAGE", !firstCurrent},
                 {a + "_IMAGE_H", firstCurrent},
                 {b + "_IMAGE", firstCurrent},
                 {b + "_IMAGE_H", !firstCurrent}};
    for (const auto& mark : marks) {
        if (KvComponent* image = panel.FindChildA(mark.mName.c_str())) {
            image->SetVisible(mark.mShown);
        }
    }
}

} // namespace

void UICommandMode::MarkFormation() {
    CommandMarkPair(*this, mFormationS == 0, "FC", "FO");
}

void UICommandMode::MarkAll() {
    MarkFormation();
    CommandMarkPair(*this, mMovementH != 0, "MH", "MA");
    CommandMarkPair(*this, mCombatR != 0, "RR", "RA");
}

// Sorts four kinds of message: the reset, the toggle keys, clicks on a control, and the rest,
// which goes to the base class.
void UICommandMode::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    if (id == kMsgID_ResetManagers) {
        mOrdersKnown = 0;
        return;
    }
    if (id == kMsgID_ToggleMovementOrder || id == kMsgID_ToggleCombatOrder ||
        id == kMsgID_ToggleFormationOrder) {
        bool pressed = false;
        // Only a press acts. The release, or a message without the flag, is dropped, so one
        // keystroke toggles once.
        if (!KvUIBoolParam(message, 0, &pressed) || !pressed) {
            return;
        }
        if (id == kMsgID_ToggleMovementOrder) {
            SendMovementToggle();
        } else if (id == kMsgID_ToggleCombatOrder) {
            SendCombatToggle();
        } else {
            SendFormationToggle();
        }
        return;
    }
    const KvComponent* control = id == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIFramedScreen::ProcessMessage(message);
        return;
    }
    // A click on the choice already current sends nothing: the echo of the order is what moves
    // the highlight, and there is nothing to move.
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"FORMATION_C") || name.EqualsUnits(u"FORMATION_S")) {
        // One comparison covers both buttons. With the flag at 1, a click on FORMATION_C compares
        // true with true and toggles, and FORMATION_S compares true with false and does nothing;
        // with the flag at 0 it is the other way round. The movement and combat pairs work alike.
        if ((mFormationS != 0) == name.EqualsUnits(u"FORMATION_C")) {
            SendFormationToggle();
        }
    } else if (name.EqualsUnits(u"MOVEMENT_H") || name.EqualsUnits(u"MOVEMENT_A")) {
        if ((mMovementH != 0) == name.EqualsUnits(u"MOVEMENT_A")) {
            SendMovementToggle();
        }
    } else if (name.EqualsUnits(u"ROE_R") || name.EqualsUnits(u"ROE_A")) {
        if ((mCombatR != 0) == name.EqualsUnits(u"ROE_A")) {
            SendCombatToggle();
        }
    } else {
        // The position in kDoorButtons is the action that is sent, so FRAG sends 3; reordering the
        // table would change the orders.
        for (int32_t action = 0; action < static_cast<int32_t>(std::size(kDoorButtons)); ++action) {
            if (name.EqualsUnits(kDoorButtons[action])) {
                SendDoorOrder(action);
            }
        }
    }
    // A click closes the panel even if it sent nothing or its control has no order.
    CloseSelf();
}

// Sends the opposite of the current flag and leaves the flag alone; OnFormationOrder sets it when
// the echo arrives. Here a set flag stands for 1, so it sends 0.
void UICommandMode::SendFormationToggle() {
    SendToggle(kMsgID_OrderFormationROE, mFormationS ? 0 : 1);
}

// Here a set flag stands for the value 0, so it sends 1; the combat toggle uses the same reversed
// coding.
void UICommandMode::SendMovementToggle() {
    SendToggle(kMsgID_OrderMovementROE, mMovementH ? 1 : 0);
}

void UICommandMode::SendCombatToggle() {
    SendToggle(kMsgID_OrderCombatROE, mCombatR ? 1 : 0);
}

// The three team numbers and the value go in the order and types that EchoForObservedTeam checks,
// so both have to change together. The order goes to the company and to the owner of group 1.
void UICommandMode::SendToggle(uint16_t id, int32_t value) {
    UIFireTeamRef team;
    bool outOfAction = false;
    if (!mWorld->GetObservedTeam(team, outOfAction) || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* order = KvGameMessage::Create(id);
    order->AddULong(static_cast<uint32_t>(team.mCompany));
    order->AddULong(static_cast<uint32_t>(team.mPlatoon));
    order->AddULong(static_cast<uint32_t>(team.mTeam));
    order->AddInt(value);
    order->SetRecipients(mWorld->GetCompanyRecipients(team.mCompany) | KvSlotBit(KvGroupOwner(1)));
    gKvGameMessageMgr->Post(order, 0);
    order->RemoveRef();
}

// Stricter than the toggles: the local player must lead the observed team's platoon, or nothing is
// sent. The order goes to the owner of group 1 alone, and the panel keeps no state for it.
void UICommandMode::SendDoorOrder(int32_t action) {
    UIFireTeamRef team;
    bool outOfAction = false;
    if (!mWorld->GetObservedTeam(team, outOfAction) ||
        !mWorld->IsPlatoonCommander(team.mCompany, team.mPlatoon) || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* order = KvGameMessage::Create(kMsgID_OrderDoorAction);
    order->AddULong(static_cast<uint32_t>(team.mCompany));
    order->AddULong(static_cast<uint32_t>(team.mPlatoon));
    order->AddULong(static_cast<uint32_t>(team.mTeam));
    order->AddInt(mWorld->PickViewedObject(kDoorPickRange));
    order->AddInt(action);
    order->SetRecipients(KvSlotBit(KvGroupOwner(1)));
    gKvGameMessageMgr->Post(order, 0);
    order->RemoveRef();
}

// The return value tells whether the message is well formed, and matched whether it concerns the
// observed team. They are separate because a valid echo for another team is no error. When it
// returns false, value and matched are not written.
bool UICommandMode::EchoForObservedTeam(KvGameMessage* message, const char* handler, int32_t& value,
                                        bool& matched) {
    if (!KvHasParams(message, {kClassId_KvULong, kClassId_KvULong, kClassId_KvULong, kClassId_KvInt},
                     handler)) {
        return false;
    }
    const UIFireTeamRef echoed{static_cast<int32_t>(message->GetParam(0)->GetULong()),
                               static_cast<int32_t>(message->GetParam(1)->GetULong()),
                               static_cast<int32_t>(message->GetParam(2)->GetULong())};
    UIFireTeamRef observed;
    bool outOfAction = false;
    matched = mWorld->GetObservedTeam(observed, outOfAction) && observed == echoed;
    value = message->GetParam(3)->GetInt();
    return true;
}

void UICommandMode::OnFormationOrder(KvGameMessage* message) {
    int32_t value = 0;
    bool matched = false;
    if (!EchoForObservedTeam(message, "UICommandMode::OnFormationOrder", value, matched)) {
        return;
    }
    if (matched) {
        mFormationS = value == 1 ? 1 : 0;
    }
    // The formation images are set again even for another team's echo, while the movement and
    // combat handlers change only their flag, which becomes visible at the next MarkAll.
    MarkFormation();
}

void UICommandMode::OnMovementOrder(KvGameMessage* message) {
    int32_t value = 0;
    bool matched = false;
    if (EchoForObservedTeam(message, "UICommandMode::OnMovementOrder", value, matched) && matched) {
        mMovementH = value == 0 ? 1 : 0;
    }
}

void UICommandMode::OnCombatOrder(KvGameMessage* message) {
    int32_t value = 0;
    bool matched = false;
    if (EchoForObservedTeam(message, "UICommandMode::OnCombatOrder", value, matched) && matched) {
        mCombatR = value == 0 ? 1 : 0;
    }
}
