/*
 * Steps the team's stack alone and counts the orders that land in the members' stacks. Since those
 * stacks are not run here, an order stays where it was put, which lets a test see its position and
 * notice a second one. The record is checked byte by byte, by loading it, and by cutting it short.
 */
#include "ai/behaviors/destroy_target_behavior.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <vector>

#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/human_destroy_target_behavior.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/destroy_target_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

class DestroyTargetTest : public AIDestroyTargetTest {
protected:
    // The order goes on top of the team's stack, so the next TeamStep runs it.
    DestroyTargetBehavior* Order(const char* name) {
        auto* order = new DestroyTargetBehavior();
        order->mTargetName = KvString(name);
        mTeam->GetBehaviors()->PushFront(order);
        return order;
    }
    void TeamStep() {
        Advance(50);
        mTeam->GetBehaviors()->UpdateFireTeam(mTeam);
    }
    // Follows the links from the top down, so orders buried under other work are counted too.
    static int32_t CountOrders(const AISoldier* soldier) {
        int32_t n = 0;
        for (AIBehavior* b = soldier->GetBehaviors()->GetTop(); b; b = b->mNext) {
            n += dynamic_cast<HumanDestroyTargetBehavior*>(b) ? 1 : 0;
        }
        return n;
    }
};

TEST_F(DestroyTargetTest, ATeamWithoutAntiArmourKeepsTheStepOrderingNobodyUntilOthersDestroyTheTarget) {
    AISoldier* rifleman = AddCarrier(KvVector3(1.0f, 1.0f, 0.0f), 1);
    DestroyTargetBehavior* order = Order("enemy_truck");
    // Twenty steps of 50 ms give the order a full second in which to be handed out wrongly or to
    // end too early.
    for (int i = 0; i < 20; ++i) {
        TeamStep();
    }
    EXPECT_EQ(mTeam->GetBehaviors()->GetTop(), order);
    EXPECT_EQ(order->mOrdered, 0);
    EXPECT_TRUE(rifleman->GetBehaviors()->IsEmpty());
    mTarget.mDestroyed = true;
    TeamStep();
    EXPECT_TRUE(mTeam->GetBehaviors()->IsEmpty()) << "done once the target is destroyed";
}

TEST_F(DestroyTargetTest, EveryLivingCarrierIsSentOnceAtTheBottomOfHisStackAndAgainAfterALoad) {
    AISoldier* rifleman = AddCarrier(KvVector3(1.0f, 1.0f, 0.0f), 1);
    AISoldier* gunner = AddCarrier(KvVector3(2.0f, 1.0f, 0.0f), kAntiArmour);
    AISoldier* dead = AddCarrier(KvVector3(3.0f, 1.0f, 0.0f), kAntiArmour);
    // The first hit time is what makes this third member dead, so he is passed over although he
    // carries the weapon.
    mMembers[2]->mState.mFirstHitTime = 1.0f;
    auto* busy = new DelayBehavior();
    gunner->GetBehaviors()->PushFront(busy);

    // A name nothing has: the step waits.
    DestroyTargetBehavior* order = Order("nobody_at_all");
    TeamStep();
    EXPECT_EQ(CountOrders(gunner), 0);
    EXPECT_EQ(mTeam->GetBehaviors()->GetTop(), order);
    order->mTargetName = KvString("enemy_truck");
    for (int i = 0; i < 5; ++i) {
        TeamStep();
    }
    EXPECT_EQ(order->mOrdered, 1);
    EXPECT_EQ(CountOrders(gunner), 1) << "ordered once";
    EXPECT_EQ(gunner->GetBehaviors()->GetTop(), busy) << "at the bottom of his stack";
    auto* sent = dynamic_cast<HumanDestroyTargetBehavior*>(gunner->GetBehaviors()->GetBottom());
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->mTargetName, KvString("enemy_truck"));
    EXPECT_EQ(CountOrders(rifleman), 0);
    EXPECT_EQ(CountOrders(dead), 0);

    // The record: the first two spare words, the name, then three more.
    const TsBytes bytes = TsBytes()
                              .U16(0)
                              .U16(0)
                              .I32(0)
                              .F32(FLT_MAX)
                              .U32(14) // the buffer the longer name left, its slack zeroed
                              .Str("enemy_truck")
                              .U8(0)
                              .U8(0)
                              .U8(0)
                              .I32(0)
                              .I32(0)
                              .I32(0);
    // The record is 42 bytes: 4 of the base, 8 for the first two spare words, 4 for the length, 14
    // for the name and 12 for the last three words. The earlier name took 13 characters and a
    // terminator; the new one has 11, so three zeros fill the rest.
    KvBinaryWriter out;
    order->Write(out);
    EXPECT_EQ(out.Bytes(), bytes.Bytes());
    auto* loaded = new DestroyTargetBehavior();
    // Set beforehand, so the check below shows that Read clears it.
    loaded->mOrdered = 1;
    KvBinaryReader in(out.Data(), out.Size(), "order.sav");
    loaded->Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(loaded->mOrdered, 0) << "not kept in the record";
    mTeam->GetBehaviors()->Clear();
    mTeam->GetBehaviors()->PushFront(loaded);
    TeamStep();
    EXPECT_EQ(CountOrders(gunner), 2) << "a loaded step orders again";
    EXPECT_EQ(CountOrders(rifleman), 0);
    // The cuts are 4, 10 and so on up to 40, each short of the full 42 bytes, so each read must
    // fail.
    for (size_t cut = 4; cut < bytes.Size(); cut += 6) {
        DestroyTargetBehavior partial;
        KvBinaryReader shortIn(bytes.Data(), cut, "short.sav");
        partial.Read(shortIn);
        EXPECT_FALSE(shortIn.Ok()) << cut;
    }
}

} // namespace
