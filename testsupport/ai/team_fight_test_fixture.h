#pragma once

// Alpha Team armed with rifles in the one-room box, with enemies it knows of as threat records,
// for the team behaviours that hold a team in place. The behaviour under test is stepped by hand.

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/ai/ai_armed_test_fixture.h"

class AITeamFightTest : public AIArmedTest {
protected:
    static constexpr int32_t kTypeSuppress = 9;
    static constexpr int32_t kTypeRunForCover = 10;
    static constexpr int32_t kTypeCoverArea = 19;
    static constexpr int32_t kTypeProbe = 20;

    void TearDown() override {
        mMembers.clear();
        AIArmedTest::TearDown();
    }
    // The first one made leads.
    AISoldier* Member(const KvVector3& at) {
        AISoldier* soldier = AddArmedMember(at);
        Frame();
        if (!mTeam->mLeader) {
            mTeam->mLeader = soldier;
        }
        soldier->GetBehaviors()->Clear();
        return soldier;
    }
    // An enemy the team has seen where he stands.
    SimHuman* Known(const KvVector3& at) {
        SimHuman* enemy = AddEnemy(at);
        ThreatRecord record;
        record.mObjectId = static_cast<uint32_t>(enemy->GetId());
        record.mPosition = at;
        record.mTime = Now() + 1.0f;
        record.mSeen = 1;
        mTeam->mThreats.push_back(record);
        return enemy;
    }
    static void Kill(SimHuman* human) { human->mState.mFirstHitTime = 1.0f; }
    bool Step(AIBehavior& behavior) {
        uint8_t done = 0;
        AIBehavior* push = nullptr;
        behavior.UpdateFireTeam(mTeam, &done, &push);
        return done != 0;
    }
    static const AIBehavior* At(const AISoldier* soldier, int32_t position = 0) {
        return soldier->GetBehaviors()->GetTypedAt(position);
    }
    static int32_t TypeAt(const AISoldier* soldier, int32_t position = 0) {
        const AIBehavior* b = At(soldier, position);
        return b ? b->GetType() : -1;
    }
    // A behaviour's record read back into a fresh one of its class, which must write it alike.
    template <typename Behavior>
    static void ExpectRoundTrip(const Behavior& behavior, const std::vector<uint8_t>& bytes) {
        KvBinaryWriter out;
        behavior.Write(out);
        EXPECT_EQ(out.Bytes(), bytes);
        Behavior loaded;
        KvBinaryReader in(out.Data(), out.Size(), "team behaviour");
        loaded.Read(in);
        ASSERT_TRUE(in.Ok() && in.AtEnd());
        KvBinaryWriter again;
        loaded.Write(again);
        EXPECT_EQ(again.Bytes(), out.Bytes());
        // One byte short fails the read.
        Behavior shortened;
        KvBinaryReader cut(out.Data(), out.Size() - 1, "team behaviour");
        shortened.Read(cut);
        EXPECT_FALSE(cut.Ok());
    }
};
