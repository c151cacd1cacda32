/*
 * Turns two string tables into a timed show of slides, scrolling text and pictures. ReadLines
 * parses the text table into mLines, MakeImages then loads the pictures those lines name, and both
 * discard the stored layout. Update advances the clocks through StepTimers, draws the slides, has
 * LayOut place the lines again only when the scroll, display height or font differs, and queues
 * the text. DrawPicturesTextAndEdges finishes the frame, because the painting order matters:
 * slides, pictures, text, then the dark edges. The y that LayOut returns also decides when the
 * roll is over and the screen leaves.
 */
#include "ui/screens/credits.h"

#include <algorithm>
#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "foundation/text/string_table.h"
#include "foundation/text/wide_string_tokenizer.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "render/camera/camera.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/font_mgr.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// A picture line declares its size; past this it is no picture the display could show.
constexpr int32_t kCreditsMaxPictureSide = 4096;

// Zero without a string manager or without the table, so callers can loop or compare against the
// count with no check of their own.
uint32_t CreditsTableEntries(uint32_t table) {
    const KvStrMgr* strings = GetStrMgr();
    const KvStringTable* found = strings ? strings->GetTable(static_cast<int32_t>(table)) : nullptr;
    return found ? static_cast<uint32_t>(found->GetEntryCount()) : 0u;
}

// A string's id packs the table above the low 20 bits and the entry into them: table 42, entry 3
// gives 42 * 1048576 + 3 = 44040195. Without a string manager the text comes back empty.
KvWString CreditsEntry(uint32_t table, uint32_t entry) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, (table << 20) | entry);
    }
    return text;
}

bool CreditsStartsWith(const KvWString& text, const char16_t* prefix) {
    return text.StartsWith(KvWString::KvWStringUnits(prefix));
}

// The renderer's size in pixels; zero without one.
bool CreditsDisplay(float& width, float& height) {
    // On failure the outputs keep what the caller put in them. A side of zero counts as no
    // display, which also keeps CreditsPlace from dividing by zero.
    if (!gKvRenderer || gKvRenderer->GetWidth() == 0 || gKvRenderer->GetHeight() == 0) {
        return false;
    }
    width = static_cast<float>(gKvRenderer->GetWidth());
    height = static_cast<float>(gKvRenderer->GetHeight());
    return true;
}

// Replaces whatever mesh the pointer held, so a caller with an old one releases its device
// resources first, as RestoreGraphics does. The mesh is marked dynamic because CreditsPlace
// rewrites its vertices as things move and fade.
void CreditsQuadMesh(std::unique_ptr<KvColorMesh>& mesh, KvSurface* surface) {
    mesh = std::make_unique<KvColorMesh>();
    mesh->mDynamic = 1;
    KvComponent::BuildQuadMesh(*mesh, 1, false, surface);
}

// A quad over the pixels, every corner in the colour.
void CreditsPlace(KvColorMesh& mesh, float left, float top, float right, float bottom,
                  const KvUIRect& texture, const KvColor& color) {
    float w = 0.0f;
    float h = 0.0f;
    if (!CreditsDisplay(w, h)) {
        return;
    }
    // Pixels become fractions of the display: x = 320 on a display 640 wide is 0.5.
    KvComponent::WriteQuad(mesh, {left / w, top / h, right / w, bottom / h}, texture, 0, KvColor());
    // The colour is kept twice in each vertex, plain and packed, and both must be written together
    // to agree.
    for (KvColorVertex& vertex : mesh.mVertices) {
        vertex.mColor = color;
        vertex.mPackedColor = KvPackColor(color);
    }
    mesh.mColorsDirty = 1;
    mesh.mGeometryDirty = 1;
}

} // namespace

const KvColor UICredits::kTitleColor{1.0f, 1.0f, 1.0f, 1.0f};
const KvColor UICredits::kTextColor{192.0f / 255.0f, 192.0f / 255.0f, 192.0f / 255.0f, 1.0f};

// Constructor and destructor are defined here, where KvColorMesh is a complete type; the header
// only declares it, and the unique_ptr member needs the full type to delete its mesh.
UICreditsImage::UICreditsImage() = default;

UICreditsImage::~UICreditsImage() {
    if (mMesh) {
        mMesh->ReleaseDeviceResources();
    }
}

UICredits::UICredits() = default;

// The pictures in mImages need no step here, since each UICreditsImage releases its own mesh. The
// edges and the second slide quad are plain meshes and must be released by hand before their
// pointers go.
UICredits::~UICredits() {
    for (std::unique_ptr<KvColorMesh>& edge : mEdgeFades) {
        if (edge) {
            edge->ReleaseDeviceResources();
        }
    }
    if (mNextSlideQuad) {
        mNextSlideQuad->ReleaseDeviceResources();
    }
}

void UICredits::Read(KvBinaryReader& in) {
    KvContainer::Read(in);
    // Set after the record has been read, so nothing in the record can undo it.
    SetHasMesh(true);
}

KvFont* UICredits::Font() const {
    return FontMgr::Instance().GetFont(kFont);
}

// Rebuilds mLines from nothing, one line for each table entry, including those that will be
// skipped. The cached text widths go with the old lines, and the stored layout is marked stale
// because it was made from them.
void UICredits::ReadLines() {
    mLines.clear();
    mLaidOut.mValid = false;
    const uint32_t count = CreditsTableEntries(kLinesTable);
    mLines.reserve(count);
    for (uint32_t entry = 0; entry < count; ++entry) {
        Line line;
        const KvWString text = CreditsEntry(kLinesTable, entry);
        if (text.EqualsUnits(u"<br>")) {
            line.mBreak = true;
        } else if (CreditsStartsWith(text, u"<image")) {
            // Splitting on "<", "," and ">" must give exactly four tokens: "<image,logo,200,100>"
            // yields "image", "logo", "200" and "100". The first is read only to step past it; any
            // other count marks the line skipped.
            line.mKind = Placed::Kind::kImage;
            KvWStringTokenizer tokens(text, KvWString::KvWStringUnits(u"<,>"));
            line.mSkipped = tokens.CountTokens() != 4;
            if (!line.mSkipped) {
                KvWString token;
                tokens.NextToken(token);
                tokens.NextToken(line.mText);
                line.mWidth = tokens.NextToken(token).ToInt();
                line.mHeight = tokens.NextToken(token).ToInt();
                if (line.mWidth < 0 || line.mHeight < 0 || line.mWidth > kCreditsMaxPictureSide ||
                    line.mHeight > kCreditsMaxPictureSide) {
                    KvLog("UICredits: line ", static_cast<int32_t>(entry),
                          " of the credits asks for a picture of ", line.mWidth, " x ", line.mHeight,
                          " pixels; the line is skipped");
                    line.mSkipped = true;
                }
            }
        } else if (CreditsStartsWith(text, u"<title>")) {
            line.mKind = Placed::Kind::kTitle;
            // Keeps what follows the first ">": in "<title>Art" that is index 6, so the text
            // starts at 7 and is "Art".
            text.MidFrom(text.IndexOfUnit(u'>') + 1, line.mText);
        } else {
            line.mText = text;
        }
        mLines.push_back(std::move(line));
    }
}

// Walks mLines, so ReadLines has to run first. Pictures are keyed by name and kept between calls:
// when two lines name the same one, the first to load it sets the size for both.
void UICredits::MakeImages() {
    mLaidOut.mValid = false;
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    for (const Line& line : mLines) {
        if (line.mKind != Placed::Kind::kImage || line.mSkipped || mImages.count(line.mText) != 0) {
            continue;
        }
        const KvString name = line.mText.ToKvString();
        // Chars() may give null, which a std::string cannot be built from.
        const std::string key = name.Chars() ? name.Chars() : "";
        if (mMissingImages.count(key) != 0) {
            continue;
        }
        KvSurface* surface = AcquireUITexture(line.mText);
        if (!surface) {
            // Without a renderer no picture can be had, and none is missing.
            if (textures) {
                // Remembering the failed name means one log entry and one attempt, although this
                // runs again each time the screen is shown.
                mMissingImages.insert(key);
                KvLog("UICredits: the picture [", key,
                      "] of the credits cannot be loaded; its line is skipped");
            }
            continue;
        }
        auto image = std::make_unique<UICreditsImage>();
        image->mWidth = line.mWidth;
        image->mHeight = line.mHeight;
        image->mTextureWidth = static_cast<int32_t>(surface->mWidth);
        image->mTextureHeight = static_cast<int32_t>(surface->mHeight);
        // The mesh's layer holds the surface now.
        CreditsQuadMesh(image->mMesh, surface);
        mImages.emplace(line.mText, std::move(image));
    }
}

const UICreditsImage* UICredits::FindImage(const KvWString& name) const {
    const auto found = mImages.find(name);
    return found == mImages.end() ? nullptr : found->second.get();
}

void UICredits::CreateGraphics() {
    for (std::unique_ptr<KvColorMesh>& edge : mEdgeFades) {
        if (!edge) {
            CreditsQuadMesh(edge, nullptr);
        }
    }
    ReadLines();
    MakeImages();
}

// A missing mNextSlideQuad is the sign that both slide quads must be made, the inherited mMesh
// included. The remembered slide names are cleared with them, or DrawSlides would take the new,
// untextured quads for ones already showing their slide.
void UICredits::RestoreGraphics() {
    if (!mNextSlideQuad) {
        if (mMesh) {
            mMesh->ReleaseDeviceResources();
        }
        CreditsQuadMesh(mMesh, nullptr);
        CreditsQuadMesh(mNextSlideQuad, nullptr);
        mShownSlide[0] = KvWString();
        mShownSlide[1] = KvWString();
    }
}

// Dropping mNextSlideQuad is what makes the next RestoreGraphics build both quads again. The edges
// and the pictures are kept.
void UICredits::ReleaseGraphics() {
    KvContainer::ReleaseGraphics();
    if (mNextSlideQuad) {
        mNextSlideQuad->ReleaseDeviceResources();
        mNextSlideQuad.reset();
    }
}

void UICredits::SetVisible(bool show) {
    KvContainer::SetVisible(show);
    if (gOruUIMgr) {
        gOruUIMgr->SetCursorVisible(show ? 1 : 0);
    }
    // Any fade is cut short both on showing and on hiding. With mSlideMs back at zero below, the
    // current slide gets its full six seconds again, while mSlide and mNextSlide keep their
    // places.
    mCrossFading = 0;
    if (!show) {
        return;
    }
    mScrollY = kStartY;
    mScrollMs = 0;
    mScrolling = 1;
    mSlideMs = 0;
    // The tables may have been loaded again since the screen was made.
    ReadLines();
    MakeImages();
    gIOruSoundMgr->PlayMusic(kMusic, -1, true);
}

void UICredits::Leave() {
    CloseSelf();
    KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_QuitToMenu));
}

void UICredits::ProcessMessage(KvGameMessage* message) {
    const uint16_t id = message ? message->GetId() : 0;
    switch (id) {
    case kMsgID_ButtonUp:
    case kMsgID_RightButtonUp:
    case kMsgID_MiddleButtonUp:
    case kMsgID_Accept:
    case kMsgID_Back:
        Leave();
        return;
    case kMsgID_Activated: {
        const KvComponent* control = KvUIComponentParam(message, 0);
        if (control && control->GetName().EqualsUnits(u"BACK")) {
            Leave();
        }
        // An activation from any other control ends here and is not passed on to the container.
        return;
    }
    default:
        KvContainer::ProcessMessage(message);
        return;
    }
}

// A slide's turn lasts 7500 ms: 6000 alone, then 1500 fading. At 6750 ms the fade is 750 / 1500 =
// 0.5. When the turn ends the next slide becomes the current one and the fade returns to zero in
// the same call, so the picture does not jump; time beyond 7500 is dropped.
void UICredits::StepTimers(uint32_t ms) {
    mSlideMs += ms;
    if (mSlideMs >= kSlideMs + kCrossFadeMs) {
        mSlideMs = 0;
        mSlide = mNextSlide;
        ++mNextSlide;
        // With four slides the next one runs 1, 2, 3 and then back to 0.
        if (mNextSlide >= static_cast<int32_t>(CreditsTableEntries(kSlidesTable))) {
            mNextSlide = 0;
        }
    }
    if (mSlideMs < kSlideMs) {
        mCrossFading = 0;
        mCrossFade = 0.0f;
    } else {
        mCrossFade = static_cast<float>(mSlideMs - kSlideMs) / static_cast<float>(kCrossFadeMs);
        mCrossFading = 1;
    }
    if (!mScrolling) {
        return;
    }
    // A pixel for every step's time, the rest kept for the next frame, so the text moves as fast
    // whatever the frame rate (the clock gives at most a tenth of a second a frame).
    mScrollMs += ms;
    // With 120 ms gathered, the text rises two pixels and 20 ms stay for the next frame.
    while (mScrollMs >= kScrollStepMs) {
        mScrollMs -= kScrollStepMs;
        --mScrollY;
    }
}

// Walks every line from mScrollY down, since the returned end must count the lines out of sight
// too. Entries are appended to `placed`, so the caller clears it first; with null the lines are
// only measured. It is not const because it stores text widths and picture positions as it goes.
int32_t UICredits::LayOut(std::vector<Placed>* placed, int32_t top, int32_t bottom) {
    const KvFont* font = Font();
    const int32_t lineHeight = font ? static_cast<int32_t>(font->GetLineHeight()) : 0;
    // Truncated to whole pixels: a line height of 15 gives a gap of 22.
    const auto gap = static_cast<int32_t>(static_cast<float>(lineHeight) * 1.5f);
    int32_t y = mScrollY;
    for (Line& line : mLines) {
        if (line.mBreak) {
            y += gap;
            continue;
        }
        if (line.mKind == Placed::Kind::kImage) {
            // A skipped or unloaded picture takes no height, so the following lines close up over
            // it.
            const auto found = line.mSkipped ? mImages.end() : mImages.find(line.mText);
            if (found == mImages.end()) {
                continue;
            }
            UICreditsImage& image = *found->second;
            // A picture 200 wide starts at (320 - 200) / 2 = 60; one wider than the column starts
            // left of zero.
            image.mX = (kColumnWidth - image.mWidth) / 2;
            image.mY = y;
            if (placed && y + image.mHeight > top && y < bottom) {
                placed->push_back({Placed::Kind::kImage, line.mText, image.mX, y});
            }
            // With a line height of 16, a picture 100 high moves the next line down by 116.
            y += image.mHeight + lineHeight;
            continue;
        }
        // A line that would show nowhere is only counted.
        if (placed && y + lineHeight > top && y < bottom) {
            if (line.mTextWidth < 0) {
                line.mTextWidth = static_cast<int32_t>(font ? font->GetTextWidth(line.mText.Units()) : 0.0f);
            }
            placed->push_back({line.mKind, line.mText, (kColumnWidth - line.mTextWidth) / 2, y});
        }
        y += lineHeight;
    }
    return y;
}

void UICredits::DrawSlides(KvCamera& camera) {
    float w = 0.0f;
    float h = 0.0f;
    const auto slides = static_cast<int32_t>(CreditsTableEntries(kSlidesTable));
    if (!CreditsDisplay(w, h)) {
        return;
    }
    KvColorMesh* quads[2] = {mMesh.get(), mNextSlideQuad.get()};
    const int32_t shown[2] = {mSlide, mNextSlide};
    // During a fade the next slide is drawn over the current one and their opacities sum to one:
    // at 0.25 they are 0.75 and 0.25. Outside a fade mCrossFade is zero, so the single quad is
    // opaque.
    const float opacity[2] = {1.0f - mCrossFade, mCrossFade};
    for (int32_t i = 0; i < (mCrossFading ? 2 : 1); ++i) {
        // A table shorter than the slide show has no picture for the slide.
        if (!quads[i] || shown[i] < 0 || shown[i] >= slides) {
            continue;
        }
        const KvWString name = CreditsEntry(kSlidesTable, static_cast<uint32_t>(shown[i]));
        // When a fade ends, the first quad takes over the slide the second was showing; the names
        // then differ, and its texture is put on here.
        if (!mShownSlide[i].EqualsString(name)) {
            mShownSlide[i] = name;
            PutTextureLayer(*quads[i], AcquireUITexture(name), 4);
            quads[i]->RefreshMaterialState();
        }
        CreditsPlace(*quads[i], 0.0f, 0.0f, w, h, {0.0f, 0.0f, kSlideTextureRight, kSlideTextureBottom},
                     KvColor(1.0f, 1.0f, 1.0f, opacity[i]));
        quads[i]->Draw(&camera, kDrawPass);
    }
}

void UICredits::DrawPicturesTextAndEdges(KvCamera& camera) {
    float w = 0.0f;
    float h = 0.0f;
    const bool display = CreditsDisplay(w, h);
    // Each line that names a picture shows it where that line stands, so a picture named on
    // several lines shows on each of them.
    for (const Placed& placed : mPlaced) {
        const auto found = placed.mKind == Placed::Kind::kImage ? mImages.find(placed.mText) : mImages.end();
        if (!display || found == mImages.end() || !found->second->mMesh) {
            continue;
        }
        // Lines naming the same picture share one mesh, so it is moved and drawn for one line
        // before the next moves it again.
        UICreditsImage* image = found->second.get();
        image->mX = placed.mX;
        image->mY = placed.mY;
        // Only the part of the texture that the declared size covers is shown: 200 pixels of a
        // texture 256 wide end at 0.78125.
        const float right = image->mTextureWidth > 0
                                ? static_cast<float>(image->mWidth) / static_cast<float>(image->mTextureWidth)
                                : 0.0f;
        const float bottom = image->mTextureHeight > 0 ? static_cast<float>(image->mHeight) /
                                                             static_cast<float>(image->mTextureHeight)
                                                       : 0.0f;
        CreditsPlace(*image->mMesh, static_cast<float>(image->mX), static_cast<float>(image->mY),
                     static_cast<float>(image->mX + image->mWidth),
                     static_cast<float>(image->mY + image->mHeight), {0.0f, 0.0f, right, bottom},
                     KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        image->mMesh->Draw(&camera, kDrawPass);
    }
    // Draws the text Update queued, over the pictures and before the edges, which must darken
    // both.
    FontMgr::Instance().FlushText(&camera);
    if (!display) {
        return;
    }
    const KvColor opaque(0.0f, 0.0f, 0.0f, 1.0f);
    const KvColor clear(0.0f, 0.0f, 0.0f, 0.0f);
    const float edgeTop[2] = {0.0f, h - static_cast<float>(kEdgeHeight)};
    for (int32_t i = 0; i < 2; ++i) {
        KvColorMesh* edge = mEdgeFades[i].get();
        if (!edge) {
            continue;
        }
        CreditsPlace(*edge, 0.0f, edgeTop[i], w, edgeTop[i] + static_cast<float>(kEdgeHeight),
                     {0.0f, 0.0f, 0.0f, 0.0f}, opaque);
        // The top edge is dark above and clear below it; the foot the other way round.
        for (uint32_t corner = 0; corner < 4 && corner < edge->mVertices.size(); ++corner) {
            const bool upper = corner < 2;
            // For the top edge (i = 0) the upper corners are opaque; for the foot (i = 1) the
            // comparison turns round and the lower ones are.
            const KvColor& color = upper == (i == 0) ? opaque : clear;
            edge->mVertices[corner].mColor = color;
            edge->mVertices[corner].mPackedColor = KvPackColor(color);
        }
        edge->Draw(&camera, kDrawPass);
    }
}

void UICredits::Update() {
    KvCamera* camera = GetUICamera();
    if (camera) {
        camera->ApplyToRenderer();
    }
    const bool scrolling = mScrolling != 0;
    // Without a clock no time passes, and slides and text stand still.
    StepTimers(gKvClock ? gKvClock->GetRealFrameMs() : 0u);
    if (camera) {
        // Whatever text was queued before is under the slides.
        FontMgr::Instance().FlushText(camera);
        DrawSlides(*camera);
    }
    if (!scrolling) {
        return;
    }
    float w = 0.0f;
    float h = 0.0f;
    const bool display = CreditsDisplay(w, h);
    // A usable display is at least one pixel high, so -1 can stand for none, and gaining or losing
    // the display forces a new layout.
    const int32_t bottom = display ? static_cast<int32_t>(h) : -1;
    if (!mLaidOut.mValid || mLaidOut.mScrollY != mScrollY || mLaidOut.mBottom != bottom ||
        mLaidOut.mFont != Font()) {
        mPlaced.clear();
        // Without a display there are no rows to test against, so every line that has something to
        // show is placed.
        mLaidOut.mEnd = display ? LayOut(&mPlaced, 0, bottom) : LayOut(&mPlaced);
        mLaidOut.mScrollY = mScrollY;
        mLaidOut.mBottom = bottom;
        mLaidOut.mFont = Font();
        mLaidOut.mValid = true;
    }
    const int32_t end = mLaidOut.mEnd;
    // The end falls below zero once everything has risen past the top row. An empty table ends
    // too: its end is the scroll itself, which needs 481 steps of 50 ms, about 24 seconds, to go
    // from 480 to -1. Clearing mScrolling keeps later frames from leaving a second time.
    if (end < 0) {
        mScrolling = 0;
        Leave();
        return;
    }
    // Checked only now, so that the roll moves on and ends even when there is no camera to draw
    // with.
    if (!camera) {
        return;
    }
    KvFont* font = Font();
    // A palette without the shadow's entry still gives the text its shadow.
    KvColor shadow(0.0f, 0.0f, 0.0f, 1.0f);
    const UIColorPalette& palette = UIColorPalette::Instance();
    if (palette.Resolves(kShadowColor)) {
        palette.GetColor(shadow, kShadowColor);
    }
    FontMgr& fonts = FontMgr::Instance();
    for (const Placed& line : mPlaced) {
        if (line.mKind == Placed::Kind::kImage || !font || line.mText.Length() == 0) {
            continue;
        }
        // The shadow goes first, a pixel right and down, so that the text lies over it.
        fonts.DrawText(line.mText.Units(), line.mX + 1, line.mY + 1, shadow, font, 0);
        fonts.DrawText(line.mText.Units(), line.mX, line.mY,
                       line.mKind == Placed::Kind::kTitle ? kTitleColor : kTextColor, font, 0);
    }
    DrawPicturesTextAndEdges(*camera);
    camera->UpdateTransform();
}
