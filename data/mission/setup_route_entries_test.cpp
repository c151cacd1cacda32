/*
 * Feeds small XML texts through SetupReadEngine and compares the entries, the text from
 * SetupWriteEngine and the captured log with expected values. The tests of waypoints, sounds and
 * default plans run over tables of input and output, so a new rule is mostly a new row. The
 * expected output is matched character by character, including tabs, spaces around "=" and the
 * order of attributes. The last test builds the link paths against a fake search that records each
 * request, then checks that copies keep the paths.
 */
#include "data/mission/setup_route_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/mission/setup_file.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "testsupport/data/setup_test_support.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Wraps the lists in the root element that SetupReadEngine is given throughout these tests.
std::string InEngine(const std::string& list) {
    return "<Engine>" + list + "</Engine>";
}

// The expected text of a whole written setup; the caller supplies the inner lines with their tabs
// and a line break at the end of each.
std::string Written(const std::string& lines) {
    return "<Engine>\n" + lines + "</Engine>\n";
}

// Trusts mLinkCount as the bound, so it suits only waypoints whose count stays within kMaxLinks,
// as it does after reading.
std::vector<int32_t> LinkIds(const SetupFileWaypointEntry& waypoint) {
    std::vector<int32_t> ids;
    for (int32_t i = 0; i < waypoint.mLinkCount; ++i) {
        ids.push_back(waypoint.mLinks[i].mVaskId);
    }
    return ids;
}

} // namespace

// Each row goes from "Links" text to stored ids to written text. The output is normalised: blanks
// and trailing letters vanish, and every id is ended by ";".
TEST(SetupRouteEntriesTest, WaypointLinksAreTheIdsEndedBySemicolons) {
    struct LinkCase {
        const char* mLinks;
        std::vector<int32_t> mIds;
        const char* mWritten; // null: no "Links" attribute
        const char* mLog;     // null: nothing logged
    };
    // The rows cover an id without its ";", an absent list, signs and blanks, empty tokens read as
    // 0, text after or instead of digits, a number too large for 32 bits that ends at 2147483647,
    // and ten ids of which eight are kept with a single message.
    const LinkCase cases[] = {
        {"4;7", {4}, "4;", nullptr},
        {"4;7;", {4, 7}, "4;7;", nullptr},
        {"", {}, nullptr, nullptr},
        {"-3; 12;0;", {-3, 12, 0}, "-3;12;0;", nullptr},
        {";;", {0, 0}, "0;0;", nullptr},
        {"12abc;x;", {12, 0}, "12;0;", nullptr},
        {"99999999999999999999;", {2147483647}, "2147483647;", nullptr},
        {"1;2;3;4;5;6;7;8;9;10;",
         {1, 2, 3, 4, 5, 6, 7, 8},
         "1;2;3;4;5;6;7;8;",
         "SetupFile::ReadWaypointList: waypoint 5 lists more than 8 links; the rest are ignored\n"},
    };
    for (const LinkCase& c : cases) {
        SCOPED_TRACE(c.mLinks);
        // Created anew for each row, so a message from one row cannot show up in the comparison of
        // another.
        TsLogCapture log;
        SetupFile setup;
        ASSERT_TRUE(SetupReadEngine(setup, InEngine(std::string("<WaypointList><Waypoint VaskId = \"5\" "
                                                                "Links = \"") +
                                                    c.mLinks + "\"/></WaypointList>")));
        // An ASSERT, since the next line indexes the list and must not run when it is empty.
        ASSERT_EQ(setup.mWaypoints.GetCount(), 1);
        EXPECT_EQ(LinkIds(setup.mWaypoints[0]), c.mIds);
        // For a null mWritten the whole attribute has to be missing, not merely empty.
        const std::string links = c.mWritten ? std::string(" Links = \"") + c.mWritten + "\"" : "";
        EXPECT_EQ(SetupWriteEngine(setup),
                  Written("\t<WaypointList>\n\t\t<Waypoint VaskId = \"5\" Pos = \"0.00;0.00;0.00;\"" + links +
                          "/>\n\t</WaypointList>\n"));
        EXPECT_EQ(log.Text(), c.mLog ? c.mLog : "");
    }
}

// Compares what a waypoint reads with what it writes, then reads the output again to show that a
// second pass changes nothing more.
TEST(SetupRouteEntriesTest, AWaypointKeepsItsTextOnlyWithAnAction) {
    struct WaypointCase {
        const char* mIn;
        const char* mOut;
    };
    // The first row loses "Text" and "TextId" for want of an action. The second gives every
    // attribute the writer knows and keeps them all. The third has an action, yet its empty text
    // and its id of -1 are left out, while "Plan" stays at 0 because its presence is recorded
    // separately.
    const WaypointCase cases[] = {
        // No script id or name on a waypoint, and text without an action is dropped.
        {"<Waypoint ScriptId = \"9\" Name = \"w\" VaskId = \"3\" Pos = \"1;2;3;\" Text = \"go\" "
         "TextId = \"4\"/>",
         "<Waypoint VaskId = \"3\" Pos = \"1.00;2.00;3.00;\"/>"},
        {"<Waypoint VaskId = \"3\" Lvl = \"2\" Action = \"6\" Text = \"go\" TextId = \"4\" Links = \"1;\" "
         "Plan = \"40\"/>",
         "<Waypoint VaskId = \"3\" Pos = \"0.00;0.00;0.00;\" Lvl = \"2\" Action = \"6\" Text = \"go\" "
         "TextId = \"4\" Links = \"1;\" Plan = \"40\"/>"},
        {"<Waypoint Action = \"1\" Text = \"\" TextId = \"-1\" Plan = \"0\"/>",
         "<Waypoint VaskId = \"0\" Pos = \"0.00;0.00;0.00;\" Action = \"1\" Plan = \"0\"/>"},
    };
    for (const WaypointCase& c : cases) {
        SCOPED_TRACE(c.mIn);
        SetupFile setup;
        // The "Other" element in front must not become a waypoint, which the count of 1 below
        // confirms.
        ASSERT_TRUE(SetupReadEngine(
            setup, InEngine(std::string("<WaypointList><Other/>") + c.mIn + "</WaypointList>")));
        ASSERT_EQ(setup.mWaypoints.GetCount(), 1);
        const std::string out =
            Written(std::string("\t<WaypointList>\n\t\t") + c.mOut + "\n\t</WaypointList>\n");
        EXPECT_EQ(SetupWriteEngine(setup), out);
        // What was written reads back to the same text.
        SetupFile again;
        ASSERT_TRUE(SetupReadEngine(again, out));
        EXPECT_EQ(SetupWriteEngine(again), out);
    }
    // An element without attributes shows the starting values: no text id, a text that was never
    // allocated, and no plan.
    SetupFile defaults;
    ASSERT_TRUE(SetupReadEngine(defaults, InEngine("<WaypointList><Waypoint/></WaypointList>")));
    EXPECT_EQ(defaults.mWaypoints[0].mTextId, -1);
    EXPECT_FALSE(defaults.mWaypoints[0].mText.IsAllocated());
    EXPECT_EQ(defaults.mWaypoints[0].mHasPlan, 0);
}

// Checks the number of points read as well as the text, because the first point is written as
// attributes of the sound and only the others become children.
TEST(SetupRouteEntriesTest, SoundsWriteTheirPointsAndWhatTheirKindUses) {
    struct SoundCase {
        const char* mIn;
        size_t mPoints;
        const char* mOut;
    };
    // In the first row the file name comes back in lower case. The second uses the "3D" spelling
    // and loses its speed and height, being neither of type 2 nor grounded. The third keeps both,
    // and its three points are its own position, the "Point" child and the "Other" child, which
    // has no position and so lands at the origin.
    const SoundCase cases[] = {
        {"<Sound VaskId = \"2\" File = \"\\Data\\Sound\\Wind.WAV\"/>", 1,
         "\t\t<Sound VaskId = \"2\" File = \"\\data\\sound\\wind.wav\" Volume = \"1.00\" MinPeriod = "
         "\"0.000000\" MaxPeriod = \"0.000000\" MaxPlays = \"-1\" Pos = \"0.00;0.00;0.00;\"/>\n"},
        {"<Sound 3D = \"0\" Type = \"1\" Speed = \"3\" Height = \"4\"/>", 1,
         "\t\t<Sound VaskId = \"0\" File = \"\" Volume = \"1.00\" MinPeriod = \"0.000000\" MaxPeriod = "
         "\"0.000000\" MaxPlays = \"-1\" Is3D = \"0\" Type = \"1\" Pos = \"0.00;0.00;0.00;\"/>\n"},
        {"<Sound Lvl = \"1\" Volume = \"0.5\" MinPeriod = \"2.5\" MaxPeriod = \"10\" Height = \"1.5\" Speed "
         "= "
         "\"2\" MaxPlays = \"3\" DisableProp = \"1\" Is3D = \"1\" Grounded = \"1\" Type = \"2\" Pos = "
         "\"1;2;3;\" ScriptId = \"7\" Name = \"n\"><Point Pos = \"4;5;6;\" Lvl = \"2\"/><Other/></Sound>",
         3,
         "\t\t<Sound VaskId = \"0\" File = \"\" Volume = \"0.50\" MinPeriod = \"2.500000\" MaxPeriod = "
         "\"10.000000\" Height = \"1.50\" Speed = \"2.00\" MaxPlays = \"3\" DisableProp = \"1\" Grounded = "
         "\"1\" Type = \"2\" Pos = \"1.00;2.00;3.00;\" Lvl = \"1\">\n"
         "\t\t\t<Point Pos = \"4.00;5.00;6.00;\" Lvl = \"2\"/>\n"
         "\t\t\t<Point Pos = \"0.00;0.00;0.00;\"/>\n"
         "\t\t</Sound>\n"},
    };
    for (const SoundCase& c : cases) {
        SCOPED_TRACE(c.mIn);
        SetupFile setup;
        // The "Point" placed directly in the list belongs to no sound and must not be counted as
        // one.
        ASSERT_TRUE(
            SetupReadEngine(setup, InEngine(std::string("<SoundList><Point/>") + c.mIn + "</SoundList>")));
        ASSERT_EQ(setup.mSounds.GetCount(), 1);
        EXPECT_EQ(setup.mSounds[0].mPoints.size(), c.mPoints);
        const std::string out = Written(std::string("\t<SoundList>\n") + c.mOut + "\t</SoundList>\n");
        EXPECT_EQ(SetupWriteEngine(setup), out);
        // Reading the output again must give the same text, so nothing is lost beyond what the
        // first write dropped.
        SetupFile again;
        ASSERT_TRUE(SetupReadEngine(again, out));
        EXPECT_EQ(SetupWriteEngine(again), out);
    }
    // What the writer leaves out reads back at its default.
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(setup, InEngine(std::string("<SoundList>") + cases[1].mIn + "</SoundList>")));
    SetupFile again;
    ASSERT_TRUE(SetupReadEngine(again, SetupWriteEngine(setup)));
    // The input had a speed of 3 and a height of 4. Neither was written, so the second read yields
    // the defaults, while the 0 of "3D" survives as "Is3D".
    EXPECT_EQ(again.mSounds[0].mIs3D, 0);
    EXPECT_EQ(again.mSounds[0].mSpeed, 1.0f);
    EXPECT_EQ(again.mSounds[0].mHeight, 0.01f);
}

// Covers how attribute order assigns values to points, and which values are logged and ignored
// because no point exists yet.
TEST(SetupRouteEntriesTest, DefaultPlanPointsFollowTheAttributeOrder) {
    struct PlanCase {
        const char* mWhat;
        const char* mIn;
        const char* mOut;
        const char* mLog;
    };
    // In the row with the level before its position, the 3 goes to the point at 1;1;1 and the new
    // point keeps level 0. In the next row there is no earlier point, so three messages appear and
    // only the position remains. The last row names its id twice, which appends the one child
    // twice and leaves the later id, 2; its element is called "Plan" but is written as
    // "DefaultPlan".
    const PlanCase cases[] = {
        {"points of any name",
         "<DefaultPlan VaskId = \"4\"><Point Pos = \"1;2;3;\"/><Spot Pos = \"4;5;6;\" Lvl = "
         "\"2\"/></DefaultPlan>",
         "\t\t<DefaultPlan VaskId = \"4\">\n"
         "\t\t\t<Point Pos = \"1.00;2.00;3.00;\" Lvl = \"0\"/>\n"
         "\t\t\t<Point Pos = \"4.00;5.00;6.00;\" Lvl = \"2\"/>\n"
         "\t\t</DefaultPlan>\n",
         ""},
        {"objective and script id",
         "<DefaultPlan VaskId = \"4\"><Point Pos = \"1;2;3;\" AssociatedObjective = "
         "\"\" ScriptId = \"8\"/><Point Pos = \"0;0;0;\" AssociatedObjective = "
         "\"Take the bridge\"/></DefaultPlan>",
         "\t\t<DefaultPlan VaskId = \"4\">\n"
         "\t\t\t<Point Pos = \"1.00;2.00;3.00;\" Lvl = \"0\" AssociatedObjective = \"\" ScriptId = \"8\"/>\n"
         "\t\t\t<Point Pos = \"0.00;0.00;0.00;\" Lvl = \"0\" AssociatedObjective = \"Take the bridge\"/>\n"
         "\t\t</DefaultPlan>\n",
         ""},
        {"a level before its position belongs to the point before",
         "<DefaultPlan VaskId = \"4\"><Point Pos = \"1;1;1;\"/><Point Lvl = \"3\" Pos = \"2;2;2;\" ScriptId "
         "= "
         "\"5\"/></DefaultPlan>",
         "\t\t<DefaultPlan VaskId = \"4\">\n"
         "\t\t\t<Point Pos = \"1.00;1.00;1.00;\" Lvl = \"3\"/>\n"
         "\t\t\t<Point Pos = \"2.00;2.00;2.00;\" Lvl = \"0\" ScriptId = \"5\"/>\n"
         "\t\t</DefaultPlan>\n",
         ""},
        {"fields before the first position",
         "<DefaultPlan VaskId = \"6\"><Point Lvl = \"3\" AssociatedObjective "
         "= \"x\" ScriptId = \"1\" Pos = \"2;2;2;\"/></DefaultPlan>",
         "\t\t<DefaultPlan VaskId = \"6\">\n"
         "\t\t\t<Point Pos = \"2.00;2.00;2.00;\" Lvl = \"0\"/>\n"
         "\t\t</DefaultPlan>\n",
         "SetupFile::ReadDefaultPlanList: default plan 6 gives Lvl before its first Pos; ignored\n"
         "SetupFile::ReadDefaultPlanList: default plan 6 gives AssociatedObjective before its first Pos; "
         "ignored\n"
         "SetupFile::ReadDefaultPlanList: default plan 6 gives ScriptId before its first Pos; ignored\n"},
        {"no id, no points", "<DefaultPlan Name = \"n\"><Point Pos = \"1;2;3;\"/></DefaultPlan>",
         "\t\t<DefaultPlan VaskId = \"0\"/>\n", ""},
        {"the id twice reads the points twice",
         "<Plan VaskId = \"1\" VaskId = \"2\"><Point Pos = \"1;2;3;\"/></Plan>",
         "\t\t<DefaultPlan VaskId = \"2\">\n"
         "\t\t\t<Point Pos = \"1.00;2.00;3.00;\" Lvl = \"0\"/>\n"
         "\t\t\t<Point Pos = \"1.00;2.00;3.00;\" Lvl = \"0\"/>\n"
         "\t\t</DefaultPlan>\n",
         ""},
    };
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.mWhat);
        TsLogCapture log;
        SetupFile setup;
        ASSERT_TRUE(SetupReadEngine(
            setup, InEngine(std::string("<DefaultPlanList>") + c.mIn + "</DefaultPlanList>")));
        ASSERT_EQ(setup.mDefaultPlans.GetCount(), 1);
        const std::string out =
            Written(std::string("\t<DefaultPlanList>\n") + c.mOut + "\t</DefaultPlanList>\n");
        EXPECT_EQ(SetupWriteEngine(setup), out);
        // Rows without a message expect an empty log, so an unwanted message fails them too.
        EXPECT_EQ(log.Text(), c.mLog);
    }
    // Reads the row with the objectives once more to look at the fields themselves: the empty
    // objective counts as allocated, and the point without a "ScriptId" keeps -1.
    SetupFile setup;
    ASSERT_TRUE(SetupReadEngine(
        setup, InEngine(std::string("<DefaultPlanList>") + cases[1].mIn + "</DefaultPlanList>")));
    const SetupFileDefaultPlanEntry& plan = setup.mDefaultPlans[0];
    ASSERT_EQ(plan.mPoints.size(), 2u);
    EXPECT_TRUE(plan.mPoints[0].mAssociatedObjective.IsAllocated());
    EXPECT_EQ(plan.mPoints[0].mScriptId, 8);
    EXPECT_STREQ(plan.mPoints[1].mAssociatedObjective.Chars(), "Take the bridge");
    EXPECT_EQ(plan.mPoints[1].mScriptId, -1);
}

namespace {

// Answers each search from a script of results and records what it was asked.
class TsFakePathSearch final : public OruDefaultSimulationMgr {
public:
    // The arguments of one RequestPath call, kept in the order of the calls.
    struct Call {
        bool mFromFloors;
        KvVector3 mStart;
        KvVector3 mEnd;
        int32_t mOptions;
    };
    // Finishes at once with the start and end as the path, unless the end lies at mPendingX. Then
    // it answers false and leaves the path untouched, which sends the caller on to PollPath.
    bool RequestPath(bool fromFloors, const KvVector3& start, const KvVector3& end,
                     std::vector<KvVector3>& path, int32_t options) override {
        mCalls.push_back({fromFloors, start, end, options});
        // An exact comparison of floats works here because the positions are small whole numbers.
        const bool done = end.x != mPendingX;
        if (done) {
            path.push_back(start);
            path.push_back(end);
        }
        return done;
    }
    // Ends the pending search on the first poll, with one point at -1 that no waypoint in the test
    // has, so a path from here can be told from one filled by RequestPath.
    int32_t PollPath(std::vector<KvVector3>& path, int32_t stepBudget) override {
        mBudgets.push_back(stepBudget);
        path.push_back({-1.0f, -1.0f, -1.0f});
        return kPathFound;
    }

    // The x of the one target whose search stays pending; the test sets it before building the
    // paths.
    float mPendingX = 0.0f;
    std::vector<Call> mCalls;
    std::vector<int32_t> mBudgets;
};

} // namespace

// Waypoint 1 links to 2, 9 and 3, and waypoint 2 links to 1. The unknown 9 makes no request, which
// leaves three: 1 to 2, 1 to 3 and 2 to 1.
TEST(SetupRouteEntriesTest, EveryLinkAsksForItsPathAndAnUnknownTargetIsSkipped) {
    SetupFile setup;
    ASSERT_TRUE(
        SetupReadEngine(setup, InEngine("<WaypointList>"
                                        "<Waypoint VaskId = \"1\" Pos = \"1;0;0;\" Links = \"2;9;3;\"/>"
                                        "<Waypoint VaskId = \"2\" Pos = \"2;0;0;\" Links = \"1;\"/>"
                                        "<Waypoint VaskId = \"3\" Pos = \"3;0;0;\"/>"
                                        "<Waypoint VaskId = \"3\" Pos = \"4;0;0;\"/>"
                                        "</WaypointList>")));
    TsFakePathSearch search;
    // Makes the link from 1 to 3 the pending one, since the first waypoint with id 3 lies at x 3.
    // The second, at x 4, would have finished at once.
    search.mPendingX = 3.0f;
    TsLogCapture log;
    setup.BuildWaypointLinkPaths(search);

    ASSERT_EQ(search.mCalls.size(), 3u);
    EXPECT_EQ(search.mCalls[0].mStart.x, 1.0f);
    EXPECT_EQ(search.mCalls[0].mEnd.x, 2.0f);
    EXPECT_TRUE(search.mCalls[0].mFromFloors);
    EXPECT_EQ(search.mCalls[0].mOptions, 0);
    // The first waypoint with the id is the target.
    EXPECT_EQ(search.mCalls[1].mEnd.x, 3.0f);
    EXPECT_EQ(search.mCalls[2].mStart.x, 2.0f);
    // The braces build a vector with the single element 60, so this checks the step budget and
    // also that there was exactly one poll.
    EXPECT_EQ(search.mBudgets, std::vector<int32_t>{60});
    EXPECT_EQ(log.Text(), "SetupFile::BuildWaypointLinkPaths: waypoint 1 links to 9, which is not in the "
                          "setup; skipped\n");

    const SetupFileWaypointEntry& first = setup.mWaypoints[0];
    // Two points come from RequestPath, none from the skipped id, and one from PollPath. The links
    // keep their places, so the path of target 3 is at index 2, not 1.
    EXPECT_EQ(first.mLinks[0].mPath.size(), 2u);
    EXPECT_TRUE(first.mLinks[1].mPath.empty());
    ASSERT_EQ(first.mLinks[2].mPath.size(), 1u);
    EXPECT_EQ(first.mLinks[2].mPath[0].x, -1.0f);

    // Copies carry the paths with the links.
    const std::unique_ptr<SetupObjectEntry> clone = first.Clone();
    // The cast is valid because Clone creates a SetupFileWaypointEntry behind the base pointer.
    const auto& copy = static_cast<const SetupFileWaypointEntry&>(*clone);
    EXPECT_EQ(copy.mLinks[0].mPath.size(), 2u);
    // Copying the whole setup must keep the paths as well, not only cloning a single entry.
    SetupFile copied(setup);
    EXPECT_EQ(copied.mWaypoints[0].mLinks[2].mPath.size(), 1u);

    // With no simulation wired every search ends at once with nothing.
    SetupFile unwired;
    // The waypoint links to itself, so its target is known and the empty path is not the result of
    // a skipped id.
    ASSERT_TRUE(SetupReadEngine(unwired, InEngine("<WaypointList><Waypoint VaskId = \"1\" Links = \"1;\"/>"
                                                  "</WaypointList>")));
    unwired.BuildWaypointLinkPaths(*gIOruSimulationMgr);
    EXPECT_TRUE(unwired.mWaypoints[0].mLinks[0].mPath.empty());
}
