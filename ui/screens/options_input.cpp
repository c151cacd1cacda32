/*
 * Edits the mouse settings and the key bindings of the options screen's input page. FindControls
 * caches the controls the other methods use, and then LoadCurrentBindings or LoadDefaultBindings
 * fills mBindings and the list together, in one order, so that a row's index is also its binding's
 * index. Handle routes clicks: mouse changes go straight into the working options, while a key
 * goes by way of the dialog and ApplyCapturedKey into mBindings. The key mapping itself changes
 * when CopyBindingsIntoMapping runs, which SaveKeyBindings does before it writes the file.
 */
#include "ui/screens/options_input.h"

#include <algorithm>
#include <cmath>

#include "foundation/text/str_mgr.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "ui/controls/selector.h"
#include "ui/framework/container.h"
#include "ui/framework/root_container.h"
#include "ui/screens/key_capture_dialog.h"
#include "ui/screens/options_screen.h"

namespace {

// Serves as the scale of the stored sensitivity, as the step above 1, and as the sensitivity of 1
// used when a stored value is not finite.
constexpr int32_t kOptInputTenthsPerUnit = 10;

// The string tables' text under the name as a key, when they have one.
bool OptInputKeyText(const KvString& name, KvWString& text) {
    const KvStrMgr* strings = GetStrMgr();
    const char* key = name.Chars();
    // On false the caller's text is left as it was, so the caller must supply its own fallback or
    // drop the row.
    if (!strings || !key || !*key || !strings->HasKey(key)) {
        return false;
    }
    strings->FindKey(text, key);
    return true;
}

} // namespace

// Every lookup accepts a missing parent, so without the page, the box or the list the cached
// pointers are simply null.
void UIOptionsInput::FindControls() {
    mPage = mScreen.GetPage(u"INPUT");
    KvComponent* box = mPage ? mPage->FindChild(u"INPUT_ACTION_BOX") : nullptr;
    KvContainer* boxContainer = box ? box->AsContainer() : nullptr;
    mActionList =
        dynamic_cast<UISelector*>(boxContainer ? boxContainer->FindChild(u"INPUT_ACTION_LIST") : nullptr);
    mMouseText = mPage ? mPage->FindChild(u"MOUSE_TEXT") : nullptr;
}

KvString UIOptionsInput::KeyFolder() {
    const auto* directories = dynamic_cast<const OruDirectories*>(gIOruStateMgr->GetDirectories());
    return directories && directories->mPlayerFiles.Chars() ? directories->mPlayerFiles : KvString("");
}

int32_t UIOptionsInput::SensitivityTenthsOf(float radiansPerPixel) {
    // A NaN would pass through the clamp below, and casting it to an integer is undefined.
    if (!std::isfinite(radiansPerPixel)) {
        return kOptInputTenthsPerUnit;
    }
    const double radians = radiansPerPixel;
    const double units = radians / kRadiansPerStep;
    double tenths = 0.0;
    // Below one unit the value is rounded to a tenth: 0.0043635 gives 5, shown as 0.5. From one
    // unit on it is cut to a whole: 2.6 units give 20 tenths, and 25 units are held to 10 and give
    // 100.
    if (units < 1.0) {
        tenths = std::floor(radians * kOptInputTenthsPerUnit / kRadiansPerStep + 0.5);
    } else {
        // The file keeps six decimals: a whole step the page wrote may read back a hair below it.
        tenths = std::floor(std::min(units, 10.0) + 1e-4) * kOptInputTenthsPerUnit;
    }
    // Zero and negative turns come out at or below 0 tenths and are raised to the lowest, 1.
    return static_cast<int32_t>(std::clamp(tenths, double{kLowestTenths}, double{kHighestTenths}));
}

// The two comparisons differ so that 1.0 belongs to both scales: from 10 tenths a press up gives
// 20 and a press down gives 9. At the ends 100 up gives 110 and 1 down gives 0, which the clamp
// brings back to 100 and 1.
int32_t UIOptionsInput::StepSensitivityTenths(int32_t tenths, bool up) {
    if (up) {
        tenths += tenths < kOptInputTenthsPerUnit ? 1 : kOptInputTenthsPerUnit;
    } else {
        tenths -= tenths <= kOptInputTenthsPerUnit ? 1 : kOptInputTenthsPerUnit;
    }
    return std::clamp(tenths, kLowestTenths, kHighestTenths);
}

void UIOptionsInput::ShowSensitivity() {
    const float shown = static_cast<float>(mSensitivityTenths) / kOptInputTenthsPerUnit;
    UIScreen::SetControlText(mMouseText, KvWString::FromFloat(shown, 2, 1));
}

// The working options are only read here, so a stored sensitivity between two steps keeps its
// exact value until a mouse button is pressed.
void UIOptionsInput::Load(const OruOptions& edit) {
    mScreen.SetToggle(u"INPUT", u"MOUSE_LOOK", edit.mMouseLookReverseY != 0);
    mSensitivityTenths = SensitivityTenthsOf(edit.mMouseRadiansPerPixel);
    ShowSensitivity();
}

void UIOptionsInput::OnShow() {
    if (!mPage) {
        return;
    }
    if (KvComponent* box = mPage->FindChild(u"INPUT_ACTION_BOX")) {
        box->SetVisible(false);
    }
    if (KvComponent* tab = mPage->FindChild(u"INPUT_TAB_ACTION")) {
        // Handle answers this click by showing the box again and clicking the first slot, so the
        // box has to be hidden before it.
        mPage->ClickChild(tab);
    }
}

bool UIOptionsInput::BindingRowParts(const KvKeyBinding& binding, std::vector<KvWString>& parts) const {
    parts.clear();
    // The default keys can be listed before a current mapping was loaded; the names then come from
    // the input manager's mapping.
    const KeyMapping* names = mKeyMapping ? mKeyMapping : gIOruInputMgr->GetKeyMapping();
    if (!names) {
        return false;
    }
    KvWString action;
    if (!OptInputKeyText(names->GetActionName(binding.mAction), action)) {
        return false;
    }
    parts.push_back(action);
    for (const int32_t key : {binding.mKey1, binding.mKey2}) {
        // -1 marks an unbound key. It adds no empty part, so a binding with just its second key
        // set shows that key right after the action.
        if (key == -1) {
            continue;
        }
        const KvString name = names->GetKeyName(key);
        KvWString text;
        // A key without a text in the tables is shown by its plain name, whereas an action without
        // one drops the whole row.
        if (!OptInputKeyText(name, text)) {
            text = KvWString(name);
        }
        parts.push_back(text);
    }
    return true;
}

bool UIOptionsInput::FormatBindingRow(const KvKeyBinding& binding, KvWString& out) const {
    std::vector<KvWString> parts;
    if (!BindingRowParts(binding, parts)) {
        return false;
    }
    // A successful BindingRowParts has put the action in first, so parts is not empty here.
    out = parts[0];
    for (size_t i = 1; i < parts.size(); ++i) {
        out += u",";
        out += parts[i];
    }
    return true;
}

void UIOptionsInput::BuildBindingList(const KeyMapping& from) {
    mBindings.clear();
    if (mActionList) {
        mActionList->ClearItems();
    }
    for (int32_t i = 0; i < from.GetBindingCount(); ++i) {
        const KvKeyBinding& binding = from.GetBinding(i);
        KvWString row;
        // The binding is left out of mBindings as well as the list; keeping it in one alone would
        // shift every later row against its binding.
        if (!FormatBindingRow(binding, row)) {
            continue;
        }
        mBindings.push_back(binding);
        if (mActionList) {
            mActionList->AddItem(row);
        }
    }
}

void UIOptionsInput::ListBindings(const KeyMapping* from) {
    mLastActionRow = nullptr;
    if (from) {
        BuildBindingList(*from);
    } else {
        mBindings.clear();
        if (mActionList) {
            mActionList->ClearItems();
        }
    }
    if (!mActionList) {
        return;
    }
    // The list goes back to its top before the refresh, since an offset from a longer list could
    // lie past the end of the new one.
    mActionList->mPageOffset = 0;
    mActionList->mCursor = 0;
    mActionList->SetFirstSlotName(KvWString("ACTION_KEY0"));
    mActionList->Refresh();
    mActionList->UpdateButtons();
}

void UIOptionsInput::LoadCurrentBindings() {
    // Set before listing, because BindingRowParts takes the action and key names from it.
    mKeyMapping = gIOruInputMgr->GetKeyMapping();
    ListBindings(mKeyMapping);
}

void UIOptionsInput::LoadDefaultBindings() {
    // mKeyMapping is left alone, so the default keys reach the current mapping only when the
    // listed bindings are copied into it.
    ListBindings(gIOruInputMgr->GetDefaultKeyMapping());
}

bool UIOptionsInput::FindKeyConflict(int32_t key, KvKeyBinding& conflict) const {
    for (const KvKeyBinding& binding : mBindings) {
        if (binding.mKey1 != key && binding.mKey2 != key) {
            continue;
        }
        // Works on a copy and leaves the list as it is: for keys 30 and 31, asking about 30
        // returns -1 and 31, which the caller then stores.
        conflict = binding;
        if (conflict.mKey1 == key) {
            conflict.mKey1 = -1;
        }
        if (conflict.mKey2 == key) {
            conflict.mKey2 = -1;
        }
        return true;
    }
    return false;
}

void UIOptionsInput::CopyBindingsIntoMapping() {
    if (!mKeyMapping) {
        return;
    }
    // Goes by action and not by index, because actions without a text are missing from mBindings;
    // their keys in the mapping stay as they are.
    for (const KvKeyBinding& binding : mBindings) {
        mKeyMapping->SetBindingKeys(binding.mAction, binding.mKey1, binding.mKey2);
    }
}

bool UIOptionsInput::SaveKeyBindings(const KvString& fileName) {
    CopyBindingsIntoMapping();
    CreateDirectoryPath(fileName);
    return gIOruInputMgr->SaveKeyMapping(fileName);
}

int32_t UIOptionsInput::StoreBinding(const KvKeyBinding& binding) {
    for (size_t i = 0; i < mBindings.size(); ++i) {
        if (mBindings[i].mAction != binding.mAction) {
            continue;
        }
        mBindings[i].mKey1 = binding.mKey1;
        mBindings[i].mKey2 = binding.mKey2;
        KvWString row;
        if (mActionList && FormatBindingRow(mBindings[i], row)) {
            // Uses the binding's index as the row's index, which holds because the two are filled
            // together.
            mActionList->SetItem(static_cast<int32_t>(i), row);
        }
        return static_cast<int32_t>(i);
    }
    return -1;
}

void UIOptionsInput::ApplyCapturedKey(UIKeyCaptureDialog& dialog) {
    const int32_t key = dialog.TakeCapturedKey();
    // Zero means that no key was caught, and a key the mapping has no name for is refused.
    if (key == 0 || !mKeyMapping || mKeyMapping->GetKeyName(key).Length() == 0) {
        return;
    }
    KvKeyBinding edited = dialog.GetBinding();
    // A key the action already has changes nothing, and leaving here also keeps the search below
    // from finding this same binding as the conflict.
    if (key == edited.mKey1 || key == edited.mKey2) {
        return;
    }
    // The two keys given last stay.
    if (edited.mKey1 == -1) {
        edited.mKey1 = key;
    } else {
        // Keys 30 and 31 given 32 become 31 and 32; 30 alone given 31 becomes 30 and 31. An empty
        // first place is filled above without moving the second key.
        if (edited.mKey2 != -1) {
            edited.mKey1 = edited.mKey2;
        }
        edited.mKey2 = key;
    }
    KvKeyBinding conflict;
    // Searched before the edited binding is stored; afterwards the search could find the new owner
    // and take the key away from it again.
    const bool taken = FindKeyConflict(key, conflict);
    StoreBinding(edited);
    if (taken) {
        StoreBinding(conflict);
    }
    if (mActionList) {
        mActionList->Refresh();
        mActionList->UpdateButtons();
    }
}

void UIOptionsInput::SelectRow(KvComponent& row) {
    const int32_t at = UIScreen::ActivatedRow(mActionList, row, mBindings.size());
    if (at < 0) {
        return;
    }
    mLastActionRow = &row;
    // The row's place in the whole list becomes a slot on the page: place 7 at offset 2 is slot 5.
    mActionList->mCursor = at - mActionList->mPageOffset;
    mActionList->UpdateButtons();
}

void UIOptionsInput::OpenKeyDialog() {
    if (!mActionList) {
        return;
    }
    // With nothing listed there is no binding to give a key to.
    const int64_t at = int64_t{mActionList->mPageOffset} + mActionList->mCursor;
    if (at < 0 || at >= static_cast<int64_t>(mBindings.size())) {
        return;
    }
    auto* dialog = gKvRootContainer
                       ? dynamic_cast<UIKeyCaptureDialog*>(gKvRootContainer->FindChild(u"DIALOG_KEYMAP"))
                       : nullptr;
    if (!dialog) {
        return;
    }
    // The dialog gets a copy of the chosen binding before it opens, and ApplyCapturedKey later
    // reads it back from there.
    dialog->SetBinding(mBindings[static_cast<size_t>(at)]);
    mScreen.OpenScreenA("DIALOG_KEYMAP", true);
}

void UIOptionsInput::Handle(KvComponent& control, OruOptions& edit) {
    const KvWString& name = control.GetName();
    if (name.EqualsUnits(u"INPUT_TAB_ACTION")) {
        KvComponent* box = mPage ? mPage->FindChild(u"INPUT_ACTION_BOX") : nullptr;
        if (box) {
            box->SetVisible(true);
        }
        if (mActionList) {
            // Clicking the first slot leads to the ACTION_KEY branch below, which makes it the
            // selected row.
            mActionList->ClickComponent(u"ACTION_KEY0");
        }
    } else if (UIOptionsScreen::NameStartsWith(name, u"ACTION_KEY")) {
        SelectRow(control);
    } else if (name.EqualsUnits(u"MAP_KEY")) {
        OpenKeyDialog();
    } else if (name.EqualsUnits(u"MOUSE_LOOK")) {
        edit.mMouseLookReverseY = edit.mMouseLookReverseY ? 0 : 1;
    } else if (name.EqualsUnits(u"SAVE_KEYS") || name.EqualsUnits(u"LOAD_KEYS")) {
        // The button's name is also the name of the screen it opens.
        mScreen.OpenScreen(name, true);
    } else if (const bool down = name.EqualsUnits(u"MOUSE_PREV"); down || name.EqualsUnits(u"MOUSE_NEXT")) {
        mSensitivityTenths = StepSensitivityTenths(mSensitivityTenths, !down);
        ShowSensitivity();
        // Worked out afresh from the whole tenths instead of added to the old value, so repeated
        // presses gather no rounding error: 5 tenths give 0.0043635 and 20 give 0.017454.
        edit.mMouseRadiansPerPixel =
            kRadiansPerStep * static_cast<float>(mSensitivityTenths) / kOptInputTenthsPerUnit;
    }
}
