/*
 * Keeps an editable copy of which mods are on and in what order, and writes it to the mods system
 * only at the end. Fill reads the sources into two pairs of parallel vectors, indices beside
 * names; Handle changes those vectors on button clicks and redraws both lists; Commit turns them
 * into enable, disable and order calls. FindControls has to run before the lists can show
 * anything, though the vectors are filled without it.
 */
#include "ui/screens/options_mods.h"

#include <utility>

#include "framework/interfaces/data_mgr_interface.h"
#include "framework/mods/mods_system.h"
#include "ui/controls/selector.h"
#include "ui/framework/container.h"
#include "ui/screens/options_screen.h"

namespace {

// A missing page, box or list, or a child of another type, gives null, and the callers take a null
// list as nothing to draw or select.
UISelector* OptModsList(const UIOptionsScreen& screen, const char16_t* box, const char16_t* list) {
    const KvContainer* page = screen.GetPage(u"MODS");
    KvComponent* holder = page ? page->FindChild(box) : nullptr;
    KvContainer* container = holder ? holder->AsContainer() : nullptr;
    return dynamic_cast<UISelector*>(container ? container->FindChild(list) : nullptr);
}

void OptModsShow(UISelector* list, const std::vector<KvWString>& names, const char* firstRow) {
    if (!list) {
        return;
    }
    UIScreen::ResetList(*list, firstRow);
    for (const KvWString& name : names) {
        list->AddItem(name);
    }
    list->Refresh();
    list->UpdateButtons();
}

} // namespace

void UIOptionsMods::FindControls() {
    mActiveList = OptModsList(mScreen, u"ACTIVEBOX", u"MODSACTIVE_LIST");
    mAvailableList = OptModsList(mScreen, u"AVAILBOX", u"MODSAVAIL_LIST");
}

void UIOptionsMods::Fill() {
    mActiveMods.clear();
    mAvailableMods.clear();
    mActiveModNames.clear();
    mAvailableModNames.clear();
    mModsChanged = 0;
    const KvModsSystem* mods = GetModsSystem();
    // With a last permanent index of 1 the first source looked at is 2. Without a mods system the
    // loop does not run, and both lists are shown empty.
    for (int32_t i = mods ? mods->GetLastPermanentIndex() + 1 : 0; mods && i < mods->GetModCount(); ++i) {
        // A source outside the mods folder is no mod to offer, whatever its name.
        if (!KvModsSystem::IsModFolderName(mods->GetModName(i, false))) {
            continue;
        }
        const KvWString name(mods->GetModDisplayName(i));
        if (mods->IsModEnabled(i)) {
            // Index and name are pushed together, since position i must mean the same mod in both
            // vectors.
            mActiveMods.push_back(i);
            mActiveModNames.push_back(name);
        } else {
            mAvailableMods.push_back(i);
            mAvailableModNames.push_back(name);
        }
    }
    Refresh();
}

void UIOptionsMods::Refresh() {
    OptModsShow(mActiveList, mActiveModNames, "AC_0");
    OptModsShow(mAvailableList, mAvailableModNames, "AV_0");
}

// The cursor counts from the top of the shown page, so the item is page offset plus cursor, summed
// in 64 bits to avoid overflow. Offset 8 and cursor 2 give 10, which in a list of 10 items is past
// the end and returns -1.
int32_t UIOptionsMods::SelectedItem(const UISelector* list, size_t count) {
    if (!list) {
        return -1;
    }
    const int64_t at = int64_t{list->mPageOffset} + list->mCursor;
    return at >= 0 && at < static_cast<int64_t>(count) ? static_cast<int32_t>(at) : -1;
}

void UIOptionsMods::SelectRow(UISelector* list, const KvComponent& row) {
    if (!list || row.GetStyle() >= static_cast<uint32_t>(list->GetShownSlots())) {
        return;
    }
    list->mCursor = static_cast<int32_t>(row.GetStyle());
    list->UpdateButtons();
}

void UIOptionsMods::Handle(const KvComponent& control) {
    const KvWString& name = control.GetName();
    const auto moveTo = [this](std::vector<int32_t>& fromMods, std::vector<KvWString>& fromNames,
                               std::vector<int32_t>& toMods, std::vector<KvWString>& toNames, int32_t at) {
        if (at < 0) {
            return;
        }
        const auto i = static_cast<size_t>(at);
        // The copies are made before the erase, which shifts later items down onto position i.
        toMods.push_back(fromMods[i]);
        toNames.push_back(fromNames[i]);
        fromMods.erase(fromMods.begin() + at);
        fromNames.erase(fromNames.begin() + at);
        mModsChanged = 1;
    };
    if (UIOptionsScreen::NameStartsWith(name, u"SWAP0")) {
        moveTo(mAvailableMods, mAvailableModNames, mActiveMods, mActiveModNames,
               SelectedItem(mAvailableList, mAvailableMods.size()));
        Refresh();
    } else if (UIOptionsScreen::NameStartsWith(name, u"SWAP1")) {
        moveTo(mActiveMods, mActiveModNames, mAvailableMods, mAvailableModNames,
               SelectedItem(mActiveList, mActiveMods.size()));
        Refresh();
    } else if (UIOptionsScreen::NameStartsWith(name, u"PRIORITY")) {
        const int32_t at = SelectedItem(mActiveList, mActiveMods.size());
        // The last active mod has no later place: with two mods and the second selected, 2 < 2
        // fails and the edit flag stays as it was.
        if (at >= 0 && at + 1 < static_cast<int32_t>(mActiveMods.size())) {
            const auto i = static_cast<size_t>(at);
            std::swap(mActiveMods[i], mActiveMods[i + 1]);
            std::swap(mActiveModNames[i], mActiveModNames[i + 1]);
            mModsChanged = 1;
        }
        // Redrawn even when nothing moved, which takes both cursors back to the first row; a
        // second click without a new selection therefore acts on the first mod.
        Refresh();
    } else if (UIOptionsScreen::NameStartsWith(name, u"AC_")) {
        SelectRow(mActiveList, control);
    } else if (UIOptionsScreen::NameStartsWith(name, u"AV_")) {
        SelectRow(mAvailableList, control);
    }
}

void UIOptionsMods::Commit() {
    KvModsSystem* mods = GetModsSystem();
    if (!mModsChanged || !mods) {
        return;
    }
    // The screens take their pictures again, from the new sources, when they next open.
    if (KvContainer* root = mScreen.GetParent()) {
        root->ReleaseGraphics();
    }
    for (const int32_t index : mAvailableMods) {
        mods->DisableMod(index);
    }
    // Orders continue after the permanent sources: with base 2, three active mods get 2, 3 and 4.
    const int32_t base = mods->GetLastPermanentIndex() + 1;
    for (size_t j = 0; j < mActiveMods.size(); ++j) {
        mods->EnableMod(mActiveMods[j]);
        mods->SetModOrder(mActiveMods[j], base + static_cast<int32_t>(j));
    }
    // Sorting waits until both loops are done, because the stored indices refer to the sources as
    // they stood before it.
    mods->SortByOrder();
    // The save must precede the reload, which reads the settings file first and would otherwise
    // bring back the old order.
    mods->SaveModsSettings();
    gIOruDataMgr->ReloadData();
    mModsChanged = 0;
}
