/*
 * Keeps three linked steps in line: the mode gives the game type list, the chosen game type gives
 * the mission list, and the chosen mission gives the summary's text and the start of the rotation.
 * mGameTypeIndex points into mGameTypeIds, and mMissionIndexes runs parallel to the rows of the
 * list control, holding data manager indexes in sorted order. Whoever changes mGameTypeIndex has
 * to call BuildMissionList afterwards, or rows and indexes belong to the previous choice. The
 * rotation methods read the finished list and pass it to the display manager.
 */
#include <utility>
#include <vector>

#include "data/files/game_type_file.h"
#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "ui/controls/selector.h"
#include "ui/screens/mp_server_setup.h"
#include "ui/screens/server_setup_shared.h"

// The game types a mode offers and the missions a game type (or the mode itself) suits, from the
// data manager's tables, and the rotation the server script is given from them. An empty list
// leaves its arrows inert: nothing is ever read from a list that holds nothing.

namespace {

// Text shown for the entry that stands for no game type.
constexpr uint32_t kListNoGameType = 423;
// First of three consecutive texts, so the text's entry minus 264 is the next-map type: 265 means
// type 1.
constexpr uint32_t kListNextMapTypes = 264;

// The count doubles as the id of "no game type". Real ids run from 0 to count - 1, so with three
// game types the id 3 means none; compare against it before asking for a game type.
int32_t ListGameTypeCount() {
    return gIOruDataMgr->GetGameTypeCount();
}

// A mission offers a mode of its own: co-op, solo or teams.
bool ListOffersMode(const MissionFile& mission, int32_t mode) {
    return (mode == 2 && mission.mCoop) || (mode == 3 && mission.mSolo) || (mode == 4 && mission.mTeam);
}

// Each feature the type needs must be present in the mission, while extra features of the mission
// do no harm. A type that needs only bases accepts a mission with bases and points, and refuses
// one with points alone.
bool ListSuits(const MissionFile& mission, const GameTypeFile& type) {
    return mission.mGameTypes && (!type.mPoints || mission.mPoints) && (!type.mBases || mission.mBases) &&
           (!type.mCentralArea || mission.mCentralArea) && (!type.mRecon || mission.mRecon);
}

} // namespace

// Collects the ids in table order, leaving out types with dependencies. With types 1 and 2 both of
// mode 2, type 2 having dependencies, and a co-op mission in a table of three types, the result is
// {1, 3}.
void MPPCServerSetup::BuildGameTypeList() {
    const int32_t mode = GetMode();
    mGameTypeIds.clear();
    const int32_t types = ListGameTypeCount();
    for (int32_t id = 0; id < types; ++id) {
        const GameTypeFile* type = gIOruDataMgr->GetGameType(static_cast<uint16_t>(id));
        if (type && !type->HasDependencies && type->mLobbyCfg == mode) {
            mGameTypeIds.push_back(id);
        }
    }
    const int32_t missions = gIOruDataMgr->GetMissionCount();
    for (int32_t i = 0; i < missions; ++i) {
        const MissionFile* mission = gIOruDataMgr->GetMission(static_cast<uint16_t>(i));
        if (mission && ListOffersMode(*mission, mode)) {
            // One mission is enough for the single closing entry, hence the break.
            mGameTypeIds.push_back(types);
            break;
        }
    }
    // Reset before the two calls below, which both read it. A caller that wants another entry sets
    // the index afterwards and builds the missions again.
    mGameTypeIndex = 0;
    ShowGameTypeName();
    BuildMissionList();
}

// An index outside the list gives an empty name, which clears both texts instead of leaving an old
// one.
void MPPCServerSetup::ShowGameTypeName() {
    KvWString name;
    if (mGameTypeIndex >= 0 && mGameTypeIndex < static_cast<int32_t>(mGameTypeIds.size())) {
        const int32_t id = mGameTypeIds[static_cast<size_t>(mGameTypeIndex)];
        if (id == ListGameTypeCount()) {
            name = SrvText(kListNoGameType);
        } else if (const GameTypeFile* type = gIOruDataMgr->GetGameType(static_cast<uint16_t>(id))) {
            name = type->GetName();
        }
    }
    SetControlText(In(mGameplayView, u"GAMETYPETEXT"), name);
    SetControlText(In(mSummaryView, u"GAMETYPETEXT"), name);
}

// With no game type entry chosen the loop runs over zero missions, so both lists end up empty.
void MPPCServerSetup::BuildMissionList() {
    std::vector<std::pair<KvWString, int32_t>> sorted;
    const bool chosen = mGameTypeIndex >= 0 && mGameTypeIndex < static_cast<int32_t>(mGameTypeIds.size());
    const int32_t id = chosen ? mGameTypeIds[static_cast<size_t>(mGameTypeIndex)] : -1;
    const int32_t types = ListGameTypeCount();
    const GameTypeFile* type =
        chosen && id < types ? gIOruDataMgr->GetGameType(static_cast<uint16_t>(id)) : nullptr;
    const int32_t mode = GetMode();
    const int32_t missions = chosen ? gIOruDataMgr->GetMissionCount() : 0;
    for (int32_t i = 0; i < missions; ++i) {
        const MissionFile* mission = gIOruDataMgr->GetMission(static_cast<uint16_t>(i));
        // Without a game type the mode decides; with one, its needs do. A game type the data
        // manager does not return suits no mission.
        if (!mission ||
            (id == types ? !ListOffersMode(*mission, mode) : !type || !ListSuits(*mission, *type))) {
            continue;
        }
        // Before the first greater name: equal names keep the order of the table.
        const KvWString name = mission->GetName();
        auto at = sorted.begin();
        while (at != sorted.end() && !at->first.GreaterThan(name)) {
            ++at;
        }
        // For Delta, Alpha and Alpha at indexes 0, 1 and 3 the rows become Alpha, Alpha, Delta and
        // mMissionIndexes becomes {1, 3, 0}.
        sorted.insert(at, {name, i});
    }
    mMissionIndexes.clear();
    for (const auto& entry : sorted) {
        mMissionIndexes.push_back(entry.second);
    }
    // Set to 0 even when the list is empty, so readers have to compare it with the size of
    // mMissionIndexes first.
    mSelectedMission = 0;
    // The indexes are already filled at this point, so the rotation and the mission lock work
    // without a list control.
    if (!mMissionList) {
        return;
    }
    ResetList(*mMissionList, "MISSION_0");
    for (const auto& entry : sorted) {
        mMissionList->AddItem(entry.first);
    }
    // No row is left to supply a name, so the old one is cleared here.
    if (sorted.empty()) {
        SetControlText(In(mSummaryView, u"MAPTEXT"), KvWString(""));
    }
    mMissionList->Refresh();
    mMissionList->UpdateButtons();
}

// Shows the mission's own name when it is played without a game type and its map name otherwise.
// No valid selection gives an empty text.
void MPPCServerSetup::ShowMissionText() {
    KvWString text;
    if (mSelectedMission >= 0 && mSelectedMission < static_cast<int32_t>(mMissionIndexes.size()) &&
        gIOruDataMgr) {
        const MissionFile* mission = gIOruDataMgr->GetMission(
            static_cast<uint16_t>(mMissionIndexes[static_cast<size_t>(mSelectedMission)]));
        const bool noGameType = mGameTypeIndex >= 0 &&
                                mGameTypeIndex < static_cast<int32_t>(mGameTypeIds.size()) &&
                                mGameTypeIds[static_cast<size_t>(mGameTypeIndex)] == ListGameTypeCount();
        if (mission) {
            text = noGameType ? mission->GetName() : mission->GetMapName();
        }
    }
    SetControlText(In(mSummaryView, u"MAPTEXT"), text);
}

// Runs after BuildMissionList, since it searches the finished list. A mission that is not listed
// leaves the selection as that method set it.
void MPPCServerSetup::SelectRecordMission() {
    const OruGameInfo* r = SrvInfo();
    if (!r || !mMissionList) {
        return;
    }
    int32_t at = -1;
    for (size_t i = 0; i < mMissionIndexes.size(); ++i) {
        if (mMissionIndexes[i] == static_cast<int32_t>(r->mMissionId)) {
            at = static_cast<int32_t>(i);
            break;
        }
    }
    const int32_t page = mMissionList->mPageSize;
    if (at < 0 || page <= 0) {
        return;
    }
    // Puts the mission on the last row when it lies beyond the first page. With five rows,
    // position 4 gives offset 0 and cursor 4, and position 5 gives offset 1 and cursor 4.
    if (at >= page) {
        mMissionList->mPageOffset = at - page + 1;
        mMissionList->mCursor = page - 1;
    } else {
        mMissionList->mPageOffset = 0;
        mMissionList->mCursor = at;
    }
    mMissionList->Refresh();
    mMissionList->UpdateButtons();
    const int32_t first = mMissionList->IndexOfChild(u"MISSION_0");
    if (first >= 0) {
        // The rows are consecutive children from "MISSION_0" on, so the cursor is added to its
        // index. Clicking the row leaves the selection and the summary's text to the click
        // handling.
        mMissionList->ClickChild(mMissionList->GetChild(first + mMissionList->mCursor));
    }
}

int32_t MPPCServerSetup::GetListPosition() const {
    return mMissionList ? mMissionList->mPageOffset + mMissionList->mCursor : 0;
}

// True means the control belongs to the lists, even if nothing changed; false leaves it to other
// handlers.
bool MPPCServerSetup::HandleListActivation(KvComponent& control) {
    const KvWString& name = control.GetName();
    if (name.EqualsUnits(u"GAMETYPELEFT") || name.EqualsUnits(u"GAMETYPERIGHT")) {
        MarkModified();
        const auto n = static_cast<int32_t>(mGameTypeIds.size());
        if (n == 0) {
            return true;
        }
        const int32_t step = name.EqualsUnits(u"GAMETYPERIGHT") ? 1 : -1;
        // Adding n before the second remainder keeps a left step from going negative: from 0 of 2
        // entries, -1 becomes 1. The empty list has returned already, so n is not zero here.
        mGameTypeIndex =
            mGameTypeIndex >= 0 && mGameTypeIndex < n ? ((mGameTypeIndex + step) % n + n) % n : 0;
        ShowGameTypeName();
        BuildMissionList();
        return true;
    }
    if (!NameStartsWith(name, u"MISSION_")) {
        return false;
    }
    MarkModified();
    // The row's style value is its place in the page; an empty row has none.
    const auto row = static_cast<int32_t>(control.GetStyle());
    // A click on a row with no mission behind it is taken but selects nothing. With 12 missions
    // and offset 8, row 4 would be position 12, one past the end.
    if (!mMissionList || row < 0 || row >= mMissionList->GetShownSlots() ||
        mMissionList->mPageOffset + row >= static_cast<int32_t>(mMissionIndexes.size())) {
        return true;
    }
    // The cursor has to move first, as the selected position is computed from it.
    mMissionList->mCursor = row;
    mMissionList->UpdateButtons();
    mSelectedMission = mMissionList->mPageOffset + mMissionList->mCursor;
    ShowMissionText();
    return true;
}

// Keeps the order of the rows, so GetListPosition is valid as a position in this result too. The
// ids are narrowed to 16 bits.
std::vector<int16_t> MPPCServerSetup::MissionIds() const {
    std::vector<int16_t> ids;
    ids.reserve(mMissionIndexes.size());
    for (int32_t index : mMissionIndexes) {
        ids.push_back(static_cast<int16_t>(index));
    }
    return ids;
}

void MPPCServerSetup::RotateFromScreen() {
    // An empty rotation would lose the script's own: it is kept, and not moved on either.
    if (mMissionIndexes.empty()) {
        KvLog("MPPCServerSetup: no mission suits the lobby's choice; the server script's rotation is kept");
        return;
    }
    // Subtracted as signed numbers: a text that is no entry of the table reads as 0 and gives
    // -264, which the check below turns into type 0.
    const int32_t type =
        static_cast<int32_t>(EntryOf(mMapView, u"NEXTMAPTEXT")) - static_cast<int32_t>(kListNextMapTypes);
    gIOruDisplayMgr->SetRotation(type >= 0 && type <= 2 ? type : 0, mMapRepetitions, MissionIds(),
                                 GetListPosition());
    // Announced after the rotation is set, so that the new one is what goes out.
    gIOruDisplayMgr->AnnounceServerScript(false);
}

void MPPCServerSetup::RotateFromSettings() {
    if (mMissionIndexes.empty()) {
        KvLog("MPPCServerSetup: no mission suits the lobby's choice; the server script's rotation is kept");
        return;
    }
    // Passes the same missions and position as RotateFromScreen, but leaves type and repetitions
    // to the record instead of the screen's controls.
    gIOruDisplayMgr->SetRotationFromSettings(MissionIds(), GetListPosition());
    gIOruDisplayMgr->AnnounceServerScript(false);
}
