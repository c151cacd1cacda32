#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "render/models/name_table.h"

class KvMaterialState;
class KvPalette;
class KvRenderer;
class KvSurface;

// The renderer's registry of shared texture surfaces: the first request for a file makes the
// surface through the device's factory operations, later ones share it, and the reference count
// decides when it goes. It never talks to the device itself.
class KvTextureMgr {
public:
    // How many halvings an image of a performance type gets when it loads.
    struct DetailRecord {
        int32_t mThreshold = 0;
        int32_t mHalvingsAbove = 0;
        int32_t mHalvingsAtOrBelow = 0;
    };
    static constexpr uint32_t kPerformanceTypeCount = 4;
    // The performance type of a surface nobody gave one.
    static constexpr uint32_t kPerformanceTypeNotSet = 4;
    static constexpr uint32_t kPaletteNumbers = 16384;

    KvTextureMgr() = default;
    // Destroys the surfaces still registered; the palettes stay their holders'.
    virtual ~KvTextureMgr();
    KvTextureMgr(const KvTextureMgr&) = delete;
    KvTextureMgr& operator=(const KvTextureMgr&) = delete;

    // The factory: each returns a new surface with no references, or null.
    // colorFormat 3: 16-bit A1R5G5B5 entries, 1: 32-bit entries (bytes alpha, red, green, blue).
    virtual KvPalette* MakePalette(const uint8_t* colors, uint32_t count, uint32_t colorFormat) = 0;
    virtual KvSurface* MakeFileSurface(const KvString& fileName, uint32_t performanceType,
                                       uint32_t flags) = 0;
    virtual KvSurface* MakeCubeSurface(const KvString& key, const KvFileName faceNames[6],
                                       uint32_t performanceType, uint32_t flags) = 0;
    virtual KvSurface* MakeScratchSurface(uint32_t width, uint32_t height, uint32_t performanceType,
                                          uint32_t format) = 0;
    virtual KvSurface* MakeGeneratedSurface(const KvString& name, uint32_t size, uint8_t byteValue,
                                            uint32_t wordValue, const uint32_t words[3],
                                            uint32_t performanceType, uint32_t format) = 0;
    virtual KvSurface* MakeRenderTarget(uint32_t width, uint32_t height, uint32_t performanceType) = 0;
    virtual void ReloadSurface(KvSurface* surface) = 0;
    virtual void ReloadCubeSurface(KvSurface* surface) = 0;

    KvSurface* AcquireSurface(const KvFileName& fileName, uint32_t performanceType, uint32_t flags);
    // Keyed by the first face; the name takes no part.
    KvSurface* AcquireCubeSurface(const KvString& name, const KvFileName faceNames[6],
                                  uint32_t performanceType, uint32_t flags);
    KvSurface* AcquireGeneratedSurface(const KvString& name, uint32_t size, uint8_t byteValue,
                                       uint32_t wordValue, const uint32_t words[3], uint32_t performanceType,
                                       uint32_t format);
    // A private surface named "Scratch<id>", one reference, not in the name table.
    KvSurface* CreateScratchSurface(uint32_t width, uint32_t height, uint32_t performanceType,
                                    uint32_t format);
    // Enters the surface under the key of its file name, references unchanged.
    void RegisterSurface(KvSurface* surface);
    KvSurface* FindSurface(const KvFileName& fileName) const;
    // The last release takes the surface out of the streaming queue and destroys it.
    void ReleaseSurface(KvSurface* surface);
    void DestroyAllSurfaces();
    void ResetSurfaceIds();
    // Every registered surface of the type (of any type for 4) goes to the streaming queue.
    void QueueSurfaces(uint32_t performanceType);
    // Loads the surfaces of the type again, except generated surfaces and render targets.
    void ReloadSurfaces(uint32_t performanceType);
    void ReloadForCompressionChange();
    // The last release unlinks the palette and destroys it.
    void ReleasePalette(KvPalette* palette);

    // Lower-cased base name: after the last backslash, before the last '.'.
    static KvString MakeKey(const KvString& fileName);

    const DetailRecord& GetDetailRecord(uint32_t performanceType) const;
    void SetDetailRecord(uint32_t performanceType, const DetailRecord& record);
    size_t GetPaletteCount() const { return mPalettes.size(); }

    // The renderer whose material state and switches the passes use; gKvRenderer when none.
    void SetRenderer(KvRenderer* renderer) { mRenderer = renderer; }

    KvFileName mFallbackFileName;

protected:
    KvRenderer* GetRenderer() const;
    KvMaterialState* GetMaterialState() const;
    // The factory adds what it made; false when no number is free.
    bool AddPalette(KvPalette* palette);
    const std::list<KvPalette*>& GetPalettes() const { return mPalettes; }

private:
    // The acquire steps after the key: shared when found, made by `make` and entered otherwise.
    template <typename Make> KvSurface* Acquire(const KvString& key, Make make);
    void Reload(KvSurface* surface);
    template <typename Visit> void ForEachSurface(Visit visit) const;

    KvRenderer* mRenderer = nullptr;
    KvNameTable<KvSurface> mNames;
    std::list<KvPalette*> mPalettes;
    std::vector<uint8_t> mPaletteNumberUsed;
    uint32_t mLowestFreePalette = 0;
    DetailRecord mDetail[kPerformanceTypeCount];
};
