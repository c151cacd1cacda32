#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/text_component.h"

// A text over one picture that changes with its colour state (UI type 28): skin rectangles 0-4
// for the states normal, highlighted, selected, disabled and pressed, 5-9 for the same while its
// index value is not 0; tinted by the state's colour, fading as the text does. A skin of fewer
// than ten rectangles, or a state past pressed, draws no picture.
class UIStateImageText : public UITextComponent {
public:
    static constexpr uint32_t kSkinRects = 10;
    static constexpr uint32_t kSecondSet = 5;
    static constexpr uint32_t kMirrorX = 0x100000;

    UIStateImageText() { mQuadCount = 1; }
    void Read(KvBinaryReader& in) override;
    void UpdateGraphics() override;

private:
    std::vector<KvUIRect> mSkin;
};
