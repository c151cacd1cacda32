// The sample missions' scripts: each listing compiles to the compiled script its file carries,
// and that script loads.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "data/mission/script_data.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tag.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/compiled/script_listing.h"
#include "script/oru_script_mgr.h"
#include "testsupport/foundation/log_capture.h"
#include "tools/script_compiler/mission_script.h"

namespace {

// Runs the sample mission files through the script compiler and the script manager. SampleText
// loads a file byte for byte, and ReadScript pulls its script source and compiled letters out of
// the XML. The first test compiles the source, compares the letters with those stored in the file,
// then loads the stored ones. The second blanks or spoils the stored element in memory and expects
// CompileMissionScript to restore the exact text, then feeds it malformed missions. No test writes
// to disk.
std::string SampleText(const char* file) {
    std::ifstream in(std::filesystem::path(TESS_SAMPLE_MISSIONS_DIR) / file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The script elements of the file's sections, as the data manager reads them.
ScriptData ReadScript(const std::string& text) {
    ScriptData script;
    KvXMLDocument document;
    std::istringstream in(text);
    // EXPECT rather than ASSERT, because a fatal gtest assertion can only stand in a function that
    // returns void.
    EXPECT_TRUE(document.Load(in));
    const KvXMLTag* root = document.GetRootIfNamed("MissionFile");
    // A missing MissionFile root skips the walk and yields an empty ScriptData, which the caller's
    // check on the source length then catches.
    for (const KvXMLTag* section = root ? root->mFirstChild : nullptr; section;
         section = section->mNextSibling) {
        for (const KvXMLTag* child = section->mFirstChild; child; child = child->mNextSibling) {
            script.ReadElement(child);
        }
    }
    return script;
}

const char* const kSampleMissions[] = {"training_yard.mis", "hill_patrol.mis", "river_crossing.mis",
                                       "t01.mis", "t02.mis"};

} // namespace

TEST(SampleScriptsTest, EachListingCompilesToTheCompiledScriptOfItsFileWhichLoads) {
    for (const char* file : kSampleMissions) {
        SCOPED_TRACE(file);
        const std::string text = SampleText(file);
        // A file that can't be opened reads as an empty string, so this is also the check that the
        // file exists.
        ASSERT_FALSE(text.empty());
        const ScriptData script = ReadScript(text);
        ASSERT_GT(script.mScriptSource.Length(), 0u);
        OruCompiledScriptWriter writer;
        std::string error;
        ASSERT_TRUE(OruCompileScriptListing(script.mScriptSource.Chars(), writer, error)) << error;
        EXPECT_EQ(writer.Letters(), script.GetScriptCompiled().Chars());

        // The capture starts before the manager is built, so messages logged during its
        // construction count as well as those of the load.
        TsLogCapture log;
        OruScriptMgr manager;
        ASSERT_TRUE(manager.LoadCompiledScript(script.GetScriptCompiled().Chars()));
        EXPECT_TRUE(log.Messages().empty()) << log.Text();
        // The writer's own counts are the yardstick here: a load that dropped a string or block
        // without logging would still fail.
        EXPECT_EQ(manager.GetStringCount(), writer.GetStringCount());
        EXPECT_EQ(manager.GetBlocks().GetCount(), writer.GetBlockCount());
        EXPECT_TRUE(manager.IsActive(-1));
    }
}

// The compiler command rewrites a file's compiled script and nothing else of it.
TEST(SampleScriptsTest, TheCompilerCommandWritesTheCompiledScriptIntoTheFileAndLeavesTheRest) {
    for (const char* file : kSampleMissions) {
        SCOPED_TRACE(file);
        const std::string text = SampleText(file);
        const size_t begin = text.find("<ScriptCompiled>");
        const size_t end = text.find("</ScriptCompiled>");
        ASSERT_NE(end, std::string::npos);
        const size_t tail = end + std::string("</ScriptCompiled>").size();
        // The element is tried in both spellings, self-closed and with old content, since the
        // compiler has to replace either one.
        for (const std::string& stale :
             {std::string("<ScriptCompiled/>"), std::string("<ScriptCompiled>AA</ScriptCompiled>")}) {
            std::string rewritten = text.substr(0, begin) + stale + text.substr(tail);
            std::string error;
            ASSERT_TRUE(CompileMissionScript(rewritten, error)) << error;
            EXPECT_EQ(rewritten, text);
        }
    }
    const struct {
        std::string mText;
        const char* mError;
    } faults[] = {
        {"<MissionFile><Engine><ScriptCompiled/></Engine></MissionFile>", "no ScriptSource element"},
        {"<MissionFile><Editor><ScriptSource>block 1</ScriptSource></Editor></MissionFile>",
         "line 1: a block needs an id, an event type from 0 to 41, its words and a ':'"},
        {"<MissionFile><Editor><ScriptSource/></Editor></MissionFile>", "no ScriptCompiled element"},
    };
    for (const auto& fault : faults) {
        SCOPED_TRACE(fault.mText);
        std::string text = fault.mText;
        std::string error;
        EXPECT_FALSE(CompileMissionScript(text, error));
        EXPECT_EQ(error, fault.mError);
        // A failed compile must hand the text back unchanged.
        EXPECT_EQ(text, fault.mText);
    }
}
