#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/file_name.h"
#include "foundation/strings/wide_string.h"
#include "ui/screens/framed_screen.h"

class KvGameMessage;
class UIOptionsScreen;
class UISelector;

// What the load and save key-file dialogs share: the list "BOX"/"SAVE_LIST" of the key files
// ("*.keys") in the player's key folder, one row per file showing its name in capitals without
// folder or extension, the selected file, and its deletion after a question. Both open from the
// options' input page, read hidden and draw over the options.
class UIKeyFilesDialog : public UIFramedScreen {
public:
    // Table 38's title and warning lines of the questions; table 44's middle lines (%0 the row).
    static constexpr uint32_t kQuestionTitle = 0x02600059;
    static constexpr uint32_t kQuestionWarning = 0x0260005D;
    static constexpr uint32_t kDeleteText = 0x02C00031;

    void CreateGraphics() override;
    // Shown, the list is filled again from the folder.
    void SetVisible(bool show) override;

    // The folder listed anew, its first file selected; the button that uses the selection and
    // "DELETE" are enabled only with one.
    void FillList();
    const std::vector<KvFileName>& GetFiles() const { return mFiles; }
    // The file the selected row shows (its page's first file plus the row); null without one.
    const KvFileName* SelectedFile() const;

protected:
    // "LOAD" or "SAVE".
    virtual const char16_t* UseButtonName() const = 0;
    void SelectRow(KvComponent& row);
    void DeleteSelected();
    // The root's "DIALOG_YESNO" with the question's three lines, opened over this one.
    void Ask(uint32_t text);
    KvWString SelectedRowText() const;
    UIOptionsScreen* GetOptionsScreen() const { return mOptionsScreen; }
    UISelector* GetList() const { return mList; }

private:
    KvComponent* mSelectedRow = nullptr;
    UISelector* mList = nullptr;
    std::vector<KvFileName> mFiles;
    UIOptionsScreen* mOptionsScreen = nullptr;
};

// "LOAD_KEYS" (UI type 55): the selected key file becomes the current key mapping and the
// options' key file, and the input page lists its bindings.
class UILoadKeysDialog : public UIKeyFilesDialog {
public:
    static constexpr uint8_t kUIType = 55;

    void ProcessMessage(KvGameMessage* message) override;

protected:
    const char16_t* UseButtonName() const override { return u"LOAD"; }
};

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
