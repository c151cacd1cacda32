/*
 * Tests the script text codec and the loading and running of compiled scripts. A writer builds
 * blocks, strings and code items and turns them into letters, and the manager under test reads the
 * letters back into its block list. From there the tests compare block fields, look up a string,
 * queue a block and check what it leaves on the operand stack. Damaged texts go through the same
 * load, to pin down what stays in the list and what is logged.
 */
#include "script/oru_script_mgr.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/compiled/compiled_script_text.h"
#include "script/compiled/compiled_script_writer.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Ids come out in list order, so a comparison checks the order of the blocks as well as their
// presence.
std::vector<int32_t> BlockIds(OruScriptMgr& script) {
    std::vector<int32_t> ids;
    for (Block* block : script.GetBlocks()) {
        ids.push_back(block->mBlockId);
    }
    return ids;
}

// Counts n down along the list; an n that is negative or past the end gives null.
Block* NthBlock(OruScriptMgr& script, int32_t n) {
    for (Block* block : script.GetBlocks()) {
        if (n-- == 0) {
            return block;
        }
    }
    return nullptr;
}

} // namespace

TEST(OruScriptTextTest, TwoLettersMakeOneByteLowNibbleFirst) {
    // A letter counts from 'A' as 0 and the first one is the low nibble: "PB" is 15 + 16 * 1 =
    // 0x1F, "FK" is 5 + 16 * 10 = 0xA5. A last letter without a partner is dropped, so "PBA"
    // decodes like "PB".
    const struct {
        const char* mText;
        std::vector<uint8_t> mBytes;
    } cases[] = {
        {"AA", {0x00}},
        {"PB", {0x1F}},
        {"FK", {0xA5}},
        {"AAAA", {0x00, 0x00}},
        {"PBAA", {0x1F, 0x00}},
        {"PBA", {0x1F}},
        {"P", {}},
        {"", {}},
        // Letters past 'P' are not refused: 25 + 16 * 25 wraps to 0xA9, and 0x61 + 16 * 0x21 - 0x51 to 0x20.
        {"ZZ", {0xA9}},
        {"a!", {0x20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mText);
        EXPECT_EQ(OruDecodeScriptText(c.mText), c.mBytes);
    }
    EXPECT_TRUE(OruDecodeScriptText(nullptr).empty());
    std::vector<uint8_t> every;
    for (int byte = 0; byte < 256; ++byte) {
        every.push_back(static_cast<uint8_t>(byte));
    }
    const std::string letters = OruEncodeScriptText(every);
    // Bytes 0, 1 and 2 become "AA", "BA" and "CA", low nibble first.
    EXPECT_EQ(letters.substr(0, 6), "AABACA");
    EXPECT_EQ(letters.find_first_not_of("ABCDEFGHIJKLMNOP"), std::string::npos);
    EXPECT_EQ(OruDecodeScriptText(letters.c_str()), every);
}

TEST(OruScriptMgrTest, EachEventTypeCarriesItsParameterWordsAndSkippedCodeKindsPushNothing) {
    OruScriptMgr script;
    OruCompiledScriptWriter writer;
    // Both strings share id 4; the lookup further down expects the one added first.
    writer.AddString(4, "first");
    writer.AddString(4, "second");
    // Each block's record is followed by a block of type 0 and one code item, so a wrong word
    // count misreads what follows.
    const struct {
        int32_t mEventType;
        std::vector<uint32_t> mWords;
    } blocks[] = {{15, {11, 12}}, {16, {21, 22, 23}}, {0, {}},  {4, {41, 42, 43}},
                  {41, {51}},     {38, {}},           {42, {}}, {-1, {}}};
    int32_t id = 0;
    for (const auto& block : blocks) {
        writer.AddBlock(id++, block.mEventType, block.mWords, {{0, 7}, {8, 9}, {1, 99}});
    }
    ASSERT_TRUE(script.LoadCompiledScript(writer.Letters().c_str()));
    ASSERT_EQ(script.GetBlocks().GetCount(), static_cast<int32_t>(std::size(blocks)));
    for (int32_t n = 0; n < static_cast<int32_t>(std::size(blocks)); ++n) {
        SCOPED_TRACE(n);
        const Block* block = NthBlock(script, n);
        EXPECT_EQ(block->mEventType, blocks[n].mEventType);
        EXPECT_EQ(OruScriptMgr::ParamCountOf(block->mEventType),
                  static_cast<int32_t>(blocks[n].mWords.size()));
        for (int32_t i = 0; i < Block::kMaxParams; ++i) {
            // Slots past the type's own word count must read as zero.
            const uint32_t word = i < static_cast<int32_t>(blocks[n].mWords.size()) ? blocks[n].mWords[i] : 0;
            EXPECT_EQ(static_cast<uint32_t>(block->mParams[i]), word);
        }
        ASSERT_EQ(block->GetCodeCount(), 3);
    }
    KvString text;
    ASSERT_TRUE(script.FindString(4, text));
    EXPECT_STREQ(text.Chars(), "first");

    // Kinds 0 and 8 are skipped: only the literal reaches the stack.
    script.QueueBlock(NthBlock(script, 0));
    script.RunQueue();
    EXPECT_EQ(script.GetOperandCount(), 1);
    EXPECT_EQ(script.PopOperand(), 99u);
    EXPECT_EQ(BlockIds(script), (std::vector<int32_t>{1, 2, 3, 4, 5, 6, 7})) << "the block ran once";
}

TEST(OruScriptMgrTest, ADamagedTextFailsTheLoadWithOneLineAndANewMissionStartsEmpty) {
    OruCompiledScriptWriter good;
    good.AddString(1, "kept");
    good.AddBlock(-1, 38, {}, {{1, 5}});
    good.AddBlock(-1, 15, {1, 2}, {{1, 5}});
    const std::string letters = good.Letters();
    const struct {
        const char* mName;
        std::string mText;
        bool mOk;
        std::vector<int32_t> mBlocks;
        bool mActive;
    } cases[] = {
        {"whole", letters, true, {-1, -1}, true},
        {"whole with an odd letter after it", letters + "P", true, {-1, -1}, true},
        {"AAAA: the string count cut short", "AAAA", false, {}, false},
        {"one letter", "B", false, {}, false},
        {"cut inside the second block", letters.substr(0, letters.size() - 6), false, {-1}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mName);
        TsLogCapture log;
        OruScriptMgr script;
        EXPECT_EQ(script.LoadCompiledScript(c.mText.c_str()), c.mOk);
        EXPECT_EQ(BlockIds(script), c.mBlocks);
        EXPECT_EQ(script.IsActive(-1), c.mActive);
        EXPECT_EQ(log.Messages().size(), c.mOk ? 0u : 1u) << log.Text();
        if (!c.mOk) {
            EXPECT_NE(log.Text().find("in [ScriptCompiled]"), std::string::npos) << log.Text();
        }
        // The mission's file gives the text as its string.
        script.LoadCompiledScript(KvString(c.mText.c_str()));
        EXPECT_EQ(BlockIds(script), c.mBlocks);
        script.StartScripts();
        script.SetNoScript();
        EXPECT_EQ(script.GetBlocks().GetCount(), 0);
        EXPECT_FALSE(script.IsMissionScriptStarted());
    }
}
