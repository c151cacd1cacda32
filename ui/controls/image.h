#pragma once

#include <cstdint>
#include <vector>

#include "ui/framework/component.h"

// A picture (UI type 4): one rectangle of its texture on one screen-aligned quad, tinted by the
// first colour of its list, optionally tiled across or down, picked from its frames by the style,
// and mirrored or turned by its alignment bits.
class UIImage : public KvComponent {
public:
    static constexpr uint32_t kMirrorX = 0x100000;
    static constexpr uint32_t kMirrorY = 0x200000;
    static constexpr uint32_t kTurnClockwise = 0x400000;
    static constexpr uint32_t kTurnCounterClockwise = 0x800000;

    // The three flags a record adds to the base component's.
    void Read(KvBinaryReader& in) override;
    void WriteRecord(KvBinaryWriter& out) const override;
    void UpdateGraphics() override;

    bool TilesAcross() const { return mTileAcross != 0; }
    bool TilesDown() const { return mTileDown != 0; }
    bool HasIndexedFrame() const { return mIndexedFrame != 0; }
    void SetFlags(bool tileAcross, bool tileDown, bool indexedFrame) {
        mTileAcross = tileAcross ? 1 : 0;
        mTileDown = tileDown ? 1 : 0;
        mIndexedFrame = indexedFrame ? 1 : 0;
    }
    // The frames in texture fractions, as the record's pixels were converted when read.
    const std::vector<KvUIRect>& GetTextureFrames() const { return mTextureFrames; }
    // The rectangle of the texture the next draw shows, before tiling.
    KvUIRect ChosenFrame() const;

private:
    uint8_t mTileAcross = 0;
    uint8_t mTileDown = 0;
    uint8_t mIndexedFrame = 0;
    std::vector<KvUIRect> mTextureFrames;
};

// The component's frames in fractions of its texture, converted once; over a texture of no size
// each is the whole texture, which is all such a frame could mean.
std::vector<KvUIRect> KvUITextureFrames(const KvComponent& component);
