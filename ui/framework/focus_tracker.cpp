/*
 * Hands a tracker from one component to another by calling ProcessMessage directly, so each side
 * has dealt with its notice before SetFocus or ClearFocus returns.
 */
#include "ui/framework/focus_tracker.h"

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "ui/framework/container.h"

namespace {

void UITrackerNotice(KvComponent* component, bool gained) {
    KvGameMessage* notice = KvGameMessage::Create(kMsgID_ComponentState);
    notice->AddInt(KvContainer::kTrackerNotice);
    notice->AddBool(gained);
    component->ProcessMessage(notice);
    // Gives up the reference held since Create, after the component has handled the notice.
    notice->RemoveRef();
}

} // namespace

void UIFocusTracker::SetFocus(KvComponent* component) {
    if (mHolder) {
        UITrackerNotice(mHolder, false);
    }
    mHolder = component;
    if (mHolder) {
        UITrackerNotice(mHolder, true);
    }
}

void UIFocusTracker::ClearFocus() {
    if (mHolder) {
        UITrackerNotice(mHolder, false);
    }
    mHolder = nullptr;
}
