#pragma once

#include <cstdint>

#include "framework/managers/input_device.h"
#include "platform/input/input_devices.h"

// What one key index does: the action it queues (a game-message id, -1 unbound), the one it
// queues on release instead when flag 0x20 asks for it (-1 none), and the flag word that rides
// along in the event.
struct KvInputBinding {
    int32_t mAction = -1;
    int32_t mReleaseAction = -1;
    uint32_t mFlags = 0;
    // Tab and F4: the framework drops their events while an Alt key is held.
    uint8_t mIgnoreWhileAlt = 0;
};

// The input device layer: the keyboard and the mouse polled once a frame, each change of a bound
// control turned into an event of a queue of 64, the bindings of the 190 key indices and the
// names of the keys. Key indices: 50 and 51 the mouse axes, 52 and 53 the wheel up and down, 54 to
// 61 the mouse buttons, 63 to 189 the keyboard's keys in the order of their scan codes; the others
// belong to no control. One instance per process, in static storage: nothing is allocated per
// frame. Main thread only.
class KvInputImpl final : public IKvInput {
public:
    static constexpr int32_t kKeyCount = 190;
    static constexpr int32_t kMaxEvents = 64;
    static constexpr int32_t kKeyMouseX = 50;
    static constexpr int32_t kKeyMouseY = 51;
    static constexpr int32_t kKeyWheelUp = 52;
    static constexpr int32_t kKeyWheelDown = 53;
    static constexpr int32_t kKeyFirstButton = 54;
    static constexpr int32_t kKeyFirstKeyboard = 63;
    static constexpr int32_t kKeyTab = 77;
    static constexpr int32_t kKeyLeftAlt = 118;
    static constexpr int32_t kKeyF4 = 124;
    static constexpr int32_t kKeyRightAlt = 178;
    // The flags this layer acts on when it queues; the framework acts on the others.
    static constexpr uint32_t kFlagReleaseAction = 0x20;
    static constexpr uint32_t kFlagOnReleaseOnly = 0x40;
    static constexpr uint32_t kFlagOnPressOnly = 0x80;
    static constexpr int32_t kMaxKeyNameLength = 259;

    static KvInputImpl& GetInstance();
    KvInputImpl(const KvInputImpl&) = delete;
    KvInputImpl& operator=(const KvInputImpl&) = delete;

    // Opens the keyboard and the mouse through SDL's events; false, logged, when SDL's events
    // cannot start. The bindings survive it and Shutdown.
    bool Initialize(void* window) override;
    void Shutdown() override;
    void Update() override;
    const KvInputEvent* GetEvents(int32_t& count) override;
    void ResetBindings() override;
    bool SetBinding(int32_t key, int32_t action, uint32_t flags, int32_t releaseAction) override;
    bool IsAltDown() const override;
    int32_t GetPressedKey() const override;
    const char* GetKeyName(int32_t key) const override;
    void GetCursorPosition(int32_t& x, int32_t& y) const override;
    void SetCursorPosition(int32_t x, int32_t y) override;

    // The binding of a key index; an unbound one outside 0-189.
    const KvInputBinding& GetBinding(int32_t key) const;
    // The scan code of a keyboard key index; 0 for the others.
    uint8_t GetScanCode(int32_t key) const;
    int32_t GetQueuedEventCount() const { return mEventCount; }

private:
    struct KvKeyboardRecord {
        bool mOpen = false;
        bool mHasPrevious = false;
        uint8_t mPrevious[kPlatScanCodeCount] = {};
    };
    struct KvMouseRecord {
        bool mOpen = false;
        bool mHasPrevious = false;
        PlatMouseState mPrevious;
    };

    KvInputImpl();
    ~KvInputImpl();

    static bool IsKeyIndex(int32_t key) { return key >= 0 && key < kKeyCount; }
    void PollKeyboard();
    void PollMouse();
    // A key or button changed to `value`: queues what its flags allow; false when the queue is
    // full.
    bool QueueChange(int32_t key, int32_t value, bool pressed, bool isButton);
    // Queues the wheel key with value 1 or 0 when it is bound; false when the queue is full.
    bool QueueWheel(int32_t key, int32_t value);
    bool AddEvent(int32_t action, int32_t value, int32_t key, uint32_t flags, uint8_t relative,
                  uint8_t ignoreWhileAlt);
    void LogRefusedInput();

    KvKeyboardRecord mKeyboard;
    KvMouseRecord mMouse;
    uint8_t mScanCodes[kKeyCount] = {};
    char mKeyNames[kKeyCount][kMaxKeyNameLength + 1] = {};
    KvInputBinding mBindings[kKeyCount];
    int32_t mEventCount = 0;
    KvInputEvent mEvents[kMaxEvents];
    // The wheel direction last queued as 1 (52 or 53), 0 while the wheel rests.
    int32_t mWheelKey = 0;
    bool mQueueFullLogged = false;
    bool mRefusedLogged = false;
};
