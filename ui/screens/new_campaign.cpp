/*
 * Runs the screen on which a campaign is named, picked and started. CreateGraphics finds the
 * controls once, SetVisible resets the choices and refills the list at each showing, and
 * ProcessMessage turns control activations into member state. Accept then tests the name, the
 * chosen row and the existing saves in that order, and hands over to StartCampaign, which fills
 * the current campaign state, writes it to disk and opens the briefing. List rows, mModIndices and
 * mCampaignFiles share one index, so they have to be filled together.
 */
#include "ui/screens/new_campaign.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/mods/mods_system.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/saves/save_game.h"
#include "ui/controls/selector.h"
#include "ui/controls/text_field.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/single_player_shared.h"

namespace {

// Copies by length instead of up to a terminator. A string without a buffer gives an empty result,
// so callers need no null test of their own.
std::string NewText(const KvString& s) {
    return s.Chars() ? std::string(s.Chars(), s.Length()) : std::string();
}

// A blank in any of the scripts the interface's fonts may hold.
bool NewIsBlank(char16_t c) {
    return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Used on UTF-16 units for the first character and on single narrowed bytes in StateFileName,
// where a byte from 0x80 to 0x9F refuses the whole name.
bool NewIsControl(char16_t c) {
    return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F);
}

} // namespace

void SPNewCampaign::CreateGraphics() {
    UIScreen::CreateGraphics();
    // The layout may supply either kind of text control, and whichever it is gets the same length
    // limit. The pointer stays null if the box is missing, which keeps ACCEPT disabled.
    mNameBox = FindChildPath(u"BOX", u"NAME");
    if (auto* field = dynamic_cast<UITextField*>(mNameBox)) {
        field->SetMaxLength(kNameLimit);
    } else if (auto* edit = dynamic_cast<UIEditBox*>(mNameBox)) {
        edit->SetMaxLength(kNameLimit);
    }
    mSetList = dynamic_cast<UISelector*>(FindChildPath(u"CAMPSETBOX", u"SETLIST"));
}

// Only the first unit decides: "Alpha " passes and " Alpha" does not. An empty name fails whether
// its buffer is null or holds just the terminator.
bool SPNewCampaign::IsNameAcceptable(const KvWString& name) {
    const char16_t* units = name.Units();
    return units && units[0] != u'\0' && !NewIsControl(units[0]) && !NewIsBlank(units[0]);
}

KvWString SPNewCampaign::NameText() const {
    return GetControlText(mNameBox);
}

void SPNewCampaign::Draw() {
    // Worked out again at each draw, so the button follows the typed text without the text box
    // having to report its changes.
    EnableChild("ACCEPT", mNameBox && IsNameAcceptable(NameText()));
    UIScreen::Draw();
}

void SPNewCampaign::SetVisible(bool on) {
    // Showing a screen that is already visible must not go on, or it would wipe the name and
    // choices the player has made so far.
    if (HasState(kVisible) == on) {
        return;
    }
    UIScreen::SetVisible(on);
    if (!on) {
        return;
    }
    SetControlText(mNameBox, SPScreenText(kDefaultNameText));
    // The flags and the toggles that show them are reset side by side, since later on a flag
    // changes only when its toggle is activated.
    mNoSaves = 0;
    mNoCasualties = 0;
    mNoSupportTeams = 0;
    if (auto* options = dynamic_cast<KvContainer*>(FindChild(u"OPTIONSBOX"))) {
        for (const char16_t* name : {u"NOSAVES", u"NOCASUALTIES", u"NOSUPPORTTEAMS"}) {
            if (KvComponent* toggle = options->FindChild(name); toggle && toggle->HasState(kEnabled)) {
                toggle->SetVariant(UITextComponent::kNormal);
            }
        }
    }
    if (auto* difficulties = dynamic_cast<KvContainer*>(FindChild(u"DIFFBOX"))) {
        // Clicked instead of merely drawn as selected, because mSelectedDifficulty is set only by
        // the activation that ProcessMessage receives.
        difficulties->ClickChild(difficulties->FindChild(u"DIFF0"));
    }
    if (auto* box = dynamic_cast<KvContainer*>(FindChild(u"BOX")); box && mNameBox) {
        box->ClickChild(mNameBox);
        box->SetFocus(mNameBox);
    }
    FillModList();
}

void SPNewCampaign::FillModList() {
    mModIndices.clear();
    mCampaignFiles.clear();
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    const KvModsSystem* mods = GetModsSystem();
    std::vector<KvWString> rows;
    if (folders) {
        const std::string root = PlatLowerAscii(NewText(folders->mRoot));
        KvFileName search;
        // Each file found becomes one row, in the order the search returns them. A campaign
        // outside the mods is skipped before anything is stored, so it leaves no gap in the shared
        // index.
        for (bool more = search.FindFirstIn(KvString("campaign.xml"), folders->mMissions); more;
             more = search.FindNext()) {
            const std::string path = NewText(search.GetPath());
            // "\mods\" is looked for below the game's folder, which may itself lie in one so named.
            const size_t below =
                path.size() > root.size() && PlatLowerAscii(path.substr(0, root.size())) == root ? root.size()
                                                                                                 : 0;
            const size_t at = path.find(KvModsSystem::kModPrefix, below);
            if (at == std::string::npos) {
                KvLog("SPNewCampaign::FillModList: Found a campaign not under the mods directory: ",
                      PlatHostPath(path));
                continue;
            }
            // Cuts out the mod's folder with its leading prefix. With the root "c:\mods\game" and
            // the path "c:\mods\game\mods\push\mission\campaign.xml", the search starts at 12 and
            // matches there, the next backslash is at 22, and the folder is "\mods\push".
            const size_t end = path.find('\\', at + std::string_view(KvModsSystem::kModPrefix).size());
            const KvString folder(
                path.substr(at, end == std::string::npos ? std::string::npos : end - at).c_str());
            const int32_t index = mods ? mods->FindMod(folder) : -1;
            const KvString shown = mods ? mods->GetModDisplayName(index) : KvString("");
            mModIndices.push_back(index);
            mCampaignFiles.push_back(KvFileName(path.c_str()));
            rows.push_back(KvWString(shown.Chars() ? shown.Chars() : ""));
        }
        search.FindClose();
    }
    if (mSetList) {
        // The list is reset even when nothing was found, so rows of an earlier showing do not
        // outlive the files they stood for.
        ResetList(*mSetList, "SET0");
        for (const KvWString& row : rows) {
            mSetList->AddItem(row);
        }
        mSetList->Refresh();
        mSetList->UpdateButtons();
    }
}

// Handles activations of this screen's own controls. Other messages, a null message and
// activations under unknown names go to the base class.
void SPNewCampaign::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    KvComponent* control = id == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    // The option flags copy what the toggle shows instead of flipping themselves, so the two
    // cannot drift apart.
    const bool on = control->GetVariant() == UITextComponent::kSelected;
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"ACCEPT")) {
        Accept();
    } else if (NameStartsWith(name, u"DIFF")) {
        mSelectedDifficulty = control;
    } else if (NameStartsWith(name, u"SET")) {
        const int32_t row = ActivatedRow(mSetList, *control, mCampaignFiles.size());
        if (row < 0) {
            return;
        }
        // The cursor counts from the top of the page shown: row 7 on a page starting at row 5 is
        // cursor 2. Accept adds the offset back to reach the row.
        mSetList->mCursor = row - mSetList->mPageOffset;
        mSetList->UpdateButtons();
    } else if (name.EqualsUnits(u"NOSAVES")) {
        mNoSaves = on ? 1 : 0;
    } else if (name.EqualsUnits(u"NOCASUALTIES")) {
        mNoCasualties = on ? 1 : 0;
    } else if (name.EqualsUnits(u"NOSUPPORTTEAMS")) {
        mNoSupportTeams = on ? 1 : 0;
    } else {
        UIScreen::ProcessMessage(message);
    }
}

KvString SPNewCampaign::StateFileName(const KvWString& name) {
    const KvString narrow = name.ToKvString();
    const std::string text = NewText(narrow);
    for (const char c : text) {
        // The cast matters where plain char is signed: byte 0x85 would otherwise widen to 0xFF85
        // and slip past the range test.
        if (NewIsControl(static_cast<unsigned char>(c))) {
            return KvString("");
        }
    }
    // One file of the save folder: no folder, drive or parent in the name.
    const KvString file((text + ".csf").c_str());
    // The typed name is tested as well as the finished one, because ".." becomes "...csf", which
    // no longer reads as the parent folder.
    return IsBareSaveFileName(narrow) && IsBareSaveFileName(file) ? file : KvString("");
}

// Looks for the file in each save folder, not just the one to be written. A folder listed twice
// costs only a second lookup, and a directory that bears the name does not count.
bool SPNewCampaign::IsNameInUse(const KvString& fileName) const {
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    if (!folders) {
        return false;
    }
    // Every data source's save folder, the one the state will be written into among them.
    std::vector<KvString> saves{folders->mSavedGames, folders->mCurrentSavedGames};
    if (const KvModsSystem* mods = GetModsSystem()) {
        for (int32_t i = 1; i < mods->GetModCount(); ++i) {
            saves.push_back(folders->mRoot + mods->GetModName(i, true) + "\\save\\game");
        }
    }
    PlatFileInfo info;
    for (const KvString& folder : saves) {
        if (PlatGetFileInfo(NewText(folder) + "\\" + NewText(fileName), info) && !info.mIsFolder) {
            return true;
        }
    }
    return false;
}

void SPNewCampaign::Tell(uint32_t entry) {
    if (auto* dialog = gKvRootContainer
                           ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(u"DIALOG_INFO"))
                           : nullptr) {
        // The texts go in before the dialog opens, and the two unused lines are emptied so that
        // they show nothing from an earlier message.
        dialog->SetTexts(SPScreenText(entry), KvWString(), KvWString());
    }
    OpenScreenA("DIALOG_INFO", true);
}

void SPNewCampaign::Accept() {
    const KvWString name = NameText();
    // The screen-wide accept does not pass through the ACCEPT button, so an empty name has to be
    // stopped here too.
    if (name.Length() == 0) {
        return;
    }
    const KvString fileName = StateFileName(name);
    if (fileName.IsEmpty()) {
        KvLog("SPNewCampaign::Accept: a campaign name must make one file name, not [", name.ToKvString(),
              "]");
        Tell(kBadNameText);
        return;
    }
    // A negative sum, or a missing list, counts as the first row. The clamp comes before the cast,
    // which would turn -1 into a huge index.
    const size_t row =
        mSetList ? static_cast<size_t>(std::max(mSetList->mPageOffset + mSetList->mCursor, 0)) : 0;
    // Also covers the empty list, where row 0 is not below size 0. It must stay ahead of
    // StartCampaign, which indexes mCampaignFiles unchecked.
    if (row >= mCampaignFiles.size()) {
        KvLog("SPNewCampaign::Accept: no campaign chosen to start");
        return;
    }
    if (IsNameInUse(fileName)) {
        Tell(kNameInUseText);
        return;
    }
    StartCampaign(name, fileName, row);
}

// Expects a file name that passed StateFileName and a row inside mCampaignFiles. The current
// campaign state is reused if there is one, and a new one is added otherwise.
void SPNewCampaign::StartCampaign(const KvWString& name, const KvString& fileName, size_t row) {
    CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    if (!state) {
        state = gIOruDataMgr->AddCampaignState();
        gIOruDataMgr->SetCurrentCampaignState(state);
    }
    if (!state) {
        KvLog("SPNewCampaign::Accept: no campaign state to fill");
        return;
    }
    state->mCampaignName = name;
    state->StartCampaign();
    state->mCampaignFile = mCampaignFiles[row];
    // The campaign has to be loaded before its mission list can be asked for the first mission.
    gIOruDataMgr->LoadNewCampaign(state->mCampaignFile);
    const CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
    if (!campaign || campaign->GetMissionCount() == 0) {
        KvLog("SPNewCampaign::Accept: the campaign has no mission to start with: ", state->mCampaignFile);
        return;
    }
    // Kept as a value of its own, so that it can still be used after the states are reloaded
    // below.
    const KvFileName firstMission = campaign->GetMission(0).mFileName;
    const int32_t difficulty =
        mSelectedDifficulty ? static_cast<int32_t>(mSelectedDifficulty->GetStyle()) : 0;
    state->mMissionIndex = 0;
    state->mDifficulty = difficulty;
    const auto* options =
        gKvGameStateMgr ? dynamic_cast<const OruOptions*>(gKvGameStateMgr->GetOptions()) : nullptr;
    state->mUseDefaultPlan = options ? options->mUseDefaultPlan : 1;
    // The campaign's own play aids, by its difficulty, stand in for the options while it runs.
    const bool hard = difficulty == 2;
    const bool middle = difficulty == 1;
    // Difficulty 0 gives auto target 2 with the three other aids on, 1 gives auto target 1 with
    // only the heartbeat off, and 2 gives 0 with all of them off.
    state->mAutoTarget = hard ? 0 : middle ? 1 : 2;
    state->mThreatIndicatorEnabled = hard ? 0 : 1;
    state->mHeartbeatAlwaysOn = hard || middle ? 0 : 1;
    state->mAutoReloadOn = hard ? 0 : 1;
    state->mOptionFlags[0] = mNoSaves;
    state->mOptionFlags[1] = mNoCasualties;
    state->mOptionFlags[2] = mNoSupportTeams;

    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    const KvFileName path(folders ? folders->mCurrentSavedGames + "\\" + fileName : fileName);
    // Written first: a campaign whose state is not on disk could never be resumed, so it does not
    // start.
    if (!gIOruDataMgr->SaveCurrentCampaignStateAs(path)) {
        KvLog("SPNewCampaign::Accept: the campaign could not be written, it does not start: ", path);
        return;
    }
    // Brings the file just written into the list of states. From here on neither state nor
    // campaign is used, only the values copied out of them earlier.
    gIOruDataMgr->ReloadCampaignStates();
    SPRequestMissionLock(firstMission);
    if (gOruRulesMgr) {
        gOruRulesMgr->SetDifficultyLevel(difficulty);
    }
    // Closed before the briefing opens, so this screen does not stay open beneath it.
    CloseSelf();
    OpenScreenA("SINGLE_BRIEFING", true);
}

void SPNewCampaign::Back() {
    CloseSelf();
    OpenScreenA("SINGLE_SETUP", true);
}
