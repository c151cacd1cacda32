/*
 * Stores particle systems in two binary layouts and rebuilds them. The model file layout holds the
 * emitter's settings, from which the drawable is built anew; the save stream also holds the
 * running state, down to each particle's slot and the drawable itself. Both share the helpers for
 * emitter values and affector lists, and neither tags its fields, so reader and writer must agree
 * on order and width. The drawable kind and the capacity come early because they decide which
 * blocks follow and how large the arrays are. A read that fails ends in one routine that logs the
 * place and leaves the system empty.
 */
#include <memory>
#include <string>

#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/matrix43.h"
#include "foundation/maths/quaternion.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/images/texture_properties.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"

namespace {

// A particle slot of the save stream: position, collider start, velocity, axis, angle, spin
// rate, age and life.
constexpr size_t kStreamSlotBytes = 64;
// A spawn record: position, direction, axis, angle and four floats.
constexpr size_t kStreamSpawnBytes = 56;
// A model file's particle of the per-particle kind: the same values and at least a record.
constexpr size_t kChunkModelEntryBytes = 68;
// The models of the per-particle kind stand in a node list of this version.
constexpr uint32_t kChunkModelListVersion = 2;

// Tells which of the two lists a code belongs to. A code not named here counts as a collider, so a
// new kind of force must be added or ReadAffectors will pass it over in the force list.
bool IsForceCode(uint32_t code) {
    return code == ParticleFieldForce::kTypeCode || code == ParticleConstantForce::kTypeCode ||
           code == ParticleAttractor::kTypeCode || code == ParticleFieldForce2::kStreamCode;
}

// An empty text is a single zero word and does not go through KvString at all.
void WriteParameterText(KvBinaryWriter& out, const std::string& text) {
    if (text.empty()) {
        out.WriteU32(0);
        return;
    }
    WriteKvString(out, KvString(text.c_str()));
}

// Chars() may be null for an empty string, and assigning null to a std::string is undefined, hence
// the fallback to "". The result reports the state of the reader, not whether there was any text.
bool ReadParameterText(KvBinaryReader& in, std::string& text) {
    KvString read;
    ReadKvString(in, read);
    text = read.Chars() ? read.Chars() : "";
    return in.Ok();
}

// The order inside the caller's braces is the order in the stream, so sorting such a list for
// looks would break existing files. Failure is not checked here; callers ask the reader once after
// a group.
void ReadFloats(KvBinaryReader& in, std::initializer_list<float*> fields) {
    for (float* f : fields) {
        *f = in.ReadF32();
    }
}

void WriteFloats(KvBinaryWriter& out, std::initializer_list<float> fields) {
    for (float f : fields) {
        out.WriteF32(f);
    }
}

KvVector3 StreamVector(KvBinaryReader& in) {
    return ReadVector3(in);
}

void ReadRecordValues(KvBinaryReader& in, ParticleSpawnRecord& record) {
    for (float& f : record.mValues) {
        f = in.ReadF32();
    }
}

void WriteRecordValues(KvBinaryWriter& out, const ParticleSpawnRecord& record) {
    for (float f : record.mValues) {
        out.WriteF32(f);
    }
}

} // namespace

// Both layouts contain this block, so a field added or moved here changes model files and save
// streams alike, and WriteEmitterValues must follow in the same place. Nothing is validated; the
// caller looks at the reader's state afterwards.
void ParticleSystem::ReadEmitterValues(KvBinaryReader& in) {
    ReadFloats(in, {&mBaseLife, &mLifeVariation, &mBaseSize, &mSizeVariation, &mReserved2});
    mEmissionEnabled = in.ReadU32();
    mFixedSpinAxis = in.ReadU32();
    mSpinAxis = StreamVector(in);
    mReserved3 = in.ReadF32();
    mLaunchDirection = StreamVector(in);
    mJitterAxisU = StreamVector(in);
    mJitterAxisV = StreamVector(in);
    mJitterEnabled = in.ReadU32();
    mVelocityMode = in.ReadU32();
    ReadFloats(in, {&mPolarAngle, &mPolarSpread, &mAzimuth, &mAzimuthSpread, &mSpinPeriod,
                    &mSpinPeriodVariation, &mReserved456[0], &mReserved456[1], &mReserved456[2]});
    mDrawMode = in.ReadU32();
    mReserved7 = in.ReadU32();
}

// The reserved values are written back just as they were read, so that loading and saving a file
// does not alter them.
void ParticleSystem::WriteEmitterValues(KvBinaryWriter& out) const {
    WriteFloats(out, {mBaseLife, mLifeVariation, mBaseSize, mSizeVariation, mReserved2});
    out.WriteU32(mEmissionEnabled);
    out.WriteU32(mFixedSpinAxis);
    WriteVector3(out, mSpinAxis);
    out.WriteF32(mReserved3);
    WriteVector3(out, mLaunchDirection);
    WriteVector3(out, mJitterAxisU);
    WriteVector3(out, mJitterAxisV);
    out.WriteU32(mJitterEnabled);
    out.WriteU32(mVelocityMode);
    WriteFloats(out, {mPolarAngle, mPolarSpread, mAzimuth, mAzimuthSpread, mSpinPeriod, mSpinPeriodVariation,
                      mReserved456[0], mReserved456[1], mReserved456[2]});
    out.WriteU32(mDrawMode);
    out.WriteU32(mReserved7);
}

// The common end of a failed read. It returns false so that a caller can log, clean up and leave
// in one statement.
bool ParticleSystem::FailRead(KvBinaryReader& in, const char* who, const char* what, size_t at) {
    KvLog("ParticleSystem::", who, ": ", what, " in [", in.Source(), "] at offset ", at,
          "; the particle system is left empty");
    // Many failures are a bad value in an otherwise readable stream, so the reader has to be
    // marked by hand; code further up that only asks the reader would otherwise go on from the
    // wrong offset.
    in.SetFailed();
    SetCapacity(0);
    DeleteAffectors();
    // With the declared counts at zero, a later Write saves both affector lists empty.
    mDeclaredForceCount = 0;
    mDeclaredColliderCount = 0;
    mModelEntries.clear();
    return false;
}

// Reads one list: a count, then for each entry a code and the data of that kind. Entries are
// appended to the forces or the colliders, which own them from then on.
bool ParticleSystem::ReadAffectors(KvBinaryReader& in, bool colliders, uint32_t& declared) {
    const size_t countAt = in.Position();
    const uint32_t count = in.ReadU32();
    if (in.Failed()) {
        return FailRead(in, "Read", "the affector lists end early", countAt);
    }
    // An entry takes at least the 4 bytes of its code, so a count of 1000 needs 4000 bytes left.
    // This rejects a damaged count before the loop begins.
    if (!in.CheckCount(count, 4, kMaxStoredAffectors)) {
        return FailRead(in, "Read",
                        colliders ? "a collider count past the bytes left or the cap"
                                  : "a force count past the bytes left or the cap",
                        countAt);
    }
    // The count as the stream gives it, including entries that are skipped below, so it can be
    // larger than the number of affectors kept. WriteAffectors only asks whether it is zero.
    declared = count;
    for (uint32_t i = 0; i < count; ++i) {
        const size_t at = in.Position();
        const uint32_t code = in.ReadU32();
        // The stream code of the second field force is the upper limit of what is accepted, so a
        // new kind with a higher code needs this test changed. The factory's result is used below
        // without a null check and relies on it.
        if (code > ParticleFieldForce2::kStreamCode) {
            const std::string what = "affector code " + std::to_string(code) + ", which no kind has,";
            return FailRead(in, "Read", in.Failed() ? "the affector lists end early" : what.c_str(), at);
        }
        // A kind of the other list is passed over with nothing read, as the files have it.
        if (IsForceCode(code) == colliders) {
            continue;
        }
        std::unique_ptr<ParticleAffector> affector = MakeParticleAffector(code);
        // Marks the affector as one that came from a stream. The writers save only marked ones, so
        // forces and colliders added at run time do not get into files.
        affector->mStreamed = 1;
        affector->Read(in);
        (colliders ? mColliders : mForces).push_back(affector.release());
    }
    // Entries are not checked one by one, so a stream that ends inside the last one is noticed
    // here and reported with the offset of the list.
    return in.Ok() || FailRead(in, "Read", "the affector lists end early", countAt);
}

// The count stands before the entries, so the list is walked twice with the same condition. If the
// two conditions ever differed, the reader would lose its place.
void ParticleSystem::WriteAffectors(KvBinaryWriter& out, bool colliders, uint32_t declared) const {
    const std::vector<ParticleAffector*>& list = colliders ? mColliders : mForces;
    uint32_t count = 0;
    for (const ParticleAffector* affector : list) {
        count += affector->mStreamed ? 1 : 0;
    }
    // A list the system never declared is saved empty, whatever was added to it since.
    if (declared == 0) {
        count = 0;
    }
    out.WriteU32(count);
    if (count == 0) {
        return;
    }
    for (const ParticleAffector* affector : list) {
        if (affector->mStreamed) {
            out.WriteU32(affector->mTypeCode);
            affector->Write(out);
        }
    }
}

// Fills the material of a point list or a mesh. Without a renderer or a material it returns at
// once, and the drawable is then not put into the sorted queue either.
void ParticleSystem::AddDrawableLayers(KvTransformObject& drawable, KvMaterial* material, bool mesh) const {
    if (!gKvRenderer || !material) {
        return;
    }
    KvTextureMgr* textures = gKvRenderer->GetTextureMgr();
    KvSurface* surface = nullptr;
    // A missing name, texture manager or surface only drops the texture and blend layers; the
    // depth layer below is added in any case.
    if (!mTextureName.empty() && textures) {
        surface = textures->AcquireSurface(KvFileName(mTextureName.c_str()), 2, 1);
    }
    if (surface) {
        material->AddLayer(gKvRenderer->GetTextureCLayer(surface, mesh ? 0 : 4, mesh ? 0 : 3, 0));
        // The blend modes come from the first image of the surface; a surface without images gets
        // the default properties, since front() on an empty vector is undefined.
        const KvTextureProperties properties =
            surface->mImages.empty() ? KvTextureProperties() : surface->mImages.front().mProperties;
        material->AddLayer(gKvRenderer->GetBlendLayer(0, properties.mSrcBlend, properties.mDestBlend));
        // The layers hold their own references.
        textures->ReleaseSurface(surface);
    }
    material->AddLayer(gKvRenderer->GetDepthLayer(1, 3, 0, 0));
    if (mesh) {
        material->AddLayer(gKvRenderer->GetCullModeLayer(0));
    }
    // The particles write no depth: drawn in the walk they would vanish under the world drawn
    // after them. The camera's sorted queue draws them after the world, farthest first.
    drawable.SetSorted(1, 0);
    drawable.UpdateTransform();
}

// Gives drawables that already exist a texture name and new layers. The save stream carries no
// texture name, and Read clears it, so this is the way to supply one afterwards.
void ParticleSystem::RestoreDrawableLayers(const std::string& textureName) {
    mTextureName = textureName;
    const auto restore = [this](KvTransformObject& drawable, KvMaterial* material, bool mesh) {
        if (!material) {
            return;
        }
        // AddDrawableLayers ends with UpdateTransform, which can change the bounds, so both
        // spheres are kept aside and put back once the layers are in place.
        const KvSphere local = drawable.mLocalSphere;
        const KvSphere world = drawable.mWorldSphere;
        material->ClearLayers();
        AddDrawableLayers(drawable, material, mesh);
        drawable.mLocalSphere = local;
        drawable.mWorldSphere = world;
    };
    if (mPointList) {
        restore(*mPointList, mPointList->GetMaterial(), false);
    }
    if (mEffectMesh) {
        restore(*mEffectMesh, mEffectMesh->GetMaterial(), true);
    }
}

// Reads one entry for each slot of the capacity, so SetCapacity must have run before. The entries
// are kept because WriteToModelFile saves them again.
bool ParticleSystem::BuildModelDrawable(KvBinaryReader& in, uint32_t textureCategory) {
    mModelEntries.clear();
    mModelEntries.resize(mCapacity);
    POBLoader models;
    for (ParticleSpawnRecord& entry : mModelEntries) {
        // The order here is position, axis, angle, direction. The spawn records of the save stream
        // put the direction second, so the two loops cannot share code as they stand.
        entry.mPosition = StreamVector(in);
        entry.mAxis = StreamVector(in);
        entry.mAngle = in.ReadF32();
        entry.mDirection = StreamVector(in);
        ReadRecordValues(in, entry);
        const size_t modelAt = in.Position();
        // The node loader is not started on a reader that has already failed; the test after it
        // catches both cases.
        if (!in.Failed()) {
            entry.mModel.reset(models.LoadNodeTree(in, kChunkModelListVersion, textureCategory, nullptr));
        }
        if (in.Failed()) {
            return FailRead(in, "LoadFromModelFile", "a particle model does not read", modelAt);
        }
        // A model particle starts as soon as its entry is read, so a loaded system already has its
        // particles before the controller makes a step.
        SpawnFromRecord(entry);
    }
    return true;
}

// Reads the compact layout and builds the drawable from the settings. The texture category only
// matters for particle models, which may bring textures of their own.
bool ParticleSystem::LoadFromModelFile(KvBinaryReader& in, uint32_t textureCategory, uint32_t version) {
    const size_t start = in.Position();
    KvMatrix43 placement;
    ReadMatrix43(in, placement);
    placement.GetTranslation(mLocalPosition);
    KvVector3 scale;
    // Only the x scale is kept, so the placement is taken as scaled evenly. The scale must be read
    // before RemoveScale, and removed before the rotation is derived, because the quaternion needs
    // a pure rotation.
    mLocalScale = placement.GetScale(scale).x;
    placement.RemoveScale();
    placement.ClearTranslation();
    KvQuaternion turn;
    turn.SetFromMatrix(placement.Linear());
    mLocalRotation.SetFromQuaternion(turn);
    // The system keeps its rotation transposed with respect to the file's matrix; WriteToModelFile
    // swaps the indices back.
    mLocalRotation.Transpose();
    mController.ReadCompact(in);
    mDrawableKind = in.ReadU32();
    mEmitterShape = in.ReadU32();
    // The parameter text exists from version 3 on; for older files nothing is read here and the
    // fields it could set stay as they are.
    if (version >= 3) {
        if (!ReadParameterText(in, mParameterText)) {
            return FailRead(in, "LoadFromModelFile", "the parameter text does not read", start);
        }
        // Has to come before SetCapacity, because the text can set the trail multiplier, which the
        // trail check below looks at.
        ApplyParameterText(mParameterText);
    }
    ReadFloats(in, {&mEmitterWidth, &mEmitterHeight, &mReserved1, &mBaseSpeed, &mSpeedVariation,
                    &mSizeGrowTime, &mSizeShrinkTime});
    // Eight bytes without a field; the writer fills them with zeros to keep the offsets equal.
    in.Skip(8);
    ReadEmitterValues(in);
    ReadFloats(in, {&mWindowStart, &mWindowEnd, &mReserved8, &mEmissionStart, &mEmissionEnd});
    mReserved9 = in.ReadU32();
    const size_t capacityAt = in.Position();
    const uint32_t capacity = in.ReadU32();
    if (in.Failed()) {
        return FailRead(in, "LoadFromModelFile", "the emitter ends early", start);
    }
    // Model particles are stored one by one, so a capacity of 1000 needs at least 68000 bytes
    // left. The other kinds store nothing per particle here, and only the cap limits them.
    const size_t entryBytes = mDrawableKind == kKindModel ? kChunkModelEntryBytes : 0;
    if (!in.CheckCount(capacity, entryBytes, kMaxStoredCapacity)) {
        return FailRead(in, "LoadFromModelFile", "a capacity past the bytes left or the cap", capacityAt);
    }
    SetCapacity(capacity);
    // A trail capacity of zero is normal without particles or with a multiplier of zero. With both
    // above zero it means that the trail did not fit, and the load is refused.
    if (IsTrailMode() && mCapacity > 0 && mTrailCapacity == 0 && mTrailMultiplier > 0.0f) {
        return FailRead(in, "LoadFromModelFile", "a trail past the cap", capacityAt);
    }
    mTextureName.clear();
    if (mDrawableKind == kKindPointList || mDrawableKind == kKindMesh) {
        // One byte tells whether a name follows; with 0 there is no string at all, not even an
        // empty one.
        if (in.ReadU8() != 0) {
            KvString name;
            ReadKvString(in, name);
            mTextureName = name.Chars() ? name.Chars() : "";
        }
        if (in.Failed()) {
            return FailRead(in, "LoadFromModelFile", "the texture name does not read", capacityAt);
        }
    }
    if (mDrawableKind == kKindPointList) {
        auto points = std::make_unique<KvPointList>();
        // In trail mode the points drawn are those of the trails, so the list is sized by them and
        // not by the particles.
        points->SetPointCount(IsTrailMode() ? mTrailCapacity : mCapacity);
        for (KvPointRecord& point : points->mPoints) {
            point.mSize = mBaseSize;
        }
        // Base size plus variation covers the largest particle, so that the bounds include whole
        // particles and not just their centres.
        points->mRadiusMargin = mBaseSize + mSizeVariation;
        AddDrawableLayers(*points, points->GetMaterial(), false);
        SetPointList(std::move(points));
    } else if (mDrawableKind == kKindMesh) {
        auto mesh = std::make_unique<KvEffectMesh>();
        // Each particle is one triangle with three vertices of its own, so particle t owns the
        // vertices 3t to 3t + 2 and can be moved without touching another.
        mesh->SetVertexCount(3 * mCapacity);
        mesh->SetTriangleCount(mCapacity);
        // Shifting by a quarter puts the origin inside the triangle. With a base size of 4 the
        // corners are (-1, -1), (-1, 3) and (3, -1), so the particle's position is not at a
        // corner.
        const float q = mBaseSize / 4.0f;
        const KvVector3 corners[3] = {{-q, -q, 0.0f}, {-q, mBaseSize - q, 0.0f}, {mBaseSize - q, -q, 0.0f}};
        const float uv[3][2] = {{0.0f, 0.0f}, {0.0f, 1.0f}, {1.0f, 0.0f}};
        for (uint32_t t = 0; t < mCapacity; ++t) {
            for (uint32_t c = 0; c < 3; ++c) {
                KvColorVertex& corner = mesh->mVertices[3 * t + c];
                corner.mPosition = corners[c];
                corner.mTexCoords[0][0] = uv[c][0];
                corner.mTexCoords[0][1] = uv[c][1];
            }
            mesh->SetTriangle(t, 3 * t, 3 * t + 1, 3 * t + 2);
        }
        mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        AddDrawableLayers(*mesh, mesh->GetMaterial(), true);
        SetEffectMesh(std::move(mesh));
    } else if (mDrawableKind == kKindModel && !BuildModelDrawable(in, textureCategory)) {
        // The failure has been logged and the system emptied by BuildModelDrawable, so nothing
        // more is done here.
        return false;
    }
    // Forces stand before colliders, and the && keeps the second list from being read after the
    // first has failed.
    return ReadAffectors(in, false, mDeclaredForceCount) && ReadAffectors(in, true, mDeclaredColliderCount);
}

// Writes what LoadFromModelFile reads, in the same order. Live particles are not part of this
// layout; a system loaded from it starts anew.
void ParticleSystem::WriteToModelFile(KvBinaryWriter& out, uint32_t version) const {
    // The rotation is kept transposed: its columns are the rows of the placement.
    KvMatrix43 placement;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Scale and rotation go back into one matrix: with a scale of 2 and no rotation the
            // rows are (2, 0, 0), (0, 2, 0) and (0, 0, 2), from which the reader recovers 2 as the
            // x scale.
            placement.m[r * 3 + c] = mLocalRotation(c, r) * mLocalScale;
        }
    }
    placement.m[9] = mLocalPosition.x;
    placement.m[10] = mLocalPosition.y;
    placement.m[11] = mLocalPosition.z;
    WriteMatrix43(out, placement);
    mController.WriteCompact(out);
    out.WriteU32(mDrawableKind);
    out.WriteU32(mEmitterShape);
    if (version >= 3) {
        WriteParameterText(out, mParameterText);
    }
    WriteFloats(out, {mEmitterWidth, mEmitterHeight, mReserved1, mBaseSpeed, mSpeedVariation, mSizeGrowTime,
                      mSizeShrinkTime});
    out.WriteZeros(8);
    WriteEmitterValues(out);
    WriteFloats(out, {mWindowStart, mWindowEnd, mReserved8, mEmissionStart, mEmissionEnd});
    out.WriteU32(mReserved9);
    out.WriteU32(mCapacity);
    if (mDrawableKind == kKindPointList || mDrawableKind == kKindMesh) {
        out.WriteU8(mTextureName.empty() ? 0 : 1);
        if (!mTextureName.empty()) {
            WriteKvString(out, KvString(mTextureName.c_str()));
        }
    } else if (mDrawableKind == kKindModel) {
        // The reader expects exactly as many entries as the capacity says, so slots without an
        // entry are filled up with a default record.
        const ParticleSpawnRecord empty;
        const KvNode noModel;
        for (uint32_t i = 0; i < mCapacity; ++i) {
            const ParticleSpawnRecord& entry = i < mModelEntries.size() ? mModelEntries[i] : empty;
            WriteVector3(out, entry.mPosition);
            WriteVector3(out, entry.mAxis);
            out.WriteF32(entry.mAngle);
            WriteVector3(out, entry.mDirection);
            WriteRecordValues(out, entry);
            // A particle without a model stands as an empty node.
            KvPOBWriter::WriteNodeTree(out, entry.mModel ? *entry.mModel : noModel, kChunkModelListVersion);
        }
    }
    for (const bool colliders : {false, true}) {
        // The list's own number of streamed affectors is passed as the declared count. The rule
        // that empties undeclared lists therefore has no effect in this layout, unlike in Write.
        uint32_t count = 0;
        for (const ParticleAffector* affector : colliders ? mColliders : mForces) {
            count += affector->mStreamed ? 1 : 0;
        }
        WriteAffectors(out, colliders, count);
    }
}

// Makes a system from one record of a model file. On failure the half-read system is destroyed and
// null is returned; the reader is then marked as failed.
std::unique_ptr<KvTransformObject> ParticleSystem::ReadRecord(KvBinaryReader& in, uint32_t listVersion,
                                                              uint32_t recordVersion) {
    (void)listVersion;
    auto system = std::make_unique<ParticleSystem>();
    if (!system->LoadFromModelFile(in, 1, recordVersion)) {
        return nullptr;
    }
    return system;
}

bool ParticleSystem::WriteRecord(KvBinaryWriter& out, const KvTransformObject& object,
                                 uint32_t recordVersion) {
    // An object of another class is refused before a byte is written, so the output is still
    // intact when false is returned.
    const auto* system = dynamic_cast<const ParticleSystem*>(&object);
    if (!system) {
        return false;
    }
    system->WriteToModelFile(out, recordVersion);
    return true;
}

// Reads the settings that follow the controller in the save stream. It neither logs nor cleans up;
// Read does both when it gets false.
bool ParticleSystem::ReadFields(KvBinaryReader& in) {
    mDrawableKind = in.ReadU32();
    mEmitterShape = in.ReadU32();
    // The text is kept but not applied: the times, colours and trail values it can set follow in
    // the stream with their current values, and applying it would gain nothing.
    if (!ReadParameterText(in, mParameterText)) {
        return false;
    }
    ReadFloats(in, {&mColliderInterval, &mLastColliderTime, &mBoundsFactor, &mEmitterWidth, &mEmitterHeight,
                    &mReserved1, &mBaseSpeed, &mSpeedVariation, &mSizeGrowTime, &mSizeShrinkTime,
                    &mAlphaInTime, &mAlphaOutTime, &mColorInTime, &mColorOutTime});
    for (KvColor* color : {&mMainColor, &mStartColor, &mEndColor}) {
        ReadFloats(in, {&color->r, &color->g, &color->b, &color->a});
    }
    ReadEmitterValues(in);
    ReadFloats(in, {&mTrailMultiplier, &mTrailDirectionChaos});
    mTrailInheritParentSpeed = in.ReadU8();
    ReadFloats(in, {&mWindowStart, &mWindowEnd, &mReserved8, &mEmissionStart, &mEmissionEnd});
    mReserved9 = in.ReadU32();
    return in.Ok();
}

namespace {

// A set of references to the parts of one slot, which lie in separate arrays. Particles and trail
// points can thus share one reading routine. It must not outlive the call, since resizing an array
// would leave it dangling.
struct ParticleSlotRef {
    KvVector3& mPosition;
    KvVector3& mColliderStart;
    KvVector3& mVelocity;
    ParticleSystem::Rotation& mRotation;
    float& mSpinRate;
    float& mAge;
    float& mLife;
};

// Four vectors and four floats make 16 values of 4 bytes, the 64 bytes of kStreamSlotBytes. A
// value added here needs that constant raised and WriteParticleSlot extended.
void ReadParticleSlot(KvBinaryReader& in, const ParticleSlotRef& slot) {
    slot.mPosition = StreamVector(in);
    slot.mColliderStart = StreamVector(in);
    slot.mVelocity = StreamVector(in);
    slot.mRotation.mAxis = StreamVector(in);
    slot.mRotation.mAngle = in.ReadF32();
    slot.mSpinRate = in.ReadF32();
    slot.mAge = in.ReadF32();
    slot.mLife = in.ReadF32();
}

void WriteParticleSlot(KvBinaryWriter& out, const KvVector3& position, const KvVector3& colliderStart,
                       const KvVector3& velocity, const ParticleSystem::Rotation& rotation, float spinRate,
                       float age, float life) {
    WriteVector3(out, position);
    WriteVector3(out, colliderStart);
    WriteVector3(out, velocity);
    WriteVector3(out, rotation.mAxis);
    WriteFloats(out, {rotation.mAngle, spinRate, age, life});
}

} // namespace

// Fills arrays that SetCapacity has already sized, so the capacity must be set before. After the
// slots come the trail points, in trail mode, and then the spawn records.
bool ParticleSystem::ReadParticleSlots(KvBinaryReader& in) {
    const size_t at = in.Position();
    // The bytes after the common 64: a point particle has base size and carried value (8), a model
    // particle the carried value and a flag byte (5), a mesh particle the carried value alone (4).
    // A point slot thus takes 72 bytes.
    const size_t extra = mDrawableKind == kKindPointList ? 8 : mDrawableKind == kKindModel ? 5 : 4;
    if (!in.CheckCount(mCapacity, kStreamSlotBytes + extra, kMaxStoredCapacity)) {
        return FailRead(in, "Read", "particle slots past the bytes left", at);
    }
    for (uint32_t i = 0; i < mCapacity; ++i) {
        ReadParticleSlot(in, {mPositions[i], mColliderStarts[i], mVelocities[i], mRotations[i], mSpinRates[i],
                              mAges[i], mLives[i]});
        if (mDrawableKind == kKindPointList) {
            mBaseSizes[i] = in.ReadF32();
        }
        mCarried[i] = in.ReadF32();
        // The flag byte exists only for the model kind, and the && makes sure that no byte is
        // consumed for the others.
        if (mDrawableKind == kKindModel && in.ReadU8() == 1) {
            auto node = std::make_unique<KvNode>();
            // The node is read before it is attached, so a damaged one is freed here and does not
            // reach mModels.
            if (!node->Read(in)) {
                return FailRead(in, "Read", "a particle's model does not read", at);
            }
            node->mParent = this;
            mModels[i] = std::move(node);
        }
    }
    if (mDrawableKind == kKindPointList && IsTrailMode()) {
        if (!in.CheckCount(mTrailCapacity, kStreamSlotBytes + 8, kMaxTrailCapacity)) {
            return FailRead(in, "Read", "trail points past the bytes left", in.Position());
        }
        TrailPoints& t = mTrail;
        for (uint32_t k = 0; k < mTrailCapacity; ++k) {
            ReadParticleSlot(in, {t.mPositions[k], t.mColliderStarts[k], t.mVelocities[k], t.mRotations[k],
                                  t.mSpinRates[k], t.mAges[k], t.mLives[k]});
            t.mSizes[k] = in.ReadF32();
            t.mCarried[k] = in.ReadF32();
        }
    }
    const size_t recordsAt = in.Position();
    const uint32_t records = in.ReadU32();
    // The record count is limited by the capacity as well as by the bytes left, because the loop
    // writes into mSpawnRecords by index.
    if (!in.CheckCount(records, kStreamSpawnBytes, mCapacity)) {
        return FailRead(in, "Read", "spawn records past the bytes left or the capacity", recordsAt);
    }
    mSpawnRecordCount = records;
    for (uint32_t r = 0; r < records; ++r) {
        ParticleSpawnRecord& record = mSpawnRecords[r];
        record.mPosition = StreamVector(in);
        record.mDirection = StreamVector(in);
        record.mAxis = StreamVector(in);
        record.mAngle = in.ReadF32();
        ReadRecordValues(in, record);
    }
    return in.Ok() || FailRead(in, "Read", "the spawn records end early", recordsAt);
}

void ParticleSystem::WriteParticleSlots(KvBinaryWriter& out) const {
    for (uint32_t i = 0; i < mCapacity; ++i) {
        WriteParticleSlot(out, mPositions[i], mColliderStarts[i], mVelocities[i], mRotations[i],
                          mSpinRates[i], mAges[i], mLives[i]);
        if (mDrawableKind == kKindPointList) {
            out.WriteF32(mBaseSizes[i]);
        }
        out.WriteF32(mCarried[i]);
        if (mDrawableKind == kKindModel) {
            // A slot without a model gets the flag 0 and no node. The index test covers a mModels
            // that is shorter than the capacity.
            const KvNode* node = i < mModels.size() ? mModels[i].get() : nullptr;
            out.WriteU8(node ? 1 : 0);
            if (node) {
                node->Write(out);
            }
        }
    }
    if (mDrawableKind == kKindPointList && IsTrailMode()) {
        const TrailPoints& t = mTrail;
        for (uint32_t k = 0; k < mTrailCapacity; ++k) {
            WriteParticleSlot(out, t.mPositions[k], t.mColliderStarts[k], t.mVelocities[k], t.mRotations[k],
                              t.mSpinRates[k], t.mAges[k], t.mLives[k]);
            WriteFloats(out, {t.mSizes[k], t.mCarried[k]});
        }
    }
    out.WriteU32(mSpawnRecordCount);
    for (uint32_t r = 0; r < mSpawnRecordCount && r < mSpawnRecords.size(); ++r) {
        const ParticleSpawnRecord& record = mSpawnRecords[r];
        WriteVector3(out, record.mPosition);
        WriteVector3(out, record.mDirection);
        WriteVector3(out, record.mAxis);
        out.WriteF32(record.mAngle);
        WriteRecordValues(out, record);
    }
}

// Reads the save stream: the base object, the controller, the settings, the counts, the drawable,
// the slots, the affectors and last the state of the previous step.
bool ParticleSystem::Read(KvBinaryReader& in) {
    const size_t at = in.Position();
    const bool placed = KvTransformObject::Read(in);
    // The stream's type code is not the stream's to choose: the object is a particle system,
    // and the nodes that hold it find it, and write it, by that code.
    mTypeCode = kTypeCode;
    // Evaluated from left to right, which is also the order of the stream; after a failure the
    // following parts are not read.
    if (!placed || !mController.Read(in) || !ReadFields(in)) {
        return FailRead(in, "Read", "a damaged particle system", at);
    }
    const size_t capacityAt = in.Position();
    const uint32_t capacity = in.ReadU32();
    const uint32_t live = in.ReadU32();
    const uint32_t trail = in.ReadU32();
    // Checked before SetCapacity, so that a damaged capacity does not lead to a huge allocation.
    if (in.Failed() || capacity > kMaxStoredCapacity || live > capacity) {
        return FailRead(in, "Read", "a capacity past the cap or a live count past it", capacityAt);
    }
    SetCapacity(capacity);
    // Can only be tested after SetCapacity, which works out the trail capacity from the capacity
    // and the settings read before.
    if (trail > mTrailCapacity) {
        return FailRead(in, "Read", "a trail count past the trail capacity", capacityAt);
    }
    mTextureName.clear();
    mModelEntries.clear();
    if (mDrawableKind == kKindPointList) {
        auto points = std::make_unique<KvPointList>();
        const size_t listAt = in.Position();
        if (!points->Read(in)) {
            return FailRead(in, "Read", "the point list does not read", listAt);
        }
        // The list must hold a point for everything it shows. With 10 live particles and 50 trail
        // points, trail mode needs at least 50 points, the plain mode 10.
        if (points->mPoints.size() < (IsTrailMode() ? trail : live)) {
            return FailRead(in, "Read", "a point list smaller than its particles", listAt);
        }
        // The members are set directly, and the geometry is marked as clean because the stream has
        // brought the finished points.
        mPointList = std::move(points);
        mPointList->mParent = this;
        mPointList->mGeometryDirty = 0;
    } else if (mDrawableKind == kKindMesh) {
        auto mesh = std::make_unique<KvEffectMesh>();
        const size_t meshAt = in.Position();
        // A particle is one triangle, so fewer triangles than live particles would leave some
        // without geometry.
        if (!mesh->Read(in) || mesh->mTriangles.size() < live) {
            return FailRead(in, "Read", "the effect mesh does not read", meshAt);
        }
        mEffectMesh = std::move(mesh);
        mEffectMesh->mParent = this;
        mEffectMesh->mGeometryDirty = 0;
    }
    // Nothing shows the particles of a system without a drawable kind: it holds none.
    const bool drawn =
        mDrawableKind == kKindPointList || mDrawableKind == kKindModel || mDrawableKind == kKindMesh;
    if (drawn && !ReadParticleSlots(in)) {
        return false;
    }
    // Taken over only after the slots are filled, so the count does not speak of particles that
    // were not read.
    mLiveCount = drawn ? live : 0;
    mTrailCount = trail;
    if (!ReadAffectors(in, false, mDeclaredForceCount) || !ReadAffectors(in, true, mDeclaredColliderCount)) {
        return false;
    }
    // The emitter's last placement, the controller value and the carried count let the next step
    // continue where the saved one stopped.
    for (float& f : mPreviousEmitterRotation.m) {
        f = in.ReadF32();
    }
    mPreviousEmitterPosition = StreamVector(in);
    ReadFloats(in, {&mLastControllerValue, &mEmissionAccumulator});
    mCarriedCount = in.ReadU32();
    for (uint8_t* flag : {&mTransformUpdated, &mMove, &mSpin, &mSizeFade, &mColorRamp}) {
        *flag = in.ReadU8();
    }
    if (in.Failed()) {
        return FailRead(in, "Read", "the particle system ends early", at);
    }
    // The carried count comes from the stream unchecked; the limit keeps a damaged value from
    // asking the next step for an enormous number of particles.
    mCarriedCount = std::min(mCarriedCount, kMaxCapacity);
    return true;
}

// The counterpart of Read. A field added to one must be added to the other at the same place,
// since the stream has no marks to find it by.
bool ParticleSystem::Write(KvBinaryWriter& out) const {
    KvTransformObject::Write(out);
    mController.Write(out);
    out.WriteU32(mDrawableKind);
    out.WriteU32(mEmitterShape);
    WriteParameterText(out, mParameterText);
    WriteFloats(out, {mColliderInterval, mLastColliderTime, mBoundsFactor, mEmitterWidth, mEmitterHeight,
                      mReserved1, mBaseSpeed, mSpeedVariation, mSizeGrowTime, mSizeShrinkTime, mAlphaInTime,
                      mAlphaOutTime, mColorInTime, mColorOutTime});
    for (const KvColor* color : {&mMainColor, &mStartColor, &mEndColor}) {
        WriteColor(out, *color);
    }
    WriteEmitterValues(out);
    WriteFloats(out, {mTrailMultiplier, mTrailDirectionChaos});
    out.WriteU8(mTrailInheritParentSpeed);
    WriteFloats(out, {mWindowStart, mWindowEnd, mReserved8, mEmissionStart, mEmissionEnd});
    out.WriteU32(mReserved9);
    out.WriteU32(mCapacity);
    out.WriteU32(mLiveCount);
    out.WriteU32(mTrailCount);
    if (mDrawableKind == kKindPointList) {
        // The reader expects a list whenever the kind is a point list, so a default one is written
        // if the system has none. The mesh branch does the same.
        if (mPointList) {
            mPointList->Write(out);
        } else {
            KvPointList().Write(out);
        }
    } else if (mDrawableKind == kKindMesh) {
        if (mEffectMesh) {
            mEffectMesh->Write(out);
        } else {
            KvEffectMesh().Write(out);
        }
    }
    if (mDrawableKind == kKindPointList || mDrawableKind == kKindModel || mDrawableKind == kKindMesh) {
        WriteParticleSlots(out);
    }
    // Here the declared counts decide: a system that was not read with affectors of a kind saves
    // that list empty.
    WriteAffectors(out, false, mDeclaredForceCount);
    WriteAffectors(out, true, mDeclaredColliderCount);
    for (float f : mPreviousEmitterRotation.m) {
        out.WriteF32(f);
    }
    WriteVector3(out, mPreviousEmitterPosition);
    WriteFloats(out, {mLastControllerValue, mEmissionAccumulator});
    out.WriteU32(mCarriedCount);
    for (uint8_t flag : {mTransformUpdated, mMove, mSpin, mSizeFade, mColorRamp}) {
        out.WriteU8(flag);
    }
    return true;
}
