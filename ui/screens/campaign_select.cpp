/*
 * Lists the campaign states in a five-row window and resumes, deletes or starts a campaign.
 * FillRows stores each campaign's index in its row's style and clicks the selected row; the click
 * comes back through ProcessMessage to SelectCampaign, which loads the campaign and fills in the
 * details. The window's start plus the selected row is the index of the selected campaign.
 * CreateGraphics has to find the controls before the screen is shown, and whatever changes the
 * window or the selection ends with FillRows or SelectCampaign and a refresh of PREV and NEXT.
 */
#include "ui/screens/campaign_select.h"

#include <strings.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "platform/files/path.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/framework/framed_container.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/screens/load_menu.h"
#include "ui/screens/single_player_shared.h"

namespace {

// The view borrows the string's characters, so the string must outlive it. A string without a
// buffer gives an empty view instead of a view built on null.
std::string_view SelectText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars(), s.Length()) : std::string_view();
}

// Compares without regard to case, so "C6.CSF" matches "c6.csf". The sizes are compared first,
// which keeps the bounded comparison inside both views, as neither needs a terminator.
bool SelectSamePath(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// A filled row's text starts at its left; an empty row's is centred.
constexpr uint32_t kSelectRowAlignment = 1;
constexpr uint32_t kSelectBlankAlignment = 3;
// Marks a row that stands for no campaign. As a signed 32-bit number it is -1, below the range
// SelectedState and SelectCampaign accept.
constexpr uint32_t kSelectNoValue = 0xFFFFFFFFu;

} // namespace

// Keeps borrowed pointers to the controls in BOX. Without a BOX of container type they stay null
// and mFirstRowChild stays -1, so Row finds nothing.
void SPCampaignSelect::CreateGraphics() {
    UIScreen::CreateGraphics();
    mBox = dynamic_cast<KvContainer*>(FindChild(u"BOX"));
    if (!mBox) {
        return;
    }
    mTextBox = mBox->FindChild(u"TEXT");
    mFancyBox = mBox->FindChild(u"FANCY");
    mDiffBox = mBox->FindChild(u"DIFF");
    mNoSavesBox = mBox->FindChild(u"NOSAVES");
    mNoCasualtiesBox = mBox->FindChild(u"NOCASUALTIES");
    mNoSupportTeamsBox = mBox->FindChild(u"NOSUPPORTTEAMS");
    mMapShots = dynamic_cast<UIImageBox*>(mBox->FindChild(u"MAP_SHOTS"));
    mFirstRowChild = mBox->IndexOfChild(u"PLAYER0");
}

// Rows must be consecutive children starting at PLAYER0. With only three of them followed by PREV,
// Row(3) lands on PREV, fails the name test and gives null.
KvComponent* SPCampaignSelect::Row(int32_t i) const {
    // The rows are found by place; a layout with fewer of them ends where the names stop.
    KvComponent* row =
        mBox && mFirstRowChild >= 0 && i >= 0 && i < kRows ? mBox->GetChild(mFirstRowChild + i) : nullptr;
    return row && NameStartsWith(row->GetName(), u"PLAYER") ? row : nullptr;
}

// Reads the index from the clicked row's style, not from mSelectedRow, so there is no selection
// until SelectCampaign has run. The count keeps out the extra slot NewCampaign adds after the
// listed states.
CampaignStateFile* SPCampaignSelect::SelectedState() const {
    const int32_t c = mSelectedRowControl ? SPRowValue(*mSelectedRowControl) : -1;
    return c >= 0 && c < mCampaignCount ? gIOruDataMgr->GetCampaignState(static_cast<uint16_t>(c)) : nullptr;
}

void SPCampaignSelect::SetVisible(bool on) {
    // Showing a screen that is already shown must not throw away its selection and window
    // position.
    if (HasState(kVisible) == on) {
        return;
    }
    if (on) {
        mSelectedRowControl = nullptr;
        // Blanked before the base class shows the screen, so that names from the last visit do not
        // appear.
        BlankRows(0);
    }
    UIScreen::SetVisible(on);
    if (!on) {
        return;
    }
    mCampaignCount = 0;
    mFirstVisible = 0;
    mSelectedRow = 0;
    ClearDetails();
    FillRows();
    UpdatePrevNext();
}

// Accepts null, because FillRows passes on whatever Row returned. Resetting the style matters as
// much as the text: an old index would still name a campaign.
void SPCampaignSelect::BlankRow(KvComponent* row) {
    if (!row) {
        return;
    }
    row->SetAlignment(kSelectBlankAlignment, true);
    SetControlText(row, KvWString());
    row->SetState(kEnabled, false);
    row->SetStyle(kSelectNoValue);
}

void SPCampaignSelect::BlankRows(int32_t from) {
    for (int32_t i = from; i < kRows; ++i) {
        BlankRow(Row(i));
    }
}

void SPCampaignSelect::ClearDetails() {
    ClearSelection(mTextBox, mMapShots);
    SetControlText(mFancyBox, KvWString());
    SetControlText(mDiffBox, KvWString());
    if (KvComponent* title = mBox ? mBox->FindChild(u"DIFFTITLE") : nullptr) {
        title->SetVisible(false);
    }
}

void SPCampaignSelect::FillRows() {
    // The states the data manager read, not the one a new campaign may have added after them.
    mCampaignCount = std::max(gIOruDataMgr->GetCampaignStateFileCount(), 0);
    // Keeps the window within the list after it has shrunk: seven campaigns allow a start of at
    // most 7 - 5 = 2, five or fewer only 0.
    mFirstVisible = std::clamp(mFirstVisible, 0, std::max(mCampaignCount - kRows, 0));
    mSelectedRow = std::clamp(mSelectedRow, 0, kRows - 1);
    // The selection and its two buttons are dropped first and come back only through
    // SelectCampaign, so an empty list leaves nothing to resume or delete.
    mSelectedRowControl = nullptr;
    SPEnableIn(mBox, "RESUME_CAMPAIGN", false);
    SPEnableIn(mBox, "DELETE_CAMPAIGN", false);
    const int32_t shown = std::min(mCampaignCount - mFirstVisible, kRows);
    KvComponent* selected = nullptr;
    for (int32_t i = 0; i < shown; ++i) {
        KvComponent* row = Row(i);
        const int32_t c = mFirstVisible + i;
        const CampaignStateFile* state = gIOruDataMgr->GetCampaignState(static_cast<uint16_t>(c));
        if (!row || !state) {
            BlankRow(row);
            continue;
        }
        KvWString name = state->mCampaignName;
        name.MakeUpper();
        row->SetAlignment(kSelectRowAlignment, true);
        SetControlText(row, name);
        row->SetState(kEnabled, true);
        // The index in the whole list, not the row number, so a click still finds its campaign
        // after scrolling: with the window at 2, row 4 holds 6.
        row->SetStyle(static_cast<uint32_t>(c));
        if (i == mSelectedRow) {
            selected = row;
        }
    }
    BlankRows(std::max(shown, 0));
    SPEnableIn(mBox, "NEW_CAMPAIGN", true);
    // No row is selected when the list is empty, when mSelectedRow lies past the rows filled, or
    // when that row's state is null.
    if (mCampaignCount == 0 || !selected) {
        ClearDetails();
        return;
    }
    // Selects by the same route as a user's click, so loading, details and buttons are handled in
    // one place.
    mBox->ClickChild(selected);
}

void SPCampaignSelect::UpdatePrevNext() {
    // On the last row this compares the window's end with the count: of seven campaigns, a start
    // of 1 gives 6 and NEXT stays on, a start of 2 gives 7 and it goes off. The sum below also
    // covers an empty list, where 0 + 0 + 1 is not below 0.
    const bool next = mSelectedRow < kRows - 1 ? mSelectedRow != mCampaignCount - 1
                                               : mFirstVisible + kRows != mCampaignCount;
    SPEnableIn(mBox, "NEXT", next && mFirstVisible + mSelectedRow + 1 < mCampaignCount);
    SPEnableIn(mBox, "PREV", mFirstVisible >= 1 || mSelectedRow >= 1);
}

void SPCampaignSelect::ProcessMessage(KvGameMessage* message) {
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"NEW_CAMPAIGN")) {
        NewCampaign();
    } else if (name.EqualsUnits(u"DELETE_CAMPAIGN")) {
        AskDelete();
    } else if (name.EqualsUnits(u"YES")) {
        DeleteSelected();
    } else if (NameStartsWith(name, u"PLAYER")) {
        SelectCampaign(*control);
    } else if (name.EqualsUnits(u"RESUME_CAMPAIGN")) {
        Resume();
    } else if (name.EqualsUnits(u"PREV")) {
        // Only as far as there are campaigns before.
        if (mFirstVisible + mSelectedRow <= 0) {
            return;
        }
        if (--mSelectedRow < 0) {
            mSelectedRow = 0;
            --mFirstVisible;
        }
        FillRows();
        UpdatePrevNext();
    } else if (name.EqualsUnits(u"NEXT")) {
        if (mFirstVisible + mSelectedRow + 1 >= mCampaignCount) {
            return;
        }
        // Below the last row only the selection moves. From row 4 the step to 5 is taken back and
        // the window moves down by one instead.
        if (++mSelectedRow >= kRows) {
            mSelectedRow = kRows - 1;
            ++mFirstVisible;
        }
        FillRows();
        UpdatePrevNext();
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void SPCampaignSelect::SelectCampaign(KvComponent& row) {
    const int32_t c = SPRowValue(row);
    CampaignStateFile* state =
        c >= 0 && c < mCampaignCount ? gIOruDataMgr->GetCampaignState(static_cast<uint16_t>(c)) : nullptr;
    if (!state) {
        return;
    }
    mSelectedRowControl = &row;
    // Kept for the delete question, which therefore shows the name in upper case as the row does.
    mSelectedName = GetControlText(&row);
    for (int32_t i = 0; i < kRows; ++i) {
        if (KvComponent* other = Row(i); other && other->HasState(kEnabled)) {
            other->SetVariant(other == &row ? UITextComponent::kSelected : UITextComponent::kNormal);
        }
    }
    // Must come before ShowNextMission, which reads the mission list of the campaign now loaded.
    gIOruDataMgr->LoadNewCampaign(state->mCampaignFile);
    ShowNextMission(*state);
    // Values 0 to 2 map to texts 201 to 203; any other value leaves the line blank.
    const int32_t difficulty = state->mDifficulty;
    SetControlText(mDiffBox, difficulty >= 0 && difficulty <= 2
                                 ? SPScreenText(kDifficultyText + static_cast<uint32_t>(difficulty))
                                 : KvWString());
    if (KvComponent* title = mBox ? mBox->FindChild(u"DIFFTITLE") : nullptr) {
        title->SetVisible(true);
    }
    SetControlText(mNoSavesBox, state->mOptionFlags[0] ? SPScreenText(kNoSavesText) : KvWString());
    SetControlText(mNoCasualtiesBox, state->mOptionFlags[1] ? SPScreenText(kNoCasualtiesText) : KvWString());
    SetControlText(mNoSupportTeamsBox,
                   state->mOptionFlags[2] ? SPScreenText(kNoSupportTeamsText) : KvWString());
    SPEnableIn(mBox, "RESUME_CAMPAIGN", true);
    SPEnableIn(mBox, "DELETE_CAMPAIGN", true);
    // Brings the row number in line with the row clicked: campaign 6 in a window starting at 2 is
    // row 4.
    mSelectedRow = std::clamp(c - mFirstVisible, 0, kRows - 1);
    UpdatePrevNext();
}

void SPCampaignSelect::ShowNextMission(const CampaignStateFile& state) {
    // A campaign played to its end, or one whose file did not load, has no next mission to show:
    // nothing past its mission list is read.
    const int64_t next = int64_t{state.mPreviousMissionIndex} + 1;
    const CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
    if (!campaign || next < 0 || next >= campaign->GetMissionCount()) {
        ClearSelection(mTextBox, mMapShots);
        SetControlText(mFancyBox, KvWString());
        return;
    }
    // The number shown counts from one, so index 0 reads as mission 1.
    SetControlText(mTextBox,
                   SPScreenText(kNextMissionText, KvWString::FromInt(static_cast<int32_t>(next + 1))));
    const MissionFile* mission = SPMissionOfFile(campaign->GetMission(static_cast<int32_t>(next)).mFileName);
    KvWString title = mission ? mission->GetName() : KvWString();
    title.MakeUpper();
    SetControlText(mFancyBox, title);
    SPShowMapShots(mMapShots, mission);
}

void SPCampaignSelect::NewCampaign() {
    gIOruDataMgr->SetCampaignMode(1);
    // The slot after the states read, added once and reused by every new campaign started later.
    const int32_t count = std::max(gIOruDataMgr->GetCampaignStateFileCount(), 0);
    // With two states read, the first call adds slot 2 and the count becomes 3. Later calls find 3
    // above 2 and use that slot again.
    if (gIOruDataMgr->GetCampaignStateCount() <= count) {
        gIOruDataMgr->AddCampaignState();
    }
    CampaignStateFile* state = gIOruDataMgr->GetCampaignState(static_cast<uint16_t>(count));
    if (!state) {
        KvLog("SPCampaignSelect::ProcessMessage: no room for a new campaign state");
        return;
    }
    // The reset works on the current state, so the slot has to be made current first; otherwise
    // the campaign current before would be emptied.
    gIOruDataMgr->SetCurrentCampaignState(state);
    gIOruDataMgr->ResetCurrentCampaignState();
    CloseSelf();
    OpenScreenA("NEW_CAMPAIGN", true);
}

void SPCampaignSelect::AskDelete() {
    if (!SelectedState()) {
        return;
    }
    if (auto* dialog = gKvRootContainer
                           ? dynamic_cast<UIDialogBox*>(gKvRootContainer->FindChild(u"DIALOG_YESNO"))
                           : nullptr) {
        dialog->SetTexts(SPScreenText(kDeleteTitleText), SPScreenText(kDeleteNameText, mSelectedName),
                         SPScreenText(kDeleteWarningText));
    }
    OpenScreenA("DIALOG_YESNO", true);
}

void SPCampaignSelect::DeleteSelected() {
    // Looked up again when YES arrives, since the question itself carries no campaign.
    const CampaignStateFile* state = SelectedState();
    if (!state) {
        return;
    }
    // The file the state was read from: the shown name is upper case and need not spell it.
    const KvFileName file = state->mFileName;
    KvFileData* files = GetFileData();
    if (files) {
        // Closed by name before the deletion, so that the file layer does not keep the file open
        // while it is removed.
        files->CloseByName(file);
    }
    PlatDeleteFile(SelectText(file));
    // The saves are gathered first: the folder is not changed under its own search.
    std::vector<KvFileName> saves;
    ForEachListedSave(file.GetFileName(), [&saves, &file](SaveListEntry&& entry) {
        // A save belongs to the campaign when its header names this state file by its whole path.
        // Saves that name another state, or none, are kept.
        if (SelectSamePath(SelectText(entry.mHeader.mCampaignStateName), SelectText(file))) {
            saves.push_back(entry.mFile);
        }
        return true;
    });
    for (const KvFileName& save : saves) {
        if (files) {
            files->CloseByName(save);
        }
        PlatDeleteFile(SelectText(save));
    }
    // The list is read anew here, so the state pointer from above is not used again.
    gIOruDataMgr->ReloadCampaignStates();
    const int32_t count = std::max(gIOruDataMgr->GetCampaignStateFileCount(), 0);
    // Deleting the last of seven with the window at 2 leaves six. As 6 is below 2 + 5, the window
    // moves to 1 and row 4 shows campaign 5.
    if (mFirstVisible > 0 && count < mFirstVisible + kRows) {
        --mFirstVisible;
    }
    // In a short list the selection moves up instead: with one of two campaigns left, row 1
    // becomes row 0.
    if (count <= mSelectedRow) {
        mSelectedRow = std::max(count - 1, 0);
    }
    FillRows();
    UpdatePrevNext();
}

void SPCampaignSelect::Resume() {
    CampaignStateFile* state = SelectedState();
    if (!state) {
        KvLog("SPCampaignSelect::ProcessMessage: no campaign selected to resume");
        return;
    }
    gIOruDataMgr->SetCampaignMode(1);
    // The campaign is loaded and its state made current before the mission screen opens, because
    // that screen works from the current campaign.
    gIOruDataMgr->LoadNewCampaign(state->mCampaignFile);
    gIOruDataMgr->SetCurrentCampaignState(state);
    if (gOruRulesMgr) {
        gOruRulesMgr->SetDifficultyLevel(state->mDifficulty);
    }
    CloseSelf();
    OpenScreenA("CAMPAIGN_MISSION", true);
}

// While the question is up, it takes the first Back and this screen stays open.
void SPCampaignSelect::Back() {
    KvComponent* dialog = gKvRootContainer ? gKvRootContainer->FindChild(u"DIALOG_YESNO") : nullptr;
    if (dialog && dialog->HasState(kVisible)) {
        CloseScreenA("DIALOG_YESNO");
        return;
    }
    CloseSelf();
    PostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
}
