/*
 * Runs the drop-down console: key messages edit and recall command lines, and entered lines are
 * posted to the local player. Scrolling and recall both move a cursor freely and leave it to
 * ShowOutput or ShowHistory to bring it back into range before the text is written. CreateGraphics
 * has to run first, since it finds the child controls and builds the background. The help switch
 * is one flag shared by all console screens, and Draw brings the panel and the height in line with
 * it.
 */
#include "ui/screens/console_screen.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/console/console.h"
#include "framework/console/console_variable.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/framework/font_mgr.h"
#include "ui/screens/ui_screen.h"

namespace {

// The console's own switch of the help panel, as the player sets it by name at the console.
uint8_t gUIConsoleHelp = 0;

void UIRegisterHelpVariable() {
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    // Static, so that it outlives this call and is constructed just once, bound to the flag above.
    static KvConsoleVariable help("gXHelp", &gUIConsoleHelp, "bool", 0);
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}

// A console line as a line of the strip: the line ends its print carried would draw as glyphs.
KvWString UIConsoleLineText(const char* line) {
    // A null line counts as empty and gives "> "; "done\r\n" gives "> done". Line ends inside the
    // text stay.
    std::string text = line ? line : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return KvWString(("> " + text).c_str());
}

} // namespace

UIConsole::UIConsole() {
    UIRegisterHelpVariable();
}

// The mesh gives up its device resources before the pointer frees it.
UIConsole::~UIConsole() {
    if (mBackground) {
        mBackground->ReleaseDeviceResources();
    }
}

bool UIConsole::IsHelpOn() {
    return gUIConsoleHelp != 0;
}

// Changes the flag alone; the panel and the height follow at the next Draw.
void UIConsole::SetHelpOn(bool on) {
    gUIConsoleHelp = on ? 1 : 0;
}

void UIConsole::FindControls() {
    mEdit = FindChildA("EDIT");
    mCommandHelp = FindChildA("COMMANDHELP");
    bool missing = !mEdit || !mCommandHelp;
    for (int32_t i = 0; i < kOutputLines; ++i) {
        const std::string name = "LINE" + std::to_string(i);
        mLines[static_cast<size_t>(i)] = FindChildA(name.c_str());
        missing = missing || !mLines[static_cast<size_t>(i)];
    }
    // The panel's text children, in order, are its help lines.
    mHelpLines.fill(nullptr);
    // A COMMANDHELP that is not a container has no children to take, so the help slots stay null.
    // Children past the twentieth are left out.
    KvContainer* panel = mCommandHelp ? mCommandHelp->AsContainer() : nullptr;
    size_t slot = 0;
    for (int32_t i = 0; panel && i < panel->GetChildCount() && slot < mHelpLines.size(); ++i) {
        mHelpLines[slot++] = panel->GetChild(i);
    }
    // CreateGraphics can run again after a release, so the flag limits the message to one for each
    // screen object.
    if (missing && !mMissingLogged) {
        mMissingLogged = 1;
        KvLog("UIConsole::CreateGraphics: the layout of [", GetName(),
              "] lacks \"EDIT\", \"LINE0\" to \"LINE4\" or \"COMMANDHELP\"; what it lacks is not shown");
    }
}

void UIConsole::BuildBackground() {
    mBackground = std::make_unique<KvColorMesh>();
    // Marked dynamic because Draw writes the quad's corners and colour anew.
    mBackground->mDynamic = 1;
    BuildQuadMesh(*mBackground, 1, false, nullptr);
}

void UIConsole::CreateGraphics() {
    KvContainer::CreateGraphics();
    // ReleaseGraphics drops only the device resources and keeps the mesh, so a later call finds it
    // and does not build a second one.
    if (!mBackground) {
        BuildBackground();
    }
    FindControls();
    if (IsHelpOn()) {
        FillHelpLines();
    }
}

void UIConsole::ReleaseGraphics() {
    KvContainer::ReleaseGraphics();
    if (mBackground) {
        mBackground->ReleaseDeviceResources();
    }
}

void UIConsole::FillHelpLines() {
    // Bounded by both the slots and the commands: with 3 commands only the first 3 lines are
    // written, and the rest keep their text.
    const int32_t count = std::min(kHelpLines, KvConsole::GetCommandCount());
    for (int32_t i = 0; i < count; ++i) {
        const char* name = KvConsole::GetCommandName(i);
        UIScreen::SetControlText(mHelpLines[static_cast<size_t>(i)], KvWString(name ? name : ""));
    }
}

void UIConsole::ShowHelp(bool show) {
    // Draw calls this each time, so an unchanged state returns before any text or size is touched.
    if (!mCommandHelp || mCommandHelp->HasState(kVisible) == show) {
        return;
    }
    // A panel asked for after the screen was made still lists the commands.
    if (show) {
        FillHelpLines();
    }
    mCommandHelp->SetVisible(show);
    // The height goes from 120 to 320 with the panel and back to 120 without it.
    SetSize(GetWidth(), show ? kHeight + kHelpExtraHeight : kHeight);
}

void UIConsole::Draw() {
    // Comes before the strip is measured, so the background already has the height that fits the
    // panel.
    ShowHelp(IsHelpOn());
    KvCamera* camera = GetUICamera();
    // The sizes are divisors below, so a renderer without width or height draws nothing.
    if (!mBackground || !camera || !gKvRenderer || gKvRenderer->GetWidth() == 0 ||
        gKvRenderer->GetHeight() == 0) {
        return;
    }
    // The text of the screens below goes under the strip, not over it.
    FontMgr::Instance().FlushText(camera);
    camera->ApplyToRenderer();
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    const float left = static_cast<float>(GetX()) / w;
    const float top = static_cast<float>(GetY()) / h;
    // The corners are fractions of the renderer's size: a strip 120 high at the top of a 768-pixel
    // display ends at 0.15625.
    const KvUIRect strip{left, top, left + static_cast<float>(GetWidth()) / w,
                         top + static_cast<float>(GetHeight()) / h};
    WriteQuad(*mBackground, strip, {0.0f, 0.0f, 0.0f, 0.0f}, 0, GetColor());
    mBackground->mGeometryDirty = 1;
    mBackground->Draw(camera, kDrawPass);
    camera->UpdateTransform();
}

void UIConsole::SetVisible(bool show) {
    KvContainer::SetVisible(show);
    if (!show) {
        return;
    }
    // A display that reports no width leaves the strip as wide as it was. The display manager must
    // exist by the time the screen is shown.
    if (gIOruDisplayMgr->GetWidth() > 0) {
        SetWidth(gIOruDisplayMgr->GetWidth());
    }
    if (mEdit) {
        SetTextInputTarget(mEdit);
    }
}

void UIConsole::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    switch (id) {
    // Swallowed here, so the base class does not act on them; the console's keys work on release.
    case kMsgID_Activated:
    case kMsgID_KeyDown:
        return;
    case kMsgID_KeyUp: {
        int32_t key = 0;
        if (!KvUILongParam(message, 0, &key)) {
            return;
        }
        switch (key) {
        case 13:
            ExecuteLine();
            break;
        case 27:
            Close();
            break;
        case 33:
            // May overshoot for a moment: with 12 lines held, an offset of 5 becomes 10 and
            // ShowOutput pulls it back to 7.
            mScrollOffset += kPageLines;
            ShowOutput();
            break;
        case 34:
            mScrollOffset -= kPageLines;
            ShowOutput();
            break;
        case 38:
            ++mHistoryCursor;
            ShowHistory();
            break;
        case 40:
            --mHistoryCursor;
            ShowHistory();
            break;
        default:
            break;
        }
        return;
    }
    case kMsgID_Char:
        if (mEdit) {
            mEdit->ProcessMessage(message);
        }
        return;
    default:
        KvContainer::ProcessMessage(message);
        return;
    }
}

void UIConsole::ExecuteLine() {
    const KvWString line = UIScreen::GetControlText(mEdit);
    if (line.Length() == 0) {
        return;
    }
    UIScreen::SetControlText(mEdit, KvWString(""));
    mHistoryCursor = 0;
    // Tested before the new line is added, so 26 commands can be held; the 27th clears them and
    // becomes the first of the new history.
    if (static_cast<int32_t>(mHistory.size()) > kHistoryLimit) {
        mScrollOffset = 0;
        mHistory.clear();
        if (KvConsole* console = KvConsole::Get()) {
            console->Print("Command History Reset");
        }
    }
    mHistory.push_back(line);
    KvGameMessage* text = KvGameMessage::Create(kMsgID_ConsoleText);
    text->AddParam(KvUIStr::CreateWith(line));
    KvPostToLocalPlayer(text);
    // The strip holds copies of the console's lines as they are now; lines printed later need
    // another call to appear.
    ShowOutput();
}

// Does not hide the screen itself: it empties the command line and posts a request with false, and
// whoever handles that message does the closing.
void UIConsole::Close() {
    UIScreen::SetControlText(mEdit, KvWString(""));
    KvGameMessage* close = KvGameMessage::Create(kMsgID_ToggleConsole);
    close->AddBool(false);
    KvPostToLocalPlayer(close);
}

void UIConsole::ShowOutput() {
    const KvConsole* console = KvConsole::Get();
    const int32_t count = console ? console->GetHistoryCount() : 0;
    // The window stops with the oldest line at its top, so it never shows fewer lines than the
    // console holds for it.
    mScrollOffset = std::clamp(mScrollOffset, 0, std::max(count - kOutputLines, 0));
    for (int32_t slot = 0; slot < kOutputLines; ++slot) {
        const int32_t line = mScrollOffset + slot;
        KvComponent* shown = mLines[static_cast<size_t>(kOutputLines - 1 - slot)];
        UIScreen::SetControlText(shown, line < count ? UIConsoleLineText(console->GetHistoryLine(line))
                                                     : KvWString(""));
    }
}

void UIConsole::ShowHistory() {
    const auto count = static_cast<int32_t>(mHistory.size());
    // Cursor 0 is the empty command line and 1 the newest command. With 3 commands, cursor 1 reads
    // index 2 and cursor 3 reads index 0; going further up stays on the oldest.
    mHistoryCursor = std::clamp(mHistoryCursor, 0, count);
    UIScreen::SetControlText(mEdit, mHistoryCursor > 0 ? mHistory[static_cast<size_t>(count - mHistoryCursor)]
                                                       : KvWString(""));
}
