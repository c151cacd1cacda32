/*
 * Shows the full-display frame behind a client's attempt to join a host, and runs that attempt
 * from start to cancel or time-out. Selecting a host on a client pushes the game state and sets
 * mConnecting; showing the screen then opens the waiting dialog and starts the clock, which each
 * Draw checks. CANCEL and the time-out both end through StopConnecting, which requests another
 * state and posts the disconnect. The frame is one mesh of quads, laid out in pixels by LayFrame
 * and rewritten at every draw.
 */
#include "ui/screens/connect_screen.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "state/game_state_mgr.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/framed_container.h"

// Pixel rectangles in the frame texture, indexed by a piece's mRect, so their order must match
// those indices. There is no art for the right-hand side: mirrored pieces reuse the left one's.
// The two edge strips are only 2 texels wide, as they are stretched over whatever gap is left.
const std::array<KvUIRect, UIConnectScreen::kFrameRects> UIConnectScreen::kFrameTexels = {{
    {0.0f, 0.0f, 256.0f, 25.0f},      // title left
    {562.0f, 0.0f, 594.0f, 25.0f},    // title end
    {256.0f, 0.0f, 272.0f, 25.0f},    // title fill
    {0.0f, 25.0f, 256.0f, 153.0f},    // upper block
    {0.0f, 287.0f, 256.0f, 415.0f},   // lower block
    {0.0f, 153.0f, 32.0f, 185.0f},    // side
    {265.0f, 25.0f, 297.0f, 57.0f},   // top ornament
    {265.0f, 25.0f, 267.0f, 57.0f},   // top edge
    {265.0f, 383.0f, 297.0f, 415.0f}, // bottom ornament
    {265.0f, 383.0f, 267.0f, 415.0f}, // bottom edge
}};

namespace {

// Takes over the caller's reference: it is dropped even when there is no message manager, so the
// message must not be used after the call.
void ConnectPostToLocalPlayer(KvGameMessage* message) {
    message->SetRecipient(KvLocalPlayerSlot());
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// Without a clock both the start and the current time read 0, so the wait never runs out.
float ConnectRealTime() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

void ConnectRequestState(uint32_t state) {
    KvGameMessage* request = KvGameMessage::Create(kMsgID_StateChangeRequest);
    request->AddULong(state);
    ConnectPostToLocalPlayer(request);
}

KvWString ConnectText(uint32_t id) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, id);
    }
    return text;
}

} // namespace

// Lays the frame in pixels around the centre c of the display width d. Corner blocks and ornaments
// keep their size while the fills, sides and edges stretch between them. With x = y = 0, w = d =
// 800 and h = 600, c is 400: the bottom ornament covers 368 to 400 and 399 to 431, its edges run
// 256 to 368 and 431 to 544, and the sides run from 153 down to 472.
std::array<UIConnectScreen::FramePiece, UIConnectScreen::kFramePieces>
UIConnectScreen::LayFrame(float x, float y, float w, float h, float d) {
    const float c = d / 2.0f;
    return {{
        {{x, y, x + 256.0f, y + 25.0f}, kTitleLeft, false},
        {{x + w - 32.0f, y, x + w, y + 25.0f}, kTitleEnd, false},
        {{x + 256.0f, y, x + w - 32.0f, y + 25.0f}, kTitleFill, false},
        {{x, y + 25.0f, x + 256.0f, y + 153.0f}, kUpperBlock, false},
        {{x, h - 128.0f, x + 256.0f, h}, kLowerBlock, false},
        {{x, y + 153.0f, x + 32.0f, h - 128.0f}, kSide, false},
        {{w - 256.0f, y + 25.0f, w, y + 153.0f}, kUpperBlock, true},
        {{w - 256.0f, h - 128.0f, w, h}, kLowerBlock, true},
        {{w - 32.0f, y + 153.0f, w, h - 128.0f}, kSide, true},
        {{c - 32.0f, h - 32.0f, c, h}, kBottomOrnament, false},
        {{x + 256.0f, h - 32.0f, c - 32.0f, h}, kBottomEdge, false},
        // The bottom ornament's halves overlap by a pixel; the top ornament's meet on the centre.
        {{c - 1.0f, h - 32.0f, c + 31.0f, h}, kBottomOrnament, true},
        {{c + 31.0f, h - 32.0f, w - 256.0f, h}, kBottomEdge, false},
        {{c - 32.0f, y + 25.0f, c, y + 57.0f}, kTopOrnament, false},
        {{x + 256.0f, y + 25.0f, c - 32.0f, y + 57.0f}, kTopEdge, false},
        {{c, y + 25.0f, c + 32.0f, y + 57.0f}, kTopOrnament, true},
        {{c + 32.0f, y + 25.0f, w - 256.0f, y + 57.0f}, kTopEdge, false},
    }};
}

UIConnectScreen::UIConnectScreen() = default;

UIConnectScreen::~UIConnectScreen() {
    // The registered handler points at this object, so it has to be gone before the object is.
    UnregisterHandlers();
    if (mFrameMesh) {
        mFrameMesh->ReleaseDeviceResources();
    }
}

void UIConnectScreen::RegisterHandlers() {
    KvContainer::RegisterHandlers();
    // CreateGraphics calls this as well, so the flag prevents a second registration. Without a
    // message manager the flag stays 0 and a later call can still register.
    if (mRegistered || !gKvGameMessageMgr) {
        return;
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_HostSelected,
        new KvGameMessageHandler<UIConnectScreen>(this, &UIConnectScreen::ProcessMessage), 0, 1);
    mRegistered = 1;
}

void UIConnectScreen::UnregisterHandlers() {
    if (mRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_HostSelected, this);
    }
    mRegistered = 0;
    KvContainer::UnregisterHandlers();
}

// The handler stays from the interface's load to its end, shown or not: the host is selected
// before the screen is first opened.
void UIConnectScreen::CreateGraphics() {
    KvContainer::CreateGraphics();
    RegisterHandlers();
}

void UIConnectScreen::ReleaseGraphics() {
    KvContainer::ReleaseGraphics();
    if (mFrameMesh) {
        mFrameMesh->ReleaseDeviceResources();
        mFrameMesh.reset();
    }
}

void UIConnectScreen::RestoreGraphics() {
    KvContainer::RestoreGraphics();
    // ReleaseGraphics drops the mesh, so it is built again here; a mesh that still exists is kept.
    if (!mFrameMesh) {
        mFrameMesh = std::make_unique<KvColorMesh>();
        mFrameMesh->mDynamic = 1;
        BuildFrame(*mFrameMesh);
        UpdateFrame(*mFrameMesh, *this);
    }
}

void UIConnectScreen::Update() {
    // Only the update stops during a mission; Draw, and with it the time-out check, has no such
    // condition.
    if (!KvIsInMission()) {
        KvContainer::Update();
    }
}

void UIConnectScreen::Draw() {
    KvComponent::Draw();
    KvCamera* camera = GetUICamera();
    if (mFrameMesh && camera) {
        camera->ApplyToRenderer();
        // Rewritten on every draw, so a change of screen size, renderer width or palette colour
        // shows at once.
        UpdateFrame(*mFrameMesh, *this);
        mFrameMesh->Draw(camera, kDrawPass);
        camera->UpdateTransform();
    }
    CheckTimeOut();
}

void UIConnectScreen::SetVisible(bool show) {
    KvContainer::SetVisible(show);
    if (!show) {
        // Hiding frees the frame mesh but leaves mConnecting as it is, so a join in progress
        // carries on.
        ReleaseGraphics();
        return;
    }
    SetSize(gIOruDisplayMgr->GetWidth(), gIOruDisplayMgr->GetHeight());
    if (!mConnecting) {
        return;
    }
    KvContainer* root = GetParent();
    auto* dialog = root ? dynamic_cast<UIDialogBox*>(root->FindChild(u"DIALOG_CONNECT")) : nullptr;
    // Shown again while the dialog is still up (a join that ended without the root closing it),
    // the one dialog stays: two would answer one "CANCEL".
    if (dialog && !dialog->HasState(kVisible)) {
        dialog->SetTexts(ConnectText(kConnectingText), KvWString(""), KvWString(""));
        OpenScreen(dialog->GetName(), true);
    }
    // Every showing during a join starts the full wait afresh, even when the dialog was already
    // up.
    mConnectStartTime = ConnectRealTime();
}

void UIConnectScreen::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    if (id == kMsgID_HostSelected) {
        // Only a client joins; on any other machine the selection is ignored.
        if (gKvGameStateMgr && gKvGameStateMgr->IsModeFlagSet(kStateFlag_Client)) {
            StartConnecting();
        }
        return;
    }
    if (id != kMsgID_Activated) {
        KvContainer::ProcessMessage(message);
        return;
    }
    KvComponent* control = KvUIComponentParam(message, 0);
    if (!control) {
        return;
    }
    if (control->GetName().EqualsUnits(u"CANCEL")) {
        if (auto* dialog = dynamic_cast<UIDialogBox*>(control->GetParent())) {
            dialog->SetKeepOpen(false);
            dialog->CloseSelf();
        }
        // Does nothing when no join is running, so CANCEL is then just a way back to the setup
        // screen.
        StopConnecting();
        CloseSelf();
        // OK needs no StopConnecting after a time-out, since CheckTimeOut has already called it.
        OpenScreenA("MULTI_SETUP", true);
    } else if (control->GetName().EqualsUnits(u"OK")) {
        CloseSelf();
        OpenScreenA("MULTI_SETUP", true);
    }
}

void UIConnectScreen::StartConnecting() {
    if (!gKvGameStateMgr) {
        return;
    }
    // The current state is pushed before the request, which keeps only its low byte and adds
    // kConnectingState. The wait's start time is not set here but in SetVisible.
    gKvGameStateMgr->PushState();
    ConnectRequestState((gKvGameStateMgr->GetState() & 0xFFu) | kConnectingState);
    mConnecting = 1;
}

void UIConnectScreen::StopConnecting() {
    if (!mConnecting || !gKvGameStateMgr) {
        return;
    }
    const uint32_t state = gKvGameStateMgr->GetState();
    // Keeps the top and bottom bytes and replaces the two between: 0x06123401 becomes 0x06010F01.
    ConnectRequestState((state & 0xFF0000FFu) | 0x00010F00u);
    ConnectPostToLocalPlayer(KvGameMessage::Create(kMsgID_ReturnedToShell));
    ConnectPostToLocalPlayer(KvGameMessage::Create(kMsgID_Disconnect));
    mConnecting = 0;
    mConnectStartTime = ConnectRealTime();
}

// The real clock's frame steps are capped, so a stalled program adds little to the wait.
void UIConnectScreen::CheckTimeOut() {
    // Reaching the limit exactly already counts as timed out.
    if (!mConnecting || ConnectRealTime() - mConnectStartTime < kConnectTimeOutSeconds) {
        return;
    }
    KvLog("UIConnectScreen: the server gave no answer in 300 seconds; joining stopped");
    KvContainer* root = GetParent();
    if (auto* waiting = root ? dynamic_cast<UIDialogBox*>(root->FindChild(u"DIALOG_CONNECT")) : nullptr) {
        waiting->SetKeepOpen(false);
        waiting->CloseSelf();
    }
    // Clears mConnecting, so the next draw does not report the time-out again. This screen stays
    // open under the information dialog until its OK arrives in ProcessMessage.
    StopConnecting();
    if (auto* info = root ? dynamic_cast<UIDialogBox*>(root->FindChild(u"DIALOG_INFO")) : nullptr) {
        info->SetTexts(ConnectText(kTimedOutText), KvWString(""), KvWString(""));
        OpenScreen(info->GetName(), true);
    }
}

void UIConnectScreen::BuildFrame(KvColorMesh& mesh) {
    BuildQuadMesh(mesh, kFrameQuads, false, AcquireUITexture(KvWString(kFrameTexture)));
}

void UIConnectScreen::UpdateFrame(KvColorMesh& mesh, const KvComponent& screen) {
    if (!gKvRenderer) {
        return;
    }
    KvColor tint;
    UIColorPalette::Instance().GetColor(tint, kFrameColorRef);
    const auto pieces =
        LayFrame(static_cast<float>(screen.GetX()), static_cast<float>(screen.GetY()),
                 static_cast<float>(screen.GetWidth()), static_cast<float>(screen.GetHeight()),
                 static_cast<float>(gKvRenderer->GetWidth()));
    for (uint32_t k = 0; k < kFramePieces; ++k) {
        KvUIRect texels = kFrameTexels[pieces[k].mRect];
        if (pieces[k].mMirrored) {
            // Swapping left and right flips the picture horizontally: the upper block's 0 to 256
            // is read as 256 to 0.
            std::swap(texels.mLeft, texels.mRight);
        }
        // Each piece owns four consecutive vertices, so piece 2 starts at vertex 8; the mesh must
        // have been built with at least kFramePieces quads.
        SetFrameQuad(mesh, pieces[k].mScreen, texels, 4 * k, tint);
    }
    mesh.mGeometryDirty = 1;
}

// Turns pixels into fractions of the display and texels into fractions of the texture: x = 400 on
// an 800 pixel display gives 0.5. The caller must have checked gKvRenderer. A display without
// width or height leaves the quad as it was, which avoids dividing by zero.
void UIConnectScreen::SetFrameQuad(KvColorMesh& mesh, const KvUIRect& screen, const KvUIRect& texels,
                                   uint32_t firstVertex, const KvColor& color) {
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    if (w <= 0.0f || h <= 0.0f) {
        return;
    }
    WriteQuad(mesh, {screen.mLeft / w, screen.mTop / h, screen.mRight / w, screen.mBottom / h},
              {texels.mLeft / kFrameTextureWidth, texels.mTop / kFrameTextureHeight,
               texels.mRight / kFrameTextureWidth, texels.mBottom / kFrameTextureHeight},
              firstVertex, color);
}
