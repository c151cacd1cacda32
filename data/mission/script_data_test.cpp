/*
 * Tests the script data in its XML form and in its binary form. ReadScript and WriteScript carry a
 * whole document into a ScriptData and back, and most XML checks compare complete text, so order,
 * spacing and escaping are pinned too. The binary tests compare the bytes with a stream built by
 * hand, then cut or alter a good stream to see that reading fails and leaves no objectives. The
 * last test follows dependency ids through reading, writing and reading again.
 */
#include "data/mission/script_data.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_parser.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Offers every child of the text's root to the script section.
bool ReadScript(ScriptData& script, const std::string& text) {
    KvXMLDocument document;
    std::istringstream in(text);
    // The result tells only whether the text could be loaded; what the script made of the elements
    // is for the caller to check.
    if (!document.Load(in) || !document.GetRoot()) {
        return false;
    }
    for (const KvXMLTag* child = document.GetRoot()->mFirstChild; child; child = child->mNextSibling) {
        // The result is dropped on purpose: elements that belong to others, such as Units, are
        // simply passed over.
        script.ReadElement(child);
    }
    return true;
}

// Puts the engine elements and the script source under one root, so a single string covers both
// writers and ReadScript can take it back in one go.
std::string WriteScript(const ScriptData& script) {
    KvXMLDocument document("Engine");
    script.WriteEngineElements(*document.GetRoot());
    script.WriteScriptSource(*document.GetRoot());
    std::ostringstream out;
    document.Write(out);
    return out.str();
}

// The settled form of the section: dependencies grouped by kind, ids unsigned, special characters
// escaped, default attributes left out. It serves both as expected output and as input that has to
// come back unchanged. The two blanks at the end of the compiled script show that its text is not
// trimmed.
const char* const kScriptWritten =
    "<Engine>\n"
    "\t<DependencyList>\n"
    "\t\t<Actor Tag = \"lead\" Id = \"30\"/>\n"
    "\t\t<Actor Tag = \"\" Id = \"0\"/>\n"
    "\t\t<Zone Tag = \"lz\" Id = \"4294967295\"/>\n"
    "\t\t<Door Tag = \"gate\" Id = \"7\"/>\n"
    "\t</DependencyList>\n"
    "\t<Table>3</Table>\n"
    "\t<ScriptCompiled>PKAAFK&lt;&amp;&gt;&quot;  </ScriptCompiled>\n"
    "\t<Objectives>\n"
    "\t\t<Objective ScriptId = \"11\" Text = \"Take the bridge\" Description = "
    "\"Hold it\" StringId = \"5\" AddPregame = \"1\" Name = \"bridge\"/>\n"
    "\t\t<Objective ScriptId = \"-1\" Text = \"\" Description = \"\" "
    "DescriptionId = \"9\"/>\n"
    "\t</Objectives>\n"
    "\t<ScriptSource>on start: go</ScriptSource>\n"
    "</Engine>\n";

} // namespace

// The input is untidy on purpose: the Door stands before the Actors, attributes are swapped, the
// table reads "3x", and some elements and attributes are unknown. Reading has to bring all of this
// to the one settled form.
TEST(ScriptDataTest, TheSectionReadsAndWritesBackTheSameText) {
    ScriptData script;
    ASSERT_TRUE(ReadScript(script,
                           "<Engine>"
                           "<Units/>"
                           "<DependencyList><Door Tag = \"gate\" Id = \"7\" Other = \"1\"/>"
                           "<Actor Tag = \"lead\" Id = \"30\"/><Soldier Tag = \"x\" Id = \"1\"/><Actor/>"
                           "<Zone Id = \"-1\" Tag = \"lz\"/></DependencyList>"
                           "<ScriptCompiled>AAAA</ScriptCompiled>"
                           "<ScriptCompiled>PKAAFK&lt;&amp;&gt;&quot;  </ScriptCompiled>"
                           "<Table>3x</Table>"
                           "<Objectives><Objective ScriptId = \"11\" Text = \"Take the bridge\" "
                           "Description = \"Hold it\" StringId = \"5\" AddPregame = \"1\" Name = "
                           "\"bridge\"/><Goal ScriptId = \"2\"/></Objectives>"
                           "<Objectives><Objective DescriptionId = \"9\" AddPregame = \"TRUE\"/>"
                           "</Objectives>"
                           "<ScriptSource>on start: go</ScriptSource>"
                           "</Engine>"));
    EXPECT_EQ(script.mDependencies[ScriptData::kDependency_Door].GetCount(), 1);
    // The Actor without attributes counts as an entry, with an empty tag and id 0. The Soldier is
    // no known kind and adds nothing.
    EXPECT_EQ(script.mDependencies[ScriptData::kDependency_Actor].GetCount(), 2);
    EXPECT_EQ(script.mTable, 3);
    // The compiled script is the element's text as it stands, entities decoded.
    EXPECT_STREQ(script.GetScriptCompiled().Chars(), "PKAAFK<&>\"  ");
    // The two Objectives elements add up to one list, and the Goal between them is ignored.
    ASSERT_EQ(script.mObjectives.GetCount(), 2);
    // The file says "TRUE", but only the form "1" sets this flag.
    EXPECT_EQ(script.mObjectives[1].mAddPregame, 0);
    EXPECT_EQ(WriteScript(script), kScriptWritten);

    ScriptData again;
    // The written text has to read back to itself, which shows that one pass through the writer
    // loses nothing it wrote.
    ASSERT_TRUE(ReadScript(again, kScriptWritten));
    EXPECT_EQ(WriteScript(again), kScriptWritten);

    // Elements of other names are left to the owner.
    KvXMLDocument document;
    std::istringstream in("<Engine><Wind>1</Wind></Engine>");
    ASSERT_TRUE(document.Load(in));
    EXPECT_FALSE(again.ReadElement(document.GetRoot()->mFirstChild));
    // No element at all is answered like an unknown one, with false.
    EXPECT_FALSE(again.ReadElement(nullptr));
}

// Empty lists and texts are still written as empty elements, and a missing table as -1. A new
// object and one that was filled and then cleared have to give the same text.
TEST(ScriptDataTest, WithoutScriptElementsTheSectionIsWrittenEmpty) {
    const char* const empty = "<Engine>\n"
                              "\t<DependencyList/>\n"
                              "\t<Table>-1</Table>\n"
                              "\t<ScriptCompiled/>\n"
                              "\t<Objectives/>\n"
                              "\t<ScriptSource/>\n"
                              "</Engine>\n";
    ScriptData fresh;
    EXPECT_EQ(WriteScript(fresh), empty);
    ScriptData cleared;
    ASSERT_TRUE(ReadScript(cleared, kScriptWritten));
    cleared.Clear();
    EXPECT_EQ(WriteScript(cleared), empty);
    // Clear empties the text but leaves it allocated.
    EXPECT_TRUE(cleared.GetScriptCompiled().IsAllocated());
}

// A compiled script is two letters per byte, so a large one is a long text: it is kept and
// written back whole.
TEST(ScriptDataTest, ALongCompiledScriptIsKeptUnchanged) {
    // The text grows to at least three times the parser's token limit, so it cannot fit into a
    // single token.
    std::string compiled;
    for (size_t i = 0; compiled.size() < KvXMLParser::kMaxTokenLength * 3; ++i) {
        // The pairs count upwards with the low letter first: 1 gives "BA", 16 gives "AB" and 17
        // gives "BB". The pattern repeats only after 256 pairs, so pieces that were swapped or
        // lost would show.
        compiled += static_cast<char>('A' + i % 16);
        compiled += static_cast<char>('A' + (i / 16) % 16);
    }
    const std::string file = "<Engine>\n"
                             "\t<DependencyList/>\n"
                             "\t<Table>-1</Table>\n"
                             "\t<ScriptCompiled>" +
                             compiled +
                             "</ScriptCompiled>\n"
                             "\t<Objectives/>\n"
                             "\t<ScriptSource/>\n"
                             "</Engine>\n";
    TsLogCapture log;
    ScriptData script;
    ASSERT_TRUE(ReadScript(script, file));
    EXPECT_EQ(script.GetScriptCompiled().Chars(), compiled);
    EXPECT_EQ(WriteScript(script), file);
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
}

// Three objectives cover the cases of the layout: a text replaced by its id, a description
// replaced by its id, and both texts present. The expected bytes are put together by hand, so a
// change to the layout fails here even if reader and writer still agree.
TEST(ScriptDataTest, TheObjectivesBinaryFormIsPinned) {
    ScriptData script;
    ScriptObjective named;
    named.mScriptId = 11;
    // With a string id of 5 the text "unsent" stays out of the stream, while the description has
    // no id and travels.
    named.mStringId = 5;
    named.mText = "unsent";
    named.mDescription = "Hold";
    named.mAddPregame = 1;
    named.mName = "never sent";
    script.mObjectives.Add(named);
    ScriptObjective plain;
    plain.mText = "Go";
    plain.mDescriptionId = 9;
    plain.mDescription = "unsent";
    script.mObjectives.Add(plain);
    ScriptObjective unset;
    // Sets an unset text beside an empty description. The stream keeps them apart: unset is length
    // 0, empty is length 1 with just the terminator.
    unset.mText.Free();
    unset.mDescription = "";
    script.mObjectives.Add(unset);
    script.mScriptCompiled = "AAAA";
    script.mDependencies[ScriptData::kDependency_Zone].Add(ScriptDependency{KvString("z"), 1});

    TsBytes expected;
    expected.U32(3);
    // Script id 11, then string id 5 with no text after it, description id -1 followed by "Hold"
    // with a length of 5 for its terminator, and the flag.
    expected.I32(11).I32(5).I32(-1).U32(5).Str("Hold").U8(0).U8(1);
    expected.I32(-1).I32(-1).U32(3).Str("Go").U8(0).I32(9).U8(0);
    expected.I32(-1).I32(-1).U32(0).I32(-1).U32(1).U8(0).U8(0);
    KvBinaryWriter out;
    script.WriteBinary(out);
    EXPECT_EQ(out.Bytes(), expected.Bytes()) << TsHex(out.Bytes());
    EXPECT_EQ(script.GetBinarySize(), out.Size());
    // Each objective has 13 fixed bytes, and each text that travels adds four bytes of length plus
    // its characters and terminator. That makes 4 + 22 + 20 + 22 = 68.
    EXPECT_EQ(script.GetBinarySize(), 4u + (13u + 9u) + (13u + 7u) + (13u + 4u + 5u));

    // Reading replaces everything; only the objectives travel.
    ScriptData copy;
    // Filled with data the stream does not carry, to show that reading resets it.
    copy.mDependencies[ScriptData::kDependency_Actor].Add(ScriptDependency{KvString("a"), 2});
    copy.mScriptCompiled = "BBBB";
    copy.mTable = 4;
    KvBinaryReader in(out.Data(), out.Size(), "test");
    ASSERT_TRUE(copy.ReadBinary(in));
    // The reader has to use up exactly what was written; bytes left over would mean that the two
    // sides disagree.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(copy.mDependencies[ScriptData::kDependency_Actor].GetCount(), 0);
    EXPECT_STREQ(copy.GetScriptCompiled().Chars(), "");
    EXPECT_EQ(copy.mTable, -1);
    ASSERT_EQ(copy.mObjectives.GetCount(), 3);
    // The stream held no text for this objective, so it keeps the empty default and not the
    // sender's "unsent".
    EXPECT_STREQ(copy.mObjectives[0].mText.Chars(), "");
    EXPECT_FALSE(copy.mObjectives[0].mName.IsAllocated());
    EXPECT_EQ(copy.mObjectives[0].mAddPregame, 1);
    EXPECT_STREQ(copy.mObjectives[1].mText.Chars(), "Go");
    EXPECT_STREQ(copy.mObjectives[1].mDescription.Chars(), "");
    KvBinaryWriter again;
    copy.WriteBinary(again);
    // Equal bytes need the unset text and the empty description to stay different after reading.
    EXPECT_EQ(again.Bytes(), out.Bytes()) << TsHex(again.Bytes());

    KvBinaryWriter none;
    ScriptData().WriteBinary(none);
    // Without objectives the stream is just the four-byte count of zero.
    EXPECT_EQ(none.Bytes(), TsBytes().U32(0).Bytes());
}

TEST(ScriptDataTest, ADamagedObjectiveStreamFailsAndLeavesNoObjective) {
    ScriptData script;
    ScriptObjective objective;
    objective.mText = "Go";
    script.mObjectives.Add(objective);
    script.mObjectives.Add(objective);
    KvBinaryWriter out;
    script.WriteBinary(out);

    TsLogCapture log;
    // The good stream has 54 bytes, 4 for the count and 25 for each objective. A count of 3 needs
    // at least 39 of the remaining 50, so it is plausible and fails only when the third objective
    // runs out of bytes. The other two counts exceed the limit of 1024 and are refused at once.
    for (uint32_t count : {3u, 200000u, 0xFFFFFFFFu}) {
        std::vector<uint8_t> damaged = out.Bytes();
        const TsBytes word = TsBytes().U32(count);
        // Overwrites just the leading count; the objectives behind it stay intact.
        std::copy(word.Bytes().begin(), word.Bytes().end(), damaged.begin());
        ScriptData other;
        KvBinaryReader in(damaged.data(), damaged.size(), "peer 3");
        EXPECT_FALSE(other.ReadBinary(in)) << count;
        EXPECT_EQ(other.mObjectives.GetCount(), 0) << count;
    }
    // Tries each shorter length from 0 to one byte below the full size, so the cut falls once at
    // every place in the layout, including inside the count.
    for (size_t size = 0; size < out.Size(); ++size) {
        ScriptData other;
        KvBinaryReader in(out.Data(), size, "peer 3");
        EXPECT_FALSE(other.ReadBinary(in)) << size;
        EXPECT_EQ(other.mObjectives.GetCount(), 0) << size;
    }
    EXPECT_TRUE(log.Contains("KvBinaryReader: damaged ScriptData objectives in [peer 3]")) << log.Text();
}

// Ids outside the range are held at its ends, so 99999999999 becomes 4294967295, and a missing or
// unreadable id is 0. Whatever was stored has to survive writing: "-1" is written as 4294967295
// and reads back as the same id.
TEST(ScriptDataTest, ADependencyIdReadsBackAsTheWriterWroteIt) {
    struct IdCase {
        const char* mAttributes;
        uint32_t mId;
    };
    const IdCase cases[] = {
        {"Tag = \"t\"", 0u},
        {"Id = \"42\"", 42u},
        {"Id = \"-1\"", 4294967295u},
        {"Id = \"4294967295\"", 4294967295u},
        {"Id = \"3000000000\"", 3000000000u},
        {"Id = \"99999999999\"", 4294967295u},
        {"Id = \" 12abc\"", 12u},
        {"Id = \"x\"", 0u},
    };
    for (const IdCase& c : cases) {
        SCOPED_TRACE(c.mAttributes);
        ScriptData script;
        ASSERT_TRUE(ReadScript(script, std::string("<Engine><DependencyList><Plan ") + c.mAttributes +
                                           "/></DependencyList></Engine>"));
        // Asserted first because the next line indexes the list.
        ASSERT_EQ(script.mDependencies[ScriptData::kDependency_Plan].GetCount(), 1);
        EXPECT_EQ(script.mDependencies[ScriptData::kDependency_Plan][0].mId, c.mId);
        ScriptData again;
        ASSERT_TRUE(ReadScript(again, WriteScript(script)));
        EXPECT_EQ(again.mDependencies[ScriptData::kDependency_Plan][0].mId, c.mId);
    }
}
