/*
 * Turns strings into textured quads that collect in one preallocated mesh until a flush draws them
 * together. LoadGlyphSet reads the glyph records, stores the set, builds the mesh and adds fonts
 * that point to the set. The draw calls convert pixels to fractions of the screen and append four
 * vertices per visible glyph at mQueued, the count shared by queueing, drawing and clearing.
 * Initialize has to come before the first glyph set, since the mesh takes its size from mCapacity
 * when it is built.
 */
#include "ui/framework/font_mgr.h"

#include <limits>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "render/camera/camera.h"
#include "render/images/color.h"
#include "render/materials/material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"

namespace {

std::unique_ptr<FontMgr> gFontMgr;

// Each glyph record: code, two skipped words, width, one more skipped word.
constexpr size_t kGlyphRecordBytes = 20;
constexpr uint32_t kTextDrawPass = 3;
constexpr uint32_t kTextTextureStage = 4;
constexpr uint32_t kTextTextureUsage = 3;
constexpr uint32_t kTextTextureFlags = 1;
constexpr float kTextDepth = 1.0f;

// A size given by the caller wins, then the renderer's; 0 means neither is known, and the callers
// draw nothing.
float ScreenSide(int32_t given, uint32_t renderer) {
    if (given > 0) {
        return static_cast<float>(given);
    }
    return renderer ? static_cast<float>(renderer) : 0.0f;
}

} // namespace

FontMgr& FontMgr::Instance() {
    if (!gFontMgr) {
        gFontMgr = std::make_unique<FontMgr>();
    }
    return *gFontMgr;
}

void FontMgr::Destroy() {
    gFontMgr.reset();
}

FontMgr::FontMgr() = default;

FontMgr::~FontMgr() {
    if (mTextMesh) {
        mTextMesh->ReleaseDeviceResources();
    }
}

// Sets the limit without touching a mesh that already exists. 1024 gives 1152 quads; 0 or a
// negative number gives the slack alone, 128.
int32_t FontMgr::Initialize(int32_t glyphs) {
    mEnabled = 1;
    mCapacity = glyphs > 0 ? glyphs + kCapacitySlack : kCapacitySlack;
    return 0;
}

// The name is what ResolveGlyphSet compares with a font's. 51 cells of 10 pixels take 510 of the
// texture's 512 in each direction.
void FontMgr::SetGlyphSetLayout(KvGlyphSet& set) {
    set.mName = "0";
    set.mColumns = kGridColumns;
    set.mRows = kGridRows;
    set.mFixedAdvance = 10;
    set.mGlyphHeight = 10;
    set.mCellWidth = 10;
    set.mCellHeight = 10;
    set.mAdjustX = 0;
    set.mAdjustY = 0;
    set.mUnused = 0;
    set.mLinePitch = 10;
    set.mTextureWidth = 512.0f;
    set.mTextureHeight = 512.0f;
    set.mOriginX = 0.0f;
    set.mOriginY = 0.0f;
}

bool FontMgr::ReadGlyphFile(KvBinaryReader& in, KvGlyphSet& set) {
    const size_t countAt = in.Position();
    const uint32_t count = in.ReadU32();
    if (!in.Ok()) {
        KvLog("FontMgr::LoadGlyphSet: [", in.Source(), "] is cut short at offset ", countAt,
              " before its glyph count; no glyphs are read");
        return false;
    }
    // Checked before the reserve and the loop, so a damaged count can neither ask for huge memory
    // nor read past the end: 2147483647 glyphs with 3 bytes left are refused here.
    if (!in.CheckCount(count, kGlyphRecordBytes, std::numeric_limits<uint32_t>::max())) {
        KvLog("FontMgr::LoadGlyphSet: [", in.Source(), "] holds ", in.Remaining(), " bytes after offset ",
              countAt, ", too few for its ", count, " glyphs; no glyphs are read");
        return false;
    }
    const uint32_t cells =
        static_cast<uint32_t>(set.mColumns > 0 && set.mRows > 0 ? set.mColumns * set.mRows : 0);
    set.mGlyphs.clear();
    set.mGlyphs.reserve(count < cells ? count : cells);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = in.ReadU32();
        in.ReadU32();
        in.ReadU32();
        const uint32_t width = in.ReadU32();
        in.ReadU32();
        // Surplus records are still read, which leaves the reader at the end of the table. With
        // 2601 cells, 4 of 2605 glyphs are lost.
        if (i < cells) {
            // Just the low 16 bits of the code and the low 8 of the width are kept, so a width
            // word of 0x106 becomes 6.
            set.mGlyphs.push_back(
                {static_cast<uint16_t>(code & 0xFFFFu), 0, static_cast<uint8_t>(width & 0xFFu)});
        }
    }
    if (count > cells) {
        KvLog("FontMgr::LoadGlyphSet: [", in.Source(), "] has ", count, " glyphs, the texture only ", cells,
              " cells; the glyphs past them are dropped");
    }
    return in.Ok();
}

// When the file can't be opened or read, this returns before anything is added, so earlier sets
// and fonts stay as they were.
void FontMgr::LoadGlyphSet(const char* /*fileName*/) {
    KvFileName name;
    name.FindNamed(KvString(kGlyphFile));
    const bool found = name.IsFound();
    KvMappedFile file;
    const uint8_t* view = found ? file.Open(name.Chars(), false) : nullptr;
    if (!view) {
        KvLog("ERROR: cannot open ", found ? name.Chars() : "", " for read.");
        return;
    }
    auto set = std::make_unique<KvGlyphSet>();
    SetGlyphSetLayout(*set);
    KvBinaryReader in(view, file.GetSize(), name.Chars());
    if (!ReadGlyphFile(in, *set)) {
        return;
    }
    // The set goes in before the fonts, because AddFont looks its glyph set up at once and does
    // not try again later.
    AddGlyphSet(std::move(set));
    for (int32_t i = 0; i < kFontCount; ++i) {
        KvFont font;
        font.SetDefaults();
        AddFont(font);
    }
}

void FontMgr::AddGlyphSet(std::unique_ptr<KvGlyphSet> set) {
    if (!set) {
        return;
    }
    set->IndexCodes();
    mGlyphSets.push_back(std::move(set));
    if (!mTextMesh) {
        BuildTextMesh();
    }
}

void FontMgr::WriteGlyphFile(KvBinaryWriter& out, const std::vector<KvGlyph>& glyphs) {
    out.WriteU32(static_cast<uint32_t>(glyphs.size()));
    for (const KvGlyph& glyph : glyphs) {
        out.WriteU32(glyph.mCode);
        out.WriteU32(0);
        out.WriteU32(0);
        out.WriteU32(glyph.mWidth);
        out.WriteU32(0);
    }
}

void FontMgr::BuildTextMesh() {
    if (mTextMesh) {
        mTextMesh->ReleaseDeviceResources();
    }
    mTextMesh = std::make_unique<KvColorMesh>();
    KvColorMesh& mesh = *mTextMesh;
    mesh.mDynamic = 1;
    const auto quads = static_cast<uint32_t>(mCapacity);
    mesh.SetVertexCount(4 * quads);
    mesh.SetTriangleCount(2 * quads);
    const KvVector3 facing(0.0f, 0.0f, 1.0f);
    for (uint32_t k = 0; k < quads; ++k) {
        const uint32_t v = 4 * k;
        // Vertices of a quad run top left, top right, bottom left, bottom right, the order
        // DrawTextNormalized fills them in. Quad 1 owns vertices 4 to 7 and triangles 6, 7, 4 and
        // 7, 5, 4.
        mesh.SetTriangle(2 * k, v + 2, v + 3, v, facing, 0.0f);
        mesh.SetTriangle(2 * k + 1, v + 3, v + 1, v, facing, 0.0f);
    }
    mesh.mVerticesInUse = 0;
    mesh.mPrimitiveCount = 0;
    KvMaterial* material = mesh.GetMaterial();
    // The geometry is ready by here, so text can be queued without a renderer; only the material
    // layers need one.
    if (!material || !gKvRenderer) {
        return;
    }
    material->ClearLayers();
    material->AddLayer(gKvRenderer->GetBlendLayer(0, 2, 3));
    material->AddLayer(gKvRenderer->GetDepthLayer(0, 3, 1, 0, 0));
    material->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    KvSurface* surface =
        textures ? textures->AcquireSurface(KvFileName(kGlyphTexture), kTextTextureUsage, kTextTextureFlags)
                 : nullptr;
    material->AddLayer(gKvRenderer->GetTextureCLayer(surface, kTextTextureStage, 0, 0));
    if (surface) {
        textures->ReleaseSurface(surface);
    }
    mesh.RefreshMaterialState();
}

// Each font gets its own allocation, so a pointer from GetFont stays valid when mFonts grows.
void FontMgr::AddFont(const KvFont& font) {
    auto copy = std::make_unique<KvFont>(font);
    ResolveGlyphSet(*copy);
    mFonts.push_back(std::move(copy));
}

// The first set of that name wins, and the font gets a plain pointer to a set the manager keeps
// owning. Without a match the font's pointer is left as it was.
void FontMgr::ResolveGlyphSet(KvFont& font) const {
    for (const auto& set : mGlyphSets) {
        if (set->mName == font.mName) {
            font.mGlyphSet = set.get();
            return;
        }
    }
}

// A bad index falls back to font 0 so that text still shows; null comes back just when there are
// no fonts.
KvFont* FontMgr::GetFont(int32_t index) {
    if (mFonts.empty()) {
        return nullptr;
    }
    if (index < 0 || index >= static_cast<int32_t>(mFonts.size())) {
        return mFonts[0].get();
    }
    return mFonts[static_cast<size_t>(index)].get();
}

const KvGlyphSet* FontMgr::GetGlyphSet(int32_t index) const {
    if (index < 0 || index >= static_cast<int32_t>(mGlyphSets.size())) {
        return nullptr;
    }
    return mGlyphSets[static_cast<size_t>(index)].get();
}

void FontMgr::DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                       uint32_t /*option1*/, uint32_t /*option2*/, uint32_t /*option3*/) {
    DrawTextInPixels(text, x, y, argb, font, 0);
}

void FontMgr::DrawText(const char16_t* text, int32_t x, int32_t y, const KvColor& color, KvFont* font,
                       int32_t clipWidth) {
    DrawTextInPixels(text, static_cast<float>(x), static_cast<float>(y), KvPackColor(color), font, clipWidth);
}

// Pixels are of the renderer's frame whatever screen a caller has in mind.
void FontMgr::DrawTextInPixels(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                               int32_t clipWidth) {
    if (!mEnabled || !gKvRenderer) {
        return;
    }
    const float w = ScreenSide(0, gKvRenderer->GetWidth());
    const float h = ScreenSide(0, gKvRenderer->GetHeight());
    if (w <= 0.0f || h <= 0.0f) {
        return;
    }
    // Zero sizes make DrawTextNormalized use the renderer's size again, the one divided by here: x
    // 32 of 640 becomes 0.05 and lands on pixel 32.
    DrawTextNormalized(text, x / w, y / h, argb, font, 0, 0, clipWidth);
}

void FontMgr::DrawTextNormalized(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                                 int32_t screenWidth, int32_t screenHeight, int32_t clipWidth) {
    if (!mEnabled || !text || !font || !font->mGlyphSet || !mTextMesh) {
        return;
    }
    const float w = ScreenSide(screenWidth, gKvRenderer ? gKvRenderer->GetWidth() : 0);
    const float h = ScreenSide(screenHeight, gKvRenderer ? gKvRenderer->GetHeight() : 0);
    if (w <= 0.0f || h <= 0.0f) {
        return;
    }
    const float lineHeight = font->GetLineHeight() / h;
    const float xs = 1.0f / w;
    // Drops a string wholly off the screen before a quad is made. The bounds are strict: x = 1.0
    // passes, while 14 pixels of text at -0.03 of 640 end near -5 and are dropped.
    if (x + font->GetTextWidth(text) / w < 0.0f || x > 1.0f || y + lineHeight < 0.0f || y > 1.0f) {
        return;
    }
    const float limit = clipWidth > 0 ? x + static_cast<float>(clipWidth) * xs : 1.0f + kUnclippedLimit;
    const float spacing = font->mFixedSize ? 0.0f : static_cast<float>(font->mSpacing) * xs;
    KvColor color;
    color.SetFromARGB(argb);
    std::vector<KvColorVertex>& vertices = mTextMesh->mVertices;
    const auto quads = static_cast<int32_t>(vertices.size() / 4);
    // The smaller of the two counts, because Initialize can change mCapacity after the mesh was
    // built, and writing past its vertices must not happen.
    const int32_t capacity = mCapacity < quads ? mCapacity : quads;
    float cursor = x;
    for (const char16_t* c = text; *c; ++c) {
        // One search of the glyph table serves the advance and the rectangle.
        const int32_t glyph = *c == u' ' ? 0 : font->FindGlyph(*c);
        const float advance = static_cast<float>(font->GetCharWidthAt(*c, glyph)) * xs;
        if (*c != u' ') {
            // Ends the whole string, not just this glyph; quads already queued stay. Under a clip
            // of 25 pixels, fixed cells ending at 10 and 20 fit and the one ending at 30 stops it.
            if (mQueued >= capacity || cursor + advance >= limit) {
                return;
            }
            float left = 0.0f;
            float top = 0.0f;
            float right = 0.0f;
            float bottom = 0.0f;
            font->GetGlyphRectAt(glyph, &left, &top, &right, &bottom);
            // OpenGL samples each pixel at its centre: corners on whole pixels cover exactly the
            // glyph's pixels, with no half-pixel shift.
            const float xsOf[4] = {cursor, cursor + advance, cursor, cursor + advance};
            const float ysOf[4] = {y, y, y + lineHeight, y + lineHeight};
            const float us[4] = {left, right, left, right};
            const float vs[4] = {top, top, bottom, bottom};
            // Quads follow those of earlier strings: with 3 queued, this one fills vertices 12 to
            // 15.
            const size_t first = static_cast<size_t>(mQueued) * 4;
            for (size_t corner = 0; corner < 4; ++corner) {
                KvColorVertex& vertex = vertices[first + corner];
                vertex.mPosition = KvVector3(xsOf[corner], ysOf[corner], kTextDepth);
                vertex.mTexCoords[0][0] = us[corner];
                vertex.mTexCoords[0][1] = vs[corner];
                vertex.mColor = color;
                vertex.mPackedColor = argb;
            }
            mTextMesh->mTexCoordsDirty = 1;
            mTextMesh->mColorsDirty = 1;
            ++mQueued;
        }
        cursor += advance + spacing;
    }
}

// The queue is emptied even if nothing could be drawn, so text never carries over into the next
// flush.
void FontMgr::FlushText(KvCamera* camera) {
    DrawQueue(camera);
    ClearQueue();
}

// Leaves the queue in place, so the same text can be drawn again until ClearQueue runs.
void FontMgr::DrawQueue(KvCamera* camera) {
    if (mQueued <= 0 || !mTextMesh) {
        return;
    }
    if (!camera) {
        camera = gIOruDisplayMgr->GetOverlayCamera();
    }
    if (!camera) {
        return;
    }
    mTextMesh->mVerticesInUse = static_cast<uint32_t>(4 * mQueued);
    mTextMesh->mPrimitiveCount = static_cast<uint32_t>(2 * mQueued);
    mTextMesh->mGeometryDirty = 1;
    camera->ApplyToRenderer();
    mTextMesh->Draw(camera, kTextDrawPass);
    camera->UpdateTransform();
}

void FontMgr::ClearQueue() {
    if (mTextMesh && mQueued > 0) {
        std::vector<KvColorVertex>& vertices = mTextMesh->mVertices;
        const size_t used = static_cast<size_t>(mQueued) * 4;
        for (size_t i = 0; i < used && i < vertices.size(); ++i) {
            // Shrinks the used quads to a single point, where they cover no pixels, so old text
            // can't show up in a later draw.
            vertices[i].mPosition = KvVector3(0.0f, 0.0f, 0.0f);
        }
        mTextMesh->mVerticesInUse = 0;
        mTextMesh->mPrimitiveCount = 0;
    }
    mQueued = 0;
}
