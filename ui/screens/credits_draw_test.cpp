/*
 * Renders each pair of slides twice off screen, once as separate tinted quads and once through the
 * renderer's DrawCrossFade, then compares the two frames byte by byte. Both renderings start from
 * a new frame with the same coloured quad drawn first, so differences can come only from how the
 * slides are combined. The textures are single-colour squares written by the test itself and
 * scanned before they are acquired by name. A third capture, taken before the slides are drawn,
 * shows that they changed the frame at all.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/interfaces/display_mgr_interface.h"
#include "render/camera/camera.h"
#include "render/device/gl_renderer.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "testsupport/display/ui_frame.h"
#include "ui/framework/component.h"

// The credits' slides cross-fade in one pass where the renderer has one; its pixels must be what
// the two blended quads the screen would otherwise draw leave, over whatever lies below.

namespace {

constexpr uint32_t kCreditsSlideSide = 16;

std::vector<uint32_t> CreditsSolid(uint32_t argb) {
    return std::vector<uint32_t>(size_t{kCreditsSlideSide} * kCreditsSlideSide, argb);
}

// A quad over the whole frame as the credits place a slide: textured, tinted white at `alpha`.
std::unique_ptr<KvColorMesh> CreditsSlideQuad(const char* texture, uint8_t alpha) {
    auto mesh = std::make_unique<KvColorMesh>();
    mesh->mDynamic = 1;
    KvComponent::BuildQuadMesh(*mesh, 1, false,
                               texture ? KvComponent::AcquireUITexture(KvWString(texture)) : nullptr);
    // The slide's weight travels in the tint's alpha alone: 170 becomes 170 / 255, about 0.667,
    // while the white leaves the texture's own colours as they are.
    KvColor tint(1.0f, 1.0f, 1.0f, static_cast<float>(alpha) / 255.0f);
    // Without a texture the alpha argument has no effect, since the whole tint is replaced by an
    // opaque colour.
    if (!texture) {
        // Untextured, the quad is the colour below the slides.
        tint = KvColor(0.2f, 0.6f, 0.4f, 1.0f);
    }
    KvComponent::WriteQuad(*mesh, {0.0f, 0.0f, texture ? 1.0f : 0.5f, 1.0f}, {0.0f, 0.0f, 1.0f, 1.0f}, 0,
                           KvColor());
    // WriteQuad is given a default colour, so the tint has to be written after it. Each vertex
    // holds the colour twice, as floats and packed, and both must agree whichever of them is drawn
    // from.
    for (KvColorVertex& vertex : mesh->mVertices) {
        vertex.mColor = tint;
        vertex.mPackedColor = KvPackColor(tint);
    }
    // The vertices were edited directly, so both dirty flags are raised by hand to mark colours
    // and positions as changed.
    mesh->mColorsDirty = 1;
    mesh->mGeometryDirty = 1;
    return mesh;
}

TEST(UICreditsDrawTest, TheOnePassCrossFadeLeavesThePixelsOfTheTwoBlendedQuads) {
    TsUIFrame frame;
    std::string error;
    ASSERT_TRUE(frame.Open(kTsUIFrameWidth, kTsUIFrameHeight, &error))
        << "no off-screen OpenGL renderer: " << error;
    frame.WriteTexture("rust.kvb", kCreditsSlideSide, kCreditsSlideSide, CreditsSolid(0xFFC0581Du));
    frame.WriteTexture("sky.kvb", kCreditsSlideSide, kCreditsSlideSide, CreditsSolid(0xFF2F7FD9u));
    // The top byte is 0x80 here and 0xFF in the other two, so this texture is itself partly
    // transparent, on top of the alpha its quad is given.
    frame.WriteTexture("glass.kvb", kCreditsSlideSide, kCreditsSlideSide, CreditsSolid(0x8060F040u));
    frame.ScanSources();
    KvCamera* camera = gIOruDisplayMgr->GetOverlayCamera();
    ASSERT_NE(camera, nullptr);
    // The left half of the frame has a colour under the slides, the right half is black.
    const std::unique_ptr<KvColorMesh> below = CreditsSlideQuad(nullptr, 255);

    struct Case {
        const char* first;
        const char* second;
        uint8_t firstAlpha;
        uint8_t secondAlpha;
    };
    // The two alphas add up to 255 in four of the cases, as in 170 + 85, but 200 + 128 makes 328,
    // so the pass cannot get by on treating the second as the remainder of the first.
    const Case cases[] = {
        {"rust.kvb", "sky.kvb", 170, 85},   // a third of the way into the fade
        {"rust.kvb", "sky.kvb", 3, 252},    // at its end
        {"rust.kvb", nullptr, 255, 0},      // one slide shown alone
        {"glass.kvb", "sky.kvb", 200, 128}, // a slide that lets the frame through
        {"sky.kvb", "glass.kvb", 64, 191},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.first) + " then " + (c.second ? c.second : "nothing"));
        std::unique_ptr<KvColorMesh> quads[2] = {CreditsSlideQuad(c.first, c.firstAlpha),
                                                 c.second ? CreditsSlideQuad(c.second, c.secondAlpha)
                                                          : nullptr};
        frame.BeginFrame();
        camera->ApplyToRenderer();
        below->Draw(camera, KvComponent::kDrawPass);
        // Read before the slides go on, as the reference for counting the pixels they change.
        const std::vector<uint32_t> under = frame.Pixels();
        // The order matters: the second slide blends over the result of the first. A case without
        // a second slide leaves a null entry, which is skipped.
        for (const std::unique_ptr<KvColorMesh>& quad : quads) {
            if (quad) {
                quad->Draw(camera, KvComponent::kDrawPass);
            }
        }
        const std::vector<uint32_t> blended = frame.Pixels();

        KvCrossFadeQuad fade;
        // These acquisitions are the test's own, apart from those made for the quads, and are
        // given back below once the frame has been read.
        fade.mFirst = KvComponent::AcquireUITexture(KvWString(c.first));
        fade.mSecond = c.second ? KvComponent::AcquireUITexture(KvWString(c.second)) : nullptr;
        fade.mFirstAlpha = c.firstAlpha;
        fade.mSecondAlpha = c.secondAlpha;
        fade.mRight = static_cast<float>(kTsUIFrameWidth);
        fade.mBottom = static_cast<float>(kTsUIFrameHeight);
        // The frame is started afresh and the background drawn again, because the fade must blend
        // over the same pixels the quads did and not over their result.
        frame.BeginFrame();
        camera->ApplyToRenderer();
        below->Draw(camera, KvComponent::kDrawPass);
        EXPECT_TRUE(frame.GetRenderer()->DrawCrossFade(fade));
        const std::vector<uint32_t> onePass = frame.Pixels();
        for (KvSurface* surface : {fade.mFirst, fade.mSecond}) {
            if (surface) {
                gKvRenderer->GetTextureMgr()->ReleaseSurface(surface);
            }
        }
        frame.Dump(std::string("credits_cross_fade_") + c.first);

        // The loop indexes both captures by the size of one, so unequal sizes have to stop the
        // test here.
        ASSERT_EQ(onePass.size(), blended.size());
        int32_t worst = 0;
        size_t changed = 0;
        for (size_t i = 0; i < blended.size(); ++i) {
            // Guards against an empty success: if neither way drew anything, the captures would
            // match with a worst difference of 0, but this count would be 0 too.
            changed += blended[i] != under[i] ? 1 : 0;
            // Each pass isolates one byte of the pixel. For 0xFFC0581D against 0xFFC0591D the
            // shift by 8 gives 0x58 and 0x59, a difference of 1, which still passes. The values
            // are signed so that the subtraction may go below zero.
            for (int shift = 0; shift < 32; shift += 8) {
                const int32_t a = static_cast<int32_t>(blended[i] >> shift & 0xFFu);
                const int32_t b = static_cast<int32_t>(onePass[i] >> shift & 0xFFu);
                worst = std::max(worst, std::abs(a - b));
            }
        }
        EXPECT_EQ(changed, blended.size()) << "the slides cover every pixel";
        EXPECT_LE(worst, 1) << "at most a unit of any channel from the two quads' pixels";
    }
}

} // namespace
