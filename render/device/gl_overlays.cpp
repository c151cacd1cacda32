/*
 * Draws the renderer's diagnostics over a finished scene: text lines, a blinking warning sign and
 * a view of how often pixels were drawn. Text ends up in DrawTextW, while the sign and the
 * overdraw view use quads shaped by BuildFlatQuad in unit-square coordinates with y running down;
 * font and meshes are made on first use and kept. DrawStatistics raises mDangerFlag, which
 * DrawDangerSign reads, and UpdateFrameRate supplies the mRateElapsed that moves the blink on.
 * BeginOverdrawCount has to run before the scene and DrawOverdrawView after it, because the first
 * fills the stencil buffer that the second reads.
 */
#include <epoxy/gl.h>

#include <cstdio>
#include <cwchar>

#include "foundation/files/file_name.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "platform/time/time.h"
#include "render/device/gl_renderer.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/renderer/statistics_pages.h"
#include "render/renderer/texture_mgr.h"

namespace {

// The colour of each bit of an overdraw count, lowest first.
const KvColor* OverdrawBandColors() {
    // The index is the pass number k in DrawOverdrawView, so there must be one entry per bit of an
    // 8-bit count. Entry 2 packs to 0xFF00FFDF, since 223 is 0xDF.
    static const KvColor bands[8] = {
        KvColor(0.0f, 0.0f, 1.0f, 1.0f),
        KvColor(1.0f / 255.0f, 140.0f / 255.0f, 254.0f / 255.0f, 1.0f),
        KvColor(0.0f, 1.0f, 223.0f / 255.0f, 1.0f),
        KvColor(1.0f / 255.0f, 254.0f / 255.0f, 39.0f / 255.0f, 1.0f),
        KvColor(147.0f / 255.0f, 1.0f, 0.0f, 1.0f),
        KvColor(1.0f, 191.0f / 255.0f, 0.0f, 1.0f),
        KvColor(254.0f / 255.0f, 102.0f / 255.0f, 0.0f, 1.0f),
        KvColor(1.0f, 0.0f, 0.0f, 1.0f),
    };
    return bands;
}

} // namespace

void KvGLRenderer::DrawTextW(float x, float y, const KvColor* color, const char16_t* text) {
    if (!text || !color) {
        return;
    }
    // The font is set up and registered once; mTextFont keeps ownership and the manager is handed
    // the raw pointer.
    if (!mTextFont) {
        mTextFont = std::make_unique<KvFont>();
        mTextFont->SetDefaults();
        gIKvFontMgr->RegisterFont(mTextFont.get());
    }
    gIKvFontMgr->DrawText(text, x, y, KvPackColor(*color), mTextFont.get(), 0, 0, 0);
}

void KvGLRenderer::DrawText(float x, float y, const KvColor* color, const char* text) {
    if (!text) {
        return;
    }
    std::u16string wide;
    for (; *text; ++text) {
        // Going through unsigned char stops bytes from 0x80 up being sign-extended: 0xE9 becomes
        // U+00E9, not U+FFE9. Each byte becomes one unit, so multi-byte encodings are not decoded.
        wide.push_back(static_cast<char16_t>(static_cast<unsigned char>(*text)));
    }
    DrawTextW(x, y, color, wide.c_str());
}

void KvGLRenderer::UpdateFrameRate() {
    const float now = static_cast<float>(PlatGetMilliseconds()) * 0.001f;
    mRateElapsed = now - mLastRateTime;
    ++mFrameCount;
    // Rate, desktop mode and text are renewed only once more than a second has passed; in between,
    // the stored text is drawn again. For example, 60 frames in 1.001 s give 59.9, shown as 60 but
    // still coloured as below 60.
    if (mRateElapsed > 1.0f) {
        mFrameRate = static_cast<float>(mFrameCount) / (now - mLastRateTime);
        mLastRateTime = now;
        mFrameCount = 0;
        if (Query()) {
            Query()->GetDesktopMode(mAdapters[mCurrentAdapter].mOrdinal, &mDesktopMode);
        }
        char text[kFrameRateTextUnits];
        std::snprintf(text, sizeof text, "%.00f fps (%dx%dx%d)", static_cast<double>(mFrameRate),
                      static_cast<int>(mBackBufferWidth), static_cast<int>(mBackBufferHeight),
                      mDesktopMode.mFormat == kKvFormatX8R8G8B8 ? 32 : 16);
        size_t i = 0;
        // Stopping one unit short of the array leaves room for the terminator written after the
        // loop.
        for (; text[i] && i < kFrameRateTextUnits - 1; ++i) {
            mFrameRateText[i] = static_cast<char16_t>(static_cast<unsigned char>(text[i]));
        }
        mFrameRateText[i] = 0;
    }
    const KvColor& color =
        mFrameRate < 30.0f ? kKvStatsRed : (mFrameRate < 60.0f ? kKvStatsYellow : kKvStatsGreen);
    DrawTextW(4.0f, 0.0f, &color, mFrameRateText);
    DrawTextW(220.0f, 0.0f, &color, mDeviceText);
}

// Expects the corners as bottom left, bottom right, top right, top left, which is the order the
// texture coordinates follow. The triangles 0-2-3 and 0-1-2 share the diagonal from corner 0 to
// corner 2.
void KvGLRenderer::BuildFlatQuad(KvColorMesh& mesh, const float positions[4][3]) {
    if (!mesh.GetMaterial()) {
        mesh.ReplaceMaterial(KvLayeredMaterial::MakeEmpty());
    }
    mesh.SetTriangleCount(2);
    mesh.mPrimitiveCount = 2;
    mesh.SetVertexCount(4);
    static const float kTexCoords[4][2] = {{0.0f, 1.0f}, {1.0f, 1.0f}, {1.0f, 0.0f}, {0.0f, 0.0f}};
    for (uint32_t i = 0; i < 4; ++i) {
        mesh.mVertices[i].mPosition = KvVector3(positions[i][0], positions[i][1], positions[i][2]);
        mesh.SetTexCoordFrom(i, kTexCoords[i], 0);
        mesh.SetVertexIndex(i, i);
    }
    const KvVector3 normal(0.0f, 0.0f, 1.0f);
    mesh.SetTriangle(0, 0, 2, 3, normal, 0.0f);
    mesh.SetTriangle(1, 0, 1, 2, normal, 0.0f);
}

void KvGLRenderer::DrawDangerSign(KvCamera* camera) {
    // Built on the first call even while the flag is clear, so the texture is requested then.
    // Without a surface the sign merely lacks its texture layer.
    if (!mDangerMesh) {
        if (GetTextureMgr()) {
            mDangerSurface = GetTextureMgr()->AcquireSurface(KvFileName("danger_sign01.kvb"), 3, 1);
        }
        mDangerMesh = std::make_unique<KvColorMesh>();
        static const float kPositions[4][3] = {
            {0.25f, 0.75f, 0.0f}, {0.75f, 0.75f, 0.0f}, {0.75f, 0.25f, 0.0f}, {0.25f, 0.25f, 0.0f}};
        BuildFlatQuad(*mDangerMesh, kPositions);
        KvMaterial* material = mDangerMesh->GetMaterial();
        if (mDangerSurface) {
            material->AddLayer(GetTextureCLayer(mDangerSurface, 0, 0, 0));
        }
        material->AddLayer(GetBlendLayer(0, 2, 3));
        material->AddLayer(GetDepthLayer(0, 3, 1, 0, 0));
        mDangerMesh->UpdateTransform();
    }
    if (!mDangerFlag) {
        return;
    }
    mBlinkPhase += mRateElapsed;
    // The phase is kept in [0, 50) and the sign shows in the lower half: 60 wraps to 10 and is
    // drawn, 30 is not.
    while (mBlinkPhase >= 50.0f) {
        mBlinkPhase -= 50.0f;
    }
    if (mBlinkPhase < 25.0f) {
        static const float kCorner[4][3] = {
            {0.9f, 0.133f, 0.0f}, {1.0f, 0.133f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.9f, 0.0f, 0.0f}};
        for (uint32_t i = 0; i < 4; ++i) {
            mDangerMesh->mVertices[i].mPosition = KvVector3(kCorner[i][0], kCorner[i][1], kCorner[i][2]);
        }
        // The corner positions replace those the mesh was built with, and the flag makes the next
        // draw take them up.
        mDangerMesh->mGeometryDirty = 1;
        if (camera) {
            mDangerMesh->Draw(camera, 2);
        }
    }
}

void KvGLRenderer::BeginOverdrawCount() {
    if (!mOverdrawView || !mContext) {
        return;
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    // glClear obeys the stencil mask, so all bits must be writable before the counts are zeroed.
    glStencilMask(0xFFFFFFFFu);
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
    glEnable(GL_STENCIL_TEST);
    glStencilFunc(GL_ALWAYS, 0, 0);
    glStencilMask(0xFFFFFFFFu);
    // Every drawn pixel counts, whether it passes the depth test or not.
    glStencilOp(GL_KEEP, GL_INCR, GL_INCR);
}

void KvGLRenderer::DrawOverdrawView(KvCamera* camera) {
    if (!mOverdrawView || !mContext) {
        return;
    }
    if (!mOverdrawMesh) {
        mOverdrawMesh = std::make_unique<KvColorMesh>();
        static const float kPositions[4][3] = {
            {0.0f, 1.0f, 0.0f}, {1.0f, 1.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
        BuildFlatQuad(*mOverdrawMesh, kPositions);
        KvMaterial* material = mOverdrawMesh->GetMaterial();
        material->AddLayer(GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
        material->AddLayer(GetBlendLayer(0, 2, 3));
        material->AddLayer(GetDepthLayer(0, 3, 1, 0, 0));
        mOverdrawMesh->UpdateTransform();
    }
    glBindFramebuffer(GL_FRAMEBUFFER, mFramebuffer);
    // Freezes the counts, or the full-frame quads below would add to them.
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const KvColor* bands = OverdrawBandColors();
    for (uint32_t k = 0; k < 8; ++k) {
        // Passes where bit k of the count is set. Later passes paint over earlier ones, so the
        // highest set bit wins: a count of 5 (binary 101) is painted in pass 0 and again in pass
        // 2. A count of zero stays black.
        glStencilFunc(GL_NOTEQUAL, 0, 1u << k);
        mOverdrawMesh->SetColorAll(bands[k]);
        mOverdrawMesh->mGeometryDirty = 1;
        mOverdrawMesh->Draw(camera, 2);
    }
    // Left on, the test would mask whatever is drawn next.
    glDisable(GL_STENCIL_TEST);
}

void KvGLRenderer::DrawStatistics() {
    // GL tells nothing of free texture memory: what the categories hold is what is in use.
    uint32_t inUse = 0;
    for (int32_t category = 0; category < 4; ++category) {
        inUse += GetTextureMemory(category);
    }
    const bool over = KvDrawStatisticsPages(*this, GetHeight(), inUse,
                                            [this](float x, float y, const KvColor& color,
                                                   const char16_t* text) { DrawTextW(x, y, &color, text); });
    // The flag is only ever raised here; a result within budget leaves it as it was.
    if (over) {
        mDangerFlag = 1;
    }
}

void KvGLRenderer::ResetFrameStatistics() {
    ZeroFrameCounters();
}
