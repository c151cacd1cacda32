/*
 * Checks the script manager by loading scripts built as bytes in memory and comparing what it
 * holds and which hooks it calls. PutString, PutBlock and Script write the stream layout,
 * LoadBytes hands it to Load, and NotingScriptMgr stands in for a derived manager, turning each
 * hook call into a line of its trace. The run loop cases share one table: a case loads its blocks,
 * queues and runs them, then compares the trace and the ids left. Constructing a manager also
 * makes it the process's script manager, which reading a block on its own relies on.
 */
#include "framework/managers/script_mgr.h"

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// A script manager that notes every hook it is given, by block id. Event types 1 to 9 carry
// one parameter word and 10 carries three.
class NotingScriptMgr : public KvScriptMgr {
public:
    // The stream holds no parameter count, so reading a block depends on this answer: type 2 takes
    // one word, type 10 three, and an unlisted type such as 77 goes straight on to its code count.
    int32_t GetParamCount(int32_t eventType) override {
        return eventType >= 1 && eventType <= 9 ? 1 : (eventType == 10 ? 3 : 0);
    }
    void RegisterBlock(Block* block) override { Note("register", block); }
    void UnregisterBlock(Block* block) override { Note("unregister", block); }
    void BeginBlock(Block* block) override { Note("begin", block); }
    // The note comes first, so "end" stands in the trace before the "unregister" that follows when
    // the base class deletes a block that is not kept.
    void EndBlock(Block* block) override {
        Note("end", block);
        KvScriptMgr::EndBlock(block);
    }
    // With no mOnAction set every action succeeds and the code goes on; a false result ends the
    // block's code.
    bool ExecuteAction(int32_t action) override {
        mTrace.push_back("action " + std::to_string(action));
        return mOnAction ? mOnAction(action) : true;
    }
    // Ten times the id makes a function result easy to tell from a literal: function 4 gives 40.
    uint32_t EvaluateFunction(int32_t function) override { return static_cast<uint32_t>(function) * 10u; }

    // Gives the first block of that id in list order, since ids may repeat, and null once the
    // block has left the list.
    Block* Find(int32_t blockId) {
        for (Block* block : mBlocks) {
            if (block->mBlockId == blockId) {
                return block;
            }
        }
        return nullptr;
    }
    std::vector<int32_t> BlockIds() {
        std::vector<int32_t> ids;
        for (Block* block : mBlocks) {
            ids.push_back(block->mBlockId);
        }
        return ids;
    }

    std::vector<std::string> mTrace;
    // What the actions of a test do; it may call back into the manager while a block is running.
    std::function<bool(int32_t)> mOnAction;

private:
    void Note(const char* what, const Block* block) {
        mTrace.push_back(std::string(what) + " " + std::to_string(block->mBlockId));
    }
};

// One block as the stream holds it. mParams must have as many words as GetParamCount gives for
// mEventType, or the reader takes the following fields for the wrong ones.
struct TestBlock {
    int32_t mId;
    int32_t mEventType;
    std::vector<int32_t> mParams;
    // Pairs of code kind and value, in running order.
    std::vector<std::pair<int32_t, uint32_t>> mCode;
};

// A string record is its id, its length in bytes and the bytes, with no terminating zero.
void PutString(KvBinaryWriter& out, int32_t id, const std::string& text) {
    out.WriteI32(id);
    out.WriteU32(static_cast<uint32_t>(text.size()));
    out.WriteBytes(text.data(), text.size());
}

// Parameters go out without a count, while the code has one. A block with one parameter and one
// code pair takes 4 + 4 + 4 + 4 + 8 = 24 bytes.
void PutBlock(KvBinaryWriter& out, const TestBlock& block) {
    out.WriteI32(block.mId);
    out.WriteI32(block.mEventType);
    for (int32_t word : block.mParams) {
        out.WriteI32(word);
    }
    out.WriteI32(static_cast<int32_t>(block.mCode.size()));
    for (const auto& [kind, value] : block.mCode) {
        out.WriteI32(kind);
        out.WriteU32(value);
    }
}

std::vector<uint8_t> Script(const std::vector<std::pair<int32_t, std::string>>& strings,
                            const std::vector<TestBlock>& blocks) {
    KvBinaryWriter out;
    out.WriteI32(static_cast<int32_t>(strings.size()));
    for (const auto& [id, text] : strings) {
        PutString(out, id, text);
    }
    out.WriteI32(static_cast<int32_t>(blocks.size()));
    for (const TestBlock& block : blocks) {
        PutBlock(out, block);
    }
    return out.Take();
}

// The name given to the reader comes back in brackets in the damage messages, where the damage
// test looks for it.
bool LoadBytes(KvScriptMgr& script, const std::vector<uint8_t>& bytes) {
    KvBinaryReader in(bytes.data(), bytes.size(), "test script");
    return script.Load(in);
}

constexpr int32_t kAction = KvScriptMgr::kCode_Action;
constexpr int32_t kInt = KvScriptMgr::kCode_Integer;

} // namespace

TEST(KvScriptMgrTest, LoadKeepsFileOrderTheFirstTextOfAnIdAndRegistersTheStartBlocksInOrder) {
    NotingScriptMgr script;
    // Exactly at the cap, which is still allowed; one byte more is refused in the damage test.
    const std::string longest(KvScriptMgr::kMaxStringLength, 'x');
    ASSERT_TRUE(LoadBytes(
        script, Script({{5, "first"}, {5, "second"}, {-2, ""}, {9, longest}},
                       {{-1, 3, {77}, {}}, {4, 10, {1, 2, 3}, {{kInt, 8}}}, {-1, 0, {}, {{0, 1}, {8, 2}}}})));
    KvString text;
    ASSERT_TRUE(script.FindString(5, text));
    EXPECT_STREQ(text.Chars(), "first");
    ASSERT_TRUE(script.FindString(9, text));
    EXPECT_EQ(text.Length(), KvScriptMgr::kMaxStringLength);
    // Four records but three ids: the second text of id 5 adds nothing.
    EXPECT_EQ(script.GetStringCount(), 3);
    EXPECT_EQ(script.BlockIds(), (std::vector<int32_t>{-1, 4, -1}));
    EXPECT_EQ(script.GetBlocks().Begin().GetNode()->mValue->mParams[0], 77);
    const Block* three = script.Find(4);
    EXPECT_EQ(three->mParams[2], 3);
    ASSERT_EQ(three->GetCodeCount(), 1);
    EXPECT_EQ(three->mCode[0].mValue, 8u);
    // Loading activates id -1 by itself, so both blocks of that id are registered while block 4
    // waits for an ActivateBlocks call.
    EXPECT_TRUE(script.IsActive(-1));
    EXPECT_FALSE(script.IsActive(4));
    EXPECT_EQ(script.mTrace, (std::vector<std::string>{"register -1", "register -1"}));
}

TEST(KvScriptMgrTest, ABlockWritesBackTheRecordItWasReadFromWithItsEventsWordCount) {
    // Never loaded, but it must be alive: the block read below gets its parameter count from the
    // process's script manager.
    NotingScriptMgr script;
    for (const TestBlock& record : {TestBlock{-1, 10, {1, -2, 3}, {{kInt, 4}, {kAction, 5}}},
                                    TestBlock{8, 2, {0x3F800000}, {}}, TestBlock{9, 77, {}, {{0, 1}}}}) {
        SCOPED_TRACE(record.mEventType);
        KvBinaryWriter bytes;
        PutBlock(bytes, record);
        Block block;
        KvBinaryReader in(bytes.Data(), bytes.Size(), "block");
        ASSERT_TRUE(block.Read(in));
        // Nothing may be left over; a wrong parameter count would leave bytes behind or run short.
        EXPECT_TRUE(in.AtEnd());
        KvBinaryWriter out;
        EXPECT_TRUE(block.Write(out));
        EXPECT_EQ(out.Bytes(), bytes.Bytes());
    }
}

// Every count and length is checked against the bytes left and its cap before anything is sized
// from it; a damaged stream keeps what was whole before the damage and activates nothing.
TEST(KvScriptMgrTest, DamagedStreamsFailWithOneLineKeepingWhatCameBefore) {
    const std::vector<std::pair<int32_t, std::string>> strings = {{1, "kept"}};
    const TestBlock whole = {-1, 1, {6}, {{kInt, 2}}};
    // Drops bytes from the end. The script with only "kept" is 4 + 12 + 4 = 20 bytes, so dropping
    // 6 leaves 14 and ends the text after "ke". Dropping 6 from a last block of 16 bytes leaves
    // 10, which ends two bytes into its parameter.
    auto cut = [](std::vector<uint8_t> bytes, size_t drop) {
        bytes.resize(bytes.size() - drop);
        return bytes;
    };
    // The second block always carries exactly one code pair, whatever count it claims, so only a
    // count of 1 makes a whole stream.
    auto withCodeCount = [&](int32_t count) {
        KvBinaryWriter out;
        out.WriteI32(1);
        PutString(out, 1, "kept");
        out.WriteI32(2);
        PutBlock(out, whole);
        out.WriteI32(-1);
        out.WriteI32(2);
        // The single parameter word that event type 2 calls for.
        out.WriteI32(0);
        out.WriteI32(count);
        out.WriteI32(kInt);
        out.WriteU32(1);
        return out.Take();
    };
    // All the bytes of the string are present, so only the length cap can refuse it.
    KvBinaryWriter longString;
    longString.WriteI32(1);
    longString.WriteI32(3);
    longString.WriteU32(KvScriptMgr::kMaxStringLength + 1);
    longString.WriteZeros(KvScriptMgr::kMaxStringLength + 1);
    longString.WriteI32(0);
    KvBinaryWriter manyStrings;
    manyStrings.WriteI32(0x7FFFFFFF);
    manyStrings.WriteZeros(64);
    // A block needs at least 12 bytes for its id, event type and code count, so 1000 of them
    // cannot fit in the 64 that follow.
    KvBinaryWriter manyBlocks;
    manyBlocks.WriteI32(0);
    manyBlocks.WriteI32(1000);
    manyBlocks.WriteZeros(64);

    struct Case {
        const char* mName;
        std::vector<uint8_t> mBytes;
        int32_t mStrings;
        std::vector<int32_t> mBlocks;
        const char* mLog;
    } cases[] = {
        {"an empty stream", {}, 0, {}, "damaged script string count"},
        {"a string over 511 bytes", longString.Take(), 0, {}, "damaged script string 0"},
        {"more strings than bytes", manyStrings.Take(), 0, {}, "damaged script string count"},
        {"more blocks than bytes", manyBlocks.Take(), 0, {}, "damaged script block count"},
        {"cut inside a string", cut(Script(strings, {}), 6), 0, {}, "damaged script string 0"},
        {"cut inside a block's code",
         cut(Script(strings, {whole, whole}), 3),
         1,
         {-1},
         "damaged script block 1"},
        {"cut inside a block's parameters",
         cut(Script(strings, {whole, {-1, 2, {9}, {}}}), 6),
         1,
         {-1},
         "damaged script block 1"},
        {"a negative code count", withCodeCount(-1), 1, {-1}, "damaged script block 1"},
        {"a code count past the bytes left", withCodeCount(2), 1, {-1}, "damaged script block 1"},
        {"a code count past the cap", withCodeCount(0x7FFFFFFF), 1, {-1}, "damaged script block 1"},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.mName);
        TsLogCapture log;
        NotingScriptMgr script;
        EXPECT_FALSE(LoadBytes(script, c.mBytes));
        EXPECT_EQ(script.GetStringCount(), c.mStrings);
        EXPECT_EQ(script.BlockIds(), c.mBlocks);
        // The first block of id -1 may have been kept, but activation waits until the whole stream
        // has been read.
        EXPECT_FALSE(script.IsActive(-1));
        EXPECT_TRUE(script.mTrace.empty()) << "nothing is registered";
        ASSERT_EQ(log.Messages().size(), 1u) << log.Text();
        EXPECT_NE(log.Text().find(c.mLog), std::string::npos) << log.Text();
        EXPECT_NE(log.Text().find("[test script]"), std::string::npos) << log.Text();
    }
    // The good form of the stream that was cut loads.
    NotingScriptMgr script;
    // Shows that the count alone made the earlier streams fail, not the way they were built.
    EXPECT_TRUE(LoadBytes(script, withCodeCount(1)));
}

// Each case queues and runs blocks of a loaded script and compares the hooks with the trace.
TEST(KvScriptMgrTest, TheRunLoopCallsItsHooksRunsEachQueuedRunAndFreesDeletedBlocksAfterTheirLastRun) {
    struct Case {
        const char* mName;
        std::vector<TestBlock> mBlocks;
        std::function<void(NotingScriptMgr&)> mRun;
        std::vector<std::string> mTrace;
        std::vector<int32_t> mLeft;
    } cases[] = {
        {"an empty block gets both hooks and is then deleted",
         {{3, 0, {}, {}}},
         [](NotingScriptMgr& s) {
             s.QueueBlock(s.Find(3));
             s.RunQueue();
         },
         {"begin 3", "end 3", "unregister 3"},
         {}},
        {"a block queued twice runs twice; deleted after one run it is freed after the second",
         {{3, 0, {}, {{kAction, 1}}}},
         [](NotingScriptMgr& s) {
             s.QueueBlock(s.Find(3));
             s.QueueBlock(s.Find(3));
             s.mOnAction = [&s](int32_t) {
                 s.mTrace.push_back("blocks " + std::to_string(s.GetBlocks().GetCount()));
                 return true;
             };
             // The first run ends with the block deleted, so the second gets BeginBlock but
             // neither its action nor EndBlock. That is why the trace closes with "begin 3" and a
             // count of 0.
             s.RunQueue();
             s.mTrace.push_back("blocks " + std::to_string(s.GetBlocks().GetCount()));
         },
         {"begin 3", "action 1", "blocks 1", "end 3", "unregister 3", "begin 3", "blocks 0"},
         {}},
        {"a kept block stays registered; a false action ends the code but not EndBlock",
         {{3, 0, {}, {{kAction, 1}, {kAction, 2}, {kAction, 3}}}},
         [](NotingScriptMgr& s) {
             // Action 2 returns false, so action 3 is never reached, while EndBlock still comes
             // and finds the block marked to be kept.
             s.mOnAction = [&s](int32_t action) {
                 s.SetKeepBlock(true);
                 return action != 2;
             };
             s.QueueBlock(s.Find(3));
             s.RunQueue();
         },
         {"begin 3", "action 1", "action 2", "end 3"},
         {3}},
        {"an action deleting its own block stops its code; the block is freed once the run is left",
         {{3, 0, {}, {{kAction, 1}, {kAction, 2}}}},
         [](NotingScriptMgr& s) {
             s.mOnAction = [&s](int32_t) {
                 // Unregisters at once, but the count noted next is still 1 because the block is
                 // running; action 2 and EndBlock are then skipped.
                 s.DeleteBlock(s.Find(3));
                 s.mTrace.push_back("blocks " + std::to_string(s.GetBlocks().GetCount()));
                 return true;
             };
             s.QueueBlock(s.Find(3));
             s.RunQueue();
         },
         {"begin 3", "action 1", "unregister 3", "blocks 1"},
         {}},
        {"an inner run returns at once and what it queued runs after the current block, in order",
         {{3, 0, {}, {{kAction, 1}, {kAction, 2}}}, {4, 0, {}, {}}, {5, 0, {}, {}}},
         [](NotingScriptMgr& s) {
             s.mOnAction = [&s](int32_t action) {
                 if (action == 1) {
                     // Queued as 5 then 4, against their order in the script, so the trace shows
                     // that the queue's order decides.
                     s.QueueBlock(s.Find(5));
                     s.QueueBlock(s.Find(4));
                     s.RunQueue();
                 }
                 return true;
             };
             s.QueueBlock(s.Find(3));
             s.RunQueue();
         },
         {"begin 3", "action 1", "action 2", "end 3", "unregister 3", "begin 5", "end 5", "unregister 5",
          "begin 4", "end 4", "unregister 4"},
         {}},
        {"activating an active id registers nothing again; deactivating and activating again does",
         {{-1, 0, {}, {}}, {7, 0, {}, {}}, {-1, 0, {}, {}}},
         [](NotingScriptMgr& s) {
             s.mTrace.clear();
             // Does nothing, as loading has already activated id -1.
             s.ActivateBlocks(-1);
             s.ActivateBlocks(7);
             s.ActivateBlocks(7);
             s.DeactivateBlocks(-1);
             // The id is inactive by now, so the trace holds just the two unregister lines of the
             // call before, one for each block of id -1.
             s.DeactivateBlocks(-1);
             s.ActivateBlocks(-1);
         },
         {"register 7", "unregister -1", "unregister -1", "register -1", "register -1"},
         {-1, 7, -1}},
    };
    for (Case& c : cases) {
        SCOPED_TRACE(c.mName);
        NotingScriptMgr script;
        ASSERT_TRUE(LoadBytes(script, Script({}, c.mBlocks)));
        // Drops the registrations made by loading. It has to come before mRun, whose own "register
        // -1" lines are part of the expected trace.
        std::erase(script.mTrace, std::string("register -1"));
        c.mRun(script);
        EXPECT_EQ(script.mTrace, c.mTrace);
        EXPECT_EQ(script.BlockIds(), c.mLeft);
        EXPECT_EQ(script.GetQueuedCount(), 0);
    }
}

TEST(KvScriptMgrTest, AKeptBlockQueueingItselfRunsABoundedPassAndGoesOnNextFrameLoggedOnce) {
    TsLogCapture log;
    NotingScriptMgr script;
    ASSERT_TRUE(LoadBytes(script, Script({}, {{3, 0, {}, {{kAction, 1}}}})));
    int32_t runs = 0;
    // Each run keeps the block and queues it again, so the queue would never empty without a limit
    // on the pass.
    script.mOnAction = [&](int32_t) {
        ++runs;
        script.SetKeepBlock(true);
        script.QueueBlock(script.Find(3));
        return true;
    };
    script.QueueBlock(script.Find(3));
    script.Update();
    EXPECT_EQ(runs, KvScriptMgr::kMaxRunsPerPass);
    EXPECT_EQ(script.GetQueuedCount(), 1) << "the next run waits";
    script.Update();
    EXPECT_EQ(runs, 2 * KvScriptMgr::kMaxRunsPerPass);
    // The whole log is compared after two passes that both hit the limit, so a second line would
    // fail here.
    EXPECT_EQ(log.Text(),
              "KvScriptMgr::RunQueue: more than 4096 block runs in one pass; the rest wait for the "
              "next frame\n");
}

TEST(KvScriptMgrTest, TheOperandStackHasAFixedDepthDroppingItsOldestWordAndAnEmptyPopGivesZero) {
    NotingScriptMgr script;
    // Literals of every kind and a function result are pushed; the block ends early, leaving them.
    std::vector<std::pair<int32_t, uint32_t>> code = {
        {1, 11}, {2, 0x3F800000u}, {3, 1}, {4, 12}, {5, 99}, {7, 4}, {0, 98}, {8, 97}, {kAction, 1}, {1, 13}};
    ASSERT_TRUE(LoadBytes(script, Script({}, {{3, 0, {}, code}})));
    // Ends the block before its last pair, so 13 is never pushed.
    script.mOnAction = [](int32_t) { return false; };
    script.QueueBlock(script.Find(3));
    script.RunQueue();
    // Kinds 1 to 4 push their values and kind 7 pushes 40, the result of function 4; kinds 5, 0
    // and 8 push nothing.
    ASSERT_EQ(script.GetOperandCount(), 5);
    // Popped last in, first out; the two closing zeros come from a stack that is already empty.
    for (uint32_t expected : {40u, 12u, 1u, 0x3F800000u, 11u, 0u, 0u}) {
        EXPECT_EQ(script.PopOperand(), expected);
    }
    EXPECT_EQ(script.GetOperandCount(), 0);

    // Three words more than the stack holds, so 1, 2 and 3 fall out and 4 becomes the oldest.
    for (uint32_t word = 1; word <= KvScriptMgr::kOperandDepth + 3; ++word) {
        script.PushOperand(word);
    }
    EXPECT_EQ(script.GetOperandCount(), KvScriptMgr::kOperandDepth);
    for (uint32_t word = KvScriptMgr::kOperandDepth + 3; word >= 4; --word) {
        ASSERT_EQ(script.PopOperand(), word);
    }
    EXPECT_EQ(script.PopOperand(), 0u) << "the three oldest words were dropped";
}

TEST(KvScriptMgrTest, ResetFreesTheScriptAndTheManagerIsTheProcesssScriptManagerWhileItLives) {
    {
        // The inner scope destroys the manager before the globals are checked for null.
        NotingScriptMgr script;
        EXPECT_EQ(gKvScriptMgr, &script);
        EXPECT_EQ(gIKvScriptMgr, &script);
        ASSERT_TRUE(LoadBytes(script, Script({{1, "a"}}, {{-1, 0, {}, {}}, {2, 0, {}, {}}})));
        // Left in the queue on purpose: Reset must empty the queue too, as it frees the blocks
        // queued there.
        script.QueueBlock(script.Find(2));
        script.SetValue(17);
        script.Reset();
        EXPECT_EQ(script.GetBlocks().GetCount(), 0);
        EXPECT_EQ(script.GetStringCount(), 0);
        EXPECT_EQ(script.GetQueuedCount(), 0);
        EXPECT_FALSE(script.IsActive(-1));
        // The value is not part of the loaded script, so it outlives the reset.
        EXPECT_EQ(script.GetValue(), 17);
        EXPECT_STREQ(script.GetClassName(), "Scripting");
        EXPECT_EQ(script.GetClassId(), 49);
    }
    EXPECT_EQ(gKvScriptMgr, nullptr);
    EXPECT_EQ(gIKvScriptMgr, nullptr);
}
