/*
 * Covers a mission load with a filled-in screen and holds the load back until that screen has been
 * drawn. StartLoad hands the load to the screen as a step, RunOnceShown stores it, Draw raises
 * mDrawn and the next Update runs it. SetVisible does the filling: it lays out the mission's box
 * or the replay's, puts the hint box under the one shown and picks a hint. Progress messages reach
 * ProcessMessage, which adds dots to a text that LayOutMission empties. RestoreGraphics builds the
 * frame mesh, and ReleaseGraphics drops it unless mAllowRelease is false.
 */
#include "ui/screens/loading_screen.h"

#include <algorithm>
#include <string>
#include <vector>

#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "platform/files/read_file.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"
#include "ui/controls/image_box.h"
#include "ui/screens/connect_screen.h"
#include "ui/screens/ui_screen.h"

namespace {

KvWString LoadingString(uint32_t id) {
    KvWString text;
    // Without a string manager the text stays empty, so callers can set or append the result
    // unchecked.
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

// A mission's text is its string when it names one, else the text written in the file.
KvWString LoadingMissionText(int32_t id, const KvString& written) {
    // Only -1 selects the written text. Any other id, 0 included, is looked up, and a lookup that
    // yields nothing does not fall back to it.
    return id != -1 ? LoadingString(static_cast<uint32_t>(id)) : KvWString(written);
}

} // namespace

UILoadingScreen::UILoadingScreen() = default;

UILoadingScreen::~UILoadingScreen() {
    // The registered handler holds this object's pointer, so it must be gone before the object is.
    HearProgress(false);
    // Released directly, because ReleaseGraphics does nothing while mAllowRelease is false.
    if (mFrameMesh) {
        mFrameMesh->ReleaseDeviceResources();
    }
}

void UILoadingScreen::HearProgress(bool on) {
    // mHearing keeps the registration single: showing twice registers once. Without a message
    // manager the flag stays as it was, so a later call can still register.
    if (on == mHearing || !gKvGameMessageMgr) {
        return;
    }
    if (on) {
        gKvGameMessageMgr->RegisterProcessor(
            kMsgID_DisplayProgress,
            new KvGameMessageHandler<UILoadingScreen>(this, &UILoadingScreen::ProcessMessage), 0, 1);
    } else {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_DisplayProgress, this);
    }
    mHearing = on;
}

void UILoadingScreen::UnregisterHandlers() {
    HearProgress(false);
    KvContainer::UnregisterHandlers();
}

void UILoadingScreen::CreateGraphics() {
    KvContainer::CreateGraphics();
    mMapShots = dynamic_cast<UIImageBox*>(FindChildPath(u"BOX", u"MAP_SHOTS"));
}

void UILoadingScreen::ReleaseGraphics() {
    // Leaves before the base class is called, so the children's graphics are kept along with the
    // frame mesh.
    if (!mAllowRelease) {
        return;
    }
    KvContainer::ReleaseGraphics();
    if (mFrameMesh) {
        mFrameMesh->ReleaseDeviceResources();
        // The null pointer is what tells RestoreGraphics to build the mesh anew.
        mFrameMesh.reset();
    }
}

void UILoadingScreen::RestoreGraphics() {
    KvContainer::RestoreGraphics();
    if (!mFrameMesh) {
        mFrameMesh = std::make_unique<KvColorMesh>();
        mFrameMesh->mDynamic = 1;
        UIConnectScreen::BuildFrame(*mFrameMesh);
        UIConnectScreen::UpdateFrame(*mFrameMesh, *this);
    }
}

void UILoadingScreen::RunOnceShown(std::function<void()> step) {
    // A screen that is hidden or has no display may never be drawn, and a step left waiting for
    // Draw would then never run.
    const bool shown = gIOruDisplayMgr->GetWidth() > 0 && HasState(kVisible);
    if (!shown) {
        step();
        return;
    }
    // An earlier draw does not count; the screen must be drawn again after this call. Only one
    // step can wait, so a second call before the next update replaces the first.
    mDrawn = false;
    mPendingStep = std::move(step);
}

void UILoadingScreen::StartLoad(KvContainer* root, std::function<void()> step) {
    auto* screen = root ? dynamic_cast<UILoadingScreen*>(root->FindChild(u"LOADING")) : nullptr;
    if (screen) {
        screen->RunOnceShown(std::move(step));
    } else {
        // With no root, or no loading screen under it, the load still starts, only without the
        // wait.
        step();
    }
}

void UILoadingScreen::Update() {
    if (mPendingStep && mDrawn) {
        // Taken first: the step may hide this screen or start another load.
        const std::function<void()> step = std::move(mPendingStep);
        // A moved-from std::function has an unspecified value, so it is emptied by hand. This must
        // precede the call, since the step may store a new pending step that should survive.
        mPendingStep = nullptr;
        step();
    }
    if (!KvIsInMission()) {
        KvContainer::Update();
    }
}

void UILoadingScreen::Draw() {
    // Set before the mesh and camera are tested, so a missing one cannot hold up the pending step.
    mDrawn = true;
    KvComponent::Draw();
    KvCamera* camera = GetUICamera();
    if (mFrameMesh && camera) {
        camera->ApplyToRenderer();
        // Repeated at each draw because SetVisible may have resized the screen since the mesh was
        // built.
        UIConnectScreen::UpdateFrame(*mFrameMesh, *this);
        mFrameMesh->Draw(camera, kDrawPass);
        camera->UpdateTransform();
    }
}

void UILoadingScreen::SetVisible(bool show) {
    KvContainer::SetVisible(show);
    if (!show) {
        HearProgress(false);
        if (mMapShots) {
            mMapShots->ClearImage();
        }
        // May be refused by mAllowRelease; the picture above is cleared either way.
        ReleaseGraphics();
        return;
    }
    HearProgress(true);
    gIOruSoundMgr->PlayLoadMusic();
    // Without a display (a server, a test) the screen keeps the size its file gave it.
    if (gIOruDisplayMgr->GetWidth() > 0 && gIOruDisplayMgr->GetHeight() > 0) {
        SetSize(gIOruDisplayMgr->GetWidth(), gIOruDisplayMgr->GetHeight());
    }
    const int32_t width = GetWidth();
    const int32_t height = GetHeight();
    KvComponent* box = FindChild(u"BOX");
    KvComponent* hints = FindChild(u"RANDOMTEXTBOX");
    if (!box || !hints) {
        KvLog("UILoadingScreen: the layout lacks \"BOX\" or \"RANDOMTEXTBOX\"; the mission is not shown");
        return;
    }
    // Half the hint box's height plus the 10 between the boxes. Raising the main box by it centres
    // the pair: a hint of 50 gives 30, so a box of 300 on a height of 600 sits at 150 - 30 + 3 =
    // 123 and the hint at 433.
    const int32_t gap = (hints->GetHeight() + 10) / 2;
    KvComponent* replay = FindChild(u"REPLAYBOX");
    const bool replaying = gOruRulesMgr && gOruRulesMgr->GetReturnMarker() != 0;
    if (replaying && !replay) {
        KvLog("UILoadingScreen: the layout lacks \"REPLAYBOX\"; the replay's load shows the mission's box");
    }
    KvComponent* shown = replaying && replay ? replay : box;
    if (shown == replay) {
        LayOutReplay(width, height, gap);
    } else {
        LayOutMission(width, height, gap);
    }
    // Reads the position the layout call has just set, so it has to come after it.
    hints->SetPosition((width - hints->GetWidth()) / 2, shown->GetY() + shown->GetHeight() + 10);
    ShowRandomText();
}

void UILoadingScreen::ClearObjectiveRows(KvContainer& box, int32_t from) {
    // The rows follow "OBJ0" in child order; only the first four are shown, and none past the
    // box's last child is written.
    const int32_t first = box.IndexOfChild(u"OBJ0");
    // With `from` 2, rows 2 and 3 are emptied; with 4, or without "OBJ0", none is touched.
    for (int32_t i = from; first >= 0 && i < kObjectiveRows; ++i) {
        UIScreen::SetControlText(box.GetChild(first + i), KvWString());
    }
}

// A replay tells its own story as it plays: nothing of the mission is shown, and the facts of
// the box keep what they last read.
void UILoadingScreen::LayOutReplay(int32_t width, int32_t height, int32_t gap) {
    UIScreen::SetControlText(FindChild(u"MISSION"), KvWString());
    if (mMapShots) {
        mMapShots->ClearImage();
    }
    if (auto* box = dynamic_cast<KvContainer*>(FindChild(u"BOX"))) {
        ClearObjectiveRows(*box, 0);
        box->SetVisible(false);
    }
    // Not tested for null: SetVisible comes here only after finding "REPLAYBOX".
    KvComponent* replay = FindChild(u"REPLAYBOX");
    replay->SetVisible(true);
    replay->SetPosition((width - replay->GetWidth()) / 2, (height - replay->GetHeight()) / 2 - gap + 3);
}

void UILoadingScreen::LayOutMission(int32_t width, int32_t height, int32_t gap) {
    auto* box = dynamic_cast<KvContainer*>(FindChild(u"BOX"));
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    KvWString title;
    if (mission) {
        title = gOruRulesMgr && gOruRulesMgr->HasGameType() ? mission->GetMapName() : mission->GetName();
        title.MakeUpper();
    }
    if (KvComponent* name = FindChild(u"MISSION")) {
        UIScreen::SetControlText(name, title);
        // Reaches from the title's own x to 30 short of the screen's right edge.
        name->SetWidth(GetWidth() - name->GetX() - GetChildOffsetX() - 30);
    }
    if (KvComponent* progress = FindChild(u"PROGRESS")) {
        UIScreen::SetControlText(progress, KvWString());
        progress->SetPosition(progress->GetX(), height - 18);
        // Leaves the same margin on both sides: x 20 with no child offset on a width of 800 gives
        // 760.
        progress->SetWidth(GetWidth() - 2 * (progress->GetX() + GetChildOffsetX()));
    }
    if (mMapShots) {
        if (mission && !mission->mMapShots.IsEmpty()) {
            mMapShots->SetImageFile(KvWString(mission->mMapShots.Chars()));
        } else {
            mMapShots->ClearImage();
        }
    }
    // Title, progress line and picture lie outside this box and are already set by now.
    if (!box) {
        return;
    }
    if (mission) {
        UIScreen::SetControlText(box->FindChild(u"LOC"),
                                 LoadingMissionText(mission->mLocationId, mission->mLocationText));
        KvWString when = LoadingMissionText(mission->mDateId, mission->mDateText);
        when.AppendChars("   |   ");
        when.AppendString(LoadingMissionText(mission->mTimeId, mission->mTimeText));
        UIScreen::SetControlText(box->FindChild(u"AREA0"), when);
        // The index counts up from the first weather string: index 2 looks up 0x02600171.
        UIScreen::SetControlText(box->FindChild(u"WEATHER"),
                                 LoadingString(kWeatherText + static_cast<uint32_t>(mission->mWeatherIndex)));
    }
    KvWString gameType = gOruRulesMgr ? gOruRulesMgr->GetGameTypeName() : KvWString();
    const OruGameInfo* lobby = gIOruStateMgr->GetOruGameInfo();
    if (gIOruStateMgr->IsMultiplayer() && lobby) {
        const KvWString mode = LoadingString(kGameModeText + static_cast<uint32_t>(lobby->mLobbyConfig));
        KvWString joined;
        if (const KvStrMgr* strings = GetStrMgr()) {
            strings->FormatString2(joined, kGameModeAndType, mode.Units(), gameType.Units());
        }
        // Replaces the plain type, so "Patrol" becomes "Cooperative - Patrol" under the pattern
        // "%0 - %1".
        gameType = joined;
    }
    UIScreen::SetControlText(box->FindChild(u"AREA1"), gameType);
    KvWString difficulty;
    if (!gIOruStateMgr->IsTrainingSession()) {
        difficulty = LoadingString(kDifficultyLabel);
        difficulty.AppendString(LoadingString(
            kDifficultyText + static_cast<uint32_t>(gOruRulesMgr ? gOruRulesMgr->GetDifficultyLevel() : 0)));
    }
    UIScreen::SetControlText(box->FindChild(u"AREA2"), difficulty);

    const int32_t first = box->IndexOfChild(u"OBJ0");
    const int32_t count = gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetObjectiveCount()) : 0;
    // Five objectives fill four rows and leave none to empty. Without rules the count is 0, so the
    // loop never reaches gOruRulesMgr.
    const int32_t shown = std::min(count, kObjectiveRows);
    for (int32_t i = 0; first >= 0 && i < shown; ++i) {
        UIScreen::SetControlText(box->GetChild(first + i), gOruRulesMgr->GetObjectiveText(i));
    }
    // Wipes rows that an earlier mission with more objectives may have filled.
    ClearObjectiveRows(*box, shown);

    box->SetPosition((width - box->GetWidth()) / 2, (height - box->GetHeight()) / 2 - gap + 3);
    box->SetVisible(true);
    if (KvComponent* replay = FindChild(u"REPLAYBOX")) {
        replay->SetVisible(false);
    }
}

void UILoadingScreen::ShowRandomText() {
    const int32_t count = gIOruDataMgr->GetLoadingTextFileCount();
    // Leaves before the draw, whose range would otherwise end at -1; the generator is not advanced
    // either.
    if (count <= 0) {
        return;
    }
    const KvFileName* file = gIOruDataMgr->GetLoadingTextFile(GetGlobalRandom().RangeInt(0, count - 1));
    const KvString path = file ? file->GetPath() : KvString("");
    PlatReadFile in;
    if (!path.Chars() || in.Open(path.Chars()) != PlatReadOpen::kOpened) {
        // A file that cannot be opened leaves the previous hint standing, without a log line.
        return;
    }
    size_t size = static_cast<size_t>(in.Size());
    // Capped before the buffer is allocated, so an oversized file costs no more than
    // kMaxHintBytes.
    if (size > kMaxHintBytes) {
        KvLog("UILoadingScreen: hint file ", path, " is longer than ", static_cast<uint32_t>(kMaxHintBytes),
              " bytes; the rest is cut");
        size = kMaxHintBytes;
    }
    std::string bytes(size, '\0');
    if (!in.ReadExactly(bytes.data(), size)) {
        KvLog("UILoadingScreen: Could not read hint file ", path);
        return;
    }
    auto* hints = dynamic_cast<KvContainer*>(FindChild(u"RANDOMTEXTBOX"));
    // c_str() passes the text only up to its first zero byte.
    UIScreen::SetControlText(hints ? hints->FindChild(u"RANDOMTEXT") : nullptr, KvWString(bytes.c_str()));
}

void UILoadingScreen::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    if (id == kMsgID_Activated) {
        return;
    }
    if (id == kMsgID_DisplayProgress) {
        if (KvComponent* progress = FindChild(u"PROGRESS")) {
            // The control's text is itself the counter; no number of steps is kept elsewhere.
            KvWString dots = UIScreen::GetControlText(progress);
            dots.AppendUnit(u'.');
            UIScreen::SetControlText(progress, dots);
        }
        return;
    }
    KvContainer::ProcessMessage(message);
}
