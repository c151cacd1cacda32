/*
 * Turns characters into glyph indices, texture rectangles and text widths for a font that draws
 * from a glyph set. A character goes through FindGlyph to an index, which then selects either a
 * cell of the texture grid or an advance in the line. Fixed-size fonts skip the per-glyph widths
 * and use one width for every character. Without a glyph set, lookups give index 0 and rectangles
 * are all zero.
 */
#include "framework/interfaces/font_mgr_interface.h"

#include <cmath>

IKvFontMgr* gIKvFontMgr = &KvDefaultFontMgr::Instance();

KvDefaultFontMgr& KvDefaultFontMgr::Instance() {
    static KvDefaultFontMgr fontMgr;
    return fontMgr;
}

void KvFont::SetDefaults() {
    mName = "0";
    mFixedWidth = 10;
    mFixedHeight = 10;
    mSpaceWidth = 2;
    mSpacing = 1;
    mFixedSize = 0;
    mScaleX = 1.0f;
    mScaleY = 1.0f;
}

void KvGlyphSet::IndexCodes() {
    mCodeIndex.fill(-1);
    mCodesIndexed = false;
    // Walks backwards so that the first of several glyphs with the same code is written last and
    // wins, as it does in FindCode's linear scan.
    for (size_t i = mGlyphs.size(); i-- > 0;) {
        if (mGlyphs[i].mCode < mCodeIndex.size()) {
            mCodeIndex[mGlyphs[i].mCode] = static_cast<int32_t>(i);
        }
    }
    mCodesIndexed = true;
}

int32_t KvGlyphSet::FindCode(char16_t code) const {
    // Codes past the end of the table, and every code before indexing, take the slower scan below.
    if (mCodesIndexed && code < mCodeIndex.size()) {
        return mCodeIndex[code];
    }
    for (size_t i = 0; i < mGlyphs.size(); ++i) {
        if (mGlyphs[i].mCode == code) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t KvFont::FindGlyph(char16_t c) const {
    if (!mGlyphSet) {
        return 0;
    }
    // A newline has no line of its own to break to: it shows where it stood.
    const int32_t i = mGlyphSet->FindCode(c == u'\n' ? u'#' : c);
    // A character the set lacks falls back to glyph 0, so callers never see -1.
    return i < 0 ? 0 : i;
}

namespace {

int32_t GlyphWidthAt(const KvGlyphSet* set, bool fixed, int32_t i) {
    if (!set) {
        return 0;
    }
    if (fixed) {
        return set->mFixedAdvance;
    }
    return i >= 0 && i < static_cast<int32_t>(set->mGlyphs.size())
               ? set->mGlyphs[static_cast<size_t>(i)].mWidth
               : 0;
}

} // namespace

int32_t KvFont::GetGlyphWidth(char16_t c) const {
    return GlyphWidthAt(mGlyphSet, mFixedSize != 0, mFixedSize ? 0 : FindGlyph(c));
}

void KvFont::GetGlyphRect(char16_t c, float* left, float* top, float* right, float* bottom) const {
    GetGlyphRectAt(FindGlyph(c), left, top, right, bottom);
}

void KvFont::GetGlyphRectAt(int32_t i, float* left, float* top, float* right, float* bottom) const {
    float l = 0.0f;
    float t = 0.0f;
    float r = 0.0f;
    float b = 0.0f;
    const KvGlyphSet* set = mGlyphSet;
    // Zero columns or texture sizes would divide by zero below; such a set yields an empty
    // rectangle.
    if (set && set->mColumns > 0 && set->mTextureWidth > 0.0f && set->mTextureHeight > 0.0f && i >= 0) {
        // Cells run row by row: with 16 columns, index 35 is column 3, row 2.
        const int32_t column = i % set->mColumns;
        const int32_t row = i / set->mColumns;
        int32_t offset = set->mAdjustX;
        if (!mFixedSize) {
            offset = i < static_cast<int32_t>(set->mGlyphs.size())
                         ? set->mGlyphs[static_cast<size_t>(i)].mOffsetX
                         : 0;
        }
        const float x = static_cast<float>(column * set->mCellWidth + offset) + set->mOriginX;
        const float y = static_cast<float>(row * set->mCellHeight + set->mAdjustY) + set->mOriginY;
        l = x / set->mTextureWidth;
        r = (x + static_cast<float>(GlyphWidthAt(set, mFixedSize != 0, i))) / set->mTextureWidth;
        t = y / set->mTextureHeight;
        b = (y + static_cast<float>(set->mGlyphHeight)) / set->mTextureHeight;
    }
    *left = l;
    *top = t;
    *right = r;
    *bottom = b;
}

int32_t KvFont::GetCharWidth(char16_t c) const {
    return GetCharWidthAt(c, mFixedSize || c == u' ' ? 0 : FindGlyph(c));
}

int32_t KvFont::GetCharWidthAt(char16_t c, int32_t i) const {
    if (mFixedSize) {
        return mFixedWidth;
    }
    if (c == u' ') {
        return mSpaceWidth;
    }
    // Each width is truncated on its own before summing: 7 at scale 1.5 gives 10, so two such
    // characters give 20, not 21.
    return static_cast<int32_t>(static_cast<float>(GlyphWidthAt(mGlyphSet, false, i)) * mScaleX);
}

float KvFont::GetTextWidth(const char16_t* text) const {
    if (!text) {
        return 0.0f;
    }
    int32_t units = 0;
    int32_t sum = 0;
    for (const char16_t* c = text; *c; ++c) {
        ++units;
        sum += GetCharWidth(*c);
    }
    if (mFixedSize) {
        return static_cast<float>(units * mFixedWidth);
    }
    // Spacing goes only between characters: widths 5, 6 and 4 with spacing 1 make 17.
    return units == 0 ? 0.0f : static_cast<float>(sum + (units - 1) * mSpacing);
}

float KvFont::GetLineHeight() const {
    if (mFixedSize) {
        return static_cast<float>(mFixedHeight);
    }
    return mGlyphSet ? std::trunc(static_cast<float>(mGlyphSet->mGlyphHeight) * mScaleY) : 0.0f;
}
