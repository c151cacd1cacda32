#pragma once

#include <cstdint>

#include "display/key_mapping.h"
#include "ui/screens/framed_screen.h"

class KvGameMessage;
class UIOptionsScreen;

// "DIALOG_KEYMAP" (UI type 42): the small titled dialog that waits for the key or mouse button to
// give the options' selected binding. While it shows, the input manager reports each newly
// pressed key (194); the first it takes closes the dialog and goes on to the screen that opened
// it. Escape is never taken, and neither is the left button while the pointer is on "CANCEL",
// which closes the dialog without a key.
class UIKeyCaptureDialog : public UIFramedScreen {
public:
    static constexpr uint8_t kUIType = 42;
    // Table 44's title: the action (%0), its first key in quotes (%1), "," (%2) and its second key
    // in quotes (%3), the last two empty for an action of one key.
    static constexpr uint32_t kTitleText = 0x02C0002A;
    static constexpr int32_t kEscapeKey = 63;
    static constexpr int32_t kLeftButtonKey = 54;

    void CreateGraphics() override;
    // Shown: the title from the binding, no key yet, and the key capture on; hidden: capture off.
    void SetVisible(bool show) override;
    void ProcessMessage(KvGameMessage* message) override;

    // What the options screen gives before it opens the dialog.
    void SetBinding(const KvKeyBinding& binding) { mBinding = binding; }
    const KvKeyBinding& GetBinding() const { return mBinding; }
    int32_t GetCapturedKey() const { return mCapturedKey; }
    // The key caught, once: a second look finds none, so a stray 194 applies nothing again.
    int32_t TakeCapturedKey();
    bool IsCancelHovered() const { return mCancelHovered != 0; }

private:
    void BuildTitle();
    // The input manager back to its keys, once however the dialog goes.
    void EndCapture();

    uint8_t mCancelHovered = 0;
    uint8_t mCapturing = 0;
    int32_t mCapturedKey = 0;
    KvKeyBinding mBinding;
    KvComponent* mTitle = nullptr;
    UIOptionsScreen* mOptionsScreen = nullptr;
};
