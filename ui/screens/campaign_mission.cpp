/*
 * Lists the missions a running campaign has reached in a scrolling window of rows and lets one be
 * chosen. The position is kept as mFirstVisible plus mSelectedRow, whose sum is the mission's
 * index in the campaign. Showing the screen sets both from the campaign's state; FillRows then
 * writes the rows and clicks the selected one, and SelectMission records the row and shows its
 * picture. PREV and NEXT move the position and fill the rows again. Accept works from the recorded
 * row control, so it refuses when no usable row was selected.
 */
#include "ui/screens/campaign_mission.h"

#include <algorithm>

#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "ui/controls/image_box.h"
#include "ui/framework/text_component.h"
#include "ui/screens/load_menu.h"
#include "ui/screens/single_player_shared.h"

namespace {

// The style of a row without a mission; a filled row's style is its mission's index.
constexpr uint32_t kMissionNoValue = 0xFFFFFFFFu;

// The campaign's mission file of an entry; null past its list.
const KvFileName* MissionEntryFile(int32_t entry) {
    const CampaignFile* campaign = gIOruDataMgr->GetCampaignFile();
    return campaign && entry >= 0 && entry < campaign->GetMissionCount()
               ? &campaign->GetMission(entry).mFileName
               : nullptr;
}

} // namespace

void SPCampaignMission::CreateGraphics() {
    UIScreen::CreateGraphics();
    mTextBox = FindChildPath(u"BOX", u"TEXT");
    mMapShots = dynamic_cast<UIImageBox*>(FindChildPath(u"BOX", u"MAP_SHOTS"));
    mBox = dynamic_cast<KvContainer*>(FindChild(u"BOX"));
    // Only the first row is looked up. The others are reached by counting on from it, so the rows
    // must be consecutive children of the box.
    mFirstRowChild = mBox ? mBox->IndexOfChild(u"MISSION_0") : -1;
}

KvComponent* SPCampaignMission::Row(int32_t i) const {
    KvComponent* row =
        mBox && mFirstRowChild >= 0 && i >= 0 && i < kRows ? mBox->GetChild(mFirstRowChild + i) : nullptr;
    // Guards against a box with fewer rows than expected, where counting on would land on some
    // other control.
    return row && NameStartsWith(row->GetName(), u"MISSION") ? row : nullptr;
}

void SPCampaignMission::SetVisible(bool on) {
    // Showing a screen that is already up changes nothing, so the player's selection and scroll
    // position survive.
    if (HasState(kVisible) == on) {
        return;
    }
    UIScreen::SetVisible(on);
    ClearSelection(mTextBox, mMapShots);
    if (!on) {
        return;
    }
    mSelectedRowControl = nullptr;
    mMissionCount = 0;
    mFirstVisible = 0;
    const CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    if (!state) {
        KvLog("SPCampaignMission::SetVisible: no campaign is being played");
    }
    // The mission after the last one done; a damaged index starts the list at its top.
    const int64_t next = state ? std::max<int64_t>(int64_t{state->mPreviousMissionIndex} + 1, 0) : 0;
    mSelectedRow = static_cast<int32_t>(std::min<int64_t>(next, kRows - 1));
    // The window starts so that the next mission falls on the selected row: with index 14 done,
    // next is 15, the row is 11 and the first visible mission is 4.
    mFirstVisible = static_cast<int32_t>(next - mSelectedRow);

    // Only a save of this campaign, never the checkpoint, is worth the load screen.
    bool saved = false;
    if (state) {
        ForEachListedSave(state->mFileName.GetFileName(), [&saved](SaveListEntry&&) {
            saved = true;
            return false;
        });
    }
    EnableChild("SAVED_GAMES", saved);
    FillRows();
    UpdatePrevNext();
}

void SPCampaignMission::FillRows() {
    const CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    mMissionCount = state ? state->mHistory.GetCount() : 0;
    // A window past the missions reached, from a damaged state, ends with the last of them.
    if (mFirstVisible + mSelectedRow >= mMissionCount) {
        // With 3 missions, first 4 and row 11, the row becomes 0 and the first visible 2, which is
        // the last mission. With no missions both end at 0.
        mSelectedRow = std::clamp(mMissionCount - 1 - mFirstVisible, 0, kRows - 1);
        mFirstVisible = std::max(mMissionCount - 1 - mSelectedRow, 0);
    }
    // Set again only by SelectMission. If the selected row's mission is missing from the data, no
    // row is clicked and this stays null.
    mSelectedRowControl = nullptr;
    KvComponent* selected = nullptr;
    for (int32_t i = 0; i < kRows; ++i) {
        KvComponent* row = Row(i);
        if (!row) {
            continue;
        }
        const int32_t m = mFirstVisible + i;
        const KvFileName* file = m < mMissionCount ? MissionEntryFile(m) : nullptr;
        const MissionFile* mission = file ? SPMissionOfFile(*file) : nullptr;
        if (file && !mission) {
            KvLog("SPCampaignMission::FillRows: the campaign's mission ", *file,
                  " is not in the data, its row is off");
        }
        auto* text = dynamic_cast<UITextComponent*>(row);
        if (!mission) {
            // The rows are reused while scrolling, so text, file name, index and usability are all
            // reset, or the former mission would linger.
            SetControlText(row, KvWString());
            if (text) {
                text->SetDataText(KvWString());
            }
            row->SetStyle(kMissionNoValue);
            row->SetState(kEnabled, false);
            continue;
        }
        SetControlText(row, mission->GetName());
        if (text) {
            text->SetDataText(KvWString(file->Chars()));
        }
        row->SetState(kEnabled, true);
        // The index in the campaign, not the row number: row 2 with first visible 4 gets 6.
        // SelectMission and Accept work with this index.
        row->SetStyle(static_cast<uint32_t>(m));
        if (i == mSelectedRow) {
            selected = row;
        }
    }
    if (selected && mBox) {
        // Done after the loop, when every row has its final text and state.
        mBox->ClickChild(selected);
    }
}

void SPCampaignMission::UpdatePrevNext() {
    // On the last row it matters whether the window already ends at the last mission: first 3 plus
    // 12 rows equals 15 missions, so NEXT goes off. The second test below covers an empty list,
    // where the first one alone would leave NEXT on.
    const bool next =
        mSelectedRow < kRows - 1 ? mSelectedRow != mMissionCount - 1 : mFirstVisible + kRows != mMissionCount;
    SPEnableIn(mBox, "NEXT", next && mFirstVisible + mSelectedRow + 1 < mMissionCount);
    SPEnableIn(mBox, "PREV", mFirstVisible >= 1 || mSelectedRow >= 1);
}

void SPCampaignMission::SelectMission(KvComponent& row) {
    // Turns away rows that carry no mission of the current list.
    const int32_t m = SPRowValue(row);
    if (m < 0 || m >= mMissionCount) {
        return;
    }
    mSelectedRowControl = &row;
    for (int32_t i = 0; i < kRows; ++i) {
        // Rows that are switched off are passed over and keep their look.
        if (KvComponent* other = Row(i); other && other->HasState(kEnabled)) {
            other->SetVariant(other == &row ? UITextComponent::kSelected : UITextComponent::kNormal);
        }
    }
    SetControlText(mTextBox, GetControlText(&row));
    const auto* text = dynamic_cast<const UITextComponent*>(&row);
    // The file name that FillRows stored as the row's data text leads back to the mission and its
    // pictures.
    SPShowMapShots(mMapShots, text ? SPMissionOfFile(text->GetDataText().ToKvString()) : nullptr);
    mSelectedRow = std::clamp(m - mFirstVisible, 0, kRows - 1);
    UpdatePrevNext();
}

void SPCampaignMission::ProcessMessage(KvGameMessage* message) {
    KvComponent* control =
        message && message->GetId() == kMsgID_Activated ? KvUIComponentParam(message, 0) : nullptr;
    if (!control) {
        UIScreen::ProcessMessage(message);
        return;
    }
    const KvWString& name = control->GetName();
    if (NameStartsWith(name, u"MISSION")) {
        SelectMission(*control);
    } else if (name.EqualsUnits(u"PREV")) {
        if (mFirstVisible + mSelectedRow <= 0) {
            return;
        }
        // Moves the selection up first and scrolls only from the top row: first 4, row 0 becomes
        // first 3, row 0.
        if (--mSelectedRow < 0) {
            mSelectedRow = 0;
            --mFirstVisible;
        }
        FillRows();
        UpdatePrevNext();
    } else if (name.EqualsUnits(u"NEXT")) {
        if (mFirstVisible + mSelectedRow + 1 >= mMissionCount) {
            return;
        }
        // The mirror case: first 0, row 11 becomes first 1, row 11, which is mission index 12.
        if (++mSelectedRow >= kRows) {
            mSelectedRow = kRows - 1;
            ++mFirstVisible;
        }
        FillRows();
        UpdatePrevNext();
    } else if (name.EqualsUnits(u"BACK")) {
        Back();
    } else if (name.EqualsUnits(u"ACCEPT")) {
        Accept();
    } else if (name.EqualsUnits(u"SAVED_GAMES")) {
        CloseSelf();
        OpenScreenA("SAVED_GAMES", true);
    } else {
        UIScreen::ProcessMessage(message);
    }
}

void SPCampaignMission::Accept() {
    CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState();
    // Taken from the row control rather than mSelectedRow, which can point at a row whose mission
    // is not in the data.
    const int32_t m = mSelectedRowControl ? SPRowValue(*mSelectedRowControl) : -1;
    const KvFileName* file = state && m >= 0 && m < mMissionCount ? MissionEntryFile(m) : nullptr;
    if (!file) {
        KvLog("SPCampaignMission::Accept: no mission selected");
        return;
    }
    // A copy, so the name no longer depends on the campaign's list during the calls that follow.
    const KvFileName mission = *file;
    state->mMissionIndex = m;
    SPRequestMissionLock(mission);
    CloseSelf();
    OpenScreenA("SINGLE_BRIEFING", true);
}

// Leaves the campaign's state untouched; only Accept writes the chosen index into it.
void SPCampaignMission::Back() {
    CloseSelf();
    OpenScreenA("SINGLE_SETUP", true);
}
