/*
 * Gives the render layers their reference-counted end, their shared prototypes, their stream form
 * and, for layers with textures, the hold on their surfaces. Plain layers go through the ReadBody
 * and WriteBody overloads for their value type; texture layers read a name and a category per
 * entry and get the surface from the renderer's texture manager. Names, holds and surfaces run in
 * parallel by entry index, and a hold records how a surface was gained, so that ReleaseEntry can
 * give it back the same way. Reading must follow the field order of writing, since the stream
 * carries no field tags.
 */
#include "render/layers/render_layer.h"

#include <type_traits>

#include "foundation/files/file_name.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/layer_registry.h"
#include "render/layers/render_state_defaults.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

namespace {

// Every entry of a list body takes at least its name's length word and its category.
constexpr size_t kListEntryBytes = 8;
// No material combines more than a handful of textures: a larger count is damage, not data.
constexpr uint32_t kMaxListEntries = 256;
constexpr uint32_t kMaxListValues = 4096;

void ReadRgba(KvBinaryReader& in, KvColor& color) {
    color.r = in.ReadF32();
    color.g = in.ReadF32();
    color.b = in.ReadF32();
    color.a = in.ReadF32();
}

void WriteRgba(KvBinaryWriter& out, const KvColor& color) {
    out.WriteF32(color.r);
    out.WriteF32(color.g);
    out.WriteF32(color.b);
    out.WriteF32(color.a);
}

// The overload is chosen by the value type. The order here is the stored order, so a change must
// be made in the matching WriteBody too.
void ReadBody(KvBinaryReader& in, KvBlendValues& v) {
    v.mEnable = in.ReadU32();
    v.mSource = in.ReadU32();
    v.mDestination = in.ReadU32();
}

void WriteBody(KvBinaryWriter& out, const KvBlendValues& v) {
    out.WriteU32(v.mEnable);
    out.WriteU32(v.mSource);
    out.WriteU32(v.mDestination);
}

void ReadBody(KvBinaryReader& in, KvModeValues& v) {
    v.mMode = in.ReadU32();
}

void WriteBody(KvBinaryWriter& out, const KvModeValues& v) {
    out.WriteU32(v.mMode);
}

void ReadBody(KvBinaryReader& in, KvFogValues& v) {
    v.mMode = in.ReadU32();
    v.mRed = in.ReadU32();
    v.mGreen = in.ReadU32();
    v.mBlue = in.ReadU32();
    v.mStart = in.ReadF32();
    v.mEnd = in.ReadF32();
    v.mDensity = in.ReadF32();
}

void WriteBody(KvBinaryWriter& out, const KvFogValues& v) {
    out.WriteU32(v.mMode);
    out.WriteU32(v.mRed);
    out.WriteU32(v.mGreen);
    out.WriteU32(v.mBlue);
    out.WriteF32(v.mStart);
    out.WriteF32(v.mEnd);
    out.WriteF32(v.mDensity);
}

void ReadBody(KvBinaryReader& in, KvMaterialValues& v) {
    ReadRgba(in, v.mColors.mDiffuse);
    ReadRgba(in, v.mColors.mAmbient);
    ReadRgba(in, v.mColors.mSpecular);
    ReadRgba(in, v.mColors.mEmissive);
    v.mColors.mPower = in.ReadF32();
}

void WriteBody(KvBinaryWriter& out, const KvMaterialValues& v) {
    WriteRgba(out, v.mColors.mDiffuse);
    WriteRgba(out, v.mColors.mAmbient);
    WriteRgba(out, v.mColors.mSpecular);
    WriteRgba(out, v.mColors.mEmissive);
    out.WriteF32(v.mColors.mPower);
}

void ReadBody(KvBinaryReader& in, KvColorValues& v) {
    v.mValue = in.ReadU32();
    ReadRgba(in, v.mColor);
    v.mFactor = in.ReadF32();
}

void WriteBody(KvBinaryWriter& out, const KvColorValues& v) {
    out.WriteU32(v.mValue);
    WriteRgba(out, v.mColor);
    out.WriteF32(v.mFactor);
}

// The bias is not stored: it keeps what the layer had.
void ReadBody(KvBinaryReader& in, KvDepthValues& v) {
    v.mEnable = in.ReadU32();
    v.mFunction = in.ReadU32();
    v.mWrite = in.ReadU32();
}

// Depth layers that differ in bias alone write the same 12 bytes.
void WriteBody(KvBinaryWriter& out, const KvDepthValues& v) {
    out.WriteU32(v.mEnable);
    out.WriteU32(v.mFunction);
    out.WriteU32(v.mWrite);
}

void ReadBody(KvBinaryReader& in, KvAlphaTestValues& v) {
    v.mEnable = in.ReadU32();
    v.mFunction = in.ReadU32();
    v.mReference = in.ReadU8();
}

void WriteBody(KvBinaryWriter& out, const KvAlphaTestValues& v) {
    out.WriteU32(v.mEnable);
    out.WriteU32(v.mFunction);
    out.WriteU8(v.mReference);
}

// The texture layers read and write their bodies themselves.
void ReadBody(KvBinaryReader& /*in*/, KvTexturePassValues& /*v*/) {}
void WriteBody(KvBinaryWriter& /*out*/, const KvTexturePassValues& /*v*/) {}
void ReadBody(KvBinaryReader& /*in*/, KvTextureStageValues& /*v*/) {}
void WriteBody(KvBinaryWriter& /*out*/, const KvTextureStageValues& /*v*/) {}
void ReadBody(KvBinaryReader& /*in*/, KvTextureListValues& /*v*/) {}
void WriteBody(KvBinaryWriter& /*out*/, const KvTextureListValues& /*v*/) {}

// The surface entries of the texture-bearing values, and a pass's three stage values.
size_t EntryCount(const KvTexturePassValues& /*v*/) {
    return 1;
}
size_t EntryCount(const KvTextureStageValues& /*v*/) {
    return 1;
}
size_t EntryCount(const KvTextureListValues& v) {
    return v.mSurfaces.size();
}
KvSurface*& EntrySurface(KvTexturePassValues& v, size_t /*i*/) {
    return v.mSurface;
}
KvSurface*& EntrySurface(KvTextureStageValues& v, size_t /*i*/) {
    return v.mSurface;
}
KvSurface*& EntrySurface(KvTextureListValues& v, size_t i) {
    return v.mSurfaces[i];
}
// Turns n = 0, 1, 2 into the three values, so Read and Write can loop over either value type; here
// the names start at mValue1, in the stage values at mValue0. n must be below 3. The array is
// local, but the pointers in it point into v and stay good after the return.
uint32_t* StageWords(KvTexturePassValues& v, size_t n) {
    uint32_t* words[] = {&v.mValue1, &v.mValue2, &v.mValue3};
    return words[n];
}
uint32_t* StageWords(KvTextureStageValues& v, size_t n) {
    uint32_t* words[] = {&v.mValue0, &v.mValue1, &v.mValue2};
    return words[n];
}

// The word none with category 0 stands for an entry without a surface; Read takes that name as
// nothing to acquire.
void WriteEntryName(KvBinaryWriter& out, const KvSurface* surface) {
    if (surface) {
        WriteKvString(out, surface->mFileName);
        out.WriteU32(surface->mPerformanceType);
    } else {
        WriteKvString(out, KvString("none"));
        out.WriteU32(0);
    }
}

void ReadWords(KvBinaryReader& in, std::vector<uint32_t>& words) {
    const uint32_t count = in.ReadU32();
    // Dividing the bytes left avoids the overflow that count * 4 could have: with 10 bytes left, a
    // count of 3 is refused. Nothing is returned here, so the skip past the end is how a bad count
    // reaches the caller's Ok() check; words keeps its old contents.
    if (count > kMaxListValues || count > in.Remaining() / 4) {
        in.Skip(in.Remaining() + 1);
        return;
    }
    words.resize(count);
    for (uint32_t& word : words) {
        word = in.ReadU32();
    }
}

void WriteWords(KvBinaryWriter& out, const std::vector<uint32_t>& words) {
    out.WriteU32(static_cast<uint32_t>(words.size()));
    for (uint32_t word : words) {
        out.WriteU32(word);
    }
}

} // namespace

void KvRenderLayer::Release() {
    // A layer nobody has referenced stays alive in its registry; without this test the count would
    // be lowered from zero.
    if (mRefCount == 0) {
        return;
    }
    if (--mRefCount == 0) {
        // The registry and the defaults must drop their pointers before the delete, or they would
        // keep one to freed memory. mRegistry is null once the layer was removed or its registry
        // has gone.
        if (mRegistry) {
            mRegistry->Remove(this);
        }
        gKvRenderStateDefaults.Forget(this);
        delete this;
    }
}

// The prototype is a static object, so it must not reach the delete in Release. The reference
// taken here keeps its count at 1 or more as long as callers release no more than they add.
template <uint32_t TypeNumber, class ValueType>
KvValueLayer<TypeNumber, ValueType>* KvValueLayer<TypeNumber, ValueType>::Prototype() {
    static KvValueLayer* const prototype = [] {
        static KvValueLayer layer;
        layer.AddRef();
        return &layer;
    }();
    return prototype;
}

template <uint32_t TypeNumber, class ValueType>
bool KvValueLayer<TypeNumber, ValueType>::Read(KvBinaryReader& in) {
    // The values are filled in before the reader is checked, so after a false return they may be
    // partly changed.
    ReadBody(in, mValues);
    return in.Ok();
}

template <uint32_t TypeNumber, class ValueType>
bool KvValueLayer<TypeNumber, ValueType>::Write(KvBinaryWriter& out) const {
    WriteBody(out, mValues);
    return true;
}

template <uint32_t TypeNumber, class ValueType> KvTextureLayer<TypeNumber, ValueType>::KvTextureLayer() {
    mTextureNames.resize(EntryCount(this->mValues));
    mHolds.resize(EntryCount(this->mValues), kHoldNone);
}

// Each given surface gets one reference and the hold kHoldCounted; a null one gets an empty name
// and kHoldNone, which keeps the indexes in step. Surfaces {wall, null} give holds {counted,
// none}.
template <uint32_t TypeNumber, class ValueType>
KvTextureLayer<TypeNumber, ValueType>::KvTextureLayer(const ValueType& values)
    : KvValueLayer<TypeNumber, ValueType>(values) {
    for (size_t i = 0; i < EntryCount(this->mValues); ++i) {
        KvSurface* surface = EntrySurface(this->mValues, i);
        if (surface) {
            ++surface->mReferenceCount;
            // The file name, by which AcquireTextures can get the surface again.
            mTextureNames.push_back(surface->mFileName.IsEmpty() ? surface->mName : surface->mFileName);
            mHolds.push_back(kHoldCounted);
        } else {
            mTextureNames.emplace_back();
            mHolds.push_back(kHoldNone);
        }
    }
}

template <uint32_t TypeNumber, class ValueType> KvTextureLayer<TypeNumber, ValueType>::~KvTextureLayer() {
    // Surfaces counted by the layer must still exist here, as their count is lowered directly.
    ReleaseTextures();
}

template <uint32_t TypeNumber, class ValueType>
KvTextureLayer<TypeNumber, ValueType>* KvTextureLayer<TypeNumber, ValueType>::Prototype() {
    static KvTextureLayer* const prototype = [] {
        static KvTextureLayer layer;
        layer.AddRef();
        return &layer;
    }();
    return prototype;
}

template <uint32_t TypeNumber, class ValueType>
void KvTextureLayer<TypeNumber, ValueType>::ReleaseEntry(size_t index) {
    // Gives the surface back the way it was gained: a counted one by lowering its count, an
    // acquired one through the texture manager. A pointer without a hold is left alone. Setting
    // kHoldNone makes a second call do nothing, so ReleaseTextures followed by the destructor
    // gives nothing back twice.
    KvSurface*& surface = EntrySurface(this->mValues, index);
    if (mHolds[index] == kHoldCounted && surface && surface->mReferenceCount > 0) {
        --surface->mReferenceCount;
    } else if (mHolds[index] == kHoldAcquired && surface && gKvRenderer && gKvRenderer->GetTextureMgr()) {
        gKvRenderer->GetTextureMgr()->ReleaseSurface(surface);
    }
    if (mHolds[index] != kHoldNone) {
        surface = nullptr;
    }
    mHolds[index] = kHoldNone;
}

template <uint32_t TypeNumber, class ValueType>
void KvTextureLayer<TypeNumber, ValueType>::AcquireEntry(size_t index, uint32_t performanceType) {
    ReleaseEntry(index);
    KvSurface*& surface = EntrySurface(this->mValues, index);
    surface = nullptr;
    // Set before the lookup: an entry that got no surface, for lack of a manager or a result,
    // still counts as acquired, so AcquireTextures passes it by until it is released.
    mHolds[index] = kHoldAcquired;
    KvTextureMgr* textures = gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
    if (!textures) {
        return;
    }
    surface = textures->AcquireSurface(KvFileName(mTextureNames[index]), performanceType, 1);
    if (surface && gKvRenderer->GetMaterialState()) {
        gKvRenderer->GetMaterialState()->QueueSurface(surface);
    }
}

template <uint32_t TypeNumber, class ValueType>
void KvTextureLayer<TypeNumber, ValueType>::AcquireTextures(uint32_t performanceType) {
    for (size_t i = 0; i < EntryCount(this->mValues); ++i) {
        const KvString& name = mTextureNames[i];
        // Entries already held are skipped, so calling this twice acquires once.
        if (mHolds[i] == kHoldNone && !name.IsEmpty() && !name.EqualsChars("none")) {
            AcquireEntry(i, performanceType);
        }
    }
}

template <uint32_t TypeNumber, class ValueType>
void KvTextureLayer<TypeNumber, ValueType>::ReleaseTextures() {
    // The names stay, so AcquireTextures can ask for the same surfaces again later.
    for (size_t i = 0; i < mHolds.size(); ++i) {
        ReleaseEntry(i);
    }
}

template <uint32_t TypeNumber, class ValueType>
bool KvTextureLayer<TypeNumber, ValueType>::Read(KvBinaryReader& in) {
    if constexpr (std::is_same_v<ValueType, KvTextureListValues>) {
        // Done before the resize, while holds and surfaces still have their old length; shrinking
        // first would lose pointers whose references were not given back.
        ReleaseTextures();
        const uint32_t count = in.ReadU32();
        // Checked before the arrays grow; 20 bytes left allow at most 2 entries of 8.
        if (count > kMaxListEntries || count > in.Remaining() / kListEntryBytes) {
            in.Skip(in.Remaining() + 1);
            return false;
        }
        // Growing keeps the old entries: a stream cut short leaves the rest as they were.
        this->mValues.mSurfaces.resize(count, nullptr);
        mHolds.assign(count, kHoldNone);
        mTextureNames.resize(count);
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            // Read into a local and stored once the category is in too, so a stream that ends
            // inside an entry leaves the recorded name alone.
            KvString name;
            ReadKvString(in, name);
            const uint32_t category = in.ReadU32();
            if (!in.Ok()) {
                break;
            }
            mTextureNames[i] = name;
            this->mValues.mSurfaces[i] = nullptr;
            if (!name.EqualsChars("none")) {
                AcquireEntry(i, category);
            }
        }
        ReadWords(in, this->mValues.mKinds);
        ReadWords(in, this->mValues.mValue1);
        ReadWords(in, this->mValues.mValue2);
        ReadWords(in, this->mValues.mValue3);
    } else {
        ReleaseEntry(0);
        ReadKvString(in, mTextureNames[0]);
        const uint32_t category = in.ReadU32();
        if (in.Ok() && !mTextureNames[0].EqualsChars("none")) {
            AcquireEntry(0, category);
        }
        for (size_t n = 0; n < 3; ++n) {
            *StageWords(this->mValues, n) = in.ReadU32();
        }
    }
    return in.Ok();
}

template <uint32_t TypeNumber, class ValueType>
bool KvTextureLayer<TypeNumber, ValueType>::Write(KvBinaryWriter& out) const {
    auto& values = const_cast<ValueType&>(this->mValues);
    if constexpr (std::is_same_v<ValueType, KvTextureListValues>) {
        out.WriteU32(static_cast<uint32_t>(values.mSurfaces.size()));
        for (KvSurface* surface : values.mSurfaces) {
            WriteEntryName(out, surface);
        }
        WriteWords(out, values.mKinds);
        WriteWords(out, values.mValue1);
        WriteWords(out, values.mValue2);
        WriteWords(out, values.mValue3);
    } else {
        WriteEntryName(out, values.mSurface);
        for (size_t n = 0; n < 3; ++n) {
            out.WriteU32(*StageWords(values, n));
        }
    }
    return true;
}

// The template bodies above are in this source file, so other files can link against just the
// combinations listed here; a new layer type needs a line of its own. The type number makes the
// fill and cull layers separate classes, each with its own prototype, though they share a value
// type.
template class KvValueLayer<KvRenderLayer::kBlend, KvBlendValues>;
template class KvValueLayer<KvRenderLayer::kFillMode, KvModeValues>;
template class KvValueLayer<KvRenderLayer::kFog, KvFogValues>;
template class KvValueLayer<KvRenderLayer::kMaterial, KvMaterialValues>;
template class KvValueLayer<KvRenderLayer::kColor, KvColorValues>;
template class KvValueLayer<KvRenderLayer::kDepth, KvDepthValues>;
template class KvValueLayer<KvRenderLayer::kCullMode, KvModeValues>;
template class KvValueLayer<KvRenderLayer::kAlphaTest, KvAlphaTestValues>;
template class KvTextureLayer<KvRenderLayer::kTextureA, KvTexturePassValues>;
template class KvTextureLayer<KvRenderLayer::kTextureB, KvTexturePassValues>;
template class KvTextureLayer<KvRenderLayer::kTextureC, KvTextureStageValues>;
template class KvTextureLayer<KvRenderLayer::kTextureD, KvTextureStageValues>;
template class KvTextureLayer<KvRenderLayer::kTextureList, KvTextureListValues>;
