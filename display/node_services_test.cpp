/*
 * These tests build small node trees in memory, call the node services on them and compare the
 * results with figures worked out by hand. The save-game tests take one path: write a tree's
 * animation state to a byte buffer, change the buffer or the nodes, read it back and see which
 * nodes took the values. The name searches for points and lights run on plain trees, with near
 * misses placed beside the right answers. A captured log stands in where damage has to be reported
 * as well as refused.
 */
#include "display/node_services.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "animation/nodes/animated_node.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/light.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// The range starts at zero, so a linear node lasts `end` divided by `rate`: an end of 1.0 at rate
// 0.5 takes 2.0. The caller owns the node until it is moved into a parent.
std::unique_ptr<AnimatedNode> MakeAnimated(const char* name, float end, float rate, uint32_t kind) {
    auto node = std::make_unique<AnimatedNode>();
    node->mName = name;
    node->controller.minimum = 0.0f;
    node->controller.maximum = end;
    node->controller.rate = rate;
    node->controller.kind = kind;
    return node;
}

TEST(OruNodeServices, TheTreesAnimationLastsAsLongAsItsLongestPartAndALoopForEver) {
    const struct {
        const char* what;
        float partEnd;
        uint32_t partKind;
        float expected;
    } cases[] = {
        {"a longer part", 3.0f, FloatController::kKindLinear, 3.0f},
        {"a shorter part does not cut the model short", 1.0f, FloatController::kKindLinear, 2.0f},
        {"a looping part", 3.0f, FloatController::kKindWrap, FLT_MAX},
        {"a swinging part", 3.0f, FloatController::kKindPingPong, 3.4028235e38f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<AnimatedNode> model = MakeAnimated("door", 2.0f, 1.0f, FloatController::kKindLinear);
        // The part hangs below a plain node, so the walk has to pass through a node without
        // animation to reach it.
        auto holder = std::make_unique<KvNode>();
        holder->AddChild(MakeAnimated("leaf", c.partEnd, 1.0f, c.partKind));
        model->AddChild(std::move(holder));
        float length = 0.0f;
        OruNodeServices::GetTreeAnimationLength(model.get(), length);
        EXPECT_EQ(length, c.expected);
    }
    // Without keys nothing animates; null is no node.
    AnimatedNode empty;
    // The length starts at 0.5 rather than zero, so the check shows that neither call writes to it
    // at all.
    float length = 0.5f;
    OruNodeServices::GetTreeAnimationLength(&empty, length);
    OruNodeServices::GetTreeAnimationLength(nullptr, length);
    EXPECT_EQ(length, 0.5f);
}

// Two animated nodes with a plain one between them: 57 bytes each, the outer first, and what is
// read back is what was written.
TEST(OruNodeServices, TheAnimationStateOfTwoNodesTakes114BytesAndReadsBack) {
    // The seed goes into the outer node's position and the inner node's rotation. Trees built with
    // 7 and with 0 therefore differ in both records until the saved state is read.
    auto build = [](float seed) {
        std::unique_ptr<AnimatedNode> root = MakeAnimated("hatch", 4.0f, 2.0f, FloatController::kKindLinear);
        root->mLocalPosition = KvVector3(seed, 2.0f, 3.0f);
        root->controller.userFlagA = 1;
        auto plain = std::make_unique<KvNode>();
        std::unique_ptr<AnimatedNode> inner = MakeAnimated("lid", 1.5f, 0.5f, FloatController::kKindLinear);
        inner->mLocalRotation = KvMatrix33(0, 1, 0, -1, 0, 0, 0, 0, seed);
        plain->AddChild(std::move(inner));
        root->AddChild(std::move(plain));
        return root;
    };
    std::unique_ptr<AnimatedNode> saved = build(7.0f);
    KvBinaryWriter out;
    OruNodeServices::WriteAnimationState(out, saved.get());
    ASSERT_EQ(out.Size(), 114u);
    // The first record's position and its end, rate and flag, in place.
    KvBinaryReader peek(out.Data(), out.Size());
    EXPECT_EQ(peek.ReadF32(), 7.0f);
    // Position takes 12 bytes and the rotation rows 36, so the end lies at 48, the rate at 52 and
    // the one-byte flag at 56, the last of the 57.
    uint8_t flagAt56 = out.Data()[56];
    EXPECT_EQ(flagAt56, 1);

    std::unique_ptr<AnimatedNode> loaded = build(0.0f);
    // Flag and end are moved away from the saved values too, so a read that skipped either would
    // show below.
    loaded->controller.userFlagA = 0;
    loaded->controller.maximum = 9.0f;
    KvBinaryReader in(out.Data(), out.Size(), "quick.sav");
    ASSERT_TRUE(OruNodeServices::ReadAnimationState(in, loaded.get()));
    EXPECT_TRUE(in.AtEnd());
    // Writing the loaded tree again compares both records byte for byte, including the fields that
    // have no check of their own.
    KvBinaryWriter again;
    OruNodeServices::WriteAnimationState(again, loaded.get());
    ASSERT_EQ(again.Size(), out.Size());
    EXPECT_EQ(std::memcmp(again.Data(), out.Data(), out.Size()), 0);
    EXPECT_EQ(loaded->controller.maximum, 4.0f);
    EXPECT_EQ(loaded->controller.userFlagA, 1);
}

// A saved game cut inside the second record: the first node is read, the second keeps its state
// and the line names it and where its record began.
TEST(OruNodeServices, AShortAnimationStateIsLoggedWithItsNodeAndOffsetAndFails) {
    TsLogCapture log;
    std::unique_ptr<AnimatedNode> root = MakeAnimated("hatch", 4.0f, 2.0f, FloatController::kKindLinear);
    root->AddChild(MakeAnimated("lid", 1.5f, 0.5f, FloatController::kKindLinear));
    KvBinaryWriter out;
    OruNodeServices::WriteAnimationState(out, root.get());
    ASSERT_EQ(out.Size(), 114u);
    auto* lid = dynamic_cast<AnimatedNode*>(root->GetChild(0));
    ASSERT_NE(lid, nullptr);
    // Both ends change after writing, so each node shows whether its record was taken: 4.0 means
    // read, 8.0 means left alone.
    lid->controller.maximum = 8.0f;
    root->controller.maximum = 6.0f;
    // Of the 114 bytes 100 are offered: the first record's 57 and only 43 of the second's.
    KvBinaryReader in(out.Data(), 100, "quick.sav");
    EXPECT_FALSE(OruNodeServices::ReadAnimationState(in, root.get()));
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(root->controller.maximum, 4.0f);
    EXPECT_EQ(lid->controller.maximum, 8.0f);
    EXPECT_TRUE(log.Contains("OruDisplayMgr::ReadNodeAnimationState: quick.sav: the state of node \"lid\" at "
                             "offset 57 is cut short"))
        << log.Text();
}

// An end before the start, or a value that is no number, is damage: the record is not taken.
TEST(OruNodeServices, AnAnimationStateOutOfRangeIsLoggedAndNotTaken) {
    const struct {
        const char* what;
        // Byte offset of the field within the record: 0 is the position's x, 48 the end and 52 the
        // rate.
        uint32_t at;
        float value;
    } cases[] = {
        {"an end before the start", 48, -1.0f},
        {"a rate that is no number", 52, NAN},
        {"a position without end", 0, INFINITY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TsLogCapture log;
        std::unique_ptr<AnimatedNode> node = MakeAnimated("lid", 1.5f, 0.5f, FloatController::kKindLinear);
        KvBinaryWriter out;
        OruNodeServices::WriteAnimationState(out, node.get());
        // A copy is damaged, four bytes at the field's offset, and the rest of the record stays
        // valid. Only the one value can be the cause of the refusal.
        std::vector<uint8_t> bytes(out.Data(), out.Data() + out.Size());
        std::memcpy(bytes.data() + c.at, &c.value, sizeof c.value);
        // This differs from the 1.5 that was written, so an unchanged 1.0 proves that nothing of
        // the damaged record reached the end.
        node->controller.maximum = 1.0f;
        KvBinaryReader in(bytes.data(), bytes.size(), "quick.sav");
        EXPECT_FALSE(OruNodeServices::ReadAnimationState(in, node.get()));
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(node->controller.maximum, 1.0f);
        EXPECT_TRUE(log.Contains("the state of node \"lid\" at offset 0 is out of range")) << log.Text();
        float length = 0.0f;
        OruNodeServices::GetTreeAnimationLength(node.get(), length);
        // The kept end of 1.0 at the kept rate of 0.5 gives 2.0; a rate taken from the record
        // would have spoiled it.
        EXPECT_EQ(length, 2.0f) << "still animated";
    }
}

TEST(OruNodeServices, ANamedPointIsFoundByAnyPartOfItsNameInItsOwnCase) {
    KvNode root;
    auto sub = std::make_unique<KvNode>();
    // The raw pointer is taken before the node moves into its parent, as the test later compares
    // the owner with it.
    KvNode* subNode = sub.get();
    auto geometry = std::make_unique<KvGeometryObject>();
    geometry->mMountPoints.push_back(
        {KvString("GunLeftHandPoint"), KvVector3(1, 2, 3), KvQuaternion(), nullptr});
    sub->AddChild(std::move(geometry));
    root.AddChild(std::move(sub));
    const struct {
        const char* name;
        bool recurse;
        bool found;
    } cases[] = {
        {"LeftHand", true, true},  {"GunLeftHandPoint", true, true},
        {"lefthand", true, false}, {"LeftHand", false, false},
        {"Foot", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A marker value shows that a failed search leaves the caller's name as it was.
        KvString found("untouched");
        KvVector3 position;
        KvQuaternion orientation;
        IKvNode* owner = nullptr;
        EXPECT_EQ(OruNodeServices::FindNamedPoint(&root, KvString(c.name), found, position, orientation,
                                                  owner, c.recurse),
                  c.found);
        if (c.found) {
            EXPECT_EQ(found, KvString("GunLeftHandPoint"));
            EXPECT_EQ(position.y, 2.0f);
            EXPECT_EQ(owner, static_cast<IKvNode*>(subNode));
        } else {
            EXPECT_EQ(found, KvString("untouched"));
        }
    }
}

// A vehicle's headlights are the nodes holding a light of that name: each node once, the tree's
// own first, whatever other lights or nodes stand beside them.
TEST(OruNodeServices, TheNodesHoldingALightOfANameAreFoundOnceEachInTreeOrder) {
    const auto addLight = [](KvNode& node, const char* name) {
        auto light = std::make_unique<KvLight>();
        light->mName = name;
        node.AddChild(std::move(light));
    };
    const auto addNode = [](KvNode& parent, const char* name) {
        auto child = std::make_unique<KvNode>();
        child->mName = name;
        KvNode* made = child.get();
        parent.AddChild(std::move(child));
        return made;
    };
    KvNode root;
    root.mName = "truck";
    addLight(root, "cabin_light");
    KvNode* left = addNode(root, "lamp_left");
    // A model stands before the lights, so the node's lights are not its first children, and the
    // model check at the end has something to find.
    left->AddChild(std::make_unique<KvGeometryObject>());
    addLight(*left, "headlight_left");
    // A second match under the same node must not list that node twice.
    addLight(*left, "headlight_left_glow");
    KvNode* tail = addNode(root, "lamp_tail");
    addLight(*tail, "taillight");
    // This one hangs below the tail lamp, which does not match \"headlight\" itself: the search
    // must go on below a node that fails.
    KvNode* right = addNode(*tail, "lamp_right");
    addLight(*right, "front_headlight_right");
    // The node's own name holds the text but it has no light, so it must stay out; the next one
    // has a light in capitals and stays out too.
    addNode(root, "headlight_without_light");
    addLight(*addNode(root, "lamp_upper"), "HEADLIGHT_top");

    std::vector<IKvNode*> found;
    OruNodeServices::CollectLightNodes(&root, KvString("headlight"), found);
    EXPECT_EQ(found, (std::vector<IKvNode*>{left, right}));
    found.clear();
    OruNodeServices::CollectLightNodes(&root, KvString("light"), found);
    EXPECT_EQ(found, (std::vector<IKvNode*>{&root, left, tail, right})) << "the name's case counts";
    // The list still holds four entries from the search before, so this shows that null neither
    // adds to it nor clears it.
    OruNodeServices::CollectLightNodes(nullptr, KvString("headlight"), found);
    EXPECT_EQ(found.size(), 4u);

    EXPECT_EQ(OruNodeServices::GetNodeModel(left), left->GetChild(0));
    // This node holds a light but no geometry, and a light does not count as a model.
    EXPECT_EQ(OruNodeServices::GetNodeModel(right), nullptr);
    EXPECT_EQ(OruNodeServices::GetNodeModel(nullptr), nullptr);
}

} // namespace
