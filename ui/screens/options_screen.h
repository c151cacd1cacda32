#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/wide_string.h"
#include "ui/screens/options_gameplay.h"
#include "ui/screens/options_graphics.h"
#include "ui/screens/options_input.h"
#include "ui/screens/options_mods.h"
#include "ui/screens/options_multiplayer.h"
#include "ui/screens/options_sound.h"
#include "ui/screens/ui_screen.h"

class KvGameMessage;
class OruOptions;

// The options screen "OPTIONS" (UI type 38): six pages behind their "TAB_" buttons, every control
// editing a working copy of the options that ACCEPT commits (and saves to "options.xml") and
// CANCEL or Back drops. It stands centred on the display, the four bars from "FILL0" on covering
// what lies outside its 640 x 480. A page's "HIDE_BOX" covers what cannot change now: the gameplay
// and sound settings while a mission runs, the multiplayer ones unless the main menu opened it.
// While it shows, the HUD is not drawn, the menus' keys are bound and the volume samples play.
class UIOptionsScreen : public UIScreen {
public:
    static constexpr uint16_t kUIType = 38;
    // The size the layout is made for; a larger display gets the fill bars round it.
    static constexpr int32_t kLayoutWidth = 640;
    static constexpr int32_t kLayoutHeight = 480;
    static constexpr int32_t kFillBars = 4;

    UIOptionsScreen();
    ~UIOptionsScreen() override;

    void CreateGraphics() override;
    // Nothing when the visibility stays as it is: a second show would drop the player's edits.
    void SetVisible(bool on) override;
    void ProcessMessage(KvGameMessage* message) override;
    // Commits the working copy, then closes.
    void Accept() override;
    // The gamma put back; then the key dialog closed when it is up, else the working copy dropped
    // and the screen closed.
    void Back() override;

    // The live options taken again and a working copy made of them, or of the defaults while
    // RESET runs; a campaign being played puts its five settings into the copy.
    void RefreshEditOptions();
    void ReleaseEditOptions();
    // A fresh working copy written into every control.
    void LoadControls();
    // The working copy into the live options, saved, and what changes at once applied.
    void ApplyOptions();
    // The controls from the defaults; nothing is committed before ACCEPT.
    void Reset();

    // The key bindings of the input page, for the key dialogs.
    void LoadCurrentBindings() { mInput.LoadCurrentBindings(); }
    bool SaveKeyBindings(const KvString& fileName) { return mInput.SaveKeyBindings(fileName); }
    bool FormatBindingRow(const KvKeyBinding& binding, KvWString& out) const {
        return mInput.FormatBindingRow(binding, out);
    }

    // A check box's on or off look, as a click leaves it, straight to the control; nothing for a
    // missing one.
    static void SetToggle(KvComponent* control, bool on);
    void SetToggle(const char16_t* page, const char16_t* control, bool on);
    static bool IsToggleOn(const KvComponent* control);
    // The string tables' text of the id.
    static KvWString Text(uint32_t id);
    // The pages tell their controls apart by the start of their names too.
    using UIScreen::NameStartsWith;

    // Null between a commit or a drop and the next show.
    OruOptions* GetEditOptions() const { return mEditOptions.get(); }
    OruOptions* GetLiveOptions() const { return mLiveOptions; }
    bool IsResetting() const { return mResetting != 0; }
    // Null until a tab is chosen after a show.
    KvComponent* GetCurrentPage() const { return mCurrentPage; }
    // The page container of the name; null when the layout has none.
    KvContainer* GetPage(const char16_t* name) const;
    const UIOptionsMultiplayer& GetMultiplayerPage() const { return mMultiplayer; }
    const UIOptionsSound& GetSoundPage() const { return mSound; }
    const UIOptionsInput& GetInputPage() const { return mInput; }
    const UIOptionsGraphics& GetGraphicsPage() const { return mGraphics; }
    const UIOptionsMods& GetModsPage() const { return mMods; }

private:
    void OnShow();
    void OnHide();
    // Centred on the display, with the fill bars over the rest of it.
    void PlaceOnDisplay();
    void ShowTab(const KvWString& tab);
    void Route(KvComponent& control);
    void Close();
    bool IsOpenedFromMain() const;
    void SetPageCover(const char16_t* page, bool shown);
    // The key file the working copy names, in the key folder; empty when it names none.
    KvString KeyFilePath(const OruOptions& edit) const;

    OruOptions* mLiveOptions = nullptr;
    std::unique_ptr<OruOptions> mEditOptions;
    KvComponent* mInputTabButton = nullptr;
    KvComponent* mCurrentPage = nullptr;
    KvComponent* mInputPage = nullptr;
    KvComponent* mKeyDialog = nullptr;
    UIOptionsGameplay mGameplay{*this};
    UIOptionsInput mInput{*this};
    UIOptionsGraphics mGraphics{*this};
    UIOptionsMods mMods{*this};
    UIOptionsMultiplayer mMultiplayer{*this};
    UIOptionsSound mSound{*this};
    uint8_t mResetting = 0;
};
