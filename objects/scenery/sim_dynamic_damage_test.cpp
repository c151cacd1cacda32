/*
 * Drives SimDynamic through hits, reports and destruction and checks the messages that come out.
 * Hits only post reports, so a test that starts from a shot or blast reads the flags first and
 * then has the fixture's ApplyReports carry them out, while others call Destroy or
 * ApplyDestruction directly. Expected values are literal flag bytes, message ids and parameter
 * classes, so changing a flag value or a parameter order breaks them. The recorded messages are
 * shared by all objects within a test, which is why the table test clears them for each case.
 */
#include <string>
#include <vector>

#include "data/files/explosion_data.h"
#include "foundation/maths/random.h"
#include "simulation/controllers/collision_model.h"
#include "testsupport/objects/sim_dynamic_test_fixture.h"
#include "world/rooms/sim_room.h"

namespace {

class SimDynamicDamageTest : public SimDynamicTest {
protected:
    // A fixed seed gives the shared generator a known state at the start of each test.
    SimDynamicDamageTest() { GetGlobalRandom().Seed(4242); }

    // One shot of gun 1 whose power the case chooses through the energy it arrives with.
    float Shoot(SimDynamic& object, float energy) {
        object.ApplyShotHit(nullptr, 1, 0, 10.0f, KvVector3(5.0f, 4.5f, 0.5f), KvVector3(0.0f, -1.0f, 0.0f),
                            KvVector3(5.0f, 0.0f, 0.5f), KvVector3(0.0f, 1.0f, 0.0f), energy);
        return energy;
    }
    void Blast(SimDynamic& object, float radius, const OruSimController* source = nullptr) {
        ExplosionData data;
        data.mBlastRadius = radius;
        // Fills only row 0, the one a blast that is not directional uses. With the other
        // coefficients at zero the speed is 100 and the power 10 * 100 = 1000 at any distance.
        data.mCombatCoefficients[0][ExplosionData::kRowV0] = 100.0f;
        data.mCombatCoefficients[0][ExplosionData::kRowK1] = 10.0f;
        object.ApplyBlastDamage(const_cast<OruSimController*>(source), data, 0, false, false, true, true,
                                nullptr, 2.0f, KvVector3(5.0f, 3.0f, 0.5f), KvVector3(0.0f, 1.0f, 0.0f),
                                true);
    }
};

TEST_F(SimDynamicDamageTest, HitsDestroyByCategoryAndMaterial) {
    enum Kind { kBullet, kBlast };
    // flags holds one entry for each hit, in order, while ids lists all messages after the reports
    // have been carried out. energyLeft counts only for cases that begin with a bullet.
    struct Case {
        const char* name;
        const char* text;
        std::vector<Kind> hits;
        float energy;
        std::vector<int> flags;
        float energyLeft;
        std::vector<int> ids;
    };
    const int k421 = kMsgID_EmptyFourTwentyOne;
    const int k388 = kMsgID_Debris;
    const int k425 = kMsgID_RemoveFromWorld;
    // The flag bytes add up: 0x01 destroys, 0x02 bullet, 0x04 explosion, 0x10 through, 0x20 medium
    // blast. A bullet that goes through and destroys gives 0x13. The concrete cases bracket
    // resistance 1500: energy 1 fails and energy 2 doubles the power and penetrates, so gun 1 has
    // between 750 and 1500 at energy 1. The extraheavy object has 60 points, so the first blast
    // leaves 30 and the second 0.
    const Case cases[] = {
        {"light, bullet stops in it",
         "debris=chip.pob\r\n",
         {kBullet},
         1.0f,
         {0x03},
         0.0f,
         {k421, k388, k388, k388, k388, k388, k425}},
        {"light, bullet goes through",
         "penetrationType=standardGlass\r\n",
         {kBullet},
         1.0f,
         {0x13},
         0.95f,
         {k421, k425}},
        {"heavy, bullets take nothing",
         "destroycatagory=heavy\r\n",
         {kBullet, kBullet},
         1.0f,
         {0x02, 0x02},
         0.0f,
         {k421, k421}},
        {"light concrete, weak bullet",
         "penetrationType=concrete\r\n",
         {kBullet},
         1.0f,
         {0x02},
         0.0f,
         {k421}},
        {"light concrete, strong bullet",
         "penetrationType=concrete\r\n",
         {kBullet},
         2.0f,
         {0x03},
         0.0f,
         {k421, k425}},
        {"heavy, one blast", "destroycatagory=heavy\r\n", {kBlast}, 1.0f, {0x25}, 1.0f, {k421, k425}},
        {"extraheavy, two blasts",
         "destroycatagory=extraheavy\r\n",
         {kBlast, kBlast},
         1.0f,
         {0x24, 0x25},
         1.0f,
         {k421, k421, k425}},
        {"indestructible, blast", "destroycatagory=indestructible\r\n", {kBlast}, 1.0f, {0x24}, 1.0f, {k421}},
    };
    // Each case gets its own id, so a message or script call left from an earlier object cannot
    // pass for this one's.
    int32_t id = 30;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        mMessages.Clear();
        DynTestNode node("crate<dyn>", c.text);
        SimDynamic& object = Make(node, id++);
        float energy = c.energy;
        for (Kind kind : c.hits) {
            if (kind == kBullet) {
                // Every bullet starts with the full energy of the case; only the last one's
                // remainder is kept.
                energy = Shoot(object, c.energy);
            } else {
                // Radius 6 lies between the limits 5 and 10, hence the 0x20 in the expected blast
                // flags.
                Blast(object, 6.0f);
            }
        }
        EXPECT_EQ(ReportFlags(), c.flags);
        if (c.hits[0] == kBullet) {
            EXPECT_NEAR(energy, c.energyLeft, 1e-3);
        }
        // Until this call the object is intact even if its points are used up, so the checks on
        // its state must come after it.
        ApplyReports(object);
        EXPECT_EQ(Ids(), c.ids);
        const bool destroyed = (c.flags.back() & 0x01) != 0;
        EXPECT_EQ(object.IsDestroyed(), destroyed);
        EXPECT_EQ(node.mHidden, destroyed);
        // -1 stands for no script call, so a surviving object must also have left the list empty.
        EXPECT_EQ(mScript.mDestroyed.empty() ? -1 : mScript.mDestroyed.back(),
                  destroyed ? object.GetId() : -1);
        if (destroyed) {
            // These objects have neither a destroyed model nor a destruction animation, so Destroy
            // ends by switching collision off and asking for removal.
            EXPECT_EQ(object.mCollision3DKind, kCollisionNone);
            const TsRecordedMessage* remove = mMessages.Find(k425);
            ASSERT_NE(remove, nullptr);
            EXPECT_EQ(remove->Param(0)->GetLong(), object.GetId());
        }
        // The script's list is not reset with the messages at the top of the loop, and an old id
        // would fail the next case whose object survives.
        mScript.mDestroyed.clear();
    }
}

TEST_F(SimDynamicDamageTest, AReportPinsItsParameters) {
    DynTestNode node("crate<dyn>", "");
    SimDynamic& object = Make(node, 9);
    Shoot(object, 1.0f);
    const TsRecordedMessage* report = mMessages.Find(kMsgID_EmptyFourTwentyOne);
    ASSERT_NE(report, nullptr);
    // Classes are checked as well as values, because a reader takes the parameters by position and
    // type.
    const std::vector<uint16_t> classes = {kClassId_KvLong,   kClassId_KvULong,  kClassId_KvUChar,
                                           kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvFloat3};
    ASSERT_EQ(report->ParamCount(), 6);
    for (int32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(report->ParamClassId(i), classes[static_cast<size_t>(i)]) << i;
    }
    EXPECT_EQ(report->Param(0)->GetLong(), 9);
    // 0x03 is bullet plus destroys: the default object has one point, and the bullet penetrates
    // but does not come out.
    EXPECT_EQ(report->Param(2)->GetUChar(), 0x03);
    EXPECT_EQ(KvVector3(report->Param(3)->GetFloat3()[0], report->Param(3)->GetFloat3()[1],
                        report->Param(3)->GetFloat3()[2]),
              KvVector3(5.0f, 4.5f, 0.5f));
    // The shot's direction after ToSurfaceFrame, which leaves it unchanged for this object.
    EXPECT_EQ(KvVector3(report->Param(5)->GetFloat3()[0], report->Param(5)->GetFloat3()[1],
                        report->Param(5)->GetFloat3()[2]),
              KvVector3(0.0f, 1.0f, 0.0f));
}

TEST_F(SimDynamicDamageTest, AVehicleBlastDestroysTheIndestructibleAndStunBlastsReportNothing) {
    DynTestNode node("wall<dyn>", "destroycatagory=indestructible\r\n");
    SimDynamic& object = Make(node);
    ExplosionData stun;
    stun.mStunOnly = 1;
    object.ApplyBlastDamage(nullptr, stun, 0, false, false, true, true, nullptr, 1.0f, KvVector3(),
                            KvVector3(1.0f, 0.0f, 0.0f), true);
    // A stun blast returns before any power is computed, so this holds whatever the coefficients
    // are.
    EXPECT_TRUE(ReportFlags().empty());
    class Vehicle final : public OruSimController {
    public:
        bool IsVehicle() const override { return true; }
    } vehicle;
    Blast(object, 12.0f, &vehicle);
    // 0x45 is large blast (0x40), explosion (0x04) and destroys (0x01); radius 12 is over the
    // limit of 10. The single entry also shows that the stun blast added nothing.
    EXPECT_EQ(ReportFlags(), std::vector<int>{0x45});
}

TEST_F(SimDynamicDamageTest, DestroyingAParentDestroysItsChildren) {
    DynTestNode parentNode("shed<dyn>", "");
    SimDynamic& parent = Make(parentNode, 40);
    DynTestNode childNode("door<dyn>", "");
    SimDynamic& child = Make(childNode, 41, &parent, false);
    // Called directly, so no hit report is posted and the list below can hold removals alone.
    parent.Destroy(0, KvVector3(), KvVector3(1.0f, 0.0f, 0.0f), KvVector3(1.0f, 0.0f, 0.0f));
    EXPECT_TRUE(child.IsDestroyed());
    EXPECT_TRUE(childNode.mHidden);
    // The map's object goes out of the world, the vehicle-style part is deleted.
    std::vector<std::pair<int, int>> removals;
    for (const TsRecordedMessage& m : mMessages.Messages()) {
        removals.emplace_back(m.message->GetId(), m.message->GetParam(0)->GetLong());
    }
    // The child comes first because Destroy goes through the children before it posts its own
    // removal.
    const std::vector<std::pair<int, int>> expected = {{kMsgID_DeleteGameObject, 41},
                                                       {kMsgID_RemoveFromWorld, 40}};
    EXPECT_EQ(removals, expected);
}

TEST_F(SimDynamicDamageTest, DebrisDrawsLeaveTheSharedGeneratorWhereItWas) {
    DynTestNode node("crate<dyn>", "debris=a.pob\r\ndebris=b.pob\r\n");
    SimDynamic& object = Make(node);
    // A copy taken before the destruction; both generators must still give the same next number
    // afterwards.
    KvRandom expected = GetGlobalRandom();
    SetTime(3.5f);
    // Flags 0x03 include the bullet bit, which selects the bullet debris speed checked below.
    object.Destroy(0x03, KvVector3(5.0f, 0.0f, 0.5f), KvVector3(), KvVector3());
    EXPECT_EQ(GetGlobalRandom().Next(), expected.Next());

    const auto debris = mMessages.WithId(kMsgID_Debris);
    ASSERT_EQ(debris.size(), 5u);
    // Time 3.5 is cut to 3 for the seed. One generator serves all five pieces, so their draws must
    // be replayed in sequence.
    KvRandom replay(3u * 123456u);
    for (size_t i = 0; i < debris.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_STREQ(debris[i]->Param(0)->GetStr(), i % 2 == 0 ? "a.pob" : "b.pob");
        // Drawn in the order z, y, x like SpawnDebris, within the box of the test object, which
        // stands at (5, 5, 0).
        const float z = replay.RangeFloat(0.0f, 1.0f);
        const float y = replay.RangeFloat(-0.5f, 0.5f);
        const float x = replay.RangeFloat(-0.5f, 0.5f);
        const float* p = debris[i]->Param(1)->GetFloat3();
        EXPECT_EQ(KvVector3(p[0], p[1], p[2]), KvVector3(5.0f + x, 5.0f + y, z));
        const float* v = debris[i]->Param(2)->GetFloat3();
        EXPECT_NEAR(KvVector3(v[0], v[1], v[2]).Length(), SimDynamic::kBulletDebrisSpeed, 1e-4);
        EXPECT_EQ(debris[i]->ParamClassId(3), kClassId_KvULong);
    }
}

TEST_F(SimDynamicDamageTest, APolygonObjectMarksBulletHitsAsTheShotImpactsDo) {
    KvCollisionModel mesh;
    DynTestNode node("panel<dyn>", "collision3d=polygon\r\nhitSound=1:clang.wav:0:1.0:\r\n");
    node.mMeshes.push_back(&mesh);
    SimDynamic& object = Make(node);
    ASSERT_EQ(object.mCollisionModels.GetCount(), 1);
    object.Update();
    const float a[3] = {5.0f, 4.5f, 0.5f};
    const float b[3] = {0.0f, -1.0f, 0.0f};
    // Mesh 0 of material 3; mesh 1 is not there, so it leaves no mark.
    object.ApplyDestruction(0x0300, 0x02, a, b, b);
    object.ApplyDestruction(0x0301, 0x02, a, b, b);
    const auto holes = mMessages.WithId(kMsgID_BulletHole);
    ASSERT_EQ(holes.size(), 1u);
    const std::vector<uint16_t> classes = {kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort,
                                           kClassId_KvULong};
    ASSERT_EQ(holes[0]->ParamCount(), 4);
    for (int32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(holes[0]->ParamClassId(i), classes[static_cast<size_t>(i)]) << i;
    }
    // The material stays in the high byte, and the room's low byte takes the place of the mesh
    // index.
    EXPECT_EQ(holes[0]->Param(2)->GetUShort(), 0x0300 | (mScene.Room(0).mId & 0xFF));
    EXPECT_EQ(holes[0]->Param(3)->GetULong(), mScene.Room(0).GetRenderRoomValue());
    // Both hits are heard, since the sound does not depend on the mesh being found.
    EXPECT_EQ(mSound.mPlayedAt.size(), 2u);
}

} // namespace
