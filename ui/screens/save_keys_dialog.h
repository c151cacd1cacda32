#pragma once

#include <cstdint>

#include "ui/screens/key_files_dialog.h"

class KvGameMessage;

// "SAVE_KEYS" (UI type 54): the bindings being edited saved over the selected file, or under a
// typed name (one bare file name, given the extension ".keys"), each after a question when it
// replaces a listed file; a file that cannot be written is said so in "DIALOG_INFO".
class UISaveKeysDialog : public UIKeyFilesDialog {
public:
    static constexpr uint8_t kUIType = 54;
    static constexpr uint32_t kOverwriteText = 0x02C00032;
    static constexpr uint32_t kNameText = 0x02C00034;
    static constexpr uint32_t kSaveFailedText = 0x02C0005C;
    static constexpr int32_t kMaxNameUnits = 24;
    // What "YES" answers.
    enum DialogState : int32_t { kOverwriteSelected = 0, kSaveTyped = 1, kDeleteSelected = 2 };

    void SetVisible(bool show) override;
    void ProcessMessage(KvGameMessage* message) override;

    int32_t GetDialogState() const { return mDialogState; }

protected:
    const char16_t* UseButtonName() const override { return u"SAVE"; }

private:
    void OpenNameEntry();
    void SaveTyped();

    int32_t mDialogState = kOverwriteSelected;
    uint8_t mOverwriteAsked = 0;
};
