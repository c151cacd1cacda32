#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "framework/interfaces/font_mgr_interface.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvColorMesh;
struct KvColor;

// All text of the menus and the HUD: strings become textured, coloured quads of one glyph
// texture in one mesh, drawn with a single call per flush. The fonts are instances of the glyph
// set of one glyph file.
class FontMgr : public IKvFontMgr {
public:
    // The glyph file, binary despite its name, and its texture.
    static constexpr const char* kGlyphFile = "jp.txt";
    static constexpr const char* kGlyphTexture = "jp.kvb";
    static constexpr int32_t kDefaultCapacity = 1152;
    static constexpr int32_t kCapacitySlack = 128;
    static constexpr int32_t kFontCount = 4;
    // The texture's grid: no glyph past its last cell can be drawn.
    static constexpr int32_t kGridColumns = 51;
    static constexpr int32_t kGridRows = 51;
    // A string queued at 1.1 screens ends a tenth of the screen past the right edge.
    static constexpr float kUnclippedLimit = 0.1f;

    // The program's font manager, made when absent.
    static FontMgr& Instance();
    // Deletes it, with its mesh; the next Instance() makes an empty one.
    static void Destroy();

    FontMgr();
    ~FontMgr() override;
    FontMgr(const FontMgr&) = delete;
    FontMgr& operator=(const FontMgr&) = delete;

    // Text is queued from now on; the queue holds `glyphs` + 128 quads.
    int32_t Initialize(int32_t glyphs);
    // Reads the glyph file found through the data sources and builds the glyph set, the four
    // fonts and the text mesh. The argument is the font resource that was found; the glyphs
    // always come from the glyph file.
    void LoadGlyphSet(const char* fileName);
    // The glyph records of a glyph file into the set; false, logged, when they are damaged.
    // Records past the texture's cells are dropped.
    static bool ReadGlyphFile(KvBinaryReader& in, KvGlyphSet& set);
    // The glyph set every glyph file describes, without glyphs.
    static void SetGlyphSetLayout(KvGlyphSet& set);
    // The inverse of ReadGlyphFile, for the tools and tests.
    static void WriteGlyphFile(KvBinaryWriter& out, const std::vector<KvGlyph>& glyphs);
    // Appends the set; the first one also builds the text mesh.
    void AddGlyphSet(std::unique_ptr<KvGlyphSet> set);

    void AddFont(const KvFont& font);
    void ResolveGlyphSet(KvFont& font) const;
    KvFont* GetFont(int32_t index) override;
    int32_t GetFontCount() const { return static_cast<int32_t>(mFonts.size()); }
    const KvGlyphSet* GetGlyphSet(int32_t index) const;

    // Pixels of the renderer's frame.
    void DrawText(const char16_t* text, float x, float y, uint32_t argb, KvFont* font, uint32_t option1,
                  uint32_t option2, uint32_t option3) override;
    void DrawText(const char16_t* text, int32_t x, int32_t y, const KvColor& color, KvFont* font,
                  int32_t clipWidth);
    void DrawTextNormalized(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                            int32_t screenWidth, int32_t screenHeight, int32_t clipWidth) override;
    void RegisterFont(KvFont* font) override { ResolveGlyphSet(*font); }
    // Through the overlay camera.
    void FlushText() override { FlushText(nullptr); }
    void DiscardText() override { ClearQueue(); }
    // A null camera is the display's overlay camera.
    void FlushText(KvCamera* camera);
    void DrawQueue(KvCamera* camera);
    void ClearQueue();

    bool IsEnabled() const { return mEnabled != 0; }
    int32_t GetQueuedCount() const { return mQueued; }
    int32_t GetCapacity() const { return mCapacity; }
    KvColorMesh* GetMesh() const { return mTextMesh.get(); }

private:
    void BuildTextMesh();
    void DrawTextInPixels(const char16_t* text, float x, float y, uint32_t argb, KvFont* font,
                          int32_t clipWidth);

    std::vector<std::unique_ptr<KvFont>> mFonts;
    std::vector<std::unique_ptr<KvGlyphSet>> mGlyphSets;
    std::unique_ptr<KvColorMesh> mTextMesh;
    uint8_t mEnabled = 0;
    int32_t mQueued = 0;
    int32_t mCapacity = kDefaultCapacity;
};
