/*
 * Checks the two byte forms of a particle system: the chunk inside a model file and the save
 * stream of a live system. The chunk tests write an emitter into a small model file through a
 * writer hook, parse that file back and compare both fields and bytes; hand-made chunks go in
 * through the same hook. The state tests write and read a system directly, with no model file
 * between. Hooks, renderer pointer and material factory are globals, so the fixtures set them
 * before a test and clear them after it. Both halves also damage their bytes and check how the
 * read fails.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/layers/render_layer.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "render/surfaces/surface.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/render/fake_texture_mgr.h"
#include "testsupport/render/recording_renderer.h"

namespace {

// The chunk bytes a test writes in place of the system's own, and where the file put them.
std::vector<uint8_t> sChunk;
size_t sChunkAt = 0;

// Stands in for the real writer when a test needs bytes the writer would not make. The object is
// ignored, so whatever system is in the tree, the file around the chunk is genuine and the chunk
// is exactly sChunk, which must be filled before the file is written.
bool WriteGivenChunk(KvBinaryWriter& out, const KvTransformObject& object, uint32_t version) {
    (void)object, (void)version;
    sChunkAt = out.Size();
    out.WriteBytes(sChunk.data(), sChunk.size());
    return true;
}

// The real chunk writer, with the offset noted first. The size has to be taken before the record
// is written, since afterwards it would give the chunk's end.
bool WriteOwnChunk(KvBinaryWriter& out, const KvTransformObject& object, uint32_t version) {
    sChunkAt = out.Size();
    return ParticleSystem::WriteRecord(out, object, version);
}

// Appends the low byte first, whatever the host's own order: 0x01020304 becomes 04 03 02 01.
void PutU32(std::vector<uint8_t>& bytes, uint32_t v) {
    for (int i = 0; i < 4; ++i) {
        bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
    }
}

void PutF32(std::vector<uint8_t>& bytes, float f) {
    uint32_t v = 0;
    std::memcpy(&v, &f, sizeof v);
    PutU32(bytes, v);
}

// Model files with one emitter below their root, written and read by the game's POB code.
class ParticleChunkTest : public ::testing::Test {
protected:
    // The reader hook is the game's own, while the writer hook is the wrapper that notes the
    // chunk's offset. A derived fixture that wants another writer has to install it after this has
    // run.
    void SetUp() override {
        InitFastSqrtTables();
        mRenderer.Create(nullptr, 0);
        mTextures = mRenderer.UseFakeTextures();
        gKvRenderer = &mRenderer;
        gKvRenderStateDefaults.Reset();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        POBLoader::SetParticleSystemReader(&ParticleSystem::ReadRecord);
        KvPOBWriter::SetParticleSystemWriter(&WriteOwnChunk);
    }
    void TearDown() override {
        POBLoader::SetParticleSystemReader(nullptr);
        KvPOBWriter::SetParticleSystemWriter(nullptr);
        // The parsed tree goes first, while the renderer, its model cache and the global that
        // points to it are all still in place. The members themselves are destroyed later, after
        // gKvRenderer has been cleared.
        mRead.reset();
        mRenderer.GetModelCache()->DestroyAllModels();
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
        gKvRenderer = nullptr;
    }

    // A file whose root holds the system, its node list (and so the chunk) of the version.
    static std::vector<uint8_t> FileWith(std::unique_ptr<ParticleSystem> system, uint32_t version) {
        KvPOBParts parts;
        parts.mHeaderValue1 = 1;
        parts.mShaders.mShaderListVersion = 2;
        parts.mNodeListVersion = version;
        parts.mExtraId = 11;
        KvNode root;
        root.mName = "emitter";
        // Overwrites whatever name the caller gave. The round trip looks for this name, which
        // shows that the node's own data came through along with the chunk.
        system->mName = "sparks";
        root.AddChild(std::move(system));
        KvBinaryWriter out;
        KvPOBWriter::Write(out, parts, root);
        return out.Take();
    }
    // The file read back; its emitter, or null.
    ParticleSystem* Load(const std::vector<uint8_t>& bytes) {
        // Each file is parsed under the same name, emitter.pob, so models kept from an earlier
        // case are dropped before the next one is read.
        mRenderer.GetModelCache()->DestroyAllModels();
        KvBinaryReader in(bytes.data(), bytes.size(), "emitter.pob");
        mRead = mLoader.Parse(in, KvString("emitter.pob"), 0);
        if (!mRead) {
            return nullptr;
        }
        // The pointer belongs to mRead and lasts until the next Load. Null covers a failed parse,
        // a root without exactly one child, and a child of another type; a caller that must tell
        // these apart looks at mRead as well.
        return mRead->GetChildCount() == 1 ? dynamic_cast<ParticleSystem*>(mRead->GetChild(0)) : nullptr;
    }
    // Writes the tree of the last Load with the parts the loader kept from that same parse, so
    // header values and versions come from the file and not from FileWith. It needs a Load that
    // left mRead set.
    std::vector<uint8_t> Rewrite() const {
        KvBinaryWriter out;
        KvPOBWriter::Write(out, mLoader.mParts, *mRead);
        return out.Take();
    }

    TsLogCapture mLog;
    TsRecordingRenderer mRenderer;
    TsFakeTextureMgr* mTextures = nullptr;
    POBLoader mLoader;
    std::unique_ptr<KvNode> mRead;
};

// The common starting point of the chunk cases: eight slots and fields with known sizes, so that
// expected values such as 8 points or a size of 0.25 can be traced back to here.
std::unique_ptr<ParticleSystem> Emitter(uint32_t kind) {
    auto system = std::make_unique<ParticleSystem>();
    system->mDrawableKind = kind;
    system->mController.minimum = 0.0f;
    system->mController.maximum = 4800.0f;
    system->mWindowEnd = 1.0f;
    system->mEmissionEnd = 0.5f;
    system->mBaseLife = 2.0f;
    system->mBaseSize = 0.25f;
    system->mSizeVariation = 0.05f;
    system->mBaseSpeed = 1.5f;
    system->SetDirection(0.0f, 0.0f, 1.0f);
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->SetCapacity(8);
    return system;
}

// Gives null both when the drawable has no material and when the material lacks the layer. The
// cast relies on FindLayer answering a type code with a layer of that type.
template <class Layer> const Layer* LayerOf(const KvTransformObject& drawable) {
    const KvMaterial* material = drawable.GetMaterial();
    return material ? static_cast<const Layer*>(material->FindLayer(Layer::kType)) : nullptr;
}

// Each case goes the same way: author changes a default emitter, the file is written and parsed,
// check looks at the parsed system, and the parsed tree is written again and compared with the
// first file as a whole.
TEST_F(ParticleChunkTest, TheChunkReadsWhatTheWriterWroteAndWritesTheSameBytesAgain) {
    struct Case {
        const char* name;
        uint32_t version;
        std::function<void(ParticleSystem&)> author;
        std::function<void(const ParticleSystem&)> check;
    };
    // Each line sets one value that differs from its default, so a check can tell applied text
    // from ignored text: 0.5 for mAlphaInTime, 0.25 for the red of mMainColor and 0 for the blue
    // of mStartColor.
    const std::string ramps = "alphaIn=0.5\ncolorRed=0.25\ncolorStartBlue=0\n";
    const Case cases[] = {
        {"version 2 carries no parameter text", 2, [&](ParticleSystem& s) { s.mParameterText = ramps; },
         [](const ParticleSystem& s) {
             // The version 2 file has no place for the text, so the parsed system keeps its
             // defaults: no alpha ramp and three white, opaque colours.
             EXPECT_TRUE(s.mParameterText.empty());
             EXPECT_EQ(s.mAlphaInTime, 0.0f);
             for (const KvColor& c : {s.mMainColor, s.mStartColor, s.mEndColor}) {
                 EXPECT_TRUE(c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f);
             }
         }},
        {"version 3 applies its parameter text", 3, [&](ParticleSystem& s) { s.mParameterText = ramps; },
         [&](const ParticleSystem& s) {
             EXPECT_EQ(s.mParameterText, ramps);
             EXPECT_EQ(s.mAlphaInTime, 0.5f);
             EXPECT_EQ(s.mMainColor.r, 0.25f);
             EXPECT_EQ(s.mStartColor.b, 0.0f);
         }},
        {"points with their texture's layers", 5,
         [](ParticleSystem& s) {
             s.mTextureName = "spark.kvb";
             auto* gravity = new ParticleConstantForce;
             gravity->mStrength = 9.8f;
             gravity->mDirection = kVector3UnitZ;
             gravity->mStreamed = 1;
             s.AddForce(gravity);
             auto* sphere = new ParticleSphereCollider;
             sphere->mBounce = 0.5f;
             // Compared as a square, so 4 stands for a radius of 2.
             sphere->mRadiusSquared = 4.0f;
             sphere->mStreamed = 1;
             s.AddCollider(sphere);
         },
         [](const ParticleSystem& s) {
             ASSERT_NE(s.GetPointList(), nullptr);
             const KvPointList& points = *s.GetPointList();
             // One point for each of the eight slots, even though no particle has been emitted
             // yet. Checking the last one shows that the whole list was given its size.
             EXPECT_EQ(points.mPoints.size(), 8u);
             EXPECT_EQ(points.mPoints[7].mSize, 0.25f);
             // Base size plus its variation, 0.25 + 0.05. The sum is spelled out so that the exact
             // comparison goes through the same float addition instead of a rounded 0.3.
             EXPECT_EQ(points.mRadiusMargin, 0.25f + 0.05f);
             const auto* texture = LayerOf<KvTextureCLayer>(points);
             ASSERT_NE(texture, nullptr);
             ASSERT_NE(texture->mValues.mSurface, nullptr);
             EXPECT_STREQ(texture->mValues.mSurface->mName.Chars(), "spark.kvb");
             EXPECT_EQ(texture->mValues.mValue0, 4u);
             EXPECT_EQ(texture->mValues.mValue1, 3u);
             EXPECT_EQ(texture->mValues.mValue2, 0u);
             const auto* blend = LayerOf<KvBlendLayer>(points);
             ASSERT_NE(blend, nullptr);
             // The 4 and the 1 are the source and destination codes given to spark.kvb in the loop
             // below, so the blend follows the texture's properties and not a fixed choice.
             EXPECT_EQ(blend->mValues, (KvBlendValues{0, 4, 1})) << "the texture's own blend codes";
             const auto* depth = LayerOf<KvDepthLayer>(points);
             ASSERT_NE(depth, nullptr);
             EXPECT_EQ(depth->mValues, (KvDepthValues{1, 3, 0, 0, 0})) << "tested, not written";
             ASSERT_EQ(s.GetForces().size(), 1u);
             ASSERT_EQ(s.GetColliders().size(), 1u);
             EXPECT_EQ(dynamic_cast<const ParticleConstantForce&>(*s.GetForces()[0]).mStrength, 9.8f);
             EXPECT_EQ(dynamic_cast<const ParticleSphereCollider&>(*s.GetColliders()[0]).mRadiusSquared,
                       4.0f);
             EXPECT_EQ(s.mDeclaredForceCount, 1u);
         }},
        {"points without a texture", 5, [](ParticleSystem&) {},
         [](const ParticleSystem& s) {
             ASSERT_NE(s.GetPointList(), nullptr);
             // Without a texture there is neither a texture layer nor a blend layer, but the depth
             // layer is still made.
             EXPECT_EQ(LayerOf<KvTextureCLayer>(*s.GetPointList()), nullptr);
             EXPECT_EQ(LayerOf<KvBlendLayer>(*s.GetPointList()), nullptr);
             EXPECT_NE(LayerOf<KvDepthLayer>(*s.GetPointList()), nullptr);
         }},
        {"a texture that is not found", 5, [](ParticleSystem& s) { s.mTextureName = "missing.kvb"; },
         [](const ParticleSystem& s) {
             // A texture that cannot be had does not fail the load: the points are built without
             // its layers, and the name stays so that the rewritten file matches.
             ASSERT_NE(s.GetPointList(), nullptr);
             EXPECT_EQ(LayerOf<KvTextureCLayer>(*s.GetPointList()), nullptr);
             EXPECT_EQ(s.mTextureName, "missing.kvb") << "kept for the next write";
         }},
        {"triangles of a quarter's offset", 5,
         [](ParticleSystem& s) {
             s.mDrawableKind = ParticleSystem::kKindMesh;
             s.mTextureName = "spark.kvb";
         },
         [](const ParticleSystem& s) {
             ASSERT_NE(s.GetEffectMesh(), nullptr);
             const KvEffectMesh& mesh = *s.GetEffectMesh();
             ASSERT_EQ(mesh.mTriangles.size(), 8u);
             // Three vertices for each of the eight triangles; none are shared between particles.
             ASSERT_EQ(mesh.mVertices.size(), 24u);
             // A quarter of the base size, 0.0625. The right angle then sits at (-0.0625, -0.0625)
             // and the legs reach 0.1875, so each leg is 0.25 long and the particle's origin lies
             // inside the triangle. These values are exact in binary, so they can be compared for
             // equality.
             const float q = 0.25f / 4.0f;
             const KvEffectTriangle& last = mesh.mTriangles[7];
             EXPECT_EQ(last.mCorners[0]->mPosition, KvVector3(-q, -q, 0.0f));
             EXPECT_EQ(last.mCorners[1]->mPosition, KvVector3(-q, 0.25f - q, 0.0f));
             EXPECT_EQ(last.mCorners[2]->mPosition, KvVector3(0.25f - q, -q, 0.0f));
             EXPECT_EQ(last.mCorners[1]->mTexCoords[0][1], 1.0f);
             EXPECT_EQ(last.mCorners[2]->mTexCoords[0][0], 1.0f);
             const auto* texture = LayerOf<KvTextureCLayer>(mesh);
             ASSERT_NE(texture, nullptr);
             // Mesh triangles carry zeros here, where the point list's texture layer holds 4 and
             // 3.
             EXPECT_EQ(texture->mValues.mValue0, 0u);
             EXPECT_EQ(texture->mValues.mValue1, 0u);
             const auto* cull = LayerOf<KvCullModeLayer>(mesh);
             ASSERT_NE(cull, nullptr);
             EXPECT_EQ(cull->mValues.mMode, 0u);
         }},
        {"a model per particle", 5,
         [](ParticleSystem& s) {
             s.mDrawableKind = ParticleSystem::kKindModel;
             s.SetCapacity(2);
             // One entry for each slot: the capacity is lowered from 8 to 2 to match, as a model
             // particle takes its state and its model from its own entry.
             s.mModelEntries.resize(2);
             for (uint32_t i = 0; i < 2; ++i) {
                 ParticleSpawnRecord& entry = s.mModelEntries[i];
                 entry.mPosition = KvVector3(static_cast<float>(i), 0.0f, 1.0f);
                 entry.mAxis = kVector3UnitZ;
                 entry.mAngle = 0.5f;
                 entry.mDirection = kVector3UnitZ;
                 // Set on both entries so that the check on entry 1 shows the last of the extra
                 // values surviving the trip.
                 entry.mValues[3] = 4.0f;
                 entry.mModel = std::make_unique<KvNode>();
                 entry.mModel->mName = i == 0 ? "puff" : "ember";
             }
         },
         [](const ParticleSystem& s) {
             EXPECT_EQ(s.mCapacity, 2u);
             EXPECT_EQ(s.mLiveCount, 2u) << "every entry is a particle from the start";
             EXPECT_EQ(s.mSpawnRecordCount, 0u) << "and no spawn record";
             ASSERT_EQ(s.mModels.size(), 2u);
             ASSERT_NE(s.mModels[1], nullptr);
             // The slot holds a parent node and the authored model hangs below it, so the name
             // ember is found on the child and not on mModels[1] itself.
             ASSERT_EQ(s.mModels[1]->GetChildCount(), 1u);
             EXPECT_STREQ(s.mModels[1]->GetChild(0)->mName.Chars(), "ember");
             // The slot's state is filled from the entry with the same index: entry 1 was authored
             // at (1, 0, 1) with an angle of 0.5.
             EXPECT_EQ(s.mPositions[1], KvVector3(1.0f, 0.0f, 1.0f));
             EXPECT_EQ(s.mRotations[1].mAngle, 0.5f);
             ASSERT_EQ(s.mModelEntries.size(), 2u);
             EXPECT_EQ(s.mModelEntries[1].mValues[3], 4.0f);
         }},
        {"placement, controller and fields", 5,
         [](ParticleSystem& s) {
             s.mLocalPosition = KvVector3(1.0f, 2.0f, 3.0f);
             s.mLocalScale = 2.0f;
             s.mController.kind = FloatController::kKindWrap;
             s.mController.rate = 4800.0f;
             s.mEmitterWidth = 0.5f;
             s.mPolarSpread = 0.3f;
             // Arbitrary values that differ from each other, so two fields swapped between writer
             // and reader would show.
             s.mDrawMode = 7;
             s.mReserved9 = 9;
         },
         [](const ParticleSystem& s) {
             EXPECT_EQ(s.mLocalPosition, KvVector3(1.0f, 2.0f, 3.0f));
             EXPECT_EQ(s.mLocalScale, 2.0f);
             EXPECT_EQ(s.mController.kind, FloatController::kKindWrap);
             EXPECT_EQ(s.mController.rate, 4800.0f);
             EXPECT_EQ(s.mController.maximum, 4800.0f);
             EXPECT_EQ(s.mEmitterWidth, 0.5f);
             EXPECT_EQ(s.mPolarSpread, 0.3f);
             EXPECT_EQ(s.mDrawMode, 7u);
             EXPECT_EQ(s.mReserved9, 9u);
             EXPECT_EQ(s.mCapacity, 8u);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Built afresh for each case, because FileWith takes ownership of the system. Cases of
        // another kind change mDrawableKind in author.
        std::unique_ptr<ParticleSystem> authored = Emitter(ParticleSystem::kKindPointList);
        // The fake textures have to be prepared before Load, since the parse is what asks for
        // them: this name is refused, and spark.kvb gets its blend codes just below.
        mTextures->mRefuse = {"missing.kvb"};
        mTextures->mProperties["spark.kvb"].mSrcBlend = 4;
        mTextures->mProperties["spark.kvb"].mDestBlend = 1;
        c.author(*authored);
        const std::vector<uint8_t> bytes = FileWith(std::move(authored), c.version);
        const ParticleSystem* read = Load(bytes);
        ASSERT_NE(read, nullptr) << mLog.Text();
        EXPECT_STREQ(read->mName.Chars(), "sparks");
        c.check(*read);
        // Catches what the field checks do not name: any value lost or changed in reading shows as
        // a different byte in the second file.
        EXPECT_TRUE(Rewrite() == bytes) << "write, read, write gives the same bytes";
    }
}

// Where the hand-made chunk differs from what the writer makes: the bytes the writer made for an
// emitter with no affectors, ending in the two list counts.
class ParticleChunkBytesTest : public ParticleChunkTest {
protected:
    void SetUp() override {
        // The base runs first because it installs WriteOwnChunk; the last line of this method then
        // puts WriteGivenChunk in its place. The base TearDown clears either one.
        ParticleChunkTest::SetUp();
        std::unique_ptr<ParticleSystem> plain = Emitter(ParticleSystem::kKindPointList);
        KvBinaryWriter out;
        plain->WriteToModelFile(out, 5);
        mPlain = out.Take();
        // Cuts off the force count and the collider count, 4 bytes each and both zero here, so a
        // test can append its own lists straight after the fixed fields.
        mPlain.resize(mPlain.size() - 8);
        KvPOBWriter::SetParticleSystemWriter(&WriteGivenChunk);
    }
    ParticleSystem* LoadChunk(const std::vector<uint8_t>& chunk) {
        sChunk = chunk;
        // The default system is there just to put an emitter node in the tree. Its fields never
        // reach the file, because the installed writer emits sChunk in their place.
        mFile = FileWith(std::make_unique<ParticleSystem>(), 5);
        return Load(mFile);
    }
    std::vector<uint8_t> mPlain;
    std::vector<uint8_t> mFile;
};

// The force list declares two entries. The first is a bare code of the collider kind: it uses up
// one entry and has no payload skipped after it, so the very next word is read as the second
// entry's code. That entry is a constant force with a strength and three direction floats.
TEST_F(ParticleChunkBytesTest, ACodeOfTheOtherListIsPassedOverAndTheNextBytesReadAsTheNextEntry) {
    std::vector<uint8_t> chunk = mPlain;
    PutU32(chunk, 2);
    PutU32(chunk, ParticleAffectorType3::kTypeCode);
    PutU32(chunk, ParticleConstantForce::kTypeCode);
    PutF32(chunk, 9.8f);
    for (float f : {0.0f, 0.0f, 1.0f}) {
        PutF32(chunk, f);
    }
    PutU32(chunk, 1);
    PutU32(chunk, ParticleConstantForce::kTypeCode);
    PutU32(chunk, ParticleFieldForce2::kStreamCode);
    for (int i = 0; i < 9; ++i) {
        PutF32(chunk, 0.5f);
    }
    const ParticleSystem* read = LoadChunk(chunk);
    ASSERT_NE(read, nullptr) << mLog.Text();
    ASSERT_EQ(read->GetForces().size(), 1u);
    const auto& gravity = dynamic_cast<const ParticleConstantForce&>(*read->GetForces()[0]);
    EXPECT_EQ(gravity.mStrength, 9.8f);
    EXPECT_EQ(gravity.mDirection, kVector3UnitZ);
    EXPECT_EQ(gravity.mStreamed, 1u);
    // The declared counts keep what the file said, 2 and 1, although one force and no collider
    // were built. An entry passed over still counts as declared.
    EXPECT_EQ(read->mDeclaredForceCount, 2u);
    EXPECT_EQ(read->mDeclaredColliderCount, 1u);
    EXPECT_TRUE(read->GetColliders().empty()) << "a force code in the collider list is passed over";
}

// The axes are the columns of the nine stored floats: elements 0, 3 and 6 are (0, -2, 0), of
// length 2, while the first three floats in a row have length 3. A scale of 2 therefore shows that
// the first column is what gets measured.
TEST_F(ParticleChunkBytesTest, ThePlacementTakesItsScaleFromTheFirstAxisAndKeepsItsRotationTransposed) {
    std::vector<uint8_t> chunk;
    // Axes of lengths 2, 3 and 3, turned a quarter about z, standing at (4, 5, 6).
    for (float f : {0.0f, 3.0f, 0.0f, -2.0f, 0.0f, 0.0f, 0.0f, 0.0f, 3.0f, 4.0f, 5.0f, 6.0f}) {
        PutF32(chunk, f);
    }
    // The twelve floats above take the place of the placement that opens the plain chunk, 12 x 4 =
    // 48 bytes; the rest is kept as written.
    chunk.insert(chunk.end(), mPlain.begin() + 48, mPlain.end());
    PutU32(chunk, 0);
    PutU32(chunk, 0);
    const ParticleSystem* read = LoadChunk(chunk);
    ASSERT_NE(read, nullptr) << mLog.Text();
    EXPECT_EQ(read->mLocalScale, 2.0f);
    EXPECT_EQ(read->mLocalPosition, KvVector3(4.0f, 5.0f, 6.0f));
    // Each axis divided by its own length gives rows (0, 1, 0), (-1, 0, 0), (0, 0, 1) as stored;
    // transposed, the first two become (0, -1, 0) and (1, 0, 0).
    const float expected[9] = {0.0f, -1.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f};
    for (int i = 0; i < 9; ++i) {
        EXPECT_NEAR(read->mLocalRotation.m[i], expected[i], 1e-6f) << i;
    }
}

TEST_F(ParticleChunkBytesTest, DamagedCountsAndCodesLeaveTheModelWithoutItsEmitterAndSayWhere) {
    const size_t listsAt = mPlain.size();
    // The capacity stands before the texture flag.
    const size_t capacityAt = listsAt - 1 - 4;
    struct Case {
        const char* name;
        std::function<std::vector<uint8_t>()> chunk;
        // The whole expected message, with its offset counted from the start of the chunk. Empty
        // means that the case checks just a fragment of the message.
        std::string line;
    };
    // Appends raw words after the fixed fields. The first word is the force count; what follows is
    // read as entries or, after a count of zero, as the collider count.
    const auto withForces = [&](std::vector<uint32_t> words) {
        std::vector<uint8_t> chunk = mPlain;
        for (uint32_t w : words) {
            PutU32(chunk, w);
        }
        return chunk;
    };
    // Overwrites the capacity, and the kind where it is not the point list, inside a well-formed
    // chunk. The chunk's length stays as it was, so a larger capacity brings no further bytes with
    // it.
    const auto withCapacity = [&](uint32_t capacity, uint32_t kind) {
        std::vector<uint8_t> chunk = mPlain;
        std::memcpy(&chunk[capacityAt], &capacity, 4);
        if (kind != ParticleSystem::kKindPointList) {
            // The kind stands after the placement and the controller.
            std::memcpy(&chunk[48 + FloatController::kCompactSize], &kind, 4);
        }
        // Two empty lists complete the chunk, which leaves the capacity as the one thing to be
        // refused.
        PutU32(chunk, 0);
        PutU32(chunk, 0);
        return chunk;
    };
    const Case cases[] = {
        {"a code no kind has",
         [&] {
             // One force is declared at listsAt and its code 8 stands 4 bytes on, which is the
             // offset the message has to name.
             return withForces({1, 8});
         },
         "ParticleSystem::Read: affector code 8, which no kind has, in [emitter.pob] at offset " +
             std::to_string(listsAt + 4) + "; the particle system is left empty"},
        {"a force count past the bytes", [&] { return withForces({1000}); },
         "ParticleSystem::Read: a force count past the bytes left or the cap in [emitter.pob] at offset " +
             std::to_string(listsAt) + "; the particle system is left empty"},
        {"a collider count past the cap",
         [&] {
             // Word 0 is a force count of zero and word 1 a collider count of 300. The 300 zero
             // words after it are 1200 bytes, one word for each entry, so the count is not refused
             // for want of bytes and the cap has to stop it.
             std::vector<uint32_t> words(302, 0);
             words[1] = 300;
             return withForces(words);
         },
         ""},
        {"a capacity past the cap", [&] { return withCapacity(ParticleSystem::kMaxStoredCapacity + 1, 0); },
         "ParticleSystem::LoadFromModelFile: a capacity past the bytes left or the cap in [emitter.pob] at "
         "offset " +
             std::to_string(capacityAt) + "; the particle system is left empty"},
        {"model particles past the bytes", [&] { return withCapacity(50, ParticleSystem::kKindModel); },
         "ParticleSystem::LoadFromModelFile: a capacity past the bytes left or the cap in [emitter.pob] at "
         "offset " +
             std::to_string(capacityAt) + "; the particle system is left empty"},
        {"the chunk cut short", [&] { return std::vector<uint8_t>(mPlain.begin(), mPlain.begin() + 100); },
         "ParticleSystem::LoadFromModelFile: the emitter ends early in [emitter.pob] at offset 0; the "
         "particle "
         "system is left empty"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The log gathers over the whole test; clearing it makes the line count and the text below
        // belong to this case alone.
        mLog.Clear();
        const std::vector<uint8_t> chunk = c.chunk();
        EXPECT_EQ(LoadChunk(chunk), nullptr);
        // Load also gives null when the parse as a whole fails, so this separates a dropped
        // emitter from a lost model: the root is there, with no child.
        ASSERT_NE(mRead, nullptr) << "the model loads without its emitter: " << mLog.Text();
        EXPECT_EQ(mRead->GetChildCount(), 0u);
        const std::string text = mLog.Text();
        EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
        if (!c.line.empty()) {
            // Offsets are the file's: the chunk's own plus where the file put it.
            std::string line = c.line;
            // The number starts 7 characters past the start of "offset " and runs to the
            // semicolon. If the file put the chunk at 120, "offset 0;" would become "offset 120;".
            // sChunkAt was set while LoadChunk wrote the file, so this has to come after that
            // call.
            const size_t at = line.find("offset ") + 7;
            const size_t end = line.find(';', at);
            line.replace(at, end - at, std::to_string(std::stoul(line.substr(at, end - at)) + sChunkAt));
            EXPECT_EQ(text, line + "\n");
        } else {
            EXPECT_NE(text.find("collider count past the bytes left or the cap"), std::string::npos) << text;
        }
    }
}

} // namespace

namespace {

// The save stream of a live system: its bytes, and what a system read from them does next.
class ParticleStateTest : public ::testing::Test {
protected:
    // No renderer, texture manager or POB hook is installed here: these tests write and read
    // systems without a model file. The material factory is the one global they set.
    void SetUp() override {
        InitFastSqrtTables();
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    }
    void TearDown() override {
        gKvMakeSceneMaterial = nullptr;
        gKvRenderStateDefaults.Reset();
    }
    TsLogCapture mLog;
};

// Sets fields to values that can be told apart, builds the expected stream by hand, and compares.
// The stream is then read into a second system and written again, which must give the same bytes.
TEST_F(ParticleStateTest, TheSaveStreamHoldsEverySlotOnlyStreamedAffectorsAndReadsBackToTheSameBytes) {
    ParticleSystem system;
    system.mDrawableKind = ParticleSystem::kKindModel;
    system.mEmitterShape = 3;
    // Stored without being applied, so mAlphaInTime stays 0. The check after the read depends on
    // this to show that reading a save does not apply the text either.
    system.mParameterText = "alphaIn=1\n";
    system.mColliderInterval = 0.25f;
    system.mBaseSpeed = 2.0f;
    system.mColorOutTime = 0.75f;
    system.mMainColor = KvColor(0.5f, 0.25f, 1.0f, 1.0f);
    system.mBaseLife = 3.0f;
    system.mEmissionEnabled = 0;
    system.mSpinAxis = kVector3UnitY;
    system.mVelocityMode = ParticleSystem::kVelocityRandom;
    system.mSpinPeriodVariation = 0.125f;
    system.mDrawMode = 2;
    system.mTrailMultiplier = 1.5f;
    system.mTrailInheritParentSpeed = 0;
    system.mEmissionEnd = 2.0f;
    // The slot arrays get their length here, so this has to stand before the indexed writes below.
    // With one live particle, slots 1 to 3 stay at zero.
    system.SetCapacity(4);
    system.mLiveCount = 1;
    system.mPositions[0] = KvVector3(1.0f, 2.0f, 3.0f);
    system.mColliderStarts[0] = KvVector3(1.0f, 2.0f, 2.5f);
    system.mVelocities[0] = KvVector3(0.0f, 0.0f, -1.0f);
    system.mRotations[0] = {0.5f, kVector3UnitZ};
    system.mSpinRates[0] = 6.0f;
    system.mAges[0] = 0.75f;
    system.mLives[0] = 2.5f;
    system.mCarried[0] = 7.0f;
    // The arguments run position, axis, angle, direction and four floats, whereas the stream puts
    // the direction before the axis. The differing unit vectors make a mix-up visible.
    system.SetSpawnRecord(0, KvVector3(0.0f, 0.0f, 1.0f), kVector3UnitX, 0.25f, kVector3UnitZ, 1.0f, 2.0f,
                          3.0f, 4.0f);
    system.mSpawnRecordCount = 1;
    auto* saved = new ParticleConstantForce;
    saved->mStrength = 9.8f;
    saved->mDirection = kVector3UnitZ;
    saved->mStreamed = 1;
    system.AddForce(saved);
    // Added in code: the save leaves it out.
    system.AddForce(new ParticleConstantForce);
    system.mDeclaredForceCount = 1;
    // Marked as streamed, but mDeclaredColliderCount is not raised to match, so the collider list
    // is saved with a count of zero.
    auto* sphere = new ParticleSphereCollider;
    sphere->mStreamed = 1;
    system.AddCollider(sphere);
    system.mLastControllerValue = 12.0f;
    system.mEmissionAccumulator = 0.0625f;
    system.mCarriedCount = 3;
    system.mSpin = 0;

    KvBinaryWriter prefix;
    // The qualified call writes just the base part of the node. That part and the controller's
    // bytes are taken from their own writers, so the hand-built stream covers the particle
    // system's own fields.
    system.KvTransformObject::Write(prefix);
    system.mController.Write(prefix);
    TsBytes expected;
    for (uint8_t b : prefix.Bytes()) {
        expected.U8(b);
    }
    expected.U32(1).U32(3);
    // The length counts the closing zero: ten characters and the terminator make 11.
    expected.U32(11).Str("alphaIn=1\n").U8(0);
    expected.F32(0.25f).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(2.0f).F32(0.0f).F32(0.0f).F32(
        0.0f);
    expected.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.75f);
    expected.F32(0.5f).F32(0.25f).F32(1.0f).F32(1.0f);
    // The start and end colours, four floats each, left at their default of opaque white.
    for (int i = 0; i < 8; ++i) {
        expected.F32(1.0f);
    }
    expected.F32(3.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f);
    expected.U32(0).U32(0);
    expected.F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f);
    expected.Zeros(36);
    expected.U32(0).U32(ParticleSystem::kVelocityRandom);
    expected.Zeros(20).F32(0.125f).Zeros(12);
    expected.U32(2).U32(0);
    expected.F32(1.5f).F32(0.0f).U8(0);
    expected.F32(0.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(2.0f);
    expected.U32(1);
    // Capacity, live count and trail count. The damaged-save test below patches these three words,
    // so a field added before them also moves its capacityAt.
    expected.U32(4).U32(1).U32(0);
    // Four slots, the dead ones too: position, collider start, velocity, axis, angle, spin
    // rate, age, life, the carried float and no model.
    expected.F32(1.0f).F32(2.0f).F32(3.0f).F32(1.0f).F32(2.0f).F32(2.5f).F32(0.0f).F32(0.0f).F32(-1.0f);
    expected.F32(0.0f).F32(0.0f).F32(1.0f).F32(0.5f).F32(6.0f).F32(0.75f).F32(2.5f).F32(7.0f).U8(0);
    for (int slot = 1; slot < 4; ++slot) {
        // A dead slot takes the same room as a live one: three vectors (36 bytes), the axis (12)
        // and five floats (20) make 68, then one byte for no model.
        expected.Zeros(68).U8(0);
    }
    // The spawn record: position, direction, axis, angle, four floats.
    expected.U32(1).F32(0.0f).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(1.0f).F32(0.0f).F32(0.0f);
    expected.F32(0.25f).F32(1.0f).F32(2.0f).F32(3.0f).F32(4.0f);
    // A count of one although two forces were added: the one without mStreamed is left out. The
    // code is followed by the strength and the direction.
    expected.U32(1).U32(ParticleConstantForce::kTypeCode).F32(9.8f).F32(0.0f).F32(0.0f).F32(1.0f);
    expected.U32(0) /* never declared: saved empty */;
    expected.F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f).F32(0.0f).F32(0.0f).F32(0.0f).F32(1.0f);
    expected.Zeros(12);
    expected.F32(12.0f).F32(0.0625f).U32(3);
    expected.U8(1).U8(1).U8(0).U8(1).U8(1);

    KvBinaryWriter out;
    system.Write(out);
    EXPECT_TRUE(out.Bytes() == expected.Bytes()) << out.Size() << " bytes, expected " << expected.Size();

    KvBinaryReader in(out.Data(), out.Size(), "state.sav");
    ParticleSystem read;
    ASSERT_TRUE(read.Read(in)) << mLog.Text();
    // A reader that stopped short could still hold the right fields, so the end of the stream is
    // checked by itself.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(read.mLiveCount, 1u);
    EXPECT_EQ(read.mCarried[0], 7.0f);
    EXPECT_EQ(read.GetForces().size(), 1u);
    EXPECT_TRUE(read.GetColliders().empty());
    EXPECT_EQ(read.mAlphaInTime, 0.0f) << "the save carries the values, it does not apply the text";
    KvBinaryWriter again;
    read.Write(again);
    EXPECT_TRUE(again.Bytes() == out.Bytes());
}

// A fountain of point sprites under gravity bouncing off a sphere, stepped at 30 frames a second.
std::unique_ptr<ParticleSystem> Fountain(uint32_t drawMode) {
    auto system = std::make_unique<ParticleSystem>();
    system->mDrawableKind = ParticleSystem::kKindPointList;
    system->mDrawMode = drawMode;
    system->mController.minimum = 0.0f;
    system->mController.maximum = 100.0f;
    system->mController.restartPending = 0;
    system->mWindowEnd = 100.0f;
    system->mEmissionEnd = 2.0f;
    system->mBaseLife = 0.8f;
    system->mLifeVariation = 0.3f;
    system->mBaseSize = 0.1f;
    system->mSizeVariation = 0.02f;
    system->mBaseSpeed = 3.0f;
    system->mSpeedVariation = 0.5f;
    system->mSpinPeriod = 0.5f;
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->mJitterEnabled = 1;
    system->SetDirection(0.0f, 0.3f, 1.0f);
    // Sets the values without storing the text: mParameterText stays empty, which the damaged-save
    // test asserts and counts on for its offset.
    system->ApplyParameterText("alphaOut=0.2\ncolorIn=0.1\ncolorStartRed=0.5\ntrailMultiplier=1\n");
    system->SetCapacity(40);
    auto points = std::make_unique<KvPointList>();
    // In trail mode the point list is sized by mTrailCapacity, read here after the capacity has
    // been set; otherwise it has one point for each of the 40 slots.
    points->SetPointCount(drawMode == ParticleSystem::kTrailDrawMode ? system->mTrailCapacity : 40);
    system->SetPointList(std::move(points));
    auto* gravity = new ParticleConstantForce;
    gravity->mStrength = 4.0f;
    gravity->mDirection = kVector3UnitZ;
    gravity->mStreamed = 1;
    system->AddForce(gravity);
    auto* ball = new ParticleSphereCollider;
    ball->mBounce = 0.5f;
    ball->mCenter = KvVector3(0.0f, 0.0f, 2.0f);
    // A radius of 0.5 around (0, 0, 2).
    ball->mRadiusSquared = 0.25f;
    ball->mStreamed = 1;
    system->AddCollider(ball);
    // Affectors added in code do not raise the declared counts. Left at zero, these would make the
    // save hold empty lists, and the loaded system would fly on without gravity or ball.
    system->mDeclaredForceCount = 1;
    system->mDeclaredColliderCount = 1;
    system->UpdateWorld();
    return system;
}

// Drives the system through its controller at frame / 30 seconds. Step(0, 20) covers frames 0 to
// 19 and Step(20, 25) goes on with 20 to 44, so consecutive calls leave no gap and repeat no
// frame.
void Step(ParticleSystem& system, int from, int frames) {
    for (int frame = from; frame < from + frames; ++frame) {
        system.mController.Apply(static_cast<float>(frame) / 30.0f);
    }
}

std::vector<uint8_t> Saved(const ParticleSystem& system) {
    KvBinaryWriter out;
    system.Write(out);
    return out.Take();
}

TEST_F(ParticleStateTest, SavedMidFlightASystemGoesOnExactlyAsTheOneThatWasNotSaved) {
    // Runs once without trails and once with them, since the trail points are part of the saved
    // state too.
    for (const uint32_t drawMode : {0u, ParticleSystem::kTrailDrawMode}) {
        SCOPED_TRACE(drawMode);
        GetGlobalRandom().Seed(158);
        std::unique_ptr<ParticleSystem> kept = Fountain(drawMode);
        Step(*kept, 0, 20);
        ASSERT_GT(kept->mLiveCount, 0u);
        const std::vector<uint8_t> bytes = Saved(*kept);
        KvBinaryReader in(bytes.data(), bytes.size(), "mid_flight.sav");
        ParticleSystem loaded;
        ASSERT_TRUE(loaded.Read(in)) << mLog.Text();
        EXPECT_TRUE(in.AtEnd());
        EXPECT_TRUE(Saved(loaded) == bytes);
        // As a loaded game places its nodes before their first frame.
        loaded.UpdateWorld();
        // The system that was not saved gets the same call, so the two differ in nothing but the
        // trip through the stream.
        kept->UpdateWorld();

        // The random generator is global and is not in the save. Both systems draw from it in
        // turn, so it is set to the same seed before each run; otherwise the second would start
        // where the first left off.
        const uint32_t seed = GetGlobalRandom().GetSeed() + 7;
        GetGlobalRandom().Seed(seed);
        Step(*kept, 20, 25);
        GetGlobalRandom().Seed(seed);
        Step(loaded, 20, 25);
        EXPECT_GT(kept->mLiveCount, 0u);
        EXPECT_EQ(loaded.mLiveCount, kept->mLiveCount);
        EXPECT_EQ(loaded.mTrailCount, kept->mTrailCount);
        // Comparing two saves compares the full stored state byte for byte, with no tolerance.
        EXPECT_TRUE(Saved(loaded) == Saved(*kept)) << "every particle where the unsaved system has it";
    }
}

TEST_F(ParticleStateTest, DamagedSavesFailWithOneLineAndLeaveAnEmptySystem) {
    std::unique_ptr<ParticleSystem> source = Fountain(0);
    Step(*source, 0, 10);
    const std::vector<uint8_t> bytes = Saved(*source);
    KvBinaryWriter prefixOut;
    source->KvTransformObject::Write(prefixOut);
    source->mController.Write(prefixOut);
    // The capacity follows the fields: two words, an empty text, 67 more words and a byte.
    ASSERT_TRUE(source->mParameterText.empty());
    // After the base and controller bytes come 8 for the two words, 4 for the length of the empty
    // text, 4 x 67 = 268 for the fields and 1 for the byte: 281 in all.
    const size_t capacityAt = prefixOut.Size() + 8 + 4 + 4 * 67 + 1;
    struct Case {
        const char* name;
        size_t at;
        uint32_t value;
        const char* fragment;
    };
    // The patched words are the capacity, the live count 4 bytes on and the trail count 8 bytes
    // on. A live count of 41 is one more than the 40 slots, and draw mode 0 has no room for even
    // one trail point.
    const Case cases[] = {
        {"a capacity past the cap", capacityAt, 100000, "a capacity past the cap or a live count past it"},
        {"a live count past the capacity", capacityAt + 4, 41,
         "a capacity past the cap or a live count past it"},
        {"a trail count without a trail", capacityAt + 8, 1, "a trail count past the trail capacity"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mLog.Clear();
        std::vector<uint8_t> damaged = bytes;
        std::memcpy(&damaged[c.at], &c.value, 4);
        KvBinaryReader in(damaged.data(), damaged.size(), "damaged.sav");
        ParticleSystem read;
        EXPECT_FALSE(read.Read(in));
        // A refused read leaves nothing half-built: no slots and no point list.
        EXPECT_EQ(read.mCapacity, 0u);
        EXPECT_EQ(read.GetPointList(), nullptr);
        // The offset is that of the capacity in all three cases, even where the patched word lies
        // 4 or 8 bytes further on.
        EXPECT_EQ(mLog.Text(), "ParticleSystem::Read: " + std::string(c.fragment) +
                                   " in [damaged.sav] at offset " + std::to_string(capacityAt) +
                                   "; the particle system is left empty\n");
    }
    // Cuts near the start, in the middle and one byte before the end. The last shows that even a
    // single missing byte at the end makes the read fail.
    for (size_t cut : {size_t{10}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(cut);
        KvBinaryReader in(bytes.data(), cut, "short.sav");
        ParticleSystem read;
        EXPECT_FALSE(read.Read(in));
        EXPECT_EQ(read.mLiveCount, 0u);
    }
}

} // namespace
