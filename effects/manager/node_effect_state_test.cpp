/*
 * Tests the effect state that scene nodes carry: holes in the ring, marked sub-meshes, owner ids
 * and the particles tied to a tree, along with the making of each effect family. The fixture
 * installs its own state manager and material maker, allows 200 holes and loads the resources, and
 * each test then drives that one manager over small trees built by hand. Saved records are
 * compared byte for byte, damaged streams by the single log line they cause, and the round trip by
 * saving a second time.
 */
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/effects/particle_prototypes.h"

#include "effects/catalogue/particle_effect_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/options/options.h"
#include "render/materials/layered_material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "state/default_state_mgr.h"
#include "testsupport/effects/bullet_holes.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Answers the options the holes read at every placement.
class HoleTestState final : public OruDefaultStateMgr {
public:
    // The method is const but hands out a pointer that can be written through, hence the mutable
    // member. Tests change mOptions directly and the next placement sees the new value.
    OruOptions* GetOruOptions() const override { return &mOptions; }
    mutable OruOptions mOptions;
};

class NodeEffectStateTest : public ::testing::Test {
protected:
    // The globals are set before LoadResources, so that loading already runs against the test's
    // state. The members are built before this body, so the manager's constructor still sees the
    // previous state manager.
    NodeEffectStateTest() : mPreviousState(gIOruStateMgr) {
        gIOruStateMgr = &mState;
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        mState.mOptions.mBulletHoleMax = 200;
        mEffects.LoadResources();
    }
    ~NodeEffectStateTest() override {
        // The slots let go of the nodes before the nodes go.
        mEffects.Reset(false, true);
        gIOruStateMgr = mPreviousState;
        gKvMakeSceneMaterial = nullptr;
    }

    static std::unique_ptr<KvNode> Node(const char* name) {
        auto node = std::make_unique<KvNode>();
        node->mName = name;
        return node;
    }
    // A triangle model with `decals` run-time sub-meshes after its own one.
    static KvGeometryObject* AddModel(KvNode& node, const char* name, int decals) {
        auto geometry = std::make_unique<KvGeometryObject>();
        geometry->mName = name;
        geometry->mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        // Index 0 is the model's own unmarked part and the others carry the mark, so `decals` of 2
        // gives three sub-meshes. The first texture coordinate grows by 0.25 each time, which
        // keeps their data apart.
        for (int i = 0; i <= decals; ++i) {
            auto mesh = std::make_unique<KvSubMesh>();
            mesh->SetCornerCount(3);
            for (uint32_t k = 0; k < 3; ++k) {
                mesh->SetVertexIndex(k, k);
                mesh->SetTexCoord(k, 0.25f * static_cast<float>(i), 0.5f, 0);
                // The positions are complete before any corner takes an address into them, and
                // moving the unique_ptr later does not move the geometry, so these pointers stay
                // good.
                mesh->mCorners[k].mPosition = &geometry->mPositions[k];
            }
            mesh->AddTriangle(0, 1, 2);
            mesh->SetDecalMark(i > 0);
            geometry->mSubMeshes.push_back(std::move(mesh));
        }
        // Taken before ownership goes to the node; the pointer is good only while the node keeps
        // the child.
        KvGeometryObject* made = geometry.get();
        node.AddChild(std::move(geometry));
        return made;
    }
    static uint32_t DecalCount(const KvGeometryObject& geometry) {
        uint32_t count = 0;
        for (const auto& mesh : geometry.mSubMeshes) {
            count += mesh->HasDecalMark() ? 1u : 0u;
        }
        return count;
    }

    IOruStateMgr* mPreviousState;
    HoleTestState mState;
    OruEffectsMgr mEffects;
};

TEST_F(NodeEffectStateTest, EffectTypesAreFoundByTheirNames) {
    const IOruEffectsMgr& effects = mEffects;
    // Index 0 is a real type, so a name that is not found has to give -1.
    const struct {
        const char* name;
        int32_t index;
    } cases[] = {{"fire_small_type1", 0}, {"lighthalo_type3", 99}, {"damage", -1}, {"", -1}};
    for (const auto& c : cases) {
        EXPECT_EQ(effects.FindEffectType(KvString(c.name)), c.index) << c.name;
    }
}

TEST_F(NodeEffectStateTest, OwnerIdsNumberOnlyWhatHasNoneAndAFullResetRestartsTheCount) {
    auto root = Node("root");
    auto child = Node("child");
    auto tagged = Node("tagged");
    // This covers the mFlag3 half of the owner walk's test; GetTagFlag is not exercised here.
    tagged->mFlag3 = 1;
    KvNode* childAt = child.get();
    KvNode* taggedAt = tagged.get();
    root->AddChild(std::move(child));
    root->AddChild(std::move(tagged));
    // Starting at 5 instead of 0 shows that numbering goes on from the counter.
    mEffects.SetNodeIdCounter(5);
    mEffects.AssignOwnerIds(root.get());
    EXPECT_EQ(root->mEffectOwnerId, 5u);
    EXPECT_EQ(childAt->mEffectOwnerId, 6u);
    EXPECT_EQ(taggedAt->mEffectOwnerId, kNoEffectOwner) << "a flagged child is passed over";
    EXPECT_EQ(mEffects.GetNodeIdCounter(), 7u);

    mEffects.AssignOwnerIds(root.get());
    EXPECT_EQ(root->mEffectOwnerId, 5u);
    EXPECT_EQ(childAt->mEffectOwnerId, 6u);
    EXPECT_EQ(mEffects.GetNodeIdCounter(), 7u) << "a numbered tree changes nothing";

    // Registering comes after numbering because the walk enters only nodes with an id, and
    // FindOwner looks them up by it.
    mEffects.RegisterOwnerTree(root.get());
    EXPECT_EQ(mEffects.GetEffectManager().FindOwner(6), childAt);
    mEffects.UnregisterOwnerTree(root.get());
    EXPECT_EQ(mEffects.GetEffectManager().GetOwnerCount(), 0);

    // The quick reset has to be tried first, since the full one sets the counter to 0 and would
    // hide whether the quick one kept it.
    mEffects.Reset(true, false);
    EXPECT_EQ(mEffects.GetNodeIdCounter(), 7u) << "a quick reset keeps the count";
    mEffects.Reset(false, false);
    EXPECT_EQ(mEffects.GetNodeIdCounter(), 0u);
}

TEST_F(NodeEffectStateTest, ATreesEffectsEndWithItAndFamiliesWithoutClassesMakeNothing) {
    ASSERT_TRUE(mEffects.GetEffectManager().RegisterAll());
    TsGiveParticlePrototypes(mEffects.GetEffectManager());
    auto root = Node("root");
    auto child = Node("child");
    KvNode* childAt = child.get();
    root->AddChild(std::move(child));
    // Stands outside the tree, so its effect shows whether a release reaches further than it
    // should.
    KvNode elsewhere;
    // The list needs one common element type, hence the casts to the interface.
    for (IKvNode* owner : {static_cast<IKvNode*>(root.get()), static_cast<IKvNode*>(childAt)}) {
        ASSERT_NE(mEffects.CreateParticleEffect({}, {0, 0, 1}, 19, owner, nullptr, nullptr), nullptr);
    }
    EffectInstance* kept = mEffects.CreateParticleEffect({}, {0, 0, 1}, 19, &elsewhere, nullptr, nullptr);
    const auto& pool = mEffects.GetEffectManager().GetPool<ParticleEffectInstance>();
    ASSERT_EQ(pool.GetLiveCount(), 3);
    // Three live effects become one: those of the root and the child end, and the one owned by
    // `elsewhere` goes on.
    mEffects.ReleaseTreeInstances(root.get(), nullptr);
    EXPECT_EQ(pool.GetLiveCount(), 1);
    EXPECT_TRUE(mEffects.GetEffectManager().IsLive(kept));
    // A node without children is a tree of one, so this ends the last effect.
    mEffects.ReleaseTreeInstances(&elsewhere, nullptr);
    EXPECT_EQ(pool.GetLiveCount(), 0);

    IOruEffectsMgr& effects = mEffects;
    const float colour[4] = {1, 1, 1, 1};
    const float values[4] = {};
    // These three operations give null even for 0 and 1, not just for the invalid -1.
    for (int32_t classIndex : {0, 1, -1}) {
        EXPECT_EQ(effects.CreateType12Effect({}, {}, classIndex, root.get(), nullptr, 1, 1, 0), nullptr);
        EXPECT_EQ(effects.CreateType3Effect({}, {}, classIndex, root.get(), nullptr, values, 0), nullptr);
        EXPECT_EQ(effects.CreateType5Effect({}, {}, classIndex, root.get(), nullptr, colour, 1, colour, 0),
                  nullptr);
    }
}

TEST_F(NodeEffectStateTest, EachFamilyIsMadeThroughItsOperationAndHalosFollowTheDetail) {
    ASSERT_TRUE(mEffects.GetEffectManager().RegisterAll());
    IOruEffectsMgr& effects = mEffects;
    const float colour[4] = {1, 0.5f, 0.25f, 1};
    const float values[8] = {0, 0, 0, 1, 1, 0.1f, 6, 0};
    // A box to break: the shatter takes its first drawable's triangles.
    KvNode crate;
    auto* box = new KvGeometryObject();
    box->BuildBox(0.5f, 0.5f, 0.5f);
    crate.AddChild(static_cast<KvTransformObject*>(box));
    // `last` is the highest class index that the family makes. The lambdas capture by reference,
    // so the crate and the value arrays above must outlive the loop that calls them.
    const struct {
        const char* family;
        std::function<EffectInstance*(int32_t)> make;
        int32_t last;
    } families[] = {
        {"decals",
         [&](int32_t c) {
             return effects.CreateDecal({}, {0, 0, -1}, nullptr, 0, nullptr, c, 1, 1, 0, 1, 0);
         },
         9},
        {"billboards", [&](int32_t c) { return effects.CreateBillboard({}, c, nullptr, nullptr, 1, 0); }, 9},
        {"tracers",
         [&](int32_t c) {
             return effects.CreateProjectileEffect({}, {1, 0, 0}, c, nullptr, nullptr, nullptr, nullptr, 1,
                                                   colour, 0, 1);
         },
         0},
        {"lights",
         [&](int32_t c) {
             return effects.CreateLight({}, {1, 0, 0}, c, nullptr, nullptr, nullptr, values);
         },
         6},
        {"shatters",
         [&](int32_t c) { return effects.CreateModelShatter({}, {}, c, &crate, nullptr, nullptr, 0); }, 0},
        {"halos",
         [&](int32_t c) { return effects.CreateLightHalo({}, {}, c, nullptr, nullptr, 1, 2, colour, 0); }, 2},
    };
    // Tries both ends of the range and one step past each: decals are made for 0 and 9 and refused
    // for 10 and -1. Where `last` is 0, the first two calls ask for the same class.
    for (const auto& f : families) {
        SCOPED_TRACE(f.family);
        EXPECT_NE(f.make(0), nullptr);
        EXPECT_NE(f.make(f.last), nullptr);
        EXPECT_EQ(f.make(f.last + 1), nullptr);
        EXPECT_EQ(f.make(-1), nullptr);
    }
    // Detail 0 still makes the halo and returns it, but with mShown at 0; detail 2 gives 1.
    for (const int32_t detail : {0, 2}) {
        mState.mOptions.mParticleDetail = detail;
        auto* halo = static_cast<LightHaloInstance*>(
            effects.CreateLightHalo({}, {}, 1, nullptr, nullptr, 1, 2, colour, 0));
        ASSERT_NE(halo, nullptr);
        EXPECT_EQ(halo->mShown, detail != 0 ? 1 : 0) << detail;
    }
}

// One row: the ring size, the placements in order, then what must hold.
struct HolePlacement {
    KvVector3 point;
    KvVector3 normal;
    uint32_t material;
    // Picks one of the row's two nodes: 0 is the floor, 1 the door.
    int node;
};

TEST_F(NodeEffectStateTest, BulletHolesGoRoundTheRingOfSlots) {
    const KvVector3 up(0, 0, 1);
    // `max` is the option's value, not the resulting ring size, which the number of slots also
    // limits. `check` runs after all the placements and before the row's last reset.
    struct Row {
        const char* name;
        int32_t max;
        std::vector<HolePlacement> holes;
        std::function<void(OruEffectsMgr&, KvNode* [2])> check;
    };
    const auto& slots = mEffects.GetBulletHoles();
    const Row rows[] = {
        {"the fourth of three reuses slot 0",
         3,
         {{{1, 0, 0}, up, 0, 0}, {{2, 0, 0}, up, 0, 0}, {{3, 0, 0}, up, 0, 0}, {{4, 0, 0}, up, 0, 1}},
         [&](OruEffectsMgr& e, KvNode* nodes[2]) {
             // The four placements take slots 0, 1, 2 and 0 again, so the cursor ends at 1 and the
             // floor keeps two of its three holes.
             EXPECT_EQ(e.GetNextBulletHole(), 1u);
             EXPECT_EQ(slots[0].GetParentNode(), nodes[1]);
             EXPECT_FLOAT_EQ(slots[0].mGeometry->mLocalPosition.x, 4.0f);
             EXPECT_EQ(TsBulletHoles(*nodes[0]).size(), 2u) << "the first hole left its node";
         }},
        {"none while the option is 0",
         0,
         {{{1, 0, 0}, up, 0, 0}},
         [&](OruEffectsMgr& e, KvNode* nodes[2]) {
             EXPECT_EQ(e.GetNextBulletHole(), 0u);
             EXPECT_TRUE(TsBulletHoles(*nodes[0]).empty());
         }},
        {"surfaces that show none",
         3,
         {{{1, 0, 0}, up, 6, 0}, {{1, 0, 0}, up, 20, 0}, {{1, 0, 0}, up, 21, 0}, {{1, 0, 0}, up, 23, 0}},
         [&](OruEffectsMgr& e, KvNode* nodes[2]) {
             // None of these materials has a quarter, although 20 and 21 lie between the mapped 19
             // and 22. The placement returns before it touches the cursor.
             EXPECT_EQ(e.GetNextBulletHole(), 0u);
             EXPECT_TRUE(TsBulletHoles(*nodes[0]).empty());
         }},
        {"material 18 after 0 moves the quad to the last quarter",
         1,
         {{{0, 0, 0}, up, 0, 0}, {{0, 0, 0}, up, 0, 0}, {{0, 0, 0}, up, 18, 0}},
         [&](OruEffectsMgr&, KvNode* [2]) {
             // A ring of 1 sends all three holes to slot 0. The first two use the quarter at (0,
             // 0) and the third the one at (0.5, 0.5), so both coordinates run from 0.5 to 1.
             const KvSubMesh& quad = *slots[0].mGeometry->mSubMeshes[0];
             const float expected[4][2] = {{0.5f, 1.0f}, {1.0f, 1.0f}, {0.5f, 0.5f}, {1.0f, 0.5f}};
             for (uint32_t k = 0; k < 4; ++k) {
                 EXPECT_FLOAT_EQ(quad.mCorners[k].mTexCoords[0][0], expected[k][0]) << k;
                 EXPECT_FLOAT_EQ(quad.mCorners[k].mTexCoords[0][1], expected[k][1]) << k;
             }
             EXPECT_EQ(slots[0].mMaterial, 18u);
             EXPECT_FLOAT_EQ(slots[0].mUOffset, 0.5f);
         }},
        {"facing up is no turn, 2 cm above the point",
         3,
         {{{1, 2, 3}, up, 4, 0}},
         [&](OruEffectsMgr&, KvNode* [2]) {
             // The normal equals the square's own z axis, so the rotation must come out as the
             // identity, and z is 3 plus the lift of 0.02.
             const KvTransformObject& square = *slots[0].mGeometry;
             const KvMatrix33 identity;
             for (int i = 0; i < 9; ++i) {
                 EXPECT_NEAR(square.mLocalRotation.m[i], identity.m[i], 1e-6f) << i;
             }
             EXPECT_FLOAT_EQ(square.mLocalPosition.z, 3.02f);
             EXPECT_FLOAT_EQ(square.mLocalPosition.x, 1.0f);
         }},
        {"a wall's hole faces out of the wall",
         3,
         {{{0, 0, 1}, {1, 0, 0}, 0, 0}},
         [&](OruEffectsMgr&, KvNode* [2]) {
             // Column 2 is the direction the square faces. A rotation transposed the wrong way
             // would give -1 for x here.
             const KvVector3 facing = slots[0].mGeometry->mLocalRotation.Column(2);
             EXPECT_NEAR(facing.x, 1.0f, 1e-6f);
             EXPECT_NEAR(facing.z, 0.0f, 1e-6f);
             EXPECT_FLOAT_EQ(slots[0].mGeometry->mLocalPosition.x, 0.02f);
         }},
        {"one node twice keeps one parent reference",
         1,
         {{{1, 0, 0}, up, 0, 0}, {{2, 0, 0}, up, 0, 0}},
         [&](OruEffectsMgr&, KvNode* nodes[2]) {
             // The second placement hangs the same square under the same node again. A count of 2
             // shows that the earlier parent reference was dropped.
             EXPECT_EQ(TsBulletHoles(*nodes[0]).size(), 1u);
             EXPECT_EQ(slots[0].mGeometry->mRefCount, 2u) << "its own and the node's";
         }},
        {"an option above the slots stays within them", 100000,
         std::vector<HolePlacement>(201, HolePlacement{{0, 0, 0}, up, 0, 0}),
         [&](OruEffectsMgr& e, KvNode* nodes[2]) {
             // With 200 slots, the 201st hole takes slot 0 again. The cursor therefore stands at 1
             // and the floor holds 200 squares, not 201.
             EXPECT_EQ(e.GetNextBulletHole(), 1u);
             EXPECT_EQ(TsBulletHoles(*nodes[0]).size(), 200u);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto first = Node("floor");
        auto second = Node("door");
        KvNode* nodes[2] = {first.get(), second.get()};
        mEffects.Reset(false, false);
        // A fresh ring for each row: the pictures back on the first quarter.
        mEffects.Reset(false, true);
        mEffects.LoadResources();
        // The ring size is worked out at each placement, so the option can be set after the
        // resources are loaded.
        mState.mOptions.mBulletHoleMax = row.max;
        for (const HolePlacement& hole : row.holes) {
            mEffects.PlaceBulletHole(hole.point, hole.normal, hole.material, nodes[hole.node]);
        }
        row.check(mEffects, nodes);
        mEffects.Reset(false, false);
        EXPECT_TRUE(TsBulletHoles(*nodes[0]).empty()) << "a reset takes every hole off";
    }
}

TEST_F(NodeEffectStateTest, ANodeThatGoesFirstLeavesTheSlotFree) {
    auto node = Node("crate");
    mEffects.PlaceBulletHole({0, 0, 0}, {0, 0, 1}, 0, node.get());
    ASSERT_EQ(mEffects.GetBulletHoles()[0].GetParentNode(), node.get());
    node.reset();
    // The slot holds its own reference to the square, so the square outlives the node. Only the
    // node's reference and the parent link are gone, and the slot can be used again.
    EXPECT_EQ(mEffects.GetBulletHoles()[0].GetParentNode(), nullptr);
    EXPECT_EQ(mEffects.GetBulletHoles()[0].mGeometry->mRefCount, 1u);
}

TEST_F(NodeEffectStateTest, NodeRecordsArePinned) {
    // Marked, no holes, no drawable: H and G only; the child's record follows.
    auto marked = Node("marked");
    marked->SetDecalMark(true);
    auto child = Node("child");
    child->mEffectOwnerId = 7;
    marked->AddChild(std::move(child));
    KvBinaryWriter out;
    mEffects.WriteNodeEffectState(out, marked.get());
    // The marked node writes a hole count of 0, a drawable flag of 0 and no owner id. The child is
    // unmarked, so its two zeros are followed by its id 7.
    EXPECT_EQ(out.Bytes(), TsBytes().U32(0).U32(0).U32(0).U32(0).U32(7).Bytes());

    // Two drawables: only the first one's run-time sub-meshes; then a hole entry and the id.
    auto room = Node("room");
    // The two models carry different numbers of marked sub-meshes, so a record taken from the
    // wrong drawable would show in the count.
    KvGeometryObject* first = AddModel(*room, "first", 1);
    AddModel(*room, "second", 2);
    room->mEffectOwnerId = 3;
    mEffects.PlaceBulletHole({1, 2, 3}, {0, 0, 1}, 3, room.get());
    // The expected sub-mesh bytes come from its own Write, so this test fixes the record around
    // them and not the layout of a sub-mesh.
    KvBinaryWriter decal;
    first->mSubMeshes[1]->Write(decal);
    KvBinaryWriter written;
    mEffects.WriteNodeEffectState(written, room.get());
    // In order: one hole, material 3, the point as it was given without the lift, the normal, the
    // drawable flag, and one sub-mesh. The sub-mesh bytes and the owner id are appended below.
    std::vector<uint8_t> expected = TsBytes()
                                        .U32(1)
                                        .U32(3)
                                        .F32(1.0f)
                                        .F32(2.0f)
                                        .F32(3.0f)
                                        .F32(0.0f)
                                        .F32(0.0f)
                                        .F32(1.0f)
                                        .U32(1)
                                        .U32(1)
                                        .Bytes();
    expected.insert(expected.end(), decal.Bytes().begin(), decal.Bytes().end());
    const std::vector<uint8_t> id = TsBytes().U32(3).Bytes();
    expected.insert(expected.end(), id.begin(), id.end());
    EXPECT_EQ(written.Bytes(), expected);
}

TEST_F(NodeEffectStateTest, WriteClearReadGivesTheHolesSubMeshesAndIdsBack) {
    auto room = Node("room");
    auto door = Node("door");
    KvNode* doorAt = door.get();
    KvGeometryObject* wall = AddModel(*room, "wall", 2);
    KvGeometryObject* leaf = AddModel(*door, "leaf", 1);
    room->AddChild(std::move(door));
    room->mEffectOwnerId = 1;
    doorAt->mEffectOwnerId = 2;
    mEffects.PlaceBulletHole({1, 0, 0}, {0, 0, 1}, 0, room.get());
    // The three holes differ in normal and in picture quarter, so a mix-up between entries or
    // nodes would change the second save.
    mEffects.PlaceBulletHole({0, 1, 0}, {1, 0, 0}, 18, doorAt);
    mEffects.PlaceBulletHole({0, 2, 0}, {0, 1, 0}, 3, doorAt);
    KvBinaryWriter saved;
    mEffects.WriteNodeEffectState(saved, room.get());

    // Clearing is needed before the read because loading appends: without it the wall would end up
    // with four marked sub-meshes.
    mEffects.ClearNodeEffects(room.get());
    EXPECT_TRUE(TsBulletHoles(*room).empty());
    EXPECT_TRUE(TsBulletHoles(*doorAt).empty());
    EXPECT_EQ(DecalCount(*wall), 0u);
    EXPECT_EQ(DecalCount(*leaf), 0u);
    EXPECT_EQ(wall->mSubMeshes.size(), 1u) << "the model's own part stays";
    // Clearing leaves the ids alone, so they are wiped by hand to show that the load brings them
    // back.
    room->mEffectOwnerId = doorAt->mEffectOwnerId = kNoEffectOwner;

    TsLogCapture log;
    KvBinaryReader in(saved.Data(), saved.Size(), "test");
    mEffects.ReadNodeEffectState(in, room.get());
    EXPECT_TRUE(in.Ok());
    // Being at the end means the reader used up what the writer produced, so the two agree on the
    // layout over both nodes.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
    EXPECT_EQ(TsBulletHoles(*room).size(), 1u);
    EXPECT_EQ(TsBulletHoles(*doorAt).size(), 2u);
    EXPECT_EQ(DecalCount(*wall), 2u);
    EXPECT_EQ(DecalCount(*leaf), 1u);
    // The loaded corner has to point into the leaf's own positions, which the load works out from
    // the vertex index.
    EXPECT_EQ(leaf->mSubMeshes[1]->mCorners[2].mPosition, &leaf->mPositions[2]);
    EXPECT_EQ(room->mEffectOwnerId, 1u);
    EXPECT_EQ(doorAt->mEffectOwnerId, 2u);
    KvBinaryWriter again;
    mEffects.WriteNodeEffectState(again, room.get());
    // The loaded holes sit in slots 3, 4 and 5, as clearing does not move the cursor. Equal bytes
    // therefore show that a record does not depend on slot numbers, and that the lift is not added
    // a second time.
    EXPECT_EQ(again.Bytes(), saved.Bytes()) << "the same points, normals and materials";
}

TEST_F(NodeEffectStateTest, DamagedCountsFailTheLoadWithOneLine) {
    auto room = Node("room");
    AddModel(*room, "wall", 0);
    // The first count is over the limit of 65536 holes. The second needs 56 bytes where 28 follow.
    // In the third, the hole count 0 and the drawable flag 1 take 8 bytes, which is why its
    // message names offset 8.
    const struct {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"holes past the end", TsBytes().U32(4000000000u).U32(0).Bytes(),
         "OruEffectsMgr: node \"room\": 4000000000 bullet holes at offset 0 do not fit; the load fails"},
        {"two holes, bytes for one", TsBytes().U32(2).Zeros(28).Bytes(),
         "OruEffectsMgr: node \"room\": 2 bullet holes at offset 0 do not fit; the load fails"},
        {"sub-meshes past the end", TsBytes().U32(0).U32(1).U32(900000).U32(0).Bytes(),
         "OruEffectsMgr: node \"room\": 900000 sub-meshes at offset 8 do not fit; the load fails"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TsLogCapture log;
        KvBinaryReader in(c.bytes.data(), c.bytes.size(), "save");
        mEffects.ReadNodeEffectState(in, room.get());
        EXPECT_FALSE(in.Ok());
        // One line and no more: the calls further up pass the failure on without logging it again.
        ASSERT_EQ(log.Messages().size(), 1u) << log.Text();
        EXPECT_EQ(log.Messages()[0], std::string(c.line) + "\n");
        // The count is checked before the placement loop, so even the stream with bytes for one
        // hole places none.
        EXPECT_TRUE(TsBulletHoles(*room).empty());
    }
}

TEST_F(NodeEffectStateTest, AHoleNamedChildThatIsNoSlotIsSavedAsTheFirstSurface) {
    auto room = Node("room");
    // With the mark set, the record holds no owner id.
    room->SetDecalMark(true);
    auto stray = std::make_unique<KvGeometryObject>();
    // The capitals check that the name prefix is matched without regard to case.
    stray->mName = "BulletHole_old";
    // The height equals the lift and the square is not turned, so taking 0.02 off along z must
    // give a point at the origin.
    stray->mLocalPosition = KvVector3(0, 0, 0.02f);
    room->AddChild(std::move(stray));
    KvBinaryWriter out;
    mEffects.WriteNodeEffectState(out, room.get());
    KvBinaryReader in(out.Data(), out.Size(), "test");
    EXPECT_EQ(in.ReadU32(), 1u);
    // No slot knows this square, so its surface cannot be told and 0 is written.
    EXPECT_EQ(in.ReadU32(), 0u) << "material";
    EXPECT_FLOAT_EQ(in.ReadF32(), 0.0f);
    EXPECT_FLOAT_EQ(in.ReadF32(), 0.0f);
    EXPECT_FLOAT_EQ(in.ReadF32(), 0.0f) << "the point under the lifted square";
}

} // namespace
