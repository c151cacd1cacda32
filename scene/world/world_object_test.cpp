/*
 * Checks the object's defaults, its stored name, its node handling and, above all, that drawing
 * and lighting in the object's own frame leave camera and light as they were. Lighting is measured
 * by painting a box black, applying a red light and summing the red of its corners, so a sum of
 * zero means no light arrived. The hook test installs a global hook and has to take it out again
 * for the tests that follow.
 */
#include "scene/world/world_object.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/scene/scene_builder.h"

namespace {

// A node holding a unit box, the way game code hands an object its model.
KvNode* BoxNode(KvGeometryObject** box = nullptr) {
    // The caller gets the node and passes it on to an object that will own it. The box pointer
    // handed back is only borrowed and is good for as long as that node keeps the box.
    auto* node = new KvNode;
    auto* geometry = new KvGeometryObject;
    geometry->BuildBox(0.5f, 0.5f, 0.5f);
    node->AddChild(geometry);
    // World values are worked out here because an object in kNodeAsIs mode never updates the node
    // itself.
    node->UpdateTransform();
    if (box) {
        *box = geometry;
    }
    return node;
}

// The member pointer picks the channel to add up, so one helper serves any colour channel.
float SumOf(const KvGeometryObject& box, float KvColor::*channel) {
    float sum = 0.0f;
    for (const auto& mesh : box.mSubMeshes) {
        for (const KvMeshCorner& corner : mesh->mCorners) {
            sum += corner.mColor.*channel;
        }
    }
    return sum;
}

TEST(KvWorldObjectTest, ANewObject) {
    TsSceneBuilder build;
    KvWorldObject* object = build.Scene().CreateObject();
    EXPECT_EQ(object->GetPlacementMode(), KvWorldObject::kCopyToNode);
    EXPECT_FALSE(object->IsPlacedByObject());
    EXPECT_EQ(object->GetRotation(), KvQuaternion(0, 0, 0, 1));
    EXPECT_EQ(object->GetScale(), 1.0f);
    EXPECT_EQ(object->mReceivesLight, 1);
    EXPECT_EQ(object->mDrawable, 1);
    EXPECT_EQ(object->mName, KvString("Unnamed"));
    // A new object carries kUnstamped, which must not match the scene's stamp, or it would count
    // as collected before any pass.
    EXPECT_NE(object->mPassStamp, build.Scene().mPortalStamp);
    EXPECT_EQ(object->GetNodeInterface(), nullptr);
    object->SetRoom(build.Room("hall01"));
    // Being in a room is not enough; the stamp has to match as well, which the next line brings
    // about by hand.
    EXPECT_FALSE(object->IsCollectedThisPass());
    object->mPassStamp = build.Scene().mPortalStamp;
    EXPECT_TRUE(object->IsCollectedThisPass());
    EXPECT_EQ(object->GetRoomName(), KvString("hall01"));

    KvBinaryWriter out;
    object->SetName(KvString("crate"));
    ASSERT_TRUE(object->Write(out));
    // The copy starts out as "Unnamed", so "crate" can only have come from the stream. The field
    // is compared directly, because GetName gives the room's name for an object in a room.
    KvWorldObject copy;
    KvBinaryReader in(out.Bytes().data(), out.Bytes().size());
    ASSERT_TRUE(copy.Read(in));
    EXPECT_EQ(copy.mName, KvString("crate"));
    // Nothing may be left over: Read has to take exactly the bytes that Write put out.
    EXPECT_EQ(in.Remaining(), 0u);
}

TEST(KvWorldObjectTest, NodesDrawablesAndTheCopiedPlacement) {
    TsLogCapture log;
    KvWorldObject object;
    KvGeometryObject* box = nullptr;
    object.SetNode(BoxNode(&box));
    EXPECT_EQ(object.GetNodeInterface(), object.GetNode());
    EXPECT_TRUE(object.UsesSphereTest());
    // The answer follows the first drawable's own culling flag, so clearing it on the box is
    // enough.
    box->mCulling = 0;
    EXPECT_FALSE(object.UsesSphereTest());

    object.SetPosition(KvVector3(1, 2, 3));
    object.SetScale(2.0f);
    object.SyncNode();
    EXPECT_EQ(object.GetNode()->mWorldPosition, KvVector3(1, 2, 3));
    EXPECT_EQ(object.GetNode()->mWorldScale, 2.0f);
    // The new position is set only after the mode changes, so a node still at (1, 2, 3) shows that
    // SyncNode held back.
    object.SetPlacementMode(KvWorldObject::kNodeAsIs);
    object.SetPosition(KvVector3(7, 7, 7));
    object.SyncNode();
    EXPECT_EQ(object.GetNode()->mWorldPosition, KvVector3(1, 2, 3)) << "mode 1 leaves the node";

    object.Hide();
    EXPECT_TRUE(object.GetNode()->IsHidden());
    object.Show();
    EXPECT_FALSE(object.GetNode()->IsHidden());

    // The detached drawable is the caller's now.
    object.ReplaceDrawable(nullptr);
    EXPECT_EQ(object.GetNode()->FindFirstDrawable(1), nullptr);
    // The same box can go back in because detaching did not destroy it.
    object.ReplaceDrawable(box);
    EXPECT_EQ(object.GetNode()->FindFirstDrawable(1), box);

    KvNode* other = BoxNode();
    // The old node is deleted here, so the box pointer must not be used past this point.
    object.SetNodeFromInterface(other);
    EXPECT_EQ(object.GetNode(), other);
}

TEST(KvWorldObjectTest, DrawingInItsOwnFrameLeavesTheCameraAsItWas) {
    KvCamera camera;
    camera.mLocalPosition = KvVector3(3.0f, -1.0f, 2.5f);
    // Already of length 1 (0.36 + 0.64), as a camera's forward should be.
    camera.mLocalForward = KvVector3(0.6f, 0.8f, 0.0f);
    camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    camera.UpdateTransform();
    const KvVector3 position = camera.mLocalPosition, forward = camera.mLocalForward, up = camera.mLocalUp;
    const KvVector3 world = camera.mWorldPosition;

    KvWorldObject object;
    object.SetNode(BoxNode());
    object.SetPlacementMode(KvWorldObject::kPlacedByObject);
    object.SetPosition(KvVector3(1, 0, 0));
    // A quarter turn about z with length 2: the inverse still only turns.
    object.SetRotation(KvQuaternion(0.0f, 0.0f, std::sqrt(2.0f), std::sqrt(2.0f)));
    EXPECT_TRUE(object.DrawInView(&camera, nullptr));
    // The local values come back from copies; the world position checked last also needs the
    // camera to be updated after they are restored.
    EXPECT_EQ(camera.mLocalPosition, position);
    EXPECT_EQ(camera.mLocalForward, forward);
    EXPECT_EQ(camera.mLocalUp, up);
    EXPECT_EQ(camera.mWorldPosition, world);
}

TEST(KvWorldObjectTest, MapLightsInTheObjectsFrame) {
    KvGeometryObject* box = nullptr;
    KvWorldObject object;
    object.SetNode(BoxNode(&box));
    object.SetPlacementMode(KvWorldObject::kPlacedByObject);
    object.SetPosition(KvVector3(10, 0, 0));
    object.SetRotation(KvQuaternion(0.0f, 0.0f, std::sqrt(2.0f), std::sqrt(2.0f)));
    object.SetScale(2.0f);

    LightData light;
    light.mKind = LightData::kFlatPoint;
    light.mPosition = KvVector3(10, 0, 0);
    light.mDirection = KvVector3(0.0f, 0.0f, -1.0f);
    light.SetRange(1.0f);
    light.mColor = KvColor(1, 0, 0, 0);
    // Black corners make the red sum start at zero.
    box->SetCornerColors(KvColor(0, 0, 0, 1), true);
    // The light stands at the object's position, so in the object's frame it is at the origin. The
    // corners at 0.5 on each axis are about 0.87 away, beyond the scaled range of 0.5.
    object.ApplyMapLight(light, 1);
    // Range 1 in the world is a half in the object's frame: the box's corners stand beyond it.
    EXPECT_EQ(SumOf(*box, &KvColor::r), 0.0f);
    EXPECT_EQ(light.mPosition, KvVector3(10, 0, 0));
    EXPECT_EQ(light.mDirection, KvVector3(0, 0, -1));
    EXPECT_EQ(light.mRange, 1.0f);
    EXPECT_EQ(light.mRange2, 1.0f);

    // Range 2 becomes 1 at scale 2, which now takes in the corners at about 0.87.
    light.SetRange(2.0f);
    object.ApplyMapLight(light, 1);
    EXPECT_GT(SumOf(*box, &KvColor::r), 0.0f);
    EXPECT_EQ(light.mRange, 2.0f);

    // A projector never lights, nor does anything light an object that takes no light.
    box->SetCornerColors(KvColor(0, 0, 0, 1), true);
    light.mKind = LightData::kProjector;
    object.ApplyMapLight(light, 1);
    // The projector is tried in a second placement mode, since that takes the other path through
    // ApplyMapLight.
    object.SetPlacementMode(KvWorldObject::kNodeAsIs);
    object.ApplyMapLight(light, 1);
    light.mKind = LightData::kAmbient;
    // An ambient light would reach the box, so only this switch can keep it dark; the last call
    // sets it back and expects red.
    object.mReceivesLight = 0;
    object.ApplyMapLight(light, 1);
    EXPECT_EQ(SumOf(*box, &KvColor::r), 0.0f);
    object.mReceivesLight = 1;
    object.ApplyMapLight(light, 1);
    EXPECT_GT(SumOf(*box, &KvColor::r), 0.0f);
}

// The light-test hook shadows directional to sun lights; ambient and flat point ignore it.
bool WorldObjectTestShadowEverything(const KvVector3&, const KvVector3&, const KvGeometryObject*) {
    // True means blocked, so each kind that asks the hook leaves the box dark.
    return true;
}

TEST(KvWorldObjectTest, TheLightTestHookByKind) {
    struct Case {
        uint32_t kind;
        bool lit;
    } cases[] = {{LightData::kAmbient, true},
                 {LightData::kFlatPoint, true},
                 {LightData::kDirectional, false},
                 {LightData::kPoint, false},
                 {LightData::kSun, false}};
    // The hook is a global that all objects share. The loop uses EXPECT, which carries on after a
    // failure, so the reset at the end is still reached.
    gKvLightTestHook = &WorldObjectTestShadowEverything;
    for (const Case& c : cases) {
        // Each case gets a fresh box and object, so no colour carries over from the kind before.
        KvGeometryObject* box = nullptr;
        KvWorldObject object;
        object.SetNode(BoxNode(&box));
        object.SetPlacementMode(KvWorldObject::kNodeAsIs);
        box->SetCornerColors(KvColor(0, 0, 0, 1), true);
        LightData light;
        light.mKind = c.kind;
        // The light is 3 above the box and the farthest corner is under 4 away, so range cannot be
        // why a case stays dark.
        light.SetRange(50.0f);
        light.mAttenuate = 0;
        light.mPosition = KvVector3(0, 0, 3);
        light.mDirection = KvVector3(0, 0, -1);
        light.mColor = KvColor(1, 0, 0, 0);
        object.ApplyMapLight(light, 1);
        // The kind is printed on failure to tell which row of the table went wrong.
        EXPECT_EQ(SumOf(*box, &KvColor::r) > 0.0f, c.lit) << c.kind;
    }
    gKvLightTestHook = nullptr;
}

} // namespace
