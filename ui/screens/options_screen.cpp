/*
 * Runs one editing session over a working copy of the game's options. Becoming visible clones the
 * live options into that copy and loads the page objects from it; clicks arrive in ProcessMessage,
 * and Route hands them to a page by the name of the control's parent, or treats them as a tab,
 * reset, accept or cancel button. Accept writes the bindings and the copy back through
 * ApplyOptions and then closes, while Back drops the copy. OnShow and OnHide have to stay paired,
 * since one undoes the other's sound preview and hidden HUD. The page handlers run only while the
 * copy exists.
 */
#include "ui/screens/options_screen.h"

#include <string_view>

#include "data/files/campaign_state_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/options.h"
#include "platform/files/path.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/saves/save_game.h"
#include "ui/framework/text_component.h"
#include "ui/screens/key_capture_dialog.h"

namespace {

// Names of the page children in the layout. OnShow hides each of them before it picks a tab, so a
// page left out of this list could stay up from the last show beside the new one.
constexpr const char16_t* kOptPages[] = {u"GAMEPLAY", u"INPUT", u"MULTIPLAYER",
                                         u"GRAPHICS", u"SOUND", u"MODS"};

bool OptInMission() {
    return gIOruStateMgr->IsMissionPlaying();
}

// The campaign whose five settings the page edits instead of the options'; null outside one.
CampaignStateFile* OptPlayedCampaign() {
    return gIOruDataMgr->IsCampaignActive() ? gIOruDataMgr->GetCurrentCampaignState() : nullptr;
}

// A layout may lack a control: a null component is skipped here, so callers pass FindChild's
// result on unchecked.
void OptShow(KvComponent* component, bool shown) {
    if (component) {
        component->SetVisible(shown);
    }
}

void OptEnable(KvComponent* component, bool enabled) {
    if (component) {
        component->SetState(KvComponent::kEnabled, enabled);
    }
}

} // namespace

UIOptionsScreen::UIOptionsScreen() = default;

UIOptionsScreen::~UIOptionsScreen() = default;

// Without a string manager the text comes back empty.
KvWString UIOptionsScreen::Text(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

KvContainer* UIOptionsScreen::GetPage(const char16_t* name) const {
    KvComponent* page = FindChild(name);
    return page ? page->AsContainer() : nullptr;
}

// The message goes straight into the control's ProcessMessage, not through a queue, so IsToggleOn
// can be asked right after. The order of the parameters matters: first the notice code, then the
// state. The reference taken by Create is given up here.
void UIOptionsScreen::SetToggle(KvComponent* control, bool on) {
    if (!control) {
        return;
    }
    KvGameMessage* state = KvGameMessage::Create(kMsgID_ComponentState);
    state->AddInt(KvContainer::kTrackerNotice);
    state->AddBool(on);
    control->ProcessMessage(state);
    state->RemoveRef();
}

void UIOptionsScreen::SetToggle(const char16_t* page, const char16_t* control, bool on) {
    if (KvContainer* container = GetPage(page)) {
        SetToggle(container->FindChild(control), on);
    }
}

// The control's look is the state itself: the selected variant means on, and a missing control
// counts as off.
bool UIOptionsScreen::IsToggleOn(const KvComponent* control) {
    return control && control->GetVariant() == UITextComponent::kSelected;
}

void UIOptionsScreen::CreateGraphics() {
    UIScreen::CreateGraphics();
    // The key dialog is a sibling of this screen, not a child, so it is looked up through the
    // parent. It stays null when the dialog joins the tree later, until CreateGraphics runs again.
    mKeyDialog = GetParent() ? GetParent()->FindChild(u"DIALOG_KEYMAP") : nullptr;
    mGameplay.FindControls();
    mInput.FindControls();
    mInput.LoadCurrentBindings();
    mMultiplayer.FindControls();
    mSound.FindControls();
    mGraphics.FindControls();
    mMods.FindControls();
}

void UIOptionsScreen::SetVisible(bool on) {
    if (HasState(kVisible) == on) {
        return;
    }
    // The base class changes the state first, so OnShow already works on a visible screen when it
    // clicks the input tab.
    UIScreen::SetVisible(on);
    if (on) {
        OnShow();
    } else {
        OnHide();
    }
}

void UIOptionsScreen::OnShow() {
    PlaceOnDisplay();
    // Cleared before LoadControls, which would otherwise fill the controls from the defaults
    // instead of the live options.
    mResetting = 0;
    gIOruSoundMgr->BeginPreview();
    // Nothing the soldier held goes on under the menu, and the keys work the menu.
    gIOruInputMgr->PostReleaseControls();
    gIOruInputMgr->SetUIBindings();
    gIOruDisplayMgr->SetHudShown(false);
    // Read again at each show, because the page object outlives a cancelled session in which RESET
    // may have loaded the default bindings into it.
    mInput.LoadCurrentBindings();
    LoadControls();
    for (const char16_t* page : kOptPages) {
        OptShow(FindChild(page), false);
    }
    const bool mission = OptInMission();
    SetPageCover(u"GAMEPLAY", mission);
    SetPageCover(u"SOUND", mission);
    const bool fromMain = IsOpenedFromMain();
    OptShow(FindChild(u"TAB_MODS"), fromMain);
    OptEnable(FindChild(u"RESET"), fromMain);
    SetPageCover(u"MULTIPLAYER", !fromMain);
    const bool dedicated = gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
    OptShow(FindChild(u"TAB_SOUND"), !dedicated);
    if (KvContainer* gameplay = GetPage(u"GAMEPLAY")) {
        OptEnable(gameplay->FindChild(u"RECORD"), !dedicated);
    }
    mGameplay.OnShow();
    // All pages were hidden above, so none is current. The click below then goes the way of a
    // player's click and ends in ShowTab, which sets the input page; without that tab button no
    // page comes up.
    mCurrentPage = nullptr;
    mInputTabButton = FindChild(u"TAB_INPUT");
    if (mInputTabButton) {
        ClickChild(mInputTabButton);
    }
    mInputPage = FindChild(u"INPUT");
    mInput.OnShow();
    mGraphics.UpdateMipMapColors();
}

void UIOptionsScreen::OnHide() {
    gIOruSoundMgr->EndPreview();
    gIOruDisplayMgr->SetHudShown(true);
    // Only a mission has a game to resume and game keys to bind again. Elsewhere another menu
    // screen follows, and the menu keys stay bound.
    if (OptInMission()) {
        if (gIKvGameMgr) {
            gIKvGameMgr->Resume();
        }
        gIOruInputMgr->SetGameBindings();
    }
    // A hidden screen keeps no working copy, so nothing reaches the options once it is gone.
    ReleaseEditOptions();
}

void UIOptionsScreen::SetPageCover(const char16_t* page, bool shown) {
    if (KvContainer* container = GetPage(page)) {
        KvComponent* cover = container->FindChild(u"HIDE_BOX");
        // Only a container can be told to cover queued text; a cover of another kind is still
        // shown or hidden below.
        if (auto* box = dynamic_cast<KvContainer*>(cover)) {
            box->SetCoversQueuedText(true);
        }
        OptShow(cover, shown);
    }
}

// Screens opened without an opener count as not from the main menu, which leaves RESET disabled,
// the mods tab hidden and the multiplayer page covered.
bool UIOptionsScreen::IsOpenedFromMain() const {
    const KvComponent* opener = GetOpener();
    return opener && opener->GetName().EqualsUnits(u"MAIN");
}

void UIOptionsScreen::PlaceOnDisplay() {
    const int32_t width = gIOruDisplayMgr->GetWidth();
    const int32_t height = gIOruDisplayMgr->GetHeight();
    KvComponent* bars[kFillBars] = {};
    // Only "FILL0" is found by name; the others are taken by position, so the layout must keep the
    // four bars as neighbouring children in the order left, right, top, bottom. Without "FILL0"
    // the entries stay null and are skipped.
    if (const int32_t first = IndexOfChild(u"FILL0"); first >= 0) {
        for (int32_t i = 0; i < kFillBars; ++i) {
            bars[i] = GetChild(first + i);
        }
    }
    // Without a display there is nothing to centre on or to fill: the layout's place stands.
    if (width <= 0 || height <= 0) {
        for (KvComponent* bar : bars) {
            OptShow(bar, false);
        }
        return;
    }
    SetPosition((width - GetWidth()) / 2, (height - GetHeight()) / 2);
    // The margins on each side of the layout. On 1024 x 768, left is 192 and top is 144: the side
    // bars are 192 x 768 at x 0 and 832, the other two 640 x 144 at x 192, y 0 and 624. The side
    // bars take the full height, so the top and bottom ones only span the layout's width.
    const int32_t left = (width - kLayoutWidth) / 2;
    const int32_t top = (height - kLayoutHeight) / 2;
    const bool wider = width > GetWidth();
    const bool taller = height > GetHeight();
    const struct {
        bool mShown;
        int32_t mX, mY, mWidth, mHeight;
    } places[kFillBars] = {
        {wider, 0, 0, left, height},
        {wider, left + kLayoutWidth, 0, left, height},
        {taller, left, 0, kLayoutWidth, top},
        {taller, left, top + kLayoutHeight, kLayoutWidth, top},
    };
    for (int32_t i = 0; i < kFillBars; ++i) {
        if (!bars[i]) {
            continue;
        }
        // A hidden bar keeps its old size and place, as its computed margin can be zero or
        // negative.
        if (places[i].mShown) {
            bars[i]->SetSize(places[i].mWidth, places[i].mHeight);
            bars[i]->SetPosition(places[i].mX, places[i].mY);
        }
        bars[i]->SetVisible(places[i].mShown);
    }
}

void UIOptionsScreen::RefreshEditOptions() {
    // Taken before the copy is made, since the address list below is read from it. The pointer
    // stays set after the copy is released, which lets Accept and Back read the gamma from it.
    mLiveOptions = gIOruStateMgr->GetOruOptions();
    mEditOptions.reset();
    mEditOptions.reset(mResetting ? gIOruStateMgr->CreateDefaultOptions() : gIOruStateMgr->CloneOptions());
    if (!mEditOptions) {
        return;
    }
    if (mResetting && mLiveOptions) {
        // The typed server addresses are the player's list, which no page here shows: defaults
        // for the settings must not wipe it out.
        for (int32_t i = 0; i < OruOptions::kAddressCount; ++i) {
            mEditOptions->mAddresses[i] = mLiveOptions->mAddresses[i];
        }
        mEditOptions->mAddressCountUsed = mLiveOptions->mAddressCountUsed;
    }
    // Applied last, so the campaign's own values win over both the live options and the defaults.
    if (const CampaignStateFile* campaign = OptPlayedCampaign()) {
        UIOptionsCampaignSettings::Of(*campaign).ApplyTo(*mEditOptions);
    }
}

void UIOptionsScreen::ReleaseEditOptions() {
    mEditOptions.reset();
}

// Each call starts from a new copy, so edits not yet committed are lost. When no copy can be made
// the controls keep what they showed.
void UIOptionsScreen::LoadControls() {
    RefreshEditOptions();
    const OruOptions* edit = mEditOptions.get();
    if (!edit) {
        return;
    }
    mGameplay.LoadToggles(*edit);
    mInput.Load(*edit);
    mSound.Load(*edit);
    mMultiplayer.Load(*edit, mLiveOptions, mResetting != 0);
    mGraphics.LoadValues(*edit);
    mGameplay.LoadChoices(*edit);
    mGraphics.LoadChoices(*mEditOptions);
    mGraphics.LoadMode(*mEditOptions);
    mMods.Fill();
}

void UIOptionsScreen::Reset() {
    // The flag is up only while the controls load: RefreshEditOptions then builds the defaults
    // instead of a clone, and the multiplayer page is told that a reset is running. The default
    // bindings stay in the input page until Accept copies them into the mapping.
    mResetting = 1;
    mInput.LoadDefaultBindings();
    LoadControls();
    mResetting = 0;
}

void UIOptionsScreen::ApplyOptions() {
    OruOptions* live = mLiveOptions;
    OruOptions* edit = mEditOptions.get();
    if (!live || !edit) {
        ReleaseEditOptions();
        return;
    }
    // The name the server knows this player by, before anything changes it.
    bool networked = false;
    int8_t slot = 0;
    KvString knownName("");
    // Without a player record networked stays false, and no name change is posted at the end.
    if (gIOruStateMgr->Level2Is2Or3()) {
        if (const KvPlayerInfo* record = gIOruStateMgr->GetLocalPlayerInfo()) {
            networked = true;
            slot = record->mSystemId;
            knownName = record->mUserName;
        }
    }
    if (const KvString keys = KeyFilePath(*edit); keys.Length() > 0) {
        mInput.SaveKeyBindings(keys);
    }
    // Both pages work on the copy before it is compared and copied below, so what they change in
    // it counts for the messages, the campaign and the saved file.
    mSound.Commit(*edit);
    mMultiplayer.Commit(*edit);
    CampaignStateFile* campaign = OptPlayedCampaign();
    // Keeps the options' own values of the campaign settings. If the options hold A, the campaign
    // B, and the player picks C, the campaign stores C, the copy below puts C into the live
    // options, and ApplyTo brings A back before they are saved.
    const UIOptionsCampaignSettings ownCampaignBound = UIOptionsCampaignSettings::Of(*live);
    if (campaign) {
        UIOptionsCampaignSettings::Of(*edit).StoreIn(*campaign);
        gIOruDataMgr->SaveCurrentCampaignState();
    }
    // The comparison and ApplyChanges need the old and the new values side by side, so both come
    // before CopySettingsFrom makes them alike.
    const bool gameInfoChanged = UIOptionsMultiplayer::GameInfoDiffers(*edit, *live);
    UIOptionsGraphics::ApplyChanges(*edit, *live);
    // The mode before the copy overwrites it, kept in case the display refuses the new one.
    const struct {
        uint16_t mWidth, mHeight, mBitDepth;
        int32_t mDepthBits;
    } shown{live->mVideoWidth, live->mVideoHeight, live->mVideoBitDepth, live->mZBufferBits};
    live->CopySettingsFrom(*edit);
    if (campaign) {
        ownCampaignBound.ApplyTo(*live);
    }
    // A mode the display refuses is not kept: the options go on naming the one it shows.
    if (OptInMission() && !gIOruDisplayMgr->ApplyVideoSettings(edit->mVideoWidth, edit->mVideoHeight)) {
        live->mVideoWidth = shown.mWidth;
        live->mVideoHeight = shown.mHeight;
        live->mVideoBitDepth = shown.mBitDepth;
        live->mZBufferBits = shown.mDepthBits;
    }
    live->Save();
    mMods.Commit();
    // From here on edit points to a deleted object; the messages below read only the live options.
    ReleaseEditOptions();
    if (networked && !(live->mPlayerName == knownName)) {
        UIOptionsMultiplayer::PostNameChange(slot, live->mPlayerName);
    }
    if (gameInfoChanged && gIOruStateMgr->Level2Is2()) {
        UIOptionsMultiplayer::PostGameInfo(*live);
    }
}

KvString UIOptionsScreen::KeyFilePath(const OruOptions& edit) const {
    // Only the name is taken: an edited options file cannot send the key file to another folder.
    const KvString name = edit.mDefaultKeyMappingFilename.GetFileName();
    const KvString folder = UIOptionsInput::KeyFolder();
    // Either failure gives an empty path, on which ApplyOptions skips the key file and still
    // commits everything else.
    if (!IsBareSaveFileName(name) || folder.Length() == 0) {
        KvLog("UIOptionsScreen::ApplyOptions: the options name no key file, the key bindings are not saved");
        return KvString("");
    }
    return folder + "\\" + name;
}

void UIOptionsScreen::Accept() {
    // A hidden screen has nothing to commit: its working copy went with it.
    if (!HasState(kVisible)) {
        return;
    }
    // Saving the settings, reading the data again and opening the screen behind ask for the game
    // folder's names hundreds of times, most of them just after a settings file replaced there has
    // left its listing too fresh to trust: one look at the disk serves the whole click. What the
    // game itself writes meanwhile is seen at once.
    struct Snapshot {
        Snapshot() { PlatBeginFileSnapshot(); }
        ~Snapshot() { PlatEndFileSnapshot(); }
    } snapshot;
    // Comes before ApplyOptions, which saves the key bindings to their file.
    mInput.CopyBindingsIntoMapping();
    ApplyOptions();
    if (mLiveOptions) {
        gIOruDisplayMgr->SetGamma(mLiveOptions->mGamma);
    }
    Close();
}

void UIOptionsScreen::Back() {
    if (!HasState(kVisible)) {
        return;
    }
    if (mLiveOptions) {
        gIOruDisplayMgr->SetGamma(mLiveOptions->mGamma);
    }
    // The dialog is closed alone and the working copy kept, so a second Back is needed to leave
    // the options.
    if (mKeyDialog && mKeyDialog->HasState(kVisible)) {
        CloseScreen(mKeyDialog->GetName());
        return;
    }
    ReleaseEditOptions();
    Close();
}

void UIOptionsScreen::Close() {
    // In a mission the game behind is what comes back: hiding resumes it.
    if (OptInMission()) {
        CloseSelf();
        return;
    }
    // Fetched before the screen closes, so the way back does not depend on what closing does to
    // the opener.
    KvComponent* opener = GetOpener();
    CloseSelf();
    // An opener without a parent is no longer in the screen tree and cannot be opened again; the
    // main menu takes its place.
    if (opener && opener->GetParent()) {
        OpenScreen(opener->GetName(), false);
        return;
    }
    // Left without a screen to go back to, the shell goes to its menu rather than keep a screen
    // whose working copy is gone.
    if (GetParent() && GetParent()->FindChild(u"MAIN")) {
        OpenScreenA("MAIN", false);
    }
}

void UIOptionsScreen::ShowTab(const KvWString& tab) {
    OptShow(mCurrentPage, false);
    // Cuts at the first underscore: "TAB_SOUND" gives "SOUND". A name without one is taken whole,
    // and an empty or unknown page name leaves no page current, with the old one already hidden.
    const int32_t cut = tab.IndexOfUnit(u'_');
    KvWString page;
    if (cut >= 0) {
        tab.MidFrom(cut + 1, page);
    } else {
        page = tab;
    }
    mCurrentPage = page.Length() > 0 ? FindChild(page.Units()) : nullptr;
    OptShow(mCurrentPage, true);
}

void UIOptionsScreen::ProcessMessage(KvGameMessage* message) {
    // A captured key ends here even when no key dialog is at hand; it is never passed to the base
    // class.
    if (message && message->GetId() == kMsgID_KeyCaptured) {
        if (auto* dialog = dynamic_cast<UIKeyCaptureDialog*>(mKeyDialog)) {
            mInput.ApplyCapturedKey(*dialog);
        }
        return;
    }
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    // Everything but an activation that names its control, a null message included, is left to the
    // base class.
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    Route(*control);
}

void UIOptionsScreen::Route(KvComponent& control) {
    const KvWString& name = control.GetName();
    const KvContainer* parent = control.GetParent();
    KvWString parentName = parent ? parent->GetName() : KvWString("");
    // The chat line's dialog answers only with YES: a cancel there must not drop the options.
    if (parentName.EqualsUnits(u"DIALOG_EDIT") && !name.EqualsUnits(u"YES")) {
        return;
    }
    // A YES comes from a dialog outside the pages, so it is routed as if clicked on the current
    // page: with the multiplayer page up it reaches mMultiplayer. With no page up the name is
    // empty and the click does nothing.
    if (name.EqualsUnits(u"YES")) {
        parentName = mCurrentPage ? mCurrentPage->GetName() : KvWString("");
    }
    OruOptions* edit = mEditOptions.get();
    // Boxes inside a page ("MULTIPLAYER_BOX") reach their page's handler by the prefix.
    if (NameStartsWith(parentName, u"GRAPHICS")) {
        if (edit) {
            mGraphics.Handle(control, *edit);
        }
        return;
    }
    if (NameStartsWith(parentName, u"MULTIPLAYER") || parentName.EqualsUnits(u"RESTART_BOX")) {
        if (edit) {
            mMultiplayer.Handle(control, *edit);
        }
        return;
    }
    if (NameStartsWith(parentName, u"MODS")) {
        if (edit) {
            mMods.Handle(control);
        }
        return;
    }
    if (NameStartsWith(parentName, u"SOUND")) {
        if (edit) {
            mSound.Handle(control, *edit);
        }
        return;
    }
    if (NameStartsWith(parentName, u"INPUT")) {
        if (edit) {
            mInput.Handle(control, *edit);
        }
        return;
    }
    if (NameStartsWith(parentName, u"GAMEPLAY")) {
        if (edit) {
            mGameplay.Handle(control, *edit);
        }
        return;
    }
    // Reached when the parent is none of the pages, as for the buttons placed directly on the
    // screen; other names are ignored.
    if (NameStartsWith(name, u"TAB")) {
        ShowTab(name);
    } else if (name.EqualsUnits(u"RESET")) {
        Reset();
    } else if (name.EqualsUnits(u"ACCEPT")) {
        Accept();
    } else if (name.EqualsUnits(u"CANCEL")) {
        Back();
    }
}
