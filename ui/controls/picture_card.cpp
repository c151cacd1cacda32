/*
 * Draws a text component with an eight-piece frame and a picture held in a mesh of its own. Read
 * takes the corner size and the skin, UpdateGraphics writes the frame pieces into the component's
 * mesh, and Draw draws the picture first and the component after it. The picture mesh is made when
 * the card is shown and given up when a game state message brings the loading phase, so it can be
 * null in between; showing the card again makes a new one. The corner size is static, so the card
 * read last sets it for the others.
 */
#include "ui/controls/picture_card.h"

#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "ui/controls/frame_panel.h"

float UIPictureCard::sCornerWidth = 0.0f;
float UIPictureCard::sCornerHeight = 0.0f;

UIPictureCard::UIPictureCard() {
    mQuadCount = kPieces;
}

UIPictureCard::~UIPictureCard() {
    // The manager may be gone by now, and a card whose graphics were never created has nothing to
    // unregister.
    if (mRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->UnregisterProcessor(kMsgID_GameStateChanged, this);
    }
    if (mPicture) {
        mPicture->ReleaseDeviceResources();
    }
}

void UIPictureCard::Read(KvBinaryReader& in) {
    UITextComponent::Read(in);
    const std::vector<KvUIRect>& frames = GetFrames();
    if (!frames.empty()) {
        sCornerWidth = frames[0].mRight - frames[0].mLeft;
        sCornerHeight = frames[0].mBottom - frames[0].mTop;
    }
    mSkin = UIFrameSkin(*this, kSkinRects);
}

void UIPictureCard::CreateGraphics() {
    UITextComponent::CreateGraphics();
    // The flag keeps repeated calls to one registration, matching the one the destructor removes.
    if (!mRegistered && gKvGameMessageMgr) {
        gKvGameMessageMgr->RegisterProcessor(
            kMsgID_GameStateChanged,
            new KvGameMessageHandler<UIPictureCard>(this, &UIPictureCard::OnGameStateChanged), 0, 1);
        mRegistered = 1;
    }
}

void UIPictureCard::SetVisible(bool on) {
    SetState(kVisible, on);
    if (on && !mPicture) {
        mPicture = std::make_unique<KvColorMesh>();
        mPicture->mDynamic = 1;
        BuildQuadMesh(*mPicture, 1, false, nullptr);
        WritePicture();
    }
}

void UIPictureCard::WritePicture() {
    // A width or height of 0 would divide by zero below.
    if (!mPicture || !gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return;
    }
    const auto w = static_cast<float>(gKvRenderer->GetWidth());
    const auto h = static_cast<float>(gKvRenderer->GetHeight());
    const auto left = static_cast<float>(GetX() + kPictureInset);
    const auto top = static_cast<float>(GetY() + kPictureInset);
    // The corners go in as fractions of the screen: on a width of 800, a left of 200 pixels
    // becomes 0.25.
    WriteQuad(*mPicture, {left / w, top / h, (left + kPictureSide) / w, (top + kPictureSide) / h},
              {0.0f, 0.0f, 1.0f, 1.0f}, 0, KvColor(0.0f, 0.0f, 0.0f, 0.0f));
    mPicture->mGeometryDirty = 1;
}

void UIPictureCard::Draw() {
    if (KvCamera* camera = GetUICamera(); camera && mPicture) {
        camera->ApplyToRenderer();
        // Written anew on each draw, so the picture follows a card that moved or a renderer that
        // changed size.
        WritePicture();
        mPicture->Draw(camera, kDrawPass);
        camera->UpdateTransform();
    }
    KvComponent::Draw();
}

void UIPictureCard::UpdateGraphics() {
    if (!mMesh || mSkin.size() < kSkinRects) {
        return;
    }
    const auto pieces = UIEightPieceFrame(mSkin, sCornerWidth, sCornerHeight, static_cast<float>(GetX()),
                                          static_cast<float>(GetY()), static_cast<float>(GetWidth()),
                                          static_cast<float>(GetHeight()));
    const KvColor tint = GetListColor(0);
    for (uint32_t k = 0; k < pieces.size(); ++k) {
        UIPutFramePiece(*this, k, pieces[k], tint);
    }
    mMesh->mGeometryDirty = 1;
}

void UIPictureCard::OnGameStateChanged(KvGameMessage* message) {
    const KvObject* state = message && message->GetParamCount() >= 1 ? message->GetParam(0) : nullptr;
    // The phase lies above the low 24 bits: 0x05000012 >> 24 is 5. A repeated message finds
    // mPicture null and does nothing.
    if (state && (state->GetULong() >> 24) == kLoadingPhase && mPicture) {
        mPicture->ReleaseDeviceResources();
        mPicture.reset();
    }
}
