#pragma once

#include <cstdint>
#include <vector>

#include "foundation/strings/wide_string.h"

class KvComponent;
class UIOptionsScreen;
class UISelector;

// The "MODS" page of the options screen: the mods after the permanent data sources, in two lists,
// the active ones in the order they win (the last wins) and the available ones. "SWAP0" activates
// the selected available mod at the end of the active ones, "SWAP1" puts the selected active one
// back, "PRIORITY" moves the selected active one a place later. Nothing reaches the mods system
// before ACCEPT, which applies an edited list, saves "ModsSet.txt" and reads the data again.
class UIOptionsMods {
public:
    explicit UIOptionsMods(UIOptionsScreen& screen) : mScreen(screen) {}

    void FindControls();
    // Both lists from the mods system as it stands, nothing edited.
    void Fill();
    void Handle(const KvComponent& control);
    // With an edit since the lists were filled: the mods system takes the lists, sorts its
    // sources, saves its settings, and the data is read again from them.
    void Commit();

    bool IsChanged() const { return mModsChanged != 0; }
    // Data-source indices, in list order.
    const std::vector<int32_t>& GetActiveMods() const { return mActiveMods; }
    const std::vector<int32_t>& GetAvailableMods() const { return mAvailableMods; }
    const std::vector<KvWString>& GetActiveModNames() const { return mActiveModNames; }
    const std::vector<KvWString>& GetAvailableModNames() const { return mAvailableModNames; }

private:
    void Refresh();
    static int32_t SelectedItem(const UISelector* list, size_t count);
    static void SelectRow(UISelector* list, const KvComponent& row);

    UIOptionsScreen& mScreen;
    UISelector* mActiveList = nullptr;
    UISelector* mAvailableList = nullptr;
    std::vector<int32_t> mActiveMods;
    std::vector<int32_t> mAvailableMods;
    std::vector<KvWString> mActiveModNames;
    std::vector<KvWString> mAvailableModNames;
    uint8_t mModsChanged = 0;
};
