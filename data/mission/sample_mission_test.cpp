// The sample missions' setup and script sections read completely and write back as the files
// hold them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "data/mission/script_data.h"
#include "data/mission/setup_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_document.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "testsupport/foundation/log_capture.h"

namespace {

const std::filesystem::path kSampleMissions =
    std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data" / "mission";

std::string SampleText(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The lines of the section element from its first line starting with `first` to its end tag,
// one level less indented, as a document rooted at the section writes them.
std::string SampleSection(const std::string& text, const char* section, const std::string& first) {
    const std::string open = std::string("\t<") + section + ">\n";
    const std::string close = std::string("\t</") + section + ">\n";
    const size_t begin = text.find(open);
    const size_t end = text.find(close, begin);
    const size_t from = text.find("\n" + first, begin);
    if (begin == std::string::npos || end == std::string::npos || from == std::string::npos || from > end) {
        return "";
    }
    std::string out = std::string("<") + section + ">\n";
    std::istringstream lines(text.substr(from + 1, end - from - 1));
    for (std::string line; std::getline(lines, line);) {
        // The lines of a multi-line text (a script listing) are the text's own, not indented.
        out += line.substr(line.starts_with('\t') ? 1 : 0) + "\n";
    }
    return out + "</" + section + ">\n";
}

// The setup and script sections of a mission's "Engine" and "Editor" elements.
void SampleReadSections(const std::string& text, SetupFile& setup, ScriptData& script) {
    KvXMLDocument document;
    std::istringstream in(text);
    ASSERT_TRUE(document.Load(in));
    const KvXMLTag* root = document.GetRootIfNamed("MissionFile");
    ASSERT_NE(root, nullptr);
    for (const KvXMLTag* section = root->mFirstChild; section; section = section->mNextSibling) {
        const bool engine = section->mName.EqualsChars("Engine");
        const bool editor = section->mName.EqualsChars("Editor");
        for (const KvXMLTag* child = section->mFirstChild; child && (engine || editor);
             child = child->mNextSibling) {
            const bool taken = engine ? setup.ReadEngineElement(*child) : setup.ReadEditorElement(*child);
            if (!taken) {
                script.ReadElement(child);
            }
        }
    }
}

std::string SampleEngine(const SetupFile& setup, const ScriptData& script) {
    std::ostringstream engine;
    KvXMLDocument document("Engine");
    setup.WriteEngineSections(*document.GetRoot());
    script.WriteEngineElements(*document.GetRoot());
    document.Write(engine);
    return engine.str();
}

} // namespace

TEST(SampleMissionTest, TheSectionsReadCompletelyAndWriteBackAsTheFileHoldsThem) {
    const std::filesystem::path file = kSampleMissions / "training_yard.mis";
    const std::string text = SampleText(file);
    ASSERT_FALSE(text.empty()) << file;

    TsLogCapture log;
    SetupFile setup;
    ScriptData script;
    ASSERT_NO_FATAL_FAILURE(SampleReadSections(text, setup, script));
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
    EXPECT_EQ(setup.mZones.GetCount(), 4);
    EXPECT_EQ(setup.mWaypoints.GetCount(), 3);
    EXPECT_EQ(setup.mWaypoints[1].mLinkCount, 2);
    ASSERT_EQ(setup.mSounds.GetCount(), 4);
    EXPECT_EQ(setup.mSounds[0].mPoints.size(), 1u) << "a steady loop at one point";
    EXPECT_EQ(setup.mSounds[1].mPoints.size(), 2u) << "thunder strikes at two points";
    EXPECT_EQ(setup.mSounds[2].mPoints.size(), 3u) << "an emitter";
    EXPECT_EQ(setup.mSounds[3].mPoints.size(), 4u) << "a line";
    EXPECT_EQ(setup.mSounds[3].mType, 1);
    EXPECT_EQ(setup.mRooms.GetCount(), 2);
    EXPECT_EQ(setup.mDoors.GetCount(), 1);
    EXPECT_EQ(setup.mObjects.GetCount(), 1);
    EXPECT_EQ(setup.mEffects.GetCount(), 1);
    EXPECT_EQ(setup.mStations.GetCount(), 1);
    ASSERT_EQ(setup.mDefaultPlans.GetCount(), 1);
    EXPECT_EQ(setup.mDefaultPlans[0].mPoints.size(), 2u);
    EXPECT_EQ(setup.mNotes.GetCount(), 1);
    EXPECT_EQ(script.mDependencies[ScriptData::kDependency_Door].GetCount(), 1);
    EXPECT_EQ(script.mObjectives.GetCount(), 2);

    EXPECT_EQ(SampleEngine(setup, script), SampleSection(text, "Engine", "\t\t<Units>"));
    std::ostringstream editor;
    {
        KvXMLDocument document("Editor");
        setup.WriteNoteList(*document.GetRoot());
        script.WriteScriptSource(*document.GetRoot());
        document.Write(editor);
    }
    EXPECT_EQ(editor.str(), SampleSection(text, "Editor", "\t\t<NoteList>"));

    // Every link of the sample leads to a waypoint of the sample.
    setup.BuildWaypointLinkPaths(*gIOruSimulationMgr);
    EXPECT_TRUE(log.Messages().empty()) << log.Text();

    KvBinaryWriter out;
    script.WriteBinary(out);
    ScriptData copy;
    KvBinaryReader in(out.Data(), out.Size(), "sample");
    ASSERT_TRUE(copy.ReadBinary(in));
    EXPECT_EQ(copy.mObjectives.GetCount(), 2);
    EXPECT_EQ(copy.GetBinarySize(), out.Size());
}

// The hill patrol's guard team follows a plan of the file's plan list: a path and a patrol, and a
// second plan the script gives it later. The plans write back as the file holds them.
TEST(SampleMissionTest, TheHillPatrolsPlansReadWholeAndWriteBackAsTheFileHoldsThem) {
    const std::string text = SampleText(kSampleMissions / "hill_patrol.mis");
    ASSERT_FALSE(text.empty());
    TsLogCapture log;
    SetupFile setup;
    ScriptData script;
    ASSERT_NO_FATAL_FAILURE(SampleReadSections(text, setup, script));
    EXPECT_TRUE(log.Messages().empty()) << log.Text();
    ASSERT_EQ(setup.mPlans.GetCount(), 2);
    const SetupFileTeamEntry* guard = nullptr;
    for (const SetupFileTeamEntry& team : setup.mTeams) {
        if (team.mName.EqualsChars("Guard Team")) {
            guard = &team;
        }
    }
    ASSERT_NE(guard, nullptr);
    ASSERT_TRUE(guard->mHasPlan);
    const SetupFilePlanEntry* round = setup.FindPlan(guard->mPlan);
    ASSERT_NE(round, nullptr);
    std::vector<int32_t> kinds;
    for (const auto& action : round->mActions) {
        kinds.push_back(action->GetKind());
    }
    EXPECT_EQ(kinds, (std::vector<int32_t>{5, 7, 18}));
    EXPECT_EQ(static_cast<const SetupFilePlanActionPath&>(*round->mActions[0]).mPoints.size(), 3u);
    EXPECT_EQ(setup.mPlans[1].mScriptId, 2);
    EXPECT_EQ(SampleEngine(setup, script), SampleSection(text, "Engine", "\t\t<Units>"));
}

// The first two drills play the training yard's map and script: their setup and script sections
// are the yard's, read whole; they name a picture and are no single-player mission of their own.
TEST(SampleMissionTest, TheDrillsAreTheTrainingYardsSectionsWithAPictureAndNoSinglePlayerListing) {
    const std::string yard = SampleText(kSampleMissions / "training_yard.mis");
    for (const char* file : {"t01.mis", "t02.mis"}) {
        SCOPED_TRACE(file);
        const std::string text = SampleText(kSampleMissions / file);
        ASSERT_FALSE(text.empty());
        TsLogCapture log;
        SetupFile setup;
        ScriptData script;
        ASSERT_NO_FATAL_FAILURE(SampleReadSections(text, setup, script));
        EXPECT_TRUE(log.Messages().empty()) << log.Text();
        EXPECT_EQ(SampleEngine(setup, script), SampleSection(text, "Engine", "\t\t<Units>"));
        EXPECT_EQ(SampleSection(text, "Engine", "\t\t<Rain>"), SampleSection(yard, "Engine", "\t\t<Rain>"));
        EXPECT_EQ(SampleSection(text, "Editor", "\t\t<NoteList>"),
                  SampleSection(yard, "Editor", "\t\t<NoteList>"));
        EXPECT_NE(text.find("\t\t<SinglePlayer>0</SinglePlayer>\n"), std::string::npos);
        EXPECT_NE(text.find("\t\t<MapShots>pictures.kvb</MapShots>\n"), std::string::npos);
    }
}
