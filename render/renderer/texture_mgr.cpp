/*
 * Shares surfaces by name and counts who holds them. A request is turned into a key by MakeKey and
 * goes through Acquire, which hands out the surface found in mNames or has a virtual factory
 * operation make one; ReleaseSurface deletes the surface with its last reference. The passes that
 * queue, reload or destroy go through ForEachSurface, so they reach only surfaces in mNames.
 * Palettes are counted too, with a list and numbers of their own.
 */
#include "render/renderer/texture_mgr.h"

#include <algorithm>
#include <string>
#include <unordered_set>
#include <vector>

#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/surfaces/palette.h"
#include "render/surfaces/surface.h"

// Deletes the surfaces whatever their reference counts and, unlike DestroyAllSurfaces, calls
// neither the material state nor ReleasePalette.
KvTextureMgr::~KvTextureMgr() {
    ForEachSurface([](KvSurface* surface) { delete surface; });
    mNames.Clear();
    // Palettes still held outlive the list; they no longer come back to it.
    for (KvPalette* palette : mPalettes) {
        palette->mOwner = nullptr;
    }
    mPalettes.clear();
}

KvRenderer* KvTextureMgr::GetRenderer() const {
    return mRenderer ? mRenderer : gKvRenderer;
}

KvMaterialState* KvTextureMgr::GetMaterialState() const {
    KvRenderer* renderer = GetRenderer();
    return renderer ? renderer->GetMaterialState() : nullptr;
}

// Textures\Rock.Old.TGA becomes rock.old. Files of one base name in different folders therefore
// share a key, and a forward slash is not taken as a separator.
KvString KvTextureMgr::MakeKey(const KvString& fileName) {
    // A scratch surface has no file name at all.
    std::string text = fileName.Chars() ? fileName.Chars() : "";
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; });
    // The folder goes before the extension: in a.b\rock the last dot belongs to the folder, and
    // cutting there first would leave just a.
    const size_t slash = text.rfind('\\');
    if (slash != std::string::npos) {
        text.erase(0, slash + 1);
    }
    const size_t dot = text.rfind('.');
    if (dot != std::string::npos) {
        text.erase(dot);
    }
    return KvString(text.c_str());
}

// The factory runs only when the key is not found, so for a surface already there the type and
// flags of a later request have no effect.
template <typename Make> KvSurface* KvTextureMgr::Acquire(const KvString& key, Make make) {
    KvSurface* surface = mNames.Find(key);
    if (!surface) {
        surface = make();
        if (!surface) {
            return nullptr;
        }
        // A bucket that cannot grow leaves the surface unshared; it is still the caller's.
        mNames.Add(key, surface);
    } else if (surface->mId == 0) {
        // An id of 0 is what ResetSurfaceIds leaves; the surface gets a fresh one when it is next
        // asked for.
        surface->mId = KvSurface::TakeNextId();
    }
    ++surface->mReferenceCount;
    return surface;
}

KvSurface* KvTextureMgr::AcquireSurface(const KvFileName& fileName, uint32_t performanceType,
                                        uint32_t flags) {
    KvString lowered(fileName.Chars());
    lowered.MakeLower();
    return Acquire(MakeKey(fileName), [&] { return MakeFileSurface(lowered, performanceType, flags); });
}

KvSurface* KvTextureMgr::AcquireCubeSurface(const KvString& /*name*/, const KvFileName faceNames[6],
                                            uint32_t performanceType, uint32_t flags) {
    KvString key = MakeKey(faceNames[0]);
    // For a first face sky_ft.tga the key is sky_ftcubemap, which keeps the cube apart from a
    // plain surface of that file.
    key.AppendChars("cubemap");
    key.MakeLower();
    return Acquire(key, [&] { return MakeCubeSurface(key, faceNames, performanceType, flags); });
}

KvSurface* KvTextureMgr::AcquireGeneratedSurface(const KvString& name, uint32_t size, uint8_t byteValue,
                                                 uint32_t wordValue, const uint32_t words[3],
                                                 uint32_t performanceType, uint32_t format) {
    KvString lowered(name);
    lowered.MakeLower();
    return Acquire(MakeKey(name), [&] {
        return MakeGeneratedSurface(lowered, size, byteValue, wordValue, words, performanceType, format);
    });
}

KvSurface* KvTextureMgr::CreateScratchSurface(uint32_t width, uint32_t height, uint32_t performanceType,
                                              uint32_t format) {
    KvSurface* surface = MakeScratchSurface(width, height, performanceType, format);
    if (!surface) {
        return nullptr;
    }
    // With no entry in mNames the passes skip this surface, so its holder must release it:
    // DestroyAllSurfaces will not.
    surface->mName = KvString(("Scratch" + std::to_string(surface->mId)).c_str());
    surface->mReferenceCount = 1;
    return surface;
}

void KvTextureMgr::RegisterSurface(KvSurface* surface) {
    if (surface) {
        mNames.Add(MakeKey(surface->mFileName), surface);
    }
}

// Adds no reference, so the result is good only as long as somebody else holds the surface.
KvSurface* KvTextureMgr::FindSurface(const KvFileName& fileName) const {
    return mNames.Find(MakeKey(fileName));
}

void KvTextureMgr::ReleaseSurface(KvSurface* surface) {
    if (!surface) {
        return;
    }
    // A count already at 0, as RegisterSurface may leave it, is not taken below; that release
    // destroys the surface.
    if (surface->mReferenceCount > 0) {
        --surface->mReferenceCount;
    }
    if (surface->mReferenceCount > 0) {
        return;
    }
    if (KvMaterialState* state = GetMaterialState()) {
        state->RemoveSurface(surface);
    }
    // mFileName has to give the key the surface was entered under for its entry to be found.
    mNames.Remove(MakeKey(surface->mFileName), surface);
    ReleasePalette(surface->mPalette);
    surface->mPalette = nullptr;
    delete surface;
}

// Reference counts are ignored: pointers to these surfaces still held elsewhere are dead
// afterwards.
void KvTextureMgr::DestroyAllSurfaces() {
    KvMaterialState* state = GetMaterialState();
    ForEachSurface([&](KvSurface* surface) {
        if (state) {
            state->RemoveSurface(surface);
        }
        ReleasePalette(surface->mPalette);
        surface->mPalette = nullptr;
        delete surface;
    });
    mNames.Clear();
}

void KvTextureMgr::ResetSurfaceIds() {
    ForEachSurface([](KvSurface* surface) { surface->mId = 0; });
    KvSurface::ResetIdCounter();
}

void KvTextureMgr::QueueSurfaces(uint32_t performanceType) {
    KvMaterialState* state = GetMaterialState();
    ForEachSurface([&](KvSurface* surface) {
        if (performanceType != kPerformanceTypeNotSet && surface->mPerformanceType != performanceType) {
            return;
        }
        if (KvRenderer* renderer = GetRenderer()) {
            // Set for each surface, since a pass over type 4 mixes types.
            renderer->mCurrentCategory = static_cast<int32_t>(surface->mPerformanceType);
        }
        if (state) {
            state->QueueSurface(surface);
        }
    });
}

void KvTextureMgr::Reload(KvSurface* surface) {
    if (surface->mCubeMap) {
        ReloadCubeSurface(surface);
    } else if (!surface->mRenderTarget) {
        ReloadSurface(surface);
    }
}

// Unlike in QueueSurfaces, type 4 is no wildcard here; it matches just the surfaces whose own type
// is 4.
void KvTextureMgr::ReloadSurfaces(uint32_t performanceType) {
    ForEachSurface([&](KvSurface* surface) {
        if (surface->mPerformanceType == performanceType && !surface->mGenerated) {
            Reload(surface);
        }
    });
}

void KvTextureMgr::ReloadForCompressionChange() {
    const KvRenderer* renderer = GetRenderer();
    const bool compressing = renderer && renderer->mCompressTextures;
    ForEachSurface([&](KvSurface* surface) {
        // The choice below reads the first image, so a surface without images must leave here.
        if (surface->mImages.empty()) {
            return;
        }
        // With compression on, the surfaces whose first image asks for it are loaded again; with
        // it off, or without a renderer, those now compressed.
        const bool reload =
            compressing ? surface->mImages[0].mProperties.mCompress != 0 : surface->mCompressed != 0;
        if (reload) {
            Reload(surface);
        }
    });
}

bool KvTextureMgr::AddPalette(KvPalette* palette) {
    if (mPaletteNumberUsed.empty()) {
        mPaletteNumberUsed.assign(kPaletteNumbers, 0);
    }
    // Every number below the hint is taken, so the search starts there.
    while (mLowestFreePalette < kPaletteNumbers && mPaletteNumberUsed[mLowestFreePalette]) {
        ++mLowestFreePalette;
    }
    if (mLowestFreePalette == kPaletteNumbers) {
        return false;
    }
    mPaletteNumberUsed[mLowestFreePalette] = 1;
    palette->mNumber = static_cast<int32_t>(mLowestFreePalette);
    palette->mReferenceCount = 1;
    palette->mOwner = this;
    mPalettes.push_back(palette);
    return true;
}

void KvTextureMgr::ReleasePalette(KvPalette* palette) {
    if (!palette) {
        return;
    }
    if (--palette->mReferenceCount >= 1) {
        return;
    }
    const auto it = std::find(mPalettes.begin(), mPalettes.end(), palette);
    if (it != mPalettes.end()) {
        mPalettes.erase(it);
        // A negative number turns into a huge one and fails the range check.
        const auto number = static_cast<uint32_t>(palette->mNumber);
        if (number < mPaletteNumberUsed.size()) {
            mPaletteNumberUsed[number] = 0;
            // With 0, 1 and 2 in use, releasing 0 moves the hint back to 0; the next palette gets
            // 0 and the one after it 3.
            mLowestFreePalette = std::min(mLowestFreePalette, number);
        }
    }
    delete palette;
}

const KvTextureMgr::DetailRecord& KvTextureMgr::GetDetailRecord(uint32_t performanceType) const {
    // Types past the records read the last one rather than past them.
    return mDetail[std::min(performanceType, kPerformanceTypeCount - 1)];
}

// A type past the records is ignored, so type 4, which reads record 3, cannot overwrite it.
void KvTextureMgr::SetDetailRecord(uint32_t performanceType, const DetailRecord& record) {
    if (performanceType < kPerformanceTypeCount) {
        mDetail[performanceType] = record;
    }
}

template <typename Visit> void KvTextureMgr::ForEachSurface(Visit visit) const {
    // A copy first: a visit may release what it is given.
    // A surface registered under two keys is visited once.
    std::vector<KvSurface*> surfaces;
    std::unordered_set<KvSurface*> seen;
    for (uint32_t bucket = 0; bucket < kKvNameTableBuckets; ++bucket) {
        for (const auto& entry : mNames.Bucket(bucket)) {
            if (seen.insert(entry.mValue).second) {
                surfaces.push_back(entry.mValue);
            }
        }
    }
    // A visit may delete the surface it is given but no other, since the copy could still hold
    // that pointer.
    for (KvSurface* surface : surfaces) {
        visit(surface);
    }
}
