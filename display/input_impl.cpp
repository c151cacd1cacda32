/*
 * Turns polled keyboard and mouse state into a queue of change events. Update pumps the platform's
 * events, compares the new state with the copy kept from the last poll, and passes what changed on
 * bound controls to AddEvent, which fills a fixed array. GetEvents hands that array out and
 * empties the queue, so it has to be called before 64 events pile up. Polls yield nothing until
 * Initialize has succeeded, and the first one after it just records a reference. Bindings are a
 * separate table indexed by key that opening and closing leave alone.
 */
#include "display/input_impl.h"

#include <cstring>
#include <string>

#include "foundation/diagnostics/library_error.h"
#include "foundation/diagnostics/log_stream.h"
#include "platform/window/event_pump.h"
#include "platform/window/window.h"

namespace {

// GetBinding returns a reference, so an index outside the table needs an object that outlives the
// call.
const KvInputBinding kUnboundKey;

} // namespace

KvInputImpl& KvInputImpl::GetInstance() {
    static KvInputImpl instance;
    return instance;
}

KvInputImpl::KvInputImpl() = default;

KvInputImpl::~KvInputImpl() {
    Shutdown();
}

// Closing first makes a second call a clean reopen. Names are cleared before the devices open, so
// after a failure GetKeyName gives empty strings rather than names from an earlier run.
bool KvInputImpl::Initialize(void* window) {
    (void)window;
    // SDL's events reach the game whatever window it has, or none.
    Shutdown();
    mEventCount = 0;
    mQueueFullLogged = false;
    mRefusedLogged = false;
    for (int32_t key = 0; key < kKeyCount; ++key) {
        // Keyboard keys are numbered from 63 in scan order: key 79 asks for the scan code at
        // position 16. Indices below 63 give a negative order and keep scan code 0.
        const int32_t order = key - kKeyFirstKeyboard;
        mScanCodes[key] = order >= 0 ? PlatKeyboardScanCode(order) : 0;
        mKeyNames[key][0] = '\0';
    }
    std::string error;
    if (!PlatOpenInputDevices(&error)) {
        return KvLogLibraryError("KvInputImpl: Could not create DirectInput: ", error.c_str());
    }
    mKeyboard.mOpen = true;
    for (int32_t key = kKeyFirstKeyboard; key < kKeyCount; ++key) {
        const std::string name = PlatKeyName(mScanCodes[key]);
        // Cut to 259 bytes, which leaves the last byte of the 260 for the terminator.
        const size_t length = name.size() < kMaxKeyNameLength ? name.size() : kMaxKeyNameLength;
        std::memcpy(mKeyNames[key], name.data(), length);
        mKeyNames[key][length] = '\0';
    }
    mMouse.mOpen = true;
    PlatTakeRefusedInputCount();
    return true;
}

// Forgetting the previous states makes the next successful poll a new reference. Keys held at this
// moment get no release event, and events already queued stay until GetEvents or Initialize.
void KvInputImpl::Shutdown() {
    if (mKeyboard.mOpen || mMouse.mOpen) {
        PlatCloseInputDevices();
    }
    mKeyboard.mOpen = false;
    mKeyboard.mHasPrevious = false;
    mMouse.mOpen = false;
    mMouse.mHasPrevious = false;
    mWheelKey = 0;
}

void KvInputImpl::Update() {
    // What happened since the last frame's pump is in before the states are read.
    PlatPumpEvents();
    // The keyboard goes first, so when the queue is nearly full its changes take the last places
    // ahead of the mouse's.
    PollKeyboard();
    PollMouse();
    LogRefusedInput();
}

void KvInputImpl::LogRefusedInput() {
    // The count is taken before the flag is tested, so it is still taken on every update after the
    // one line has been logged.
    if (PlatTakeRefusedInputCount() > 0 && !mRefusedLogged) {
        mRefusedLogged = true;
        KvLog("KvInputImpl: Ignored input naming a key or mouse button past the key table");
    }
}

void KvInputImpl::PollKeyboard() {
    KvKeyboardRecord& keyboard = mKeyboard;
    uint8_t keys[kPlatScanCodeCount];
    if (!keyboard.mOpen || !PlatReadKeyboard(keys)) {
        // After a failed read the old state is no longer a valid reference; the next good read
        // replaces it without queuing events.
        keyboard.mHasPrevious = false;
        return;
    }
    // The first poll after opening only takes the reference.
    if (keyboard.mHasPrevious) {
        for (int32_t key = kKeyFirstKeyboard; key < kKeyCount; ++key) {
            const uint8_t scanCode = mScanCodes[key];
            const uint8_t now = keys[scanCode];
            if (mBindings[key].mAction == -1 || now == keyboard.mPrevious[scanCode]) {
                continue;
            }
            // What a full queue refuses is lost with the rest of the scan: the state moves on.
            if (!QueueChange(key, now, now != 0, false)) {
                break;
            }
        }
    }
    // The whole state is stored, unbound keys included. A key that is bound while held therefore
    // queues no press, just its later release.
    std::memcpy(keyboard.mPrevious, keys, sizeof keys);
    keyboard.mHasPrevious = true;
}

void KvInputImpl::PollMouse() {
    KvMouseRecord& mouse = mMouse;
    PlatMouseState now;
    if (!mouse.mOpen || !PlatReadMouse(&now)) {
        mouse.mHasPrevious = false;
        mWheelKey = 0;
        return;
    }
    if (mouse.mHasPrevious) {
        bool room = true;
        const KvInputBinding& x = mBindings[kKeyMouseX];
        // Movement is already a relative count, so it is tested against 0 and not against the
        // previous poll.
        if (now.mX != 0 && x.mAction != -1) {
            room = AddEvent(x.mAction, now.mX, kKeyMouseX, x.mFlags, 1, 0);
        }
        const KvInputBinding& y = mBindings[kKeyMouseY];
        if (room && now.mY != 0 && y.mAction != -1) {
            room = AddEvent(y.mAction, now.mY, kKeyMouseY, y.mFlags, 1, 0);
        }
        // The wheel is a relative axis: a poll with no scrolling reads 0, which lets go of the
        // direction scrolled before.
        if (now.mWheel != mouse.mPrevious.mWheel) {
            // The old direction is let go before the new one is set: going from 1 to -1 queues key
            // 52 with 0, then key 53 with 1. Equal readings in successive polls queue nothing.
            // mWheelKey follows the wheel even when the queue has no room.
            if (mWheelKey != 0) {
                room = room && QueueWheel(mWheelKey, 0);
            }
            mWheelKey = now.mWheel == 0 ? 0 : (now.mWheel > 0 ? kKeyWheelUp : kKeyWheelDown);
            if (mWheelKey != 0) {
                room = room && QueueWheel(mWheelKey, 1);
            }
        }
        for (int32_t button = 0; room && button < kPlatMouseButtonCount; ++button) {
            const int32_t key = kKeyFirstButton + button;
            const uint8_t byte = now.mButtons[button];
            if (mBindings[key].mAction == -1 || byte == mouse.mPrevious.mButtons[button]) {
                continue;
            }
            room = QueueChange(key, byte, (byte & 0x80) != 0, true);
        }
    }
    mouse.mPrevious = now;
    mouse.mHasPrevious = true;
}

// Applies the flags in order of precedence: 0x20 is looked at first and, when set, 0x40 and 0x80
// have no effect. With action 162 and release action 163 under 0x20, a press queues 162 and the
// release 163. A change the flags filter out returns true, because false would make the caller
// abandon the rest of its scan.
bool KvInputImpl::QueueChange(int32_t key, int32_t value, bool pressed, bool isButton) {
    const KvInputBinding& binding = mBindings[key];
    int32_t action = binding.mAction;
    const uint32_t flags = binding.mFlags;
    if (flags & kFlagReleaseAction) {
        if (!pressed && binding.mReleaseAction != -1) {
            action = binding.mReleaseAction;
        }
    } else if (flags & kFlagOnReleaseOnly) {
        // A button asked for both release only and press only never queues.
        if (pressed || (isButton && (flags & kFlagOnPressOnly))) {
            return true;
        }
    } else if ((flags & kFlagOnPressOnly) && !isButton && !pressed) {
        // Buttons queue their release as well.
        return true;
    }
    return AddEvent(action, value, key, flags, 0, isButton ? 0 : binding.mIgnoreWhileAlt);
}

bool KvInputImpl::QueueWheel(int32_t key, int32_t value) {
    const KvInputBinding& binding = mBindings[key];
    // An unbound direction counts as success, so the poll carries on. The release and press flags
    // are not consulted here.
    return binding.mAction == -1 || AddEvent(binding.mAction, value, key, binding.mFlags, 1, 0);
}

bool KvInputImpl::AddEvent(int32_t action, int32_t value, int32_t key, uint32_t flags, uint8_t relative,
                           uint8_t ignoreWhileAlt) {
    // The line is logged once until GetEvents clears the flag, however many changes are refused in
    // between.
    if (mEventCount >= kMaxEvents) {
        if (!mQueueFullLogged) {
            mQueueFullLogged = true;
            KvLog("KvInputImpl: The event queue is full, the rest of this poll's input is dropped");
        }
        return false;
    }
    KvInputEvent& event = mEvents[mEventCount++];
    event.mAction = action;
    event.mKey = key;
    event.mValue = value;
    event.mFlags = flags;
    event.mRelative = relative;
    event.mIgnoreWithAlt = ignoreWhileAlt;
    return true;
}

// The pointer leads into the member array, whose entries the next queued events overwrite from the
// start. Read them before calling Update again.
const KvInputEvent* KvInputImpl::GetEvents(int32_t& count) {
    count = mEventCount;
    mEventCount = 0;
    mQueueFullLogged = false;
    return mEvents;
}

// Flags and release actions keep their old values; the polls skip a binding whose action is -1,
// and SetBinding rewrites all the fields.
void KvInputImpl::ResetBindings() {
    for (KvInputBinding& binding : mBindings) {
        binding.mAction = -1;
        binding.mIgnoreWhileAlt = 0;
    }
}

// Returns whether the key had an action before, so false can mean a first binding as well as a
// refused index. Passing -1 as the action unbinds the key.
bool KvInputImpl::SetBinding(int32_t key, int32_t action, uint32_t flags, int32_t releaseAction) {
    if (!IsKeyIndex(key)) {
        KvLog("KvInputImpl: SetBinding: key index ", key, " is outside 0-189, not bound");
        return false;
    }
    KvInputBinding& binding = mBindings[key];
    const bool hadAction = binding.mAction != -1;
    binding.mAction = action;
    binding.mFlags = flags;
    binding.mReleaseAction = releaseAction;
    binding.mIgnoreWhileAlt = key == kKeyTab || key == kKeyF4 ? 1 : 0;
    return hadAction;
}

// Answers from the last poll's state, whether or not the Alt keys are bound, and is false until a
// reference exists.
bool KvInputImpl::IsAltDown() const {
    return mKeyboard.mHasPrevious && (mKeyboard.mPrevious[mScanCodes[kKeyLeftAlt]] != 0 ||
                                      mKeyboard.mPrevious[mScanCodes[kKeyRightAlt]] != 0);
}

// Ignores bindings. The lowest keyboard index wins, then the lowest button, then the wheel
// direction; 0 means nothing is held, as index 0 belongs to no control.
int32_t KvInputImpl::GetPressedKey() const {
    if (mKeyboard.mHasPrevious) {
        for (int32_t key = kKeyFirstKeyboard; key < kKeyCount; ++key) {
            if (mKeyboard.mPrevious[mScanCodes[key]] != 0) {
                return key;
            }
        }
    }
    if (!mMouse.mHasPrevious) {
        return 0;
    }
    for (int32_t button = 0; button < kPlatMouseButtonCount; ++button) {
        if (mMouse.mPrevious.mButtons[button] & 0x80) {
            return kKeyFirstButton + button;
        }
    }
    return mWheelKey;
}

const char* KvInputImpl::GetKeyName(int32_t key) const {
    if (!IsKeyIndex(key)) {
        KvLog("KvInputImpl: GetKeyName: key index ", key, " is outside 0-189");
        return "";
    }
    return mKeyNames[key];
}

void KvInputImpl::GetCursorPosition(int32_t& x, int32_t& y) const {
    // Before the pointer was ever seen (a headless server has none) the cursor stays where the
    // game put it, not in the corner.
    int32_t seenX = 0;
    int32_t seenY = 0;
    if (PlatGetPointerInWindow(seenX, seenY)) {
        x = seenX;
        y = seenY;
    }
}

void KvInputImpl::SetCursorPosition(int32_t x, int32_t y) {
    PlatPutCursorInWindow(x, y);
}

const KvInputBinding& KvInputImpl::GetBinding(int32_t key) const {
    return IsKeyIndex(key) ? mBindings[key] : kUnboundKey;
}

uint8_t KvInputImpl::GetScanCode(int32_t key) const {
    return IsKeyIndex(key) ? mScanCodes[key] : 0;
}
