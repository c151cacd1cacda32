// A fire team of six in combat passes every member's sightings to his mates' lists each frame.
// The team remembers which mates were found to see an enemy themselves and does not look them
// up again while no awareness record anywhere changed its kind or key; these tests show that
// what it remembers never changes what a frame leaves behind.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ai/core/ai_debug_commands.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_perception.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_writer.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"
#include "testsupport/objects/sim_human_test_fixture.h"

namespace {

constexpr size_t kNewsMembers = 6;
constexpr size_t kNewsEnemies = 5;
constexpr int kNewsFrames = 7;

// Each frame's members in the order they think.
constexpr std::array<std::array<size_t, kNewsMembers>, kNewsFrames> kNewsOrders = {{
    {0, 1, 2, 3, 4, 5},
    {5, 4, 3, 2, 1, 0},
    {2, 0, 4, 1, 5, 3},
    {3, 5, 1, 0, 2, 4},
    {1, 3, 5, 2, 4, 0},
    {4, 2, 0, 5, 3, 1},
    {0, 1, 2, 3, 4, 5},
}};

std::string NewsFloat(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%a", static_cast<double>(value));
    return text;
}

std::string NewsText(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

std::string NewsPoint(const KvVector3& p) {
    return NewsFloat(p.x) + "," + NewsFloat(p.y) + "," + NewsFloat(p.z);
}

// What one frame left: every record of every member's list in chain order, each soldier's
// labels and each threat's level, and the team's saved bytes, which hold its threats, its last
// contact and its soldiers' own bytes.
struct NewsState {
    std::vector<std::string> mLines;
    std::vector<uint8_t> mBytes;
};

// The one-room scene with a team of six at the west wall and five enemies at the east one, each
// member's list laid by hand as the sight pass would leave it.
class AIFireTeamNewsTest : public SimHumanTest {
protected:
    struct World {
        OruAIMgr mAI;
        std::unique_ptr<OruSimulationMgr> mSim;
        AIFireTeam* mTeam = nullptr;
        std::vector<std::unique_ptr<SimHuman>> mMembers;
        std::vector<std::unique_ptr<SimHuman>> mEnemies;
        std::vector<AISoldier*> mSoldiers;
        // The game time of each frame.
        std::vector<float> mTimes;
        std::vector<NewsState> mStates;
    };

    void TearDown() override {
        gOruSimulationMgr = mPreviousSim;
        gIOruSimulationMgr = mPreviousSimInterface;
        gOruAIMgr = nullptr;
        SetAIInfoMode(0);
    }

    AwarenessMgr& Awareness(World& w) { return *w.mSim->GetAwarenessMgr(); }
    AwarenessList& ListOf(World& w, size_t member) { return *Awareness(w).GetList(w.mMembers[member].get()); }
    AwarenessRecord* Lay(World& w, size_t member, size_t enemy, uint32_t kind, const KvVector3& at) {
        const int32_t id = w.mEnemies[enemy]->GetId();
        AwarenessRecord* r = ListOf(w, member).Add(Awareness(w).GetRecordPool(), id);
        r->sourceId = id;
        r->position = at;
        r->SetKind(kind);
        r->SetStimulusType(1);
        r->time = mClock.GetGameTime();
        r->acquiredTime = r->time - 5.0f;
        if (kind != AwarenessRecord::kLost) {
            ListOf(w, member).PushPerceived(r);
        }
        return r;
    }
    AwarenessRecord* Lay(World& w, size_t member, size_t enemy, uint32_t kind) {
        return Lay(w, member, enemy, kind, w.mEnemies[enemy]->GetPosition());
    }
    AwarenessRecord* Find(World& w, size_t member, size_t enemy) {
        return ListOf(w, member).Find(w.mEnemies[enemy]->GetId());
    }

    void Build(World& w) {
        GetGlobalRandom().Seed(90);
        mClock.Reset();
        mPreviousSim = gOruSimulationMgr;
        mPreviousSimInterface = gIOruSimulationMgr;
        gOruAIMgr = &w.mAI;
        // Each member's labels are part of what a frame leaves; they name anyone only for the
        // information display.
        SetAIInfoMode(1);
        w.mSim = std::make_unique<OruSimulationMgr>();
        ASSERT_EQ(w.mSim->Initialize(), 0);
        gOruSimulationMgr = w.mSim.get();
        gIOruSimulationMgr = w.mSim.get();
        w.mAI.AddCompanyAI(0, KvString("Alpha Company"));
        w.mAI.AddCompanyAI(1, KvString("Opposing Force"));
        w.mAI.AddPlatoonAI(0, 0, KvString("First Platoon"));
        w.mTeam = w.mAI.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
        ASSERT_NE(w.mTeam, nullptr);
        // Drawn from a count every new team moves on: the same in each world.
        w.mTeam->mOrderNumber = 0;
        for (size_t k = 0; k < kNewsMembers; ++k) {
            const auto id = static_cast<int32_t>(10 + k);
            w.mMembers.push_back(
                Make(id, 0, HumanCreation{KvVector3(1.0f, 1.0f + 1.5f * static_cast<float>(k), 0)}));
            SimHuman& human = *w.mMembers.back();
            human.mCompanyIndex = 0;
            human.mTeamIndex = 0;
            human.mMemberIndex = static_cast<int32_t>(k);
            human.mAlertLevel = 3;
            w.mSoldiers.push_back(
                w.mAI.AddSoldierAI(0, 0, 0, static_cast<int32_t>(k), KvString("member"), id));
            ASSERT_NE(w.mSoldiers.back(), nullptr);
        }
        for (size_t e = 0; e < kNewsEnemies; ++e) {
            const auto id = static_cast<int32_t>(50 + e);
            w.mEnemies.push_back(
                Make(id, 0, HumanCreation{KvVector3(8.0f, 1.0f + 2.0f * static_cast<float>(e), 0)}));
            w.mEnemies.back()->mCompanyIndex = 1;
        }
        for (auto* humans : {&w.mMembers, &w.mEnemies}) {
            for (auto& human : *humans) {
                w.mSim->AddController(human.get());
            }
        }
        Awareness(w).EnsureIndexed();
        // Who sees whom, in orders that differ from member to member; one mate sees nobody and
        // one knows an enemy only from a lost sight or a save.
        for (size_t e : {0u, 1u, 2u, 3u}) {
            Lay(w, 0, e, AwarenessRecord::kSeen);
        }
        Lay(w, 1, 1, AwarenessRecord::kSeen);
        Lay(w, 1, 0, AwarenessRecord::kLost)->time -= 1.0f;
        Lay(w, 2, 4, AwarenessRecord::kSaved);
        for (size_t e : {3u, 2u, 1u, 0u}) {
            Lay(w, 3, e, AwarenessRecord::kSeen);
        }
        for (size_t e : {0u, 1u, 2u, 3u, 4u}) {
            Lay(w, 4, e, AwarenessRecord::kSeen);
        }
        Lay(w, 5, 2, AwarenessRecord::kSeen);
        // Sensed close by: taken and passed on at once, not with the walk's run.
        Lay(w, 5, 4, AwarenessRecord::kSensed, KvVector3(2.0f, 8.0f, 0.0f));
    }

    // What happens between and during the frames: sights lost, moves, a new sight, a record
    // gone. `after` is how many members of the frame have thought.
    void Happen(World& w, int frame, size_t after) {
        const float now = mClock.GetGameTime();
        if (frame == 1 && after == 0) {
            Find(w, 4, 1)->SetKind(AwarenessRecord::kLost);
        } else if (frame == 1 && after == 2) {
            // A mate the team found to see the enemy loses him in the middle of the frame.
            Find(w, 3, 0)->SetKind(AwarenessRecord::kLost);
        } else if (frame == 2 && after == 0) {
            SimHuman& moved = *w.mEnemies[3];
            moved.TeleportTo(KvVector3(7.0f, 8.5f, 0.0f));
            moved.Update();
            for (size_t k : {0u, 3u, 4u}) {
                AwarenessRecord* r = Find(w, k, 3);
                r->position = moved.GetPosition();
                r->time = now;
            }
        } else if (frame == 3 && after == 0) {
            AwarenessRecord* r = Find(w, 2, 0);
            r->SetKind(AwarenessRecord::kSeen);
            r->position = w.mEnemies[0]->GetPosition();
            r->time = now;
            ListOf(w, 2).PushPerceived(r);
        } else if (frame == 3 && after == 3) {
            ListOf(w, 1).Remove(Awareness(w).GetRecordPool(), Find(w, 1, 1));
        }
    }

    NewsState Capture(World& w) {
        NewsState state;
        for (size_t k = 0; k < kNewsMembers; ++k) {
            for (const AwarenessRecord* r = ListOf(w, k).GetMainHead(); r; r = r->next) {
                char head[96];
                std::snprintf(head, sizeof head, "member %zu key %d source %d status %#x ", k, r->key,
                              r->sourceId, r->status);
                state.mLines.push_back(head + NewsPoint(r->position) + " time " + NewsFloat(r->time) +
                                       " acquired " + NewsFloat(r->acquiredTime) + " value " +
                                       NewsFloat(r->value));
            }
            const AIPerception& senses = *w.mSoldiers[k]->mPerception;
            state.mLines.push_back("member " + std::to_string(k) + " " + NewsText(senses.mSeeLabel) + " " +
                                   NewsText(senses.mHearLabel));
        }
        for (const ThreatRecord& threat : w.mTeam->mThreats) {
            state.mLines.push_back("threat " + std::to_string(threat.mObjectId) +
                                   (threat.mLevel ? " on a level" : " on no level"));
        }
        KvBinaryWriter out;
        w.mTeam->Save(out);
        state.mBytes = out.Take();
        return state;
    }

    // One frame of the script. With `recheck` the awareness edit count moves before each
    // member thinks, so nothing the team learnt before is trusted and every piece of news is
    // looked up in every mate's list, the way news is taken whenever a sight changed.
    void RunFrame(World& w, int frame, bool recheck) {
        mTime.AdvanceMs(50);
        mClock.Update();
        w.mTimes.push_back(mClock.GetGameTime());
        for (size_t turn = 0; turn < kNewsMembers; ++turn) {
            Happen(w, frame, turn);
            if (recheck) {
                ++gAwarenessEdits;
            }
            w.mSoldiers[kNewsOrders[static_cast<size_t>(frame)][turn]]->mPerception->Update();
        }
        w.mStates.push_back(Capture(w));
    }
    void Run(World& w, bool recheck) {
        Build(w);
        for (int frame = 0; frame < kNewsFrames; ++frame) {
            RunFrame(w, frame, recheck);
        }
    }
    // Out of the simulation and the AI: the next world stands alone in the room.
    void Dismantle(World& w) {
        for (auto* humans : {&w.mMembers, &w.mEnemies}) {
            for (auto& human : *humans) {
                w.mSim->RemoveController(human.get());
            }
        }
        gOruSimulationMgr = mPreviousSim;
        gIOruSimulationMgr = mPreviousSimInterface;
        w.mAI.ResetMission();
        w.mMembers.clear();
        w.mEnemies.clear();
    }

    OruSimulationMgr* mPreviousSim = nullptr;
    IOruSimulationMgr* mPreviousSimInterface = gIOruSimulationMgr;
};

TEST_F(AIFireTeamNewsTest, EveryFrameEndsAsIfEachPieceOfNewsWereLookedUpInEveryMatesList) {
    std::vector<float> times;
    std::vector<NewsState> states;
    {
        World checked;
        Run(checked, true);
        times = checked.mTimes;
        states = checked.mStates;
        Dismantle(checked);
    }
    World trusted;
    Run(trusted, false);
    ASSERT_EQ(trusted.mStates.size(), states.size());
    for (size_t f = 0; f < states.size(); ++f) {
        SCOPED_TRACE(f);
        EXPECT_EQ(trusted.mTimes[f], times[f]);
        EXPECT_EQ(trusted.mStates[f].mLines, states[f].mLines);
        EXPECT_EQ(trusted.mStates[f].mBytes, states[f].mBytes);
    }
    // The comparison means something only when the team did skip mates it knew to see an enemy.
    bool remembered = false;
    for (const ThreatRecord& threat : trusted.mTeam->mThreats) {
        remembered = remembered || threat.mHeardBy != 0;
    }
    EXPECT_TRUE(remembered);
    Dismantle(trusted);
}

TEST_F(AIFireTeamNewsTest, AMateWhoStopsSeeingAnEnemyHearsOfHimFromTheNextMateWhoSeesHimEvenMidFrame) {
    World w;
    Build(w);
    const auto kindOf = [&](size_t member, size_t enemy) { return Find(w, member, enemy)->GetKind(); };
    const auto takenAt = [&](size_t member, size_t enemy) { return Find(w, member, enemy)->acquiredTime; };
    // The mate who sees nobody is told of the four others see; the lost sight of enemy 0 is news.
    RunFrame(w, 0, false);
    for (size_t e = 0; e < 4; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(kindOf(2, e), AwarenessRecord::kReported);
        EXPECT_EQ(takenAt(2, e), w.mTimes[0]);
    }
    EXPECT_EQ(kindOf(2, 4), AwarenessRecord::kSaved);
    EXPECT_EQ(kindOf(1, 0), AwarenessRecord::kReported);
    EXPECT_EQ(takenAt(1, 0), w.mTimes[0]);
    EXPECT_EQ(kindOf(3, 0), AwarenessRecord::kSeen);
    // Member 4 lost enemy 1 before the frame, member 3 lost enemy 0 after two had thought.
    RunFrame(w, 1, false);
    EXPECT_EQ(kindOf(4, 1), AwarenessRecord::kReported);
    EXPECT_EQ(takenAt(4, 1), w.mTimes[1]);
    EXPECT_EQ(kindOf(3, 0), AwarenessRecord::kReported);
    EXPECT_EQ(takenAt(3, 0), w.mTimes[1]);
    RunFrame(w, 2, false);
    // Those who see the enemy who moved keep their own record of him.
    EXPECT_EQ(kindOf(4, 3), AwarenessRecord::kSeen);
    EXPECT_EQ(Find(w, 4, 3)->position, w.mEnemies[3]->GetPosition());
    // Member 1's record of enemy 1 goes after three have thought and comes back as news.
    RunFrame(w, 3, false);
    EXPECT_EQ(kindOf(1, 1), AwarenessRecord::kReported);
    EXPECT_EQ(takenAt(1, 1), w.mTimes[3]);
    EXPECT_EQ(kindOf(2, 0), AwarenessRecord::kSeen);
    Dismantle(w);
}

// Each member first looks for a threat where his last walk found it; behaviours edit the list
// in place, and the record a walk updates must stay the one a look-up by id finds.
TEST_F(AIFireTeamNewsTest, AfterTheThreatListIsEditedEachWalkStillUpdatesTheRecordALookUpFinds) {
    World w;
    Build(w);
    RunFrame(w, 0, false);
    std::vector<ThreatRecord>& threats = w.mTeam->mThreats;
    ASSERT_EQ(threats.size(), kNewsEnemies);
    const auto ids = [&] {
        std::vector<uint32_t> out;
        for (const ThreatRecord& threat : threats) {
            out.push_back(threat.mObjectId);
        }
        return out;
    };
    struct Edit {
        const char* what;
        std::function<void()> apply;
    };
    const std::vector<Edit> edits = {
        {"the first dropped", [&] { threats.erase(threats.begin()); }},
        {"two swapped", [&] { std::swap(threats[0], threats[1]); }},
        {"one copied over another", [&] { threats[1] = threats[2]; }},
        // The list is indexed again with the copy in it, and the first of the two is found.
        {"one copied over an earlier one and the last dropped",
         [&] {
             threats[0] = threats[2];
             threats.pop_back();
         }},
    };
    for (size_t k = 0; k < edits.size(); ++k) {
        SCOPED_TRACE(edits[k].what);
        edits[k].apply();
        const std::vector<ThreatRecord> before = threats;
        RunFrame(w, 4 + static_cast<int>(k % 3), false);
        const float now = w.mTimes.back();
        for (size_t e = 0; e < kNewsEnemies; ++e) {
            SCOPED_TRACE(e);
            const ThreatRecord* found = w.mTeam->FindThreat(static_cast<uint32_t>(w.mEnemies[e]->GetId()));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->mTime, now);
        }
        // Every other record is left as it was, and an enemy whose record was lost is added once.
        for (size_t i = 0; i < before.size(); ++i) {
            if (w.mTeam->FindThreat(before[i].mObjectId) != &threats[i]) {
                EXPECT_EQ(threats[i].mTime, before[i].mTime);
            }
        }
        size_t lost = 0;
        for (size_t e = 0; e < kNewsEnemies; ++e) {
            const auto id = static_cast<uint32_t>(w.mEnemies[e]->GetId());
            bool kept = false;
            for (const ThreatRecord& threat : before) {
                kept = kept || threat.mObjectId == id;
            }
            lost += kept ? 0 : 1;
        }
        EXPECT_EQ(threats.size(), before.size() + lost) << testing::PrintToString(ids());
    }
    Dismantle(w);
}

} // namespace
