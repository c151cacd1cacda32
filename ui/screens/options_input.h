#pragma once

#include <cstdint>
#include <vector>

#include "display/key_mapping.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

class KvComponent;
class KvContainer;
class OruOptions;
class UIKeyCaptureDialog;
class UIOptionsScreen;
class UISelector;

// The "INPUT" page of the options screen: the mouse's reversed look and its sensitivity, and the
// key bindings as a list of one row per action the string tables name ("Action,Key,Key"). A row
// is given a key through "DIALOG_KEYMAP"; the key leaves whichever other row had it, and a third
// key pushes out the older of two. Edits stay in the page's own bindings until ACCEPT writes them
// into the key mapping and its file; "SAVE_KEYS" and "LOAD_KEYS" keep named key files beside it.
class UIOptionsInput {
public:
    // Half a degree: the turn one pixel of the mouse makes at sensitivity 1.
    static constexpr float kRadiansPerStep = 0.008727f;
    // The sensitivity is kept in tenths, 0.1 to 10, so its steps stay exact.
    static constexpr int32_t kLowestTenths = 1;
    static constexpr int32_t kHighestTenths = 100;

    explicit UIOptionsInput(UIOptionsScreen& screen) : mScreen(screen) {}

    void FindControls();
    // The reversed look and the sensitivity.
    void Load(const OruOptions& edit);
    // The action box hidden, then opened at its first row, as every show starts the page.
    void OnShow();
    void Handle(KvComponent& control, OruOptions& edit);

    // The texts of a row: the action's, then each key's that is bound; false (and nothing) when
    // the string tables have no text for the action.
    bool BindingRowParts(const KvKeyBinding& binding, std::vector<KvWString>& parts) const;
    // The parts joined by ",", as the row's columns.
    bool FormatBindingRow(const KvKeyBinding& binding, KvWString& out) const;
    // The rows of those bindings that have an action text, in their order.
    void BuildBindingList(const KeyMapping& from);
    // The input manager's current mapping listed, the list at its first row.
    void LoadCurrentBindings();
    // The default mapping's keys listed; the current mapping stays the one edited.
    void LoadDefaultBindings();
    // The first listed binding with the key, with the key taken out of it.
    bool FindKeyConflict(int32_t key, KvKeyBinding& conflict) const;
    // The listed keys into the mapping, each into the first binding of its action.
    void CopyBindingsIntoMapping();
    // The listed keys into the mapping, then the mapping written to the file, its folders made
    // first; false when it was not written (the writer logs why, and the old file stays).
    bool SaveKeyBindings(const KvString& fileName);
    // The key the dialog caught, given to the binding it was opened for.
    void ApplyCapturedKey(UIKeyCaptureDialog& dialog);

    // Where key files are kept: the player's own files, where the game looks for its key file at
    // start-up. Empty without a directory set.
    static KvString KeyFolder();
    // A stored turn per pixel as the tenths of sensitivity the page shows: below 1 to the
    // nearest tenth, from 1 on cut to a whole number, within 0.1 and 10.
    static int32_t SensitivityTenthsOf(float radiansPerPixel);
    // One press of "MOUSE_PREV" (down) or "MOUSE_NEXT": by a tenth up to 1, by one above it.
    static int32_t StepSensitivityTenths(int32_t tenths, bool up);

    const std::vector<KvKeyBinding>& GetBindings() const { return mBindings; }
    int32_t GetSensitivityTenths() const { return mSensitivityTenths; }
    UISelector* GetActionList() const { return mActionList; }
    KeyMapping* GetKeyMapping() const { return mKeyMapping; }

private:
    void ListBindings(const KeyMapping* from);
    void ShowSensitivity();
    void SelectRow(KvComponent& row);
    void OpenKeyDialog();
    // The listed binding of the action takes the keys and shows them; -1 when none is listed.
    int32_t StoreBinding(const KvKeyBinding& binding);

    UIOptionsScreen& mScreen;
    KvContainer* mPage = nullptr;
    UISelector* mActionList = nullptr;
    KeyMapping* mKeyMapping = nullptr;
    std::vector<KvKeyBinding> mBindings;
    KvComponent* mLastActionRow = nullptr;
    KvComponent* mMouseText = nullptr;
    int32_t mSensitivityTenths = 10;
};
