#include "ui/screens/mp_server_setup.h"

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"

namespace {

// A day: no setup time is longer, and the sum stays inside the millisecond counter's range.
constexpr float kSetupLongestSeconds = 86400.0f;

} // namespace

void MPPCServerSetup::RestartCountdown() {
    const OruGameInfo* info = gIOruStateMgr ? gIOruStateMgr->GetOruGameInfo() : nullptr;
    float seconds = info ? info->mSetupTimeRemaining : 0.0f;
    // The length comes from the server: NaN and negatives are none.
    if (!(seconds > 0.0f)) {
        seconds = 0.0f;
    } else if (seconds > kSetupLongestSeconds) {
        seconds = kSetupLongestSeconds;
    }
    const uint32_t now = gKvClock ? gKvClock->GetNow() : 0u;
    mCountdownDeadline = now + static_cast<uint32_t>(seconds * 1000.0f);
}

void MPPCServerSetup::ProcessMessage(KvGameMessage* message) {
    const KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (control && control->GetName().EqualsUnits(u"BACK")) {
        Back();
        return;
    }
    UIScreen::ProcessMessage(message);
}
