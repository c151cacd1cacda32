// Filing blocks under their events, and the timers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "testsupport/script/script_test_world.h"

namespace {

// Every block pushes its block id when it runs and keeps itself, so runs can be told apart.
class ScriptEventsTest : public ::testing::Test {
protected:
    // The words are raw parameters, so a float goes in as its bits by way of ScrFloatWord.
    struct Spec {
        int32_t mBlockId;
        int32_t mEventType;
        std::vector<uint32_t> mWords;
    };
    // The blocks pass through the real writer and loader, each with a single code item that pushes
    // its block id. A failed ASSERT_TRUE leaves only this helper, and the calling test goes on.
    void Load(const std::vector<Spec>& blocks) {
        OruCompiledScriptWriter writer;
        for (const Spec& spec : blocks) {
            writer.AddBlock(spec.mBlockId, spec.mEventType, spec.mWords,
                            {{KvScriptMgr::kCode_Integer, static_cast<uint32_t>(spec.mBlockId)}});
        }
        ASSERT_TRUE(mScript.LoadCompiledScript(writer.Letters().c_str()));
    }
    // The ids pushed by the runs since the last call, in run order.
    std::vector<int32_t> Ran() {
        mScript.RunQueue();
        std::vector<int32_t> ids(static_cast<size_t>(mScript.GetOperandCount()));
        // Operands come off the stack last pushed first, so the vector is filled from the back:
        // runs 40 then 50 pop as 50, 40 and return as {40, 50}. The stack is empty afterwards,
        // ready for the next call.
        for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
            *it = static_cast<int32_t>(mScript.PopOperand());
        }
        return ids;
    }
    // Script time passes in frames of 0.25 s; the ids that ran in each frame that ran any.
    std::vector<std::pair<float, std::vector<int32_t>>> RunFor(float seconds) {
        std::vector<std::pair<float, std::vector<int32_t>>> runs;
        // A step of 0.25 adds up exactly in binary, so the recorded times can be compared with
        // values such as 2.5 without a tolerance.
        for (float t = 0.0f; t < seconds; t += 0.25f) {
            // Time has to move before the timers are checked, and the queue is run in the same
            // frame, so each run is recorded under the time at which its timer fired.
            mScript.AdvanceScriptTime(0.25f);
            mScript.FireDueTimers();
            std::vector<int32_t> ran = Ran();
            if (!ran.empty()) {
                runs.emplace_back(mScript.GetScriptTime(), ran);
            }
        }
        return runs;
    }
    // Gives the first block with the id, or null, so it suits tests whose ids are unique.
    Block* BlockWithId(int32_t id) {
        for (Block* block : mScript.GetBlocks()) {
            if (block->mBlockId == id) {
                return block;
            }
        }
        return nullptr;
    }

    // Declared before the script manager, so the world is built first and destroyed last.
    ScrTestWorld mWorld;
    OruScriptMgr mScript;
};

TEST_F(ScriptEventsTest, ATimerBlockWaitsItsDelayButAtLeastOneSecond) {
    // Blocks with id -1 are filed by the load itself; tests that use other ids call
    // ActivateBlocks. The delay of 0.25 is raised to 1.0, and 2.5 stays as it is.
    Load({{-1, 1, {static_cast<uint32_t>(ScrFloatWord(0.25f))}},
          {-1, 1, {static_cast<uint32_t>(ScrFloatWord(2.5f))}}});
    using Runs = std::vector<std::pair<float, std::vector<int32_t>>>;
    // Both blocks are id -1: the delay tells them apart.
    EXPECT_EQ(RunFor(3.0f), (Runs{{1.0f, {-1}}, {2.5f, {-1}}}));
}

TEST_F(ScriptEventsTest, TimerBlocksTakeIdsDownFromMinusOneAndEqualDueTimesKeepTheirOrder) {
    Load({{-1, 1, {static_cast<uint32_t>(ScrFloatWord(2.0f))}},
          {-1, 1, {static_cast<uint32_t>(ScrFloatWord(1.5f))}},
          {-1, 1, {static_cast<uint32_t>(ScrFloatWord(2.0f))}}});
    std::vector<int32_t> ids;
    for (Block* block : mScript.GetBlocks()) {
        ids.push_back(block->mParams[1]);
    }
    // Each block carries its timer's id in its second parameter, in load order.
    EXPECT_EQ(ids, (std::vector<int32_t>{-1, -2, -3}));
    std::vector<int32_t> order;
    for (const TimerRecord& timer : mScript.GetTimers()) {
        order.push_back(timer.mId);
    }
    // The timer due at 1.5 comes first; the two due at 2.0 follow in the order they were set.
    EXPECT_EQ(order, (std::vector<int32_t>{-2, -1, -3}));

    // A reset also starts the ids again, so the next timer block gets -1 and not -4.
    mScript.Reset();
    Load({{-1, 1, {0}}});
    EXPECT_EQ(mScript.GetBlocks().Begin().operator*()->mParams[1], -1);
}

TEST_F(ScriptEventsTest, AnExpiredTimerRunsTheTimerBlocksOfItsIdOnly) {
    // One type-2 block waits for timer 5, one for 6 and one for -1. The last shares its id with
    // the timer the type-1 block is about to get, to show that the two kinds do not mix.
    Load({{-1, 2, {5}}, {-1, 2, {6}}, {-1, 1, {0}}, {-1, 2, {static_cast<uint32_t>(-1)}}});
    TimerRecord action;
    action.mId = 5;
    action.mDue = 0.5f;
    // An id of zero or above makes this the kind of timer that type-2 blocks wait for.
    mScript.AddTimer(action);
    mScript.AdvanceScriptTime(0.5f);
    mScript.FireDueTimers();
    EXPECT_EQ(Ran(), (std::vector<int32_t>{-1}));
    EXPECT_EQ(mScript.GetFiledBlocks(2).size(), 2u) << "the run deleted it";
    // The type-1 block's timer (-1) comes due: only the type-1 block runs.
    mScript.AdvanceScriptTime(0.5f);
    mScript.FireDueTimers();
    EXPECT_EQ(Ran(), (std::vector<int32_t>{-1}));
    EXPECT_EQ(mScript.GetFiledBlocks(2).size(), 2u);
    EXPECT_TRUE(mScript.GetTimers().empty());
}

TEST_F(ScriptEventsTest, TimersAreKeptByWhenTheyAreDueAndThoseDueTogetherInTheOrderSet) {
    const struct {
        int32_t mId;
        float mDue;
    } set[] = {{1, 3.0f}, {2, 1.0f}, {3, 3.0f}, {4, 2.0f}, {5, 1.0f}, {6, 4.0f}, {7, 3.0f}, {8, 0.5f}};
    for (const auto& [id, due] : set) {
        TimerRecord timer;
        timer.mId = id;
        timer.mDue = due;
        mScript.AddTimer(timer);
    }
    std::vector<int32_t> order;
    for (const TimerRecord& timer : mScript.GetTimers()) {
        order.push_back(timer.mId);
    }
    // The pairs due together are the point: 2 before 5 at 1.0, and 1, 3, 7 at 3.0, although others
    // were added in between.
    EXPECT_EQ(order, (std::vector<int32_t>{8, 2, 5, 4, 1, 3, 7, 6}));
}

TEST_F(ScriptEventsTest, EachTypeIsFiledInItsPlaceAndTheUnfiledOnesNeverRun) {
    std::vector<Spec> blocks;
    // The range runs past both ends of the known types, so that unknown ones are tried too. Adding
    // 100 keeps the block ids unique and away from -1.
    for (int32_t type = -1; type <= 43; ++type) {
        blocks.push_back(
            {type + 100, type, std::vector<uint32_t>(static_cast<size_t>(OruScriptMgr::ParamCountOf(type)))});
    }
    Load(blocks);
    for (int32_t type = -1; type <= 43; ++type) {
        mScript.ActivateBlocks(type + 100);
    }
    const struct {
        std::vector<int32_t> mTypes;
        bool mFiled;
    } groups[] = {
        {{0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15,
          16, 20, 21, 22, 23, 25, 26, 27, 28, 29, 30, 31, 32, 38, 39, 41},
         true},
        // Doors and named objects the mission does not have are not filed.
        {{-1, 17, 18, 19, 24, 33, 34, 35, 36, 37, 40, 42, 43}, false},
    };
    for (const auto& group : groups) {
        for (const int32_t type : group.mTypes) {
            SCOPED_TRACE(type);
            const std::vector<Block*> filed = mScript.GetFiledBlocks(type);
            // This must be an ASSERT, since an empty vector would make the index below invalid.
            ASSERT_EQ(filed.size(), group.mFiled ? 1u : 0u);
            if (group.mFiled) {
                EXPECT_EQ(filed[0]->mBlockId, type + 100);
            }
        }
    }
    // Nothing a running mission does reaches an unfiled type; signal 21 reaches its own.
    mScript.SignalEvent21();
    mScript.ObjectDestroyed(0);
    mScript.ObjectUsed(0);
    EXPECT_EQ(Ran(), (std::vector<int32_t>{121}));
}

TEST_F(ScriptEventsTest, UnregisteringABlockFiledTwiceRemovesOneEntry) {
    Load({{3, 22, {}}, {4, 1, {0}}});
    mScript.ActivateBlocks(3);
    mScript.ActivateBlocks(4);
    Block* twice = BlockWithId(3);
    // Registering does not look for duplicates, so the list now holds the same pointer twice.
    mScript.RegisterBlock(twice);
    ASSERT_EQ(mScript.GetFiledBlocks(22).size(), 2u);
    mScript.DeactivateBlocks(3);
    // The entry left is the second one, and the block it points to still exists.
    EXPECT_EQ(mScript.GetFiledBlocks(22), std::vector<Block*>{twice});
    // A timer block takes its timer with it.
    mScript.DeactivateBlocks(4);
    EXPECT_TRUE(mScript.GetFiledBlocks(1).empty());
    EXPECT_TRUE(mScript.GetTimers().empty());
}

TEST_F(ScriptEventsTest, LocationChecksQueueTheBlocksWhoseObjectOrUnitIsInsideWithTheBlocksRadius) {
    MPCompanyRecord* company = mWorld.AddCompany("Alpha Co");
    ScrTestWorld::AddTeam(ScrTestWorld::AddPlatoon(company, "_Platoon"), "_Alpha", {10, 11});
    // Only object 11 stands within the radius of 2; 10 and 12 are far outside. The unit blocks
    // must still count, since one member inside is enough.
    mWorld.AddObject(10, KvVector3(30, 0, 0));
    mWorld.AddObject(11, KvVector3(1, 0, 0));
    mWorld.AddObject(12, KvVector3(20, 0, 0));
    SetupFileEffectEntry origin;
    origin.mScriptId = 77;
    mWorld.Setup().mEffects.Add(origin);
    const uint32_t two = static_cast<uint32_t>(ScrFloatWord(2.0f));
    Load({{40, 4, {1, 77, two}},
          {41, 4, {2, 77, two}},
          {42, 4, {9, 77, two}}, // no binding
          {50, 5, {3, 77, two}},
          {51, 5, {6, 77, two}}, // no such company
          {60, 16, {4, 77, two}},
          {70, 6, {5, 77, two}},
          {71, 7, {1, 77, two}},
          {72, 7, {1, 78, two}}}); // no such place
    // Bindings are looked up at each check, so they can be set after the load.
    mScript.GetObjectIds() = {{1, 11}, {2, 12}};
    // An address holds company, platoon and team from the top byte down. With 0xFF in the team
    // byte it names a platoon, and with 0xFF in both lower places a whole company.
    mScript.GetUnitAddresses() = {{3, 0x00000000u}, {4, 0x0000FF00u}, {5, 0x00FFFF00u}, {6, 0x01000000u}};
    for (const int32_t id : {40, 41, 42, 50, 51, 60, 70, 71, 72}) {
        mScript.ActivateBlocks(id);
    }
    mScript.CheckLocationEvents();
    // The order follows the event types and not the block ids. Block 41 is bound to an object 20
    // away, and the three marked blocks fail to resolve their object, unit or place.
    EXPECT_EQ(Ran(), (std::vector<int32_t>{40, 50, 60, 70, 71}));
}

} // namespace

namespace {

TEST_F(ScriptEventsTest, AStartOrFirstUpdateBlockThatRanIsFiledNoLonger) {
    // The type-22 block is a control: it is not run, so it has to be the one block left at the
    // end.
    Load({{-1, 38, {}}, {-1, 0, {}}, {-1, 22, {}}});
    mScript.StartScripts();
    EXPECT_EQ(Ran(), (std::vector<int32_t>{-1}));
    EXPECT_TRUE(mScript.GetFiledBlocks(38).empty());
    // The start block has already gone from its list, so this queues the type-0 block alone.
    mScript.QueueFirstUpdateBlocks();
    EXPECT_EQ(Ran(), (std::vector<int32_t>{-1}));
    EXPECT_TRUE(mScript.GetFiledBlocks(0).empty());
    EXPECT_EQ(mScript.GetBlocks().GetCount(), 1);
}

} // namespace
