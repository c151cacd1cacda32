#include "tools/sample_textures/sample_objects.h"

#include <cstdio>
#include <memory>
#include <string>

#include "animation/keys/animation_key.h"
#include "animation/nodes/animated_node.h"
#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/streams/binary_writer.h"
#include "render/objects/geometry_object.h"
#include "scene/files/anm_writer.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"
#include "tools/sample_textures/sample_models.h"

namespace {

// The effects catalogue numbers its particle models from 1, in two digits.
std::string ParticleEffectName(uint32_t number) {
    char name[24];
    std::snprintf(name, sizeof name, "particle_effect%02u", static_cast<unsigned>(number));
    return name;
}

KvQOBParts ObjectShaderParts(const char* texture) {
    KvQOBParts parts;
    parts.mShaderListVersion = 2;
    KvMaterialColors colors;
    colors.mDiffuse = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    colors.mAmbient = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    colors.mSpecular = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    colors.mPower = 1.0f;
    parts.mMaterials = {colors};
    KvShaderRecord record;
    record.mTextureName = texture;
    record.mRecordVersion = 2;
    record.mStageValue1 = 0;
    record.mStageValue2 = 0;
    parts.mShaderRecords = {record};
    return parts;
}

// One geometry of the list, its one sub-mesh drawn with the list's one texture.
KvPOBGeometryEntry ObjectEntry(const char* name, const KvGeometryObject& geometry) {
    KvPOBGeometryEntry entry;
    entry.mName = name;
    entry.mEntryVersion = 1;
    entry.mChunk.mChunkVersion = 1;
    entry.mChunk.mBodyVersion = 7;
    KvQOBSubMeshHeader header;
    header.mMaterial = 0;
    header.mTextures = {0};
    entry.mSubMeshHeaders = {header};
    entry.mGeometry = &geometry;
    return entry;
}

KvPOBParts ObjectParts(const char* texture) {
    KvPOBParts parts;
    parts.mHeaderValue1 = 1;
    parts.mShaders = ObjectShaderParts(texture);
    parts.mNodeListVersion = 5;
    parts.mExtraId = 11;
    return parts;
}

// A node standing for a geometry of the file's list: its model reference.
KvGeometryObject* ObjectReference(const char* name, KvNode& parent,
                                  std::vector<std::unique_ptr<KvGeometryObject>>& keep) {
    keep.push_back(std::make_unique<KvGeometryObject>());
    KvGeometryObject* reference = keep.back().get();
    reference->mName = name;
    reference->mShared = 1;
    parent.AddChild(static_cast<KvTransformObject*>(reference));
    return reference;
}

std::vector<uint8_t> ObjectCrate() {
    KvGeometryObject box;
    box.BuildBox(0.5f, 0.5f, 0.5f);
    box.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    KvGeometryObject lid;
    lid.BuildBox(0.5f, 0.5f, 0.05f);
    lid.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    KvPOBParts parts = ObjectParts("crate.kvb");
    parts.mGeometries = {ObjectEntry("crate_box", box), ObjectEntry("crate_lid_box", lid)};

    std::vector<std::unique_ptr<KvGeometryObject>> references;
    KvNode root;
    root.mName = "crate";
    ObjectReference("crate_box", root, references);
    auto* hinge = new AnimatedNode();
    hinge->mName = "crate_lid";
    hinge->SetLocalPosition(KvVector3(0.0f, 0.0f, 0.55f));
    root.AddChild(static_cast<KvTransformObject*>(hinge));
    ObjectReference("crate_lid_box", *hinge, references);
    KvBinaryWriter out;
    KvPOBWriter::Write(out, parts, root);
    // The references belong to the vector, not to the nodes.
    while (hinge->GetChildCount() > 0) {
        hinge->RemoveChild(hinge->GetChild(0));
    }
    root.RemoveChild(root.GetChild(0));
    return out.Take();
}

// The lid lifts by 0.2 over its first second.
std::vector<uint8_t> ObjectCrateAnimation() {
    AnimatedNode lid;
    lid.mName = "crate_lid";
    AnimatedNode::KeyList positions;
    for (float t : {0.0f, 1.0f}) {
        auto key = std::make_unique<PositionKey>();
        key->keyTime = t;
        key->value = KvVector3(0.0f, 0.0f, 0.55f + 0.2f * t);
        positions.push_back(std::move(key));
    }
    lid.SetPositionKeys(std::move(positions));
    KvBinaryWriter out;
    KvANMWriter::Write(out, 1, 0, {&lid}, 1);
    return out.Take();
}

// What a particle model looks like: untextured sprites in the colour of their text, thrown along
// the emitter's z axis, over a controller of 9600 ticks (two seconds) that wraps.
struct ParticleLook {
    const char* mText;
    float mSpeed;
    float mSpread;
    float mLife;
    float mSize;
    float mGrow;
    uint32_t mCount;
    // Pulled down (sparks and debris, positive) or drifting up (smoke and flames, negative).
    float mPull;
    // The sprite, whose colour shows wherever the renderer finds it.
    const char* mTexture;
};

// Smoke rises grey and grows; sparks fly orange and fall; dust puffs brown and low; fire burns
// orange, licking upwards; a soldier's breath in the cold is a faint small puff.
constexpr ParticleLook kParticleLooks[] = {
    {"colorRed=0.55\ncolorGreen=0.55\ncolorBlue=0.55\nalphaOut=0.6\n", 0.6f, 0.2f, 1.6f, 0.2f, 0.25f, 24,
     -0.3f, "particle_smoke.kvb"},
    {"colorRed=1\ncolorGreen=0.6\ncolorBlue=0.1\nalphaOut=0.4\n", 2.0f, 0.6f, 0.7f, 0.06f, 0.0f, 32, 4.0f,
     "particle_spark.kvb"},
    {"colorRed=0.6\ncolorGreen=0.45\ncolorBlue=0.3\nalphaOut=0.5\n", 1.2f, 0.8f, 1.0f, 0.12f, 0.2f, 20, 1.0f,
     "particle_dust.kvb"},
    {"colorRed=1\ncolorGreen=0.85\ncolorBlue=0.3\nalphaOut=0.5\n", 0.8f, 0.3f, 0.8f, 0.22f, 0.0f, 40, -0.6f,
     "particle_flame.kvb"},
    {"colorRed=0.9\ncolorGreen=0.9\ncolorBlue=0.95\nalphaOut=0.8\n", 0.3f, 0.1f, 0.5f, 0.03f, 0.1f, 6, -0.1f,
     "particle_breath.kvb"},
};

// The look of particle model `number`: flames for the map's fires (the first nine: three kinds
// in three sizes), smoke for its smokes (the next nine), sparks for the impacts on hard ground
// and the falling classes, dust for the soft impacts, breath for the soldiers' class.
const ParticleLook& ParticleEffectLook(uint32_t number) {
    if (number == 50) {
        return kParticleLooks[4];
    }
    if (number == 31 || number == 38 || (number >= 39 && number <= 48 && number % 2 == 1)) {
        return kParticleLooks[2];
    }
    if (number == 28 || (number >= 32 && number <= 37) || number >= 50) {
        return kParticleLooks[1];
    }
    if (number <= 9) {
        return kParticleLooks[3];
    }
    return kParticleLooks[0];
}

std::vector<uint8_t> ObjectParticleEffect(uint32_t number) {
    const std::string name = ParticleEffectName(number);
    const ParticleLook& look = ParticleEffectLook(number);
    auto system = std::make_unique<ParticleSystem>();
    system->mName = name.c_str();
    system->mDrawableKind = ParticleSystem::kKindPointList;
    system->mController.kind = FloatController::kKindWrap;
    system->mController.minimum = 0.0f;
    system->mController.maximum = 9600.0f;
    system->mController.rate = 4800.0f;
    system->mWindowEnd = 2.0f;
    system->mEmissionEnd = 2.0f;
    system->mBaseLife = look.mLife;
    system->mLifeVariation = 0.2f * look.mLife;
    system->mBaseSize = look.mSize;
    system->mSizeVariation = 0.25f * look.mSize;
    system->mSizeGrowTime = look.mGrow;
    system->mBaseSpeed = look.mSpeed;
    system->mSpeedVariation = look.mSpread;
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->mJitterEnabled = 1;
    system->SetDirection(0.0f, 0.0f, 1.0f);
    system->mParameterText = look.mText;
    system->ApplyParameterText(look.mText);
    system->mTextureName = look.mTexture;
    system->SetCapacity(look.mCount);
    auto* pull = new ParticleConstantForce;
    pull->mStrength = look.mPull;
    pull->mDirection = kVector3UnitZ;
    pull->mStreamed = 1;
    system->AddForce(pull);

    KvPOBParts parts = ObjectParts("white.kvb");
    KvNode root;
    root.mName = name.c_str();
    root.AddChild(std::move(system));
    const KvPOBWriter::ObjectWriter before = KvPOBWriter::GetParticleSystemWriter();
    KvPOBWriter::SetParticleSystemWriter(&ParticleSystem::WriteRecord);
    KvBinaryWriter out;
    KvPOBWriter::Write(out, parts, root);
    KvPOBWriter::SetParticleSystemWriter(before);
    return out.Take();
}

// An emitter standing alone in its file: untextured sprites in the colour of the parameter text,
// thrown up and pulled down again, the controller wrapping every two seconds.
std::vector<uint8_t> ObjectEmitter(const char* name, uint32_t drawMode, const char* text) {
    auto system = std::make_unique<ParticleSystem>();
    system->mName = name;
    system->mDrawableKind = ParticleSystem::kKindPointList;
    system->mDrawMode = drawMode;
    system->mController.kind = FloatController::kKindWrap;
    system->mController.minimum = 0.0f;
    system->mController.maximum = 2.0f;
    system->mWindowEnd = 2.0f;
    system->mEmissionEnd = 2.0f;
    system->mBaseLife = 1.5f;
    system->mLifeVariation = 0.25f;
    system->mBaseSize = 0.05f;
    system->mSizeVariation = 0.01f;
    system->mSizeShrinkTime = 0.3f;
    system->mBaseSpeed = 2.0f;
    system->mSpeedVariation = 0.4f;
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->mJitterEnabled = 1;
    system->SetDirection(0.0f, 0.0f, 1.0f);
    system->mParameterText = text;
    system->ApplyParameterText(text);
    system->SetCapacity(drawMode == ParticleSystem::kTrailDrawMode ? 6 : 40);
    // Particles living 1.5 s feel the force 4 times over: plain gravity.
    auto* gravity = new ParticleConstantForce;
    gravity->mStrength = 2.45f;
    gravity->mDirection = kVector3UnitZ;
    gravity->mStreamed = 1;
    system->AddForce(gravity);

    KvPOBParts parts = ObjectParts("white.kvb");
    KvNode root;
    root.mName = name;
    root.AddChild(std::move(system));
    const KvPOBWriter::ObjectWriter before = KvPOBWriter::GetParticleSystemWriter();
    KvPOBWriter::SetParticleSystemWriter(&ParticleSystem::WriteRecord);
    KvBinaryWriter out;
    KvPOBWriter::Write(out, parts, root);
    KvPOBWriter::SetParticleSystemWriter(before);
    return out.Take();
}

// The sky's settings are in its names: the box keeps no colours of its own, the clouds turn at
// 2 degrees a second, a pale sun stands high in the south-east and lightning in the north.
std::vector<uint8_t> ObjectSky() {
    KvGeometryObject box;
    box.BuildBox(50.0f, 50.0f, 50.0f);
    SampleTurnInside(box);
    // Each face would wear the whole gradient and meet its neighbours in a hard line: the sky's
    // colour goes by height alone instead, from the picture's first row overhead to its last
    // below, one column's texel centres so no filtering reaches round to the far row.
    KvSubMesh& inside = *box.mSubMeshes[0];
    for (uint32_t k = 0; k < inside.GetCornerCount(); ++k) {
        const float depth = (50.0f - box.mPositions[inside.GetVertexIndex(k)].z) / 100.0f;
        inside.SetTexCoord(k, 0.5f, (0.5f + 7.0f * depth) / 8.0f, 0);
    }
    box.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    box.mMountPoints.push_back({KvString("sun[4.0][glow.kvb][sun.kvb][255][240][200]"),
                                KvVector3(30.0f, -20.0f, 35.0f), KvQuaternion(), nullptr});
    box.mMountPoints.push_back({KvString("lightning[0][15][8.0][0][220][220][255]"),
                                KvVector3(0.0f, 40.0f, 20.0f), KvQuaternion(), nullptr});
    KvGeometryObject clouds;
    clouds.BuildBox(45.0f, 45.0f, 1.0f);
    clouds.mSubMeshes[0]->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    KvPOBParts parts = ObjectParts("sky.kvb");
    // The clouds wear their own puffs, clamped so no texel of the far side bleeds onto the rim.
    KvShaderRecord puffs = parts.mShaders.mShaderRecords.front();
    puffs.mTextureName = "clouds.kvb";
    puffs.mStageValue2 = 3;
    parts.mShaders.mShaderRecords.push_back(puffs);
    parts.mGeometries = {ObjectEntry("sky_overcast_box", box), ObjectEntry("sky_overcast_clouds", clouds)};
    parts.mGeometries[1].mSubMeshHeaders[0].mTextures = {1};

    std::vector<std::unique_ptr<KvGeometryObject>> references;
    KvNode root;
    root.mName = "sky_overcast";
    auto* skyBox = new KvNode();
    skyBox->mName = "<skybox>";
    root.AddChild(static_cast<KvTransformObject*>(skyBox));
    ObjectReference("sky_overcast_box", *skyBox, references);
    auto* cloudLayer = new KvNode();
    cloudLayer->mName = "<cloudlayertype1>[2][240][240][245]";
    cloudLayer->SetLocalPosition(KvVector3(0.0f, 0.0f, 30.0f));
    root.AddChild(static_cast<KvTransformObject*>(cloudLayer));
    ObjectReference("sky_overcast_clouds", *cloudLayer, references);
    KvBinaryWriter out;
    KvPOBWriter::Write(out, parts, root);
    for (KvNode* node : {skyBox, cloudLayer}) {
        node->RemoveChild(node->GetChild(0));
    }
    return out.Take();
}

} // namespace

std::vector<std::pair<std::string, std::vector<uint8_t>>> SampleObjectFiles() {
    std::vector<std::pair<std::string, std::vector<uint8_t>>> files = {{"crate.anm", ObjectCrateAnimation()},
                                                                       {"crate.pob", ObjectCrate()},
                                                                       {"sky_overcast.sky", ObjectSky()}};
    files.emplace_back(
        "emitter_sparks.pob",
        ObjectEmitter("emitter_sparks", 0, "colorRed=1\ncolorGreen=0.6\ncolorBlue=0.1\nalphaOut=0.4\n"));
    files.emplace_back(
        "emitter_tracer.pob",
        ObjectEmitter("emitter_tracer", ParticleSystem::kTrailDrawMode,
                      "trailMultiplier=1.5\ntrailDirectionChaos=0.2\ncolorRed=0.6\ncolorGreen=0.8\n"
                      "colorBlue=1\nalphaOut=0.5\n"));
    for (uint32_t number = 1; number <= kSampleParticleEffectCount; ++number) {
        files.emplace_back(ParticleEffectName(number) + ".pob", ObjectParticleEffect(number));
    }
    return files;
}
