#pragma once

#include <cstdint>
#include <vector>

#include "foundation/files/file_name.h"
#include "foundation/strings/wide_string.h"
#include "ui/screens/framed_screen.h"

class KvGameMessage;
class UIOptionsScreen;
class UIDialogBox;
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
    // What both dialogs do with a message before their own buttons: Back and "CANCEL" close the
    // dialog, anything but an activation goes to the list. The control left to the caller's
    // buttons, else null.
    KvComponent* ActivatedControl(KvGameMessage* message);
    void SelectRow(KvComponent& row);
    void DeleteSelected();
    // The root's "DIALOG_YESNO" with the question's three lines, opened over this one.
    void Ask(uint32_t text);
    KvWString SelectedRowText() const;
    UIOptionsScreen* GetOptionsScreen() const { return mOptionsScreen; }
    UISelector* GetList() const { return mList; }
    // A path as given, not lower-cased: a file written anew keeps the letter case of its folder.
    static KvFileName PathOf(const KvString& text);
    // Text `id` of the string tables with %0 replaced by the argument.
    static KvWString Format1(uint32_t id, const KvWString& argument);
    // The root's dialog of that name, or null.
    static UIDialogBox* RootDialog(const char16_t* name);

private:
    KvComponent* mSelectedRow = nullptr;
    UISelector* mList = nullptr;
    std::vector<KvFileName> mFiles;
    UIOptionsScreen* mOptionsScreen = nullptr;
};
