#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/component.h"

// Rows of one icon repeated as many times as the owning screen says, drawn by moving the single
// quad from icon to icon, one draw each. Counts are kept at none and below; a row draws only the
// icons that start on the screen, so no count can grow the drawing past it.
class UIIconRowsBase : public KvComponent {
public:
    void Draw() override;
    void UpdateGraphics() override;

    void SetRowCount(int32_t row, int32_t count);
    int32_t GetRowCount(int32_t row) const;
    // The icons of the row that are drawn: the count, cut at the screen's right edge.
    int32_t GetDrawnCount(int32_t row) const;

protected:
    UIIconRowsBase(int32_t rows, int32_t stepX) : mCounts(static_cast<size_t>(rows), 0), mStepX(stepX) {
        mQuadCount = 1;
    }
    // Pixels of icon `icon` of row `row`: left, top, width, height; its skin rectangle.
    virtual void Place(int32_t row, int32_t icon, float* x, float* y, float* w, float* h) const = 0;
    virtual KvUIRect Skin(int32_t row) const = 0;

    std::vector<KvUIRect> mSkin;

private:
    std::vector<int32_t> mCounts;
    int32_t mStepX;
    int32_t mRow = 0;
    int32_t mIcon = 0;
};

// Two rows of 6 x 6 pips 7 pixels apart, row 1 six pixels above row 0, each row with its own
// picture, skin rectangles 0 and 1 (UI type 31).
class UIPipRows : public UIIconRowsBase {
public:
    static constexpr int32_t kRows = 2;
    static constexpr int32_t kStep = 7;
    static constexpr int32_t kSide = 6;
    UIPipRows() : UIIconRowsBase(kRows, kStep) {}
    void Read(KvBinaryReader& in) override;

protected:
    void Place(int32_t row, int32_t icon, float* x, float* y, float* w, float* h) const override;
    KvUIRect Skin(int32_t row) const override;
};

// Four rows of icons of the component's size, 14 pixels apart and 32 pixels between rows, all of
// skin rectangle 0 (UI type 30).
class UIIconRows : public UIIconRowsBase {
public:
    static constexpr int32_t kRows = 4;
    static constexpr int32_t kStep = 14;
    static constexpr int32_t kRowStep = 32;
    UIIconRows() : UIIconRowsBase(kRows, kStep) {}
    void Read(KvBinaryReader& in) override;

protected:
    void Place(int32_t row, int32_t icon, float* x, float* y, float* w, float* h) const override;
    KvUIRect Skin(int32_t row) const override;
};
