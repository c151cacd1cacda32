#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/wide_string.h"
#include "ui/framework/component.h"

class KvColorMesh;

// A picture chosen by its screen (UI type 10): a strip of five 185 x 140 frames side by side on a
// 1024 x 256 texture. The box holds a frame 4 s, then cross-fades to the next over 1.5 s on the
// game clock, round all five for as long as the picture stays. It draws with two meshes of its
// own, the outgoing frame and the incoming one; a texture name in its record is the picture it
// starts with.
class UIImageBox : public KvComponent {
public:
    static constexpr uint32_t kFrames = 5;
    static constexpr float kFrameWidth = 185.0f;
    static constexpr float kFrameHeight = 140.0f;
    static constexpr float kStripWidth = 1024.0f;
    static constexpr float kStripHeight = 256.0f;
    // A box of any other width shows the frame less this many pixels on every side.
    static constexpr float kInset = 2.0f;
    static constexpr float kHoldSeconds = 4.0f;
    static constexpr float kFadeSeconds = 1.5f;

    enum Phase : int32_t { kStopped = 0, kHolding = 1, kFading = 2 };

    UIImageBox();
    ~UIImageBox() override;

    // The component record; the box always draws, whatever its has-mesh byte says.
    void Read(KvBinaryReader& in) override;
    void CreateGraphics() override;
    void ReleaseGraphics() override;
    void RestoreGraphics() override;
    void Draw() override;
    void BuildGeometry() override {}
    void UpdateGraphics() override {}
    void SetVisible(bool on) override;

    // A new picture starts holding the frame the box last showed; the same name changes nothing,
    // an empty one clears the box, one that cannot be loaded clears it with a log line.
    void SetImageFile(const KvWString& name);
    void ClearImage();

    bool IsEmpty() const { return mEmpty != 0; }
    const KvWString& GetImageFile() const { return mImageFile; }
    int32_t GetCurrentFrame() const { return mCurrentFrame; }
    int32_t GetNextFrame() const { return mNextFrame; }
    int32_t GetPhase() const { return mPhase; }
    float GetFade() const { return mFade; }

private:
    // The picture on both meshes; false when it cannot be had.
    bool ApplyPicture();
    void SetFrameQuad(KvColorMesh& mesh, int32_t frame, float alpha) const;

    std::unique_ptr<KvColorMesh> mSecondMesh;
    KvWString mImageFile;
    // The last name that could not be loaded, so a screen setting it again each time it opens
    // logs it once.
    KvWString mFailedFile;
    int32_t mCurrentFrame = 0;
    int32_t mNextFrame = 1;
    uint8_t mEmpty = 1;
    uint8_t mCycling = 0;
    int32_t mPhase = kStopped;
    float mPhaseTime = 0.0f;
    float mFade = 0.0f;
    uint8_t mDrawFirst = 0;
    uint8_t mDrawSecond = 0;
};
