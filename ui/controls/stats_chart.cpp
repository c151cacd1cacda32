/*
 * Draws a framed chart together with a separate framed panel, both cut from one skin, and passes
 * clicks on to its parent. The chart's frame is written to the component's own mesh, while the
 * panel has a second mesh that is made, released and restored alongside the base class's graphics.
 * Read must come first, since both frames need the skin and the corner size it stores. On drawing,
 * the panel is rewritten and drawn before the component itself.
 */
#include "ui/controls/stats_chart.h"

#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "ui/controls/frame_panel.h"

namespace {

const KvColor kPanelCentre(0.0f, 0.0f, 0.0f, 0.7f);

} // namespace

// Shared by all charts: the latest Read that finds frames sets the corner size for every one of
// them.
float UIStatsChart::sCornerWidth = 0.0f;
float UIStatsChart::sCornerHeight = 0.0f;

UIStatsChart::UIStatsChart() {
    mQuadCount = kPieces;
}

UIStatsChart::~UIStatsChart() {
    if (mPanelMesh) {
        mPanelMesh->ReleaseDeviceResources();
    }
}

void UIStatsChart::Read(KvBinaryReader& in) {
    KvContainer::Read(in);
    const std::vector<KvUIRect>& frames = GetFrames();
    if (!frames.empty()) {
        sCornerWidth = frames[0].mRight - frames[0].mLeft;
        sCornerHeight = frames[0].mBottom - frames[0].mTop;
    }
    mSkin = UIFrameSkin(*this, kSkinRects);
}

void UIStatsChart::CreateGraphics() {
    KvContainer::CreateGraphics();
    mStats = FindChild(u"STATS");
    // Without STATS, or if it is no container, the five pointers below become null.
    KvContainer* stats = mStats ? mStats->AsContainer() : nullptr;
    mConnector = stats ? stats->FindChild(u"CONNECTOR") : nullptr;
    mWText = stats ? stats->FindChild(u"WTEXT") : nullptr;
    mSText = stats ? stats->FindChild(u"STEXT") : nullptr;
    mEText = stats ? stats->FindChild(u"ETEXT") : nullptr;
    mLText = stats ? stats->FindChild(u"LTEXT") : nullptr;
    if (HasMesh()) {
        MakePanel();
    }
}

void UIStatsChart::MakePanel() {
    if (mPanelMesh) {
        // The old mesh gives up its device resources before the assignment below destroys it.
        mPanelMesh->ReleaseDeviceResources();
    }
    mPanelMesh = std::make_unique<KvColorMesh>();
    mPanelMesh->mDynamic = 1;
    BuildQuadMesh(*mPanelMesh, kPieces, GetRenderMode() == 0, AcquireTexture());
    // Needs the mesh built above, as it fills in the quads.
    WritePanel();
}

void UIStatsChart::ReleaseGraphics() {
    KvContainer::ReleaseGraphics();
    if (mPanelMesh) {
        mPanelMesh->ReleaseDeviceResources();
        mPanelMesh.reset();
    }
}

void UIStatsChart::RestoreGraphics() {
    KvContainer::RestoreGraphics();
    // ReleaseGraphics left the pointer null, so the panel is made anew; one that still exists is
    // kept.
    if (!mPanelMesh && HasMesh()) {
        MakePanel();
    }
}

void UIStatsChart::WritePanel() {
    // Too short a skin leaves the mesh untouched, which also keeps mSkin[3] below within range.
    if (!mPanelMesh || mSkin.size() < kSkinRects) {
        return;
    }
    const auto x = static_cast<float>(GetX() + mPanelOffsetX);
    const auto y = static_cast<float>(GetY() + mPanelOffsetY);
    const auto w = static_cast<float>(kPanelWidth);
    const auto h = static_cast<float>(kPanelHeight);
    const KvColor tint = GetListColor(0);
    const auto pieces = UIEightPieceFrame(mSkin, sCornerWidth, sCornerHeight, x, y, w, h);
    for (uint32_t k = 0; k < pieces.size(); ++k) {
        UIPutFramePiece(*mPanelMesh, k, pieces[k], tint);
    }
    // The ninth piece fills the inside, one corner in from each side: with corners 8 wide it runs
    // from x + 8 to x + w - 8. It takes its own dark colour, not the tint.
    const UIFramePiece centre{x + sCornerWidth, y + sCornerHeight, x + w - sCornerWidth,
                              y + h - sCornerHeight, mSkin[3]};
    UIPutFramePiece(*mPanelMesh, 8, centre, kPanelCentre);
    mPanelMesh->mGeometryDirty = 1;
}

void UIStatsChart::Update() {
    KvContainer::Update();
    // The statistics over everything else in the chart.
    if (mStats && mStats->HasState(kVisible)) {
        mStats->Update();
    }
}

void UIStatsChart::Draw() {
    if (KvCamera* camera = GetUICamera(); camera && mPanelMesh) {
        camera->ApplyToRenderer();
        // Rewritten at each draw, so the panel follows the chart's position and its own offset.
        WritePanel();
        mPanelMesh->Draw(camera, kDrawPass);
        camera->UpdateTransform();
    }
    // Runs even without a camera or panel, and calls KvComponent's Draw directly, not
    // KvContainer's.
    KvComponent::Draw();
}

void UIStatsChart::UpdateGraphics() {
    if (!mMesh || mSkin.size() < kSkinRects) {
        return;
    }
    const auto pieces = UIEightPieceFrame(mSkin, sCornerWidth, sCornerHeight, static_cast<float>(GetX()),
                                          static_cast<float>(GetY()), static_cast<float>(GetWidth()),
                                          static_cast<float>(GetHeight()));
    const KvColor tint = GetListColor(0);
    // Only the surrounding pieces are written here; unlike the panel, the chart gets no centre.
    for (uint32_t k = 0; k < pieces.size(); ++k) {
        UIPutFramePiece(*this, k, pieces[k], tint);
    }
    mMesh->mGeometryDirty = 1;
}

void UIStatsChart::ProcessMessage(KvGameMessage* message) {
    // Everything but a click takes the container's usual path. A click stops here and reaches the
    // parent as an activation, or is dropped if there is no parent.
    if (!message || message->GetId() != kMsgID_Click) {
        KvContainer::ProcessMessage(message);
        return;
    }
    KvContainer* parent = GetParent();
    if (!parent) {
        return;
    }
    KvGameMessage* activated = KvGameMessage::Create(kMsgID_Activated);
    if (KvUIAddComponentParam(activated, this)) {
        activated->AddBool(false);
        parent->ProcessMessage(activated);
    }
    // Gives back the reference from Create, whether or not the message was sent.
    activated->RemoveRef();
}
