#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "ui/framework/text_component.h"

class KvColorMesh;

// A text in an eight-piece skinned frame with a 64 x 64 picture in its top-left corner (UI type
// 24), under the frame and the text. The picture is a mesh of its own, made when the card shows
// and given its texture by the owning screen; it goes when a mission starts loading, so that menu
// pictures are not held through a mission, and comes back at the next showing. The corner's
// size is shared by every card: the one read last sets it.
class UIPictureCard : public UITextComponent {
public:
    static constexpr uint32_t kPieces = 9;
    static constexpr uint32_t kSkinRects = 4;
    static constexpr int32_t kPictureInset = 2;
    static constexpr int32_t kPictureSide = 64;
    // The state word's phase while a mission loads.
    static constexpr uint32_t kLoadingPhase = 5;

    UIPictureCard();
    ~UIPictureCard() override;
    UIPictureCard(const UIPictureCard&) = delete;
    UIPictureCard& operator=(const UIPictureCard&) = delete;

    void Read(KvBinaryReader& in) override;
    void CreateGraphics() override;
    void Draw() override;
    void UpdateGraphics() override;
    void SetVisible(bool on) override;

    // Message 39: the picture goes once the game enters the loading phase.
    void OnGameStateChanged(KvGameMessage* message);

    KvColorMesh* GetPictureMesh() const { return mPicture.get(); }
    const KvWString& GetPictureName() const { return mPictureName; }
    void SetPictureName(const KvWString& name) { mPictureName = name; }

private:
    void WritePicture();

    std::unique_ptr<KvColorMesh> mPicture;
    KvWString mPictureName;
    std::vector<KvUIRect> mSkin;
    uint8_t mRegistered = 0;

    static float sCornerWidth;
    static float sCornerHeight;
};
