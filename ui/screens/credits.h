#pragma once

#include <climits>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "foundation/strings/wide_string.h"
#include "render/images/color.h"
#include "ui/framework/container.h"

class KvBinaryReader;
class KvColorMesh;
class KvGameMessage;
class KvSurface;
struct KvFont;

// A picture of the credits: its quad, the size the line gives it and its texture's size.
struct UICreditsImage {
    UICreditsImage();
    ~UICreditsImage();
    UICreditsImage(const UICreditsImage&) = delete;
    UICreditsImage& operator=(const UICreditsImage&) = delete;

    std::unique_ptr<KvColorMesh> mMesh;
    int32_t mWidth = 0;
    int32_t mHeight = 0;
    int32_t mTextureWidth = 0;
    int32_t mTextureHeight = 0;
    int32_t mX = 0;
    int32_t mY = -300;
};

// The credits (UI type 36, "CREDITS"): full-screen slides of string table 43 cross-fading into
// one another, and over them the lines of table 42 scrolling up, fading in at the foot and out at
// the head, while "Credits.wav" plays. A line "<title>..." is a title, "<br>" a gap of a line and a
// half, "<image,name,width,height>" a picture. The credits leave by themselves once the last line
// has gone over the top, or at once on a mouse button, accept, back or "BACK".
class UICredits : public KvContainer {
public:
    static constexpr uint16_t kUIType = 36;
    static constexpr uint32_t kLinesTable = 42;
    static constexpr uint32_t kSlidesTable = 43;
    static constexpr int32_t kFont = 3;
    static constexpr int32_t kStartY = 480;
    // The text column is centred on this x.
    static constexpr int32_t kColumnWidth = 320;
    // The text rises a pixel every 50 ms: 20 pixels a second.
    static constexpr uint32_t kScrollStepMs = 50;
    static constexpr uint32_t kSlideMs = 6000;
    static constexpr uint32_t kCrossFadeMs = 1500;
    static constexpr int32_t kEdgeHeight = 64;
    // The slide's picture in the top-left of its texture.
    static constexpr float kSlideTextureRight = 0.625f;
    static constexpr float kSlideTextureBottom = 0.9375f;
    static constexpr uint32_t kShadowColor = 4;
    static constexpr const char* kMusic = "Credits.wav";

    // One line of the credits as the layout placed it.
    struct Placed {
        enum class Kind : uint8_t { kText, kTitle, kImage };
        Kind mKind = Kind::kText;
        KvWString mText;
        int32_t mX = 0;
        int32_t mY = 0;
    };

    UICredits();
    ~UICredits() override;

    // The container's record; the screen always has its own quad, which shows the slide.
    void Read(KvBinaryReader& in) override;
    // The edges and the pictures the lines name, once.
    void CreateGraphics() override;
    void ReleaseGraphics() override;
    void RestoreGraphics() override;
    // One frame of the slides and of the scrolling text; no child is drawn.
    void Update() override;
    // Shown, the text starts again at the foot and the music plays; the slides go on.
    void SetVisible(bool show) override;
    void ProcessMessage(KvGameMessage* message) override;

    // The lines at the current scroll, and the y below the last of them; only the text lines
    // that reach into the rows from `top` to `bottom` are placed.
    int32_t LayOut(std::vector<Placed>* placed, int32_t top = INT32_MIN, int32_t bottom = INT32_MAX);
    // The slides and the scroll moved on by `ms`, as Update does with the frame's time.
    void StepTimers(uint32_t ms);

    int32_t GetScrollY() const { return mScrollY; }
    bool IsScrolling() const { return mScrolling != 0; }
    int32_t GetSlide() const { return mSlide; }
    int32_t GetNextSlide() const { return mNextSlide; }
    float GetCrossFade() const { return mCrossFade; }
    bool IsCrossFading() const { return mCrossFading != 0; }
    const UICreditsImage* FindImage(const KvWString& name) const;
    KvColorMesh* GetNextSlideQuad() const { return mNextSlideQuad.get(); }

    static const KvColor kTitleColor;
    static const KvColor kTextColor;

private:
    struct Line {
        Placed::Kind mKind = Placed::Kind::kText;
        KvWString mText;
        // Pictures: the name and the size the line declares; lines that say nothing take none.
        bool mSkipped = false;
        int32_t mWidth = 0;
        int32_t mHeight = 0;
        bool mBreak = false;
        // The text's width in the credits' font, found the first time the line shows.
        int32_t mTextWidth = -1;
    };

    // Table 42 read into lines, and the pictures they name made.
    void ReadLines();
    void MakeImages();
    void Leave();
    void DrawSlides(KvCamera& camera);
    void DrawPicturesTextAndEdges(KvCamera& camera);
    KvFont* Font() const;

    uint8_t mScrolling = 1;
    int32_t mScrollY = kStartY;
    uint32_t mScrollMs = 0;
    uint32_t mSlideMs = 0;
    float mCrossFade = 0.0f;
    int32_t mSlide = 0;
    int32_t mNextSlide = 1;
    uint8_t mCrossFading = 0;
    std::unique_ptr<KvColorMesh> mEdgeFades[2];
    std::unique_ptr<KvColorMesh> mNextSlideQuad;
    std::map<KvWString, std::unique_ptr<UICreditsImage>> mImages;
    std::set<std::string> mMissingImages;
    std::vector<Line> mLines;
    // The slide each quad holds, so its texture is put on only when the slide changes.
    KvWString mShownSlide[2];
    // The slides' pictures, held by the quads' texture layers while those show them.
    KvSurface* mSlideSurface[2] = {nullptr, nullptr};
    std::vector<Placed> mPlaced;
    // What mPlaced was laid out for: the roll moves a pixel every 50 ms, and the frames between
    // show the same lines, laid out once.
    struct LaidOut {
        int32_t mScrollY = 0;
        int32_t mBottom = 0;
        const KvFont* mFont = nullptr;
        int32_t mEnd = 0;
        bool mValid = false;
    };
    LaidOut mLaidOut;
};
