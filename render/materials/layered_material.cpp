/*
 * A layered material is a list of reference-counted render layers. Reading turns each entry's code
 * into a layer type, reads the body into a temporary layer and puts the registry's shared layer of
 * the same values in the list, which holds one reference to each. Apart from the list there is a
 * snapshot of plain pointers, copied from the current render state, and equality looks only at
 * that. Changing the list through the add, remove and clear methods sets mChanged; taking a
 * snapshot clears it.
 */
#include "render/materials/layered_material.h"

#include <algorithm>
#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/layer_registry.h"
#include "render/renderer/renderer.h"

namespace {

// Read passes over an entry of this type and goes on to the next code.
constexpr uint32_t kDropped = 0xFFFFFFFFu;

// The layers a material reads are shared through the renderer's registry; with no renderer (a
// tool, a fuzzer) through this one, so a material still reads and writes whole.
KvLayerRegistry& SharedLayers() {
    // Looked up on each call, so once a renderer with a registry exists, later reads share through
    // it and no longer through the fallback.
    if (gKvRenderer && gKvRenderer->GetLayerRegistry()) {
        return *gKvRenderer->GetLayerRegistry();
    }
    static KvLayerRegistry fallback;
    return fallback;
}

// The layer type of an entry code, or kDropped; a dropped code's words are skipped here.
uint32_t TypeOfCode(uint32_t version, uint32_t code, KvBinaryReader& in) {
    if (version >= 2) {
        // From version 2 on the code is the layer type itself, which is what Write puts out.
        return code <= KvRenderLayer::kTextureD ? code : kDropped;
    }
    if (version == 1) {
        if (code == 0) {
            return KvRenderLayer::kBlend;
        }
        if (code == 1) {
            in.Skip(16);
            return kDropped;
        }
        // Code 1 has no layer type, so the codes after it stand one too high: 2 becomes type 1 and
        // 13 becomes type 12.
        return code <= 13 ? code - 1 : kDropped;
    }
    // The version is unsigned, so only version 0 gets here. Its codes have no fixed offset to the
    // layer types and are mapped one by one.
    switch (code) {
    case 0:
        return KvRenderLayer::kBlend;
    case 3:
        return KvRenderLayer::kTextureA;
    case 5:
        return KvRenderLayer::kFillMode;
    case 6:
        return KvRenderLayer::kFog;
    case 7:
        return KvRenderLayer::kMaterial;
    case 8:
        return KvRenderLayer::kTextureList;
    case 12:
        return KvRenderLayer::kTextureC;
    case 13:
        return KvRenderLayer::kColor;
    case 14:
        return KvRenderLayer::kDepth;
    case 16:
        return KvRenderLayer::kTextureB;
    case 1:
    case 4:
    case 9:
    case 10:
    case 11:
        // These codes carry a body of one word. Left unread, it would be taken for the code of the
        // next entry.
        in.Skip(4);
        return kDropped;
    case 2:
        in.Skip(16);
        return kDropped;
    default:
        return kDropped;
    }
}

// The registry's layer of the values a temporary layer read.
KvRenderLayer* Share(const KvBlendLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateBlendLayer(v.mEnable, v.mSource, v.mDestination);
}
KvRenderLayer* Share(const KvTextureALayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateTextureALayer(v.mSurface, v.mValue1, v.mValue2, v.mValue3);
}
KvRenderLayer* Share(const KvTextureBLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateTextureBLayer(v.mSurface, v.mValue1, v.mValue2, v.mValue3);
}
KvRenderLayer* Share(const KvTextureCLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateTextureCLayer(v.mSurface, v.mValue0, v.mValue1, v.mValue2);
}
KvRenderLayer* Share(const KvTextureDLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateTextureDLayer(v.mSurface, v.mValue0, v.mValue1, v.mValue2);
}
KvRenderLayer* Share(const KvFillModeLayer& t) {
    return SharedLayers().FindOrCreateFillModeLayer(t.mValues.mMode);
}
KvRenderLayer* Share(const KvCullModeLayer& t) {
    return SharedLayers().FindOrCreateCullModeLayer(t.mValues.mMode);
}
KvRenderLayer* Share(const KvFogLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateFogLayer(v.mMode, v.mRed, v.mGreen, v.mBlue, v.mStart, v.mEnd,
                                               v.mDensity);
}
KvRenderLayer* Share(const KvMaterialLayer& t) {
    return SharedLayers().FindOrCreateMaterialLayer(t.mValues.mColors);
}
KvRenderLayer* Share(const KvTextureListLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateTextureListLayer(v.mSurfaces, v.mKinds, v.mValue1, v.mValue2,
                                                       v.mValue3);
}
KvRenderLayer* Share(const KvDepthLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateDepthLayer(v.mEnable, v.mFunction, v.mWrite, v.mBias, v.mBiasValue);
}
KvRenderLayer* Share(const KvAlphaTestLayer& t) {
    const auto& v = t.mValues;
    return SharedLayers().FindOrCreateAlphaTestLayer(v.mEnable, v.mFunction, v.mReference);
}

// A temporary layer reads the body; the material keeps the registry's layer of those values.
template <class Layer> KvRenderLayer* ReadShared(KvBinaryReader& in) {
    Layer temporary;
    // A failed read returns before the registry is asked, so half-read values never become a
    // shared layer.
    if (!temporary.Read(in)) {
        return nullptr;
    }
    // The type of the temporary picks the Share overload. A new layer type needs an overload as
    // well as a case in ReadLayer.
    return Share(temporary);
}

// Null stands both for a failed read and for a type without a case; Read tells them apart by the
// state of the stream.
KvRenderLayer* ReadLayer(uint32_t type, KvBinaryReader& in) {
    switch (type) {
    case KvRenderLayer::kBlend:
        return ReadShared<KvBlendLayer>(in);
    case KvRenderLayer::kTextureA:
        return ReadShared<KvTextureALayer>(in);
    case KvRenderLayer::kFillMode:
        return ReadShared<KvFillModeLayer>(in);
    case KvRenderLayer::kFog:
        return ReadShared<KvFogLayer>(in);
    case KvRenderLayer::kMaterial:
        return ReadShared<KvMaterialLayer>(in);
    case KvRenderLayer::kTextureList:
        return ReadShared<KvTextureListLayer>(in);
    case KvRenderLayer::kTextureC:
        return ReadShared<KvTextureCLayer>(in);
    case KvRenderLayer::kColor: {
        // Only the switch counts: the stored colour and factor are read past.
        KvColorLayer temporary;
        if (!temporary.Read(in)) {
            return nullptr;
        }
        // With a fixed colour and factor, entries that differ only in those two ask for the same
        // shared layer. ReadShared does not serve here, as it would need a Share that passes the
        // stored values on.
        return SharedLayers().FindOrCreateColorLayer(temporary.mValues.mValue, KvColor(1, 1, 1, 1), 1.0f);
    }
    case KvRenderLayer::kDepth:
        return ReadShared<KvDepthLayer>(in);
    case KvRenderLayer::kCullMode:
        return ReadShared<KvCullModeLayer>(in);
    case KvRenderLayer::kTextureB:
        return ReadShared<KvTextureBLayer>(in);
    case KvRenderLayer::kAlphaTest:
        return ReadShared<KvAlphaTestLayer>(in);
    case KvRenderLayer::kTextureD:
        return ReadShared<KvTextureDLayer>(in);
    default:
        return nullptr;
    }
}

} // namespace

KvLayeredMaterial::~KvLayeredMaterial() {
    // Gives back the list's references. The snapshot took none, so it needs no release.
    ClearLayers();
}

bool KvLayeredMaterial::Read(KvBinaryReader& in) {
    // Noted before anything is read, so that the log can name where the material begins.
    const size_t start = in.Position();
    bool ok = KvNamedObject::Read(in);
    // Clears even when the base read failed, so a material read a second time never keeps layers
    // of its former content.
    ClearLayers();
    const uint32_t count = ok ? in.ReadU32() : 0;
    // Every entry holds at least its code.
    if (count > in.Remaining() / 4) {
        // Skipping one byte more than is left makes the stream fail, which keeps the loop from
        // running and leads to the log below. With 40 bytes left, for example, a count of 10
        // passes and 11 fails.
        in.Skip(in.Remaining() + 1);
    }
    for (uint32_t i = 0; i < count && in.Ok(); ++i) {
        const uint32_t type = TypeOfCode(mVersion, in.ReadU32(), in);
        // The code itself may have been read past the end, so the stream is checked before its
        // type is used; the loop condition then ends the loop.
        if (type == kDropped || !in.Ok()) {
            continue;
        }
        if (KvRenderLayer* layer = ReadLayer(type, in)) {
            // When a type occurs twice, AddLayer replaces the earlier layer, so the last entry
            // counts.
            AddLayer(layer);
        }
    }
    if (in.Failed()) {
        KvLog("KvLayeredMaterial::Read: damaged material in ", in.Source(), ", material \"",
              mName.IsAllocated() ? mName.Chars() : "", "\" at offset ", std::to_string(start),
              ", stream ends at ", std::to_string(in.Size()), "\n");
        // Layers read before the damage stay in the list.
        return false;
    }
    return true;
}

bool KvLayeredMaterial::Write(KvBinaryWriter& out) const {
    // The four items before the layer count are the part that Read leaves to KvNamedObject::Read,
    // so their order has to match it.
    WriteKvString(out, KvString("version"));
    // Not mVersion: the codes below are layer types, which is the newer form, even if the material
    // was read from an older one.
    out.WriteU32(kCurrentVersion);
    WriteKvString(out, mName);
    out.WriteU32(mTypeCode);
    out.WriteU32(static_cast<uint32_t>(mLayers.GetCount()));
    for (const KvLayerList::Node* node = mLayers.Begin(); node; node = node->mNext) {
        out.WriteU32(node->mValue->mType);
        node->mValue->Write(out);
    }
    return true;
}

// Compares pointers slot by slot, which works because equal values share one registry layer.
// Changes to the list since the last snapshot do not show.
bool KvLayeredMaterial::IsEqual(const KvMaterial& other) const {
    for (uint32_t i = 0; i < KvRenderStateDefaults::kSlotCount; ++i) {
        if (mSnapshot[i] != other.GetSnapshotEntry(i)) {
            return false;
        }
    }
    return true;
}

void KvLayeredMaterial::Assign(const KvMaterial& other) {
    KvMaterial::Assign(other);
    if (const auto* layered = dynamic_cast<const KvLayeredMaterial*>(&other)) {
        for (const KvLayerList::Node* node = layered->mLayers.Begin(); node; node = node->mNext) {
            // Each list owns a reference of its own, as ClearLayers releases one for each node.
            node->mValue->AddRef();
            mLayers.Append(node->mValue);
        }
    }
    for (uint32_t i = 0; i < KvRenderStateDefaults::kSlotCount; ++i) {
        // The snapshot is copied from any kind of material, while layers come only from a layered
        // one.
        mSnapshot[i] = other.GetSnapshotEntry(i);
    }
}

std::unique_ptr<KvMaterial> KvLayeredMaterial::Clone() const {
    auto copy = std::make_unique<KvLayeredMaterial>();
    // The copy shares the layers with this material and does not duplicate them.
    copy->Assign(*this);
    return copy;
}

// The pointer returned carries no added reference; null means the list has no layer of this type.
KvRenderLayer* KvLayeredMaterial::FindLayer(uint32_t type) const {
    for (const KvLayerList::Node* node = mLayers.Begin(); node; node = node->mNext) {
        if (node->mValue->mType == type) {
            return node->mValue;
        }
    }
    return nullptr;
}

void KvLayeredMaterial::AddLayer(KvRenderLayer* layer) {
    // A layer already listed must stop here. Otherwise the removal by type below would find this
    // same layer and release it, perhaps destroying it, before it was appended again.
    if (!layer || mLayers.Find(layer)) {
        return;
    }
    mChanged = 1;
    RemoveLayerOfType(layer->mType);
    mLayers.Append(layer);
    layer->AddRef();
}

void KvLayeredMaterial::RemoveLayerOfType(uint32_t type) {
    mChanged = 1;
    if (KvRenderLayer* layer = FindLayer(type)) {
        // Taken off the list before the release, which may destroy the layer.
        mLayers.Remove(layer);
        layer->Release();
    }
}

void KvLayeredMaterial::RemoveLayer(KvRenderLayer* layer) {
    mChanged = 1;
    // A layer that is not in the list is not released, since this material holds no reference to
    // it.
    if (layer && mLayers.Remove(layer)) {
        layer->Release();
    }
}

void KvLayeredMaterial::ClearLayers() {
    mChanged = 1;
    // Emptied first: a release may destroy a layer, and the list must not point at it then.
    std::vector<KvRenderLayer*> layers;
    for (const KvLayerList::Node* node = mLayers.Begin(); node; node = node->mNext) {
        layers.push_back(node->mValue);
    }
    mLayers.RemoveAll();
    for (KvRenderLayer* layer : layers) {
        layer->Release();
    }
}

KvRenderLayer* KvLayeredMaterial::GetSnapshotEntry(uint32_t index) const {
    return index < KvRenderStateDefaults::kSlotCount ? mSnapshot[index] : nullptr;
}

void KvLayeredMaterial::SetSnapshotEntry(uint32_t index, KvRenderLayer* layer) {
    if (index < KvRenderStateDefaults::kSlotCount) {
        // Stored without a reference, so the layer has to live for as long as the snapshot is
        // used.
        mSnapshot[index] = layer;
    }
}

// Copies the global current layers as they stand, not this material's list, so its layers must
// already be current there to be included. The snapshot array must be at least as long as the
// global one.
void KvLayeredMaterial::Snapshot() {
    std::copy(std::begin(gKvRenderStateDefaults.mCurrent), std::end(gKvRenderStateDefaults.mCurrent),
              std::begin(mSnapshot));
    mChanged = 0;
}

void KvLayeredMaterial::AcquireTextures(uint32_t performanceType) {
    // These are the types whose layers hold textures. ReleaseTextures walks the same five, and the
    // two lists must stay alike so that what is acquired is also released.
    for (uint32_t type : {KvRenderLayer::kTextureC, KvRenderLayer::kTextureList, KvRenderLayer::kTextureB,
                          KvRenderLayer::kTextureA, KvRenderLayer::kTextureD}) {
        if (KvRenderLayer* layer = FindLayer(type)) {
            layer->AcquireTextures(performanceType);
        }
    }
}

void KvLayeredMaterial::ReleaseTextures() {
    for (uint32_t type : {KvRenderLayer::kTextureC, KvRenderLayer::kTextureList, KvRenderLayer::kTextureB,
                          KvRenderLayer::kTextureA, KvRenderLayer::kTextureD}) {
        if (KvRenderLayer* layer = FindLayer(type)) {
            layer->ReleaseTextures();
        }
    }
}
