#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/component.h"
#include "ui/framework/container.h"

// The draw of the textured decorations and skins: through the UI camera like any component, but
// never scaled, as their pieces are cut to the pixel. Nothing without a mesh.
void UISkinDraw(KvComponent& component);

// One rectangle of its texture (frame 0) drawn at each of the places its later frames give, in
// pixels from the component's corner (UI type 11).
class UIMultiImage : public KvComponent {
public:
    void Read(KvBinaryReader& in) override;
    void Draw() override { UISkinDraw(*this); }
    void BuildGeometry() override;
    void UpdateGraphics() override;

private:
    KvUIRect mTexture;
};

// A container with a bar across its top (UI type 12): left cap, left fill, a centred middle
// piece, right fill and right cap, frames 0 to 4, as tall as the left cap, tinted by colour 0.
class UIHeaderContainer : public KvContainer {
public:
    static constexpr uint32_t kPieces = 5;
    // The bar sits this fraction of the screen in from the container's corner.
    static constexpr float kInset = 0.002f;

    void Read(KvBinaryReader& in) override;
    void Draw() override { UISkinDraw(*this); }
    void BuildGeometry() override;
    void UpdateGraphics() override;

    float GetCapHeight() const { return mCapHeight; }

private:
    float mCapWidth = 0.0f;
    float mCapHeight = 0.0f;
    float mMiddleWidth = 0.0f;
    std::vector<KvUIRect> mTextures;
};
