/*
 * Each frame Update polls the device and walks its events in order: cursor events change the
 * stored position, and the others go to HandleInputEvent, which posts them as messages to the
 * local player's slot. Button events first pass a small state machine that can turn them into
 * double-click actions. The cursor position is kept here and copied outwards, to the UI through
 * the sink and to the device through SyncCursor. The device, display size and sink are global
 * pointers checked for null, so the manager also runs without them, with a display size of 0.
 */
#include "framework/managers/input_mgr.h"

#include "framework/framework_ids.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/objects/clock.h"

IKvInput* gKvInput = nullptr;
IKvDisplaySize* gKvDisplaySize = nullptr;
IKvCursorSink* gKvCursorSink = nullptr;
KvInputMgr* gKvInputMgr = nullptr;

namespace {
int32_t InputDisplayWidth() {
    return gKvDisplaySize ? gKvDisplaySize->GetDisplayWidth() : 0;
}
int32_t InputDisplayHeight() {
    return gKvDisplaySize ? gKvDisplaySize->GetDisplayHeight() : 0;
}
} // namespace

KvInputMgr::KvInputMgr() {
    // The first manager built becomes the global one; a later one leaves it in place, and the
    // destructor clears the pointer only for its owner.
    if (!gKvInputMgr) {
        gKvInputMgr = this;
    }
}

KvInputMgr::~KvInputMgr() {
    if (gKvInputMgr == this) {
        gKvInputMgr = nullptr;
    }
}

int32_t KvInputMgr::Initialize(void* window) {
    if (const int32_t code = KvManager::Initialize()) {
        SetInitialized(false);
        return code;
    }
    if (gKvInput) {
        gKvInput->Initialize(window);
    }
    CentreCursor();
    SyncCursor();
    SetInitialized(true);
    return 0;
}

void KvInputMgr::Terminate() {
    // Tested before the base call marks the manager terminated, so a second Terminate does not
    // shut the device down again.
    if (!IsTerminated() && gKvInput) {
        gKvInput->Shutdown();
    }
    KvManager::Terminate();
}

int32_t KvInputMgr::GetPressedKey() const {
    return gKvInput ? gKvInput->GetPressedKey() : 0;
}

void KvInputMgr::EnableKeyCapture() {
    mKeyCapture = true;
    // Forgetting the last key lets one that is already held down be reported by the next Update.
    mLastCapturedKey = 0;
}

void KvInputMgr::SetCursorPosition(int32_t x, int32_t y) {
    mCursorX = x;
    mCursorY = y;
    HandCursorToUI();
}

void KvInputMgr::EnableDoubleClick(bool on) {
    mDoubleClickOn = on;
    mDoubleClickState = 0;
}

uint32_t KvInputMgr::GetRealTimeMs() const {
    return gKvClock ? gKvClock->GetRealMs() : 0;
}

void KvInputMgr::HandCursorToUI() {
    if (gKvCursorSink) {
        gKvCursorSink->SetCursor(mCursorX, mCursorY);
    }
}

int32_t KvInputMgr::ScaleAxisValue(const KvInputEvent& event, int32_t width, int32_t height) const {
    const float value = static_cast<float>(event.mValue);
    if (!(event.mFlags & kFlagScaleByDisplay)) {
        // Without display scaling the value is divided by 9, so 20 gives 2.
        return FastFloatToInt(value * 0.11111111f);
    }
    const float d = static_cast<float>((event.mFlags & kFlagScaleByWidth) ? width : height);
    // The factor is 1/1900: with a width of 640 a value of 475 gives about 160, and an absolute
    // axis then adds half the width for about 480, so 0 lies mid-display.
    const float r = d * value * 0.00052631577f;
    if (event.mFlags & kFlagRelative) {
        return FastFloatToInt(r);
    }
    return FastFloatToInt(r + d * 0.5f);
}

void KvInputMgr::MoveCursor(int32_t& coordinate, const KvInputEvent& event, int32_t width, int32_t height) {
    // In 64 bits: a device value may be anything, and the clamp comes after the whole frame.
    const auto add = [&coordinate](int64_t delta) {
        const int64_t sum = static_cast<int64_t>(coordinate) + delta;
        coordinate = static_cast<int32_t>(sum > INT32_MAX ? INT32_MAX : (sum < INT32_MIN ? INT32_MIN : sum));
    };
    // The event's own relative mark wins over the flags and adds the raw value unscaled.
    if (event.mRelative) {
        add(event.mValue);
        return;
    }
    const int32_t v = ScaleAxisValue(event, width, height);
    if (event.mFlags & kFlagRelative) {
        add(v);
    } else {
        coordinate = v;
    }
}

void KvInputMgr::ClampCursor(int32_t width, int32_t height) {
    // The lower bound is applied last, so a display size of 0 gives 0 and not -1.
    if (mCursorX > width - 1) {
        mCursorX = width - 1;
    }
    if (mCursorX < 0) {
        mCursorX = 0;
    }
    if (mCursorY > height - 1) {
        mCursorY = height - 1;
    }
    if (mCursorY < 0) {
        mCursorY = 0;
    }
}

void KvInputMgr::Update() {
    // Returning here also skips key capture, recentring and the cursor sync.
    if (!mHasFocus || !mAppActive || mSuspended) {
        return;
    }
    int32_t count = 0;
    const KvInputEvent* events = nullptr;
    if (gKvInput) {
        gKvInput->Update();
        events = gKvInput->GetEvents(count);
    }
    const int32_t width = InputDisplayWidth();
    const int32_t height = InputDisplayHeight();
    bool cursorMoved = false;
    // Suspension is tested again for each event, so input suspended while one is handled drops the
    // rest of the frame's events.
    for (int32_t i = 0; events && i < count && !mSuspended; ++i) {
        KvInputEvent event = events[i];
        if (event.mIgnoreWithAlt && gKvInput->IsAltDown()) {
            continue;
        }
        switch (event.mAction) {
        case kMsgID_CursorX:
            MoveCursor(mCursorX, event, width, height);
            cursorMoved = true;
            continue;
        case kMsgID_CursorY:
            MoveCursor(mCursorY, event, width, height);
            cursorMoved = true;
            continue;
        case kMsgID_ButtonDown:
            // State 0 waits for a first press, 1 has it held, 2 has it released and 3 holds the
            // second press of a double click. A second press that comes too late goes out as a
            // plain press and returns to 0, so it does not count as a new first press.
            if (mDoubleClickOn) {
                if (mDoubleClickState == 0) {
                    mFirstPressTime = GetRealTimeMs();
                    mDoubleClickState = 1;
                } else if (mDoubleClickState == 2) {
                    // The unsigned difference stays right when the millisecond counter wraps; a
                    // gap equal to the limit is already too long.
                    if (GetRealTimeMs() - mFirstPressTime < mDoubleClickTime) {
                        event.mAction = kMsgID_DoubleClickDown;
                        mDoubleClickState = 3;
                    } else {
                        mDoubleClickState = 0;
                    }
                } else {
                    mDoubleClickState = 0;
                }
            }
            break;
        case kMsgID_ButtonUp:
            if (mDoubleClickOn) {
                if (mDoubleClickState == 1) {
                    mDoubleClickState = 2;
                } else if (mDoubleClickState == 2) {
                    mDoubleClickState = 0;
                } else if (mDoubleClickState == 3) {
                    event.mAction = kMsgID_DoubleClickUp;
                    mDoubleClickState = 0;
                }
            }
            break;
        default:
            if (event.mFlags & kFlagScaleValue) {
                event.mValue = ScaleAxisValue(event, width, height);
            }
            break;
        }
        HandleInputEvent(event.mAction, event.mValue, event.mKey, event.mFlags);
    }
    if (cursorMoved) {
        // Clamping once after the loop lets movements within a frame cancel out: from 100, +5000
        // and -5000 end at 100, where clamping each would end at 0.
        ClampCursor(width, height);
        HandCursorToUI();
    }
    if (mKeyCapture) {
        const int32_t key = GetPressedKey();
        if (key != 0 && key != mLastCapturedKey) {
            KvGameMessage* message = KvGameMessage::Create(kMsgID_KeyCaptured);
            message->AddLong(key);
            message->SetRecipient(KvLocalPlayerSlot());
            if (gKvGameMessageMgr) {
                gKvGameMessageMgr->Post(message, 0);
            }
            message->RemoveRef();
        }
        // Stored even when it is 0, so releasing a key lets the same key be reported again.
        mLastCapturedKey = key;
    }
    if (KvIsInMission() && mCentreOnRequest) {
        CentreCursor();
    }
    SyncCursor();
}

void KvInputMgr::HandleInputEvent(int32_t action, int32_t value, int32_t key, uint32_t flags) {
    int32_t controlled = -1;
    if (flags & kFlagControlledObject) {
        if (!(flags & kFlagIgnoreHoldInput) && KvIsHoldInput()) {
            return;
        }
        controlled = KvControlledObjectId();
        if (controlled < 0) {
            return;
        }
    }
    // A key mapping names actions by message id; anything beyond the ids has no handler.
    if (action < 0 || action > UINT16_MAX || !gKvGameMessageMgr) {
        return;
    }
    // The range test above keeps the cast from wrapping an action such as 65547 to id 11.
    KvGameMessage* message = KvGameMessage::Create(static_cast<uint16_t>(action));
    // Parameters are told apart by position alone, so the order of these tests is part of each
    // message's format.
    if (flags & kFlagKey) {
        message->AddLong(key);
    }
    if (flags & kFlagControlledObject) {
        message->AddLong(controlled);
    }
    if (flags & kFlagValue) {
        message->AddLong(value);
    }
    if (flags & kFlagPressed) {
        message->AddBool(value > 0);
    }
    if (flags & kFlagCursor) {
        message->AddLong(mCursorX);
        message->AddLong(mCursorY);
    }
    message->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(message, 0);
    message->RemoveRef();
}

void KvInputMgr::CentreCursor() {
    mCursorX = InputDisplayWidth() / 2;
    mCursorY = InputDisplayHeight() / 2;
    HandCursorToUI();
}

void KvInputMgr::SyncCursor() {
    if (!gKvInput) {
        return;
    }
    // With this flag the direction is reversed: the system cursor is read in, clamped and shown,
    // instead of the stored position being pushed to the device.
    if (KvHasCommandLineFlag(kStateFlag_AutoServe)) {
        gKvInput->GetCursorPosition(mCursorX, mCursorY);
        ClampCursor(InputDisplayWidth(), InputDisplayHeight());
        HandCursorToUI();
    } else {
        gKvInput->SetCursorPosition(mCursorX, mCursorY);
    }
}
