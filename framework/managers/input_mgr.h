#pragma once

#include <cstdint>

#include "framework/managers/input_device.h"
#include "framework/managers/manager.h"

// The framework part of the input manager: each frame it turns the device's events into game
// messages addressed to the local player, keeps the cursor inside the display, tells double
// clicks and reports newly pressed keys while a key is being captured. It reads no input while the
// window lacks the focus, the application is inactive or input is suspended.
class KvInputMgr : public KvManager {
public:
    // Event flags, set per action by the key mapping.
    static constexpr uint32_t kFlagRelative = 0x1;
    static constexpr uint32_t kFlagScaleByDisplay = 0x2;
    static constexpr uint32_t kFlagScaleByWidth = 0x4;
    static constexpr uint32_t kFlagScaleValue = 0x8;
    static constexpr uint32_t kFlagPressed = 0x100;
    static constexpr uint32_t kFlagControlledObject = 0x200;
    static constexpr uint32_t kFlagValue = 0x400;
    static constexpr uint32_t kFlagCursor = 0x800;
    static constexpr uint32_t kFlagKey = 0x1000;
    static constexpr uint32_t kFlagIgnoreHoldInput = 0x2000;
    // The desktop's usual double-click time; the engine input manager sets the system's own.
    static constexpr uint32_t kDefaultDoubleClickMs = 500;

    KvInputMgr();
    ~KvInputMgr() override;

    // The manager initialisation, then the device's with the window, whose failure the device has
    // logged and which leaves the manager working without it; the cursor starts centred.
    virtual int32_t Initialize(void* window);
    int32_t Initialize() override { return Initialize(nullptr); }
    // Gives the devices back.
    void Terminate() override;
    virtual int32_t GetPressedKey() const;
    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    virtual void EnableKeyCapture();
    virtual void DisableKeyCapture() { mKeyCapture = false; }
    virtual void SetCursorPosition(int32_t x, int32_t y);
    // Posts the event's action as a message with the parameters its flags ask for.
    virtual void HandleInputEvent(int32_t action, int32_t value, int32_t key, uint32_t flags);

    void SetHasFocus(bool on) { mHasFocus = on; }
    void SetAppActive(bool on) { mAppActive = on; }
    void SetSuspended(bool on) { mSuspended = on; }
    void SetCentreOnRequest(bool on) { mCentreOnRequest = on; }
    void EnableDoubleClick(bool on);
    void SetDoubleClickTime(uint32_t ms) { mDoubleClickTime = ms; }

    uint16_t GetClassId() const override { return kClassId_KvInputMgr; }
    const char* GetClassName() const override { return "Input"; }
    void Update() override;
    int32_t RegisterBaseHandlers() override { return 0; }

    int32_t ScaleAxisValue(const KvInputEvent& event, int32_t width, int32_t height) const;
    void CentreCursor();
    void SyncCursor();

    int32_t GetCursorX() const { return mCursorX; }
    int32_t GetCursorY() const { return mCursorY; }
    bool HasFocus() const { return mHasFocus; }
    bool IsAppActive() const { return mAppActive; }
    bool IsSuspended() const { return mSuspended; }
    bool IsCentreOnRequest() const { return mCentreOnRequest; }
    bool IsKeyCaptureOn() const { return mKeyCapture; }
    bool IsDoubleClickOn() const { return mDoubleClickOn; }
    int32_t GetDoubleClickState() const { return mDoubleClickState; }

protected:
    // The clock's real time in milliseconds.
    virtual uint32_t GetRealTimeMs() const;

private:
    void MoveCursor(int32_t& coordinate, const KvInputEvent& event, int32_t width, int32_t height);
    void ClampCursor(int32_t width, int32_t height);
    void HandCursorToUI();

    int32_t mCursorX = 0;
    int32_t mCursorY = 0;
    bool mHasFocus = true;
    bool mAppActive = true;
    bool mSuspended = false;
    bool mCentreOnRequest = true;
    bool mKeyCapture = false;
    int32_t mLastCapturedKey = 0;
    bool mDoubleClickOn = false;
    int32_t mDoubleClickState = 0;
    uint32_t mDoubleClickTime = kDefaultDoubleClickMs;
    uint32_t mFirstPressTime = 0;
};

extern KvInputMgr* gKvInputMgr;
