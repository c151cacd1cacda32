#pragma once

#include <cstdint>

// One key or axis event of a frame, as the key mapping made it: the action is a game-message id
// or one of the cursor actions (160 to 163).
struct KvInputEvent {
    uint32_t mAction = 0;
    uint32_t mKey = 0;
    int32_t mValue = 0;
    uint32_t mFlags = 0;
    uint8_t mRelative = 0;
    uint8_t mIgnoreWithAlt = 0;
};

// The keyboard and mouse as the input manager reads them. The display subsystem's device fills
// gKvInput when it is made.
class IKvInput {
public:
    // `window` is the game window's handle; 0 or a failure code.
    virtual int32_t Initialize(void* window) = 0;
    // Polls the devices and collects this frame's events.
    virtual void Update() = 0;
    // This frame's events, valid until the next Update.
    virtual const KvInputEvent* GetEvents(int32_t& count) const = 0;
    virtual bool IsAltDown() const = 0;
    // 0 for none.
    virtual uint32_t GetPressedKey() const = 0;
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
