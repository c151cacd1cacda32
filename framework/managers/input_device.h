#pragma once

#include <cstdint>

// One change of a bound control in a poll. The action is a game-message id or one of the cursor
// actions (160 to 163); the key is the control's key index (0-189). Keys and buttons carry the
// device byte (128 pressed, 0 released), the wheel 1 on its new direction and 0 for the one left,
// the axes the movement of the poll.
struct KvInputEvent {
    int32_t mAction = 0;
    int32_t mKey = 0;
    int32_t mValue = 0;
    uint32_t mFlags = 0;
    // 1 for the mouse axes and the wheel.
    uint8_t mRelative = 0;
    uint8_t mIgnoreWithAlt = 0;
};

// The keyboard and mouse as the input managers use them: the framework's polls them and takes the
// events of the bound controls, the engine's fills the bindings. The display subsystem's device
// layer fills gKvInput when it is wired.
class IKvInput {
public:
    // `window` is the game window (null without one). False when the devices cannot be used; the
    // layer has logged why and answers as a layer without devices.
    virtual bool Initialize(void* window) = 0;
    // Gives the devices back; the bindings stay.
    virtual void Shutdown() = 0;
    // Polls the devices and queues this poll's events.
    virtual void Update() = 0;
    // Hands out the queued events, valid until the next Update, and empties the queue.
    virtual const KvInputEvent* GetEvents(int32_t& count) = 0;
    // Unbinds every key.
    virtual void ResetBindings() = 0;
    // Binds the key index to the action; releaseAction -1 for none. Whether the key had an action
    // before; false for a key index outside 0-189, which is refused.
    virtual bool SetBinding(int32_t key, int32_t action, uint32_t flags, int32_t releaseAction) = 0;
    virtual bool IsAltDown() const = 0;
    // The first key index held at the last poll (keyboard, then buttons, then the wheel); 0 for none.
    virtual int32_t GetPressedKey() const = 0;
    // The key's name in the keyboard's layout; empty for key indices no keyboard key has.
    virtual const char* GetKeyName(int32_t key) const = 0;
    // The system cursor in the window's client coordinates.
    // Left as they are while the pointer has never been seen.
    virtual void GetCursorPosition(int32_t& x, int32_t& y) const = 0;
    virtual void SetCursorPosition(int32_t x, int32_t y) = 0;

protected:
    ~IKvInput() = default;
};

// The display's size in pixels, as the display manager knows it.
class IKvDisplaySize {
public:
    virtual int32_t GetDisplayWidth() const = 0;
    virtual int32_t GetDisplayHeight() const = 0;

protected:
    ~IKvDisplaySize() = default;
};

// Where the cursor position goes: the UI manager draws the cursor and hit-tests with it.
class IKvCursorSink {
public:
    virtual void SetCursor(int32_t x, int32_t y) = 0;

protected:
    ~IKvCursorSink() = default;
};

extern IKvInput* gKvInput;
extern IKvDisplaySize* gKvDisplaySize;
extern IKvCursorSink* gKvCursorSink;
