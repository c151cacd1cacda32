/*
 * Pins how the simulation manager creates mission units, using setup text read from strings and
 * the fixture's recorded messages, rules and AI. The first test turns every posted message into
 * text and compares the whole sequence, so order, values and parameter kinds all count. The second
 * runs a table of difficulties and team names and looks at the units the AI received. The third
 * checks the geometry of stations and how a refused company fails.
 */
#include <gtest/gtest.h>

#include "foundation/maths/random.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "foundation/memory/class_ids.h"
#include "testsupport/simulation/mission_test_fixture.h"

namespace {

// A message as "id {params}", every parameter with its kind, so a table pins kinds and values.
std::string PopulationDescribe(const KvGameMessage& message);

// Prefixes whole numbers with their kind, so a long 0 ("l0") and an unsigned long 0 ("ul0") do not
// compare equal. Booleans, strings and vectors are recognisable by their form.
std::string PopulationDescribeParam(const KvObject* param) {
    char text[96];
    switch (param->GetClassId()) {
    case kClassId_KvBool:
        return param->GetBool() ? "true" : "false";
    case kClassId_KvChar:
        return "c" + std::to_string(param->GetChar());
    case kClassId_KvUShort:
        return "us" + std::to_string(param->GetUShort());
    case kClassId_KvInt:
        return "i" + std::to_string(param->GetInt());
    case kClassId_KvUInt:
        return "ui" + std::to_string(param->GetUInt());
    case kClassId_KvLong:
        return "l" + std::to_string(param->GetLong());
    case kClassId_KvULong:
        return "ul" + std::to_string(param->GetULong());
    case kClassId_KvFloat:
        // %g keeps six significant digits, so floats are compared only to that precision.
        std::snprintf(text, sizeof text, "f%g", static_cast<double>(param->GetFloat()));
        return text;
    case kClassId_KvFloat3: {
        const float* v = param->GetFloat3();
        std::snprintf(text, sizeof text, "(%g %g %g)", static_cast<double>(v[0]), static_cast<double>(v[1]),
                      static_cast<double>(v[2]));
        return text;
    }
    case kClassId_KvStr:
        return std::string("'") + (param->GetStr() ? param->GetStr() : "") + "'";
    default:
        // A message can be a parameter of another message, as the init message is inside a
        // creation message. It is described by recursion and appears in nested braces.
        if (const auto* nested = dynamic_cast<const KvGameMessage*>(param)) {
            return PopulationDescribe(*nested);
        }
        // An unlisted kind prints its class id, so a failed comparison shows what turned up.
        return "?" + std::to_string(param->GetClassId());
    }
}

std::string PopulationDescribe(const KvGameMessage& message) {
    std::string text = std::to_string(message.GetId()) + " {";
    for (int32_t i = 0; i < message.GetParamCount(); ++i) {
        text += (i ? " " : "") + PopulationDescribeParam(message.GetParam(i));
    }
    return text + "}";
}

// Blue (allied): a player's team with a placed leader and a support team, and a hidden truck.
// Red: one hidden guard of player 3 and a helicopter.
const char* const kTwoCompanies =
    "<Engine><Units>"
    "<Company VaskId = \"1\" Name = \"Blue\" Allied = \"1\">"
    "<Platoon VaskId = \"2\" Name = \"P1\">"
    "<Team VaskId = \"3\" Name = \"_Alpha\">"
    "<Actor VaskId = \"4\" Name = \"Lead\" File = \"lead.atr\" Kit = \"a.kit\" Pos = \"1.00;2.00;3.00;\" "
    "Facing = \"1.5\" Stance = \"2\" Idle = \"4\" PlatoonLeader = \"1\" CampaignLoad = \"1\"/>"
    "</Team>"
    "<Team VaskId = \"5\" Name = \"Support Team 1\">"
    "<Actor VaskId = \"6\" Name = \"Gunner\" File = \"gunner.atr\" Kit = \"b.kit\"/>"
    "</Team></Platoon>"
    "<Vehicle VaskId = \"7\" Name = \"Truck\" File = \"truck.vcl\" Pos = \"5.00;6.00;0.00;\" Facing = "
    "\"0.5\" "
    "Hidden = \"1\"/>"
    "</Company>"
    "<Company VaskId = \"8\" Name = \"Red\">"
    "<Platoon VaskId = \"9\" Name = \"P2\"><Team VaskId = \"10\" Name = \"Guards\">"
    "<Actor VaskId = \"11\" Name = \"Guard\" File = \"guard.atr\" Kit = \"c.kit\" Owner = \"3\" Hidden = "
    "\"1\"/>"
    "</Team></Platoon>"
    "<Vehicle VaskId = \"12\" Name = \"Heli\" File = \"heli.vcl\"/>"
    "</Company>"
    "</Units></Engine>";

// Adds the step shared by the message tests: create all companies of a setup and return the posts
// as text.
class MissionPopulationTest : public TsMissionLoadTest {
protected:
    // The companies as the mission handler creates them, in order; each post as "id {params}".
    std::vector<std::string> CreateCompanies(const SetupFile& setup) {
        // Companies must be created in file order, because object ids and controller numbers run
        // on from one company to the next.
        for (const SetupFileCompanyEntry& company : setup.mCompanies) {
            // A non-fatal check, so the posts are still collected and compared after a failure.
            EXPECT_TRUE(mSim->CreateCompany(company, setup, company.mAllied != 0)) << company.mName;
        }
        std::vector<std::string> posts;
        for (const TsRecordedMessage& record : mMessages.Messages()) {
            // Other recorded operations are left out, so only real posts reach the comparison.
            if (record.operation == "Post") {
                posts.push_back(PopulationDescribe(*record.message));
            }
        }
        return posts;
    }
};

TEST_F(MissionPopulationTest, TwoCompaniesPostTheirUnitsSoldiersKitsAndVehiclesInOrder) {
    // Soldiers without a position are placed randomly: no zones, no rooms.
    GetGlobalRandom().Seed(11);
    SetupFile setup;
    ASSERT_TRUE(TsReadSetup(setup, kTwoCompanies));
    // The four messages of a kit without items: each slot carries the same placeholder values, and
    // %d is later replaced by the object id.
    const std::vector<std::string> noKit = {"123 {l%d c0 us64 us1 ul1}", "123 {l%d c1 us64 us1 ul1}",
                                            "123 {l%d c2 us64 us1 ul1}", "123 {l%d c3 us64 us1 ul1}"};
    // Builds the six messages that follow the kit name for one soldier: four slots, the kit file
    // and the selection. The selection is expected although the slots are empty.
    auto kitOf = [&](int id, const char* kit) {
        std::vector<std::string> lines;
        char text[96];
        for (const std::string& slot : noKit) {
            std::snprintf(text, sizeof text, slot.c_str(), id);
            lines.push_back(text);
        }
        lines.push_back("379 {l" + std::to_string(id) + " '" + kit + "'}");
        lines.push_back("198 {l" + std::to_string(id) + " true}");
        return lines;
    };
    std::vector<std::string> expected = {
        "141 {'Blue' ul0 true}", "142 {'P1' ul0 ul0}", "143 {'_Alpha' ul0 ul0 ul0}",
        // Placed where the file says; nobody's soldier goes to the server's slot.
        "69 {us57 l0 c0 326 {'Lead' 'lead.atr' (1 2 3) us0 ul0 ul0 ul0 ul0 false true f1.5 i2 ul4 i-1 true "
        "i0}}",
        "342 {l0 'a.kit'}"};
    for (const std::string& line : kitOf(0, "a.kit")) {
        expected.push_back(line);
    }
    // The -1 with the false after it says that nobody owns the leader, although his creation
    // message names slot 0. The last true marks the platoon leader.
    expected.push_back("144 {l0 ul0 ul0 ul0 ul0 false c-1 false true}");
    expected.push_back("143 {'Support Team 1' ul0 ul0 ul1}");
    // The facing comes from the seeded generator, so one more or one fewer random draw before this
    // soldier changes the number, and the later one for the guard too.
    expected.push_back(
        "69 {us57 l1 c0 326 {'Gunner' 'gunner.atr' (0 0 0) us1 ul0 ul0 ul1 ul0 false false f4.83692 "
        "i0 ul0 i-1 true i0}}");
    expected.push_back("342 {l1 'b.kit'}");
    for (const std::string& line : kitOf(1, "b.kit")) {
        expected.push_back(line);
    }
    expected.push_back("144 {l1 ul0 ul0 ul1 ul0 false c-1 false false}");
    expected.push_back("69 {us71 l2 c0 331 {'Truck' 'truck.vcl' (5 6 0) us2 ul0 ul0 f0.5}}");
    expected.push_back("145 {l2 ul0 ul0}");
    // The hidden truck leaves the world only after its creation and its company entry.
    expected.push_back("336 {l2}");
    // Company 1 starts again with platoon 0 and team 0, while object ids and controller numbers
    // carry on at 3.
    expected.push_back("141 {'Red' ul1 false}");
    expected.push_back("142 {'P2' ul1 ul0}");
    expected.push_back("143 {'Guards' ul1 ul0 ul0}");
    // Player 3 owns the guard, so c3 is sent unchanged and the owned flag is true.
    expected.push_back(
        "69 {us57 l3 c3 326 {'Guard' 'guard.atr' (0 0 0) us3 ul1 ul0 ul0 ul0 true false f1.83425 i0 "
        "ul0 i-1 false i0}}");
    expected.push_back("342 {l3 'c.kit'}");
    for (const std::string& line : kitOf(3, "c.kit")) {
        expected.push_back(line);
    }
    expected.push_back("144 {l3 ul1 ul0 ul0 ul0 false c3 true false}");
    expected.push_back("336 {l3}");
    // Class 70 depends on the fixture's data giving heli.vcl the air type. No position or facing
    // is set in the setup, hence the zeros.
    expected.push_back("69 {us70 l4 c0 331 {'Heli' 'heli.vcl' (0 0 0) us4 ul1 ul0 f0}}");
    expected.push_back("145 {l4 ul1 ul0}");

    EXPECT_EQ(CreateCompanies(setup), expected) << mLog.Text();
    // Three soldiers and two vehicles each advance the counter once.
    EXPECT_EQ(mSim->GetControllerCount(), 5);

    // Who hears them: announcements and creations go to all of group 1 with the network flag,
    // the kit name only to this machine.
    for (const TsRecordedMessage& record : mMessages.Messages()) {
        if (record.operation != "Post") {
            continue;
        }
        // Ids 141 to 145 are the company, platoon, team, soldier and vehicle announcements.
        // Everything else, such as kit messages and removals from the world, must carry a network
        // flag of 0.
        const bool announced = record.id == kMsgID_CreateGameObject || (record.id >= 141 && record.id <= 145);
        EXPECT_EQ(record.flush, announced ? 1 : 0) << record.id;
    }
    // The rules learnt the organisation from the announcements.
    ASSERT_EQ(mRules.GetCompanyCount(), 2);
    EXPECT_EQ(mRules.GetCompany(0)->mFlag, 1);
    EXPECT_EQ(mRules.GetCompany(0)->mEntries.GetCount(), 1);
    EXPECT_EQ(mRules.GetCompany(1)->mEntries.GetCount(), 1);
    const auto vehicles = mAI.OfKind("air vehicle");
    ASSERT_EQ(vehicles.size(), 1u);
    // Ids start at 0 and the helicopter is the fifth object created.
    EXPECT_EQ(vehicles[0]->mObjectId, 4);
}

// Each case builds a one-platoon company as XML, creates it at the given difficulty, then compares
// the leadership flag of every team and the soldiers of the first team.
TEST_F(MissionPopulationTest, DifficultyAndAllianceDecideWhoIsCreatedAndWhoLeadsEachTeam) {
    struct Case {
        const char* mName;
        int32_t mDifficulty;
        const char* mAllied;
        std::vector<const char*> mTeams;
        // Per actor of the first team: Easy, Normal, Hard.
        std::vector<const char*> mFlags;
        // One flag per team, in creation order. For _Alpha, Support Team 1, _Bravo it reads false,
        // true, true: the last is a player name but comes after an AI-led team.
        std::vector<bool> mAILed;
        std::vector<std::string> mSoldiers; // "name member"
    };
    const Case cases[] = {
        {"hard skips an actor and the next takes its number",
         2,
         "1",
         {"_Alpha"},
         {"", "Hard = \"0\"", ""},
         {false},
         {"a0 0", "a2 1"}},
        {"easy", 0, "1", {"_Alpha"}, {"Easy = \"0\"", "", ""}, {false}, {"a1 0", "a2 1"}},
        {"normal", 1, "1", {"_Alpha"}, {"Normal = \"0\"", "Normal = \"0\"", ""}, {false}, {"a2 0"}},
        {"an unknown difficulty creates no one", 3, "1", {"_Alpha"}, {"", "", ""}, {false}, {}},
        {"a hostile company's teams are all AI-led",
         1,
         "0",
         {"_Alpha", "_Bravo"},
         {""},
         {true, true},
         {"a0 0"}},
        {"a named team after an AI team is AI-led",
         1,
         "1",
         {"_Alpha", "Support Team 1", "_Bravo"},
         {""},
         {false, true, true},
         {"a0 0"}},
        {"a support team first makes every later team AI-led",
         1,
         "1",
         {"Support Team 1", "_Alpha"},
         {""},
         {true, true},
         {"a0 0"}},
        {"an empty support team does not",
         1,
         "1",
         {"_Charlie", "Empty", "_Bravo"},
         {""},
         {false, false, false},
         {"a0 0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mName);
        std::string xml = std::string("<Engine><Units><Company VaskId = \"1\" Name = \"C\" Allied = \"") +
                          c.mAllied + "\"><Platoon VaskId = \"2\" Name = \"P\">";
        // Starts at 10 to stay clear of ids 1 and 2, which the company and platoon use.
        int vask = 10;
        for (size_t t = 0; t < c.mTeams.size(); ++t) {
            xml += "<Team VaskId = \"" + std::to_string(vask++) + "\" Name = \"" + c.mTeams[t] + "\">";
            // The first team holds the actors; the others one actor each, but "Empty" none.
            const size_t actors = t == 0 ? c.mFlags.size() : (std::string(c.mTeams[t]) == "Empty" ? 0 : 1);
            for (size_t a = 0; a < actors; ++a) {
                xml += "<Actor VaskId = \"" + std::to_string(vask++) + "\" Name = \"" +
                       (t == 0 ? "a" + std::to_string(a) : "x") + "\" " + (t == 0 ? c.mFlags[a] : "") + "/>";
            }
            xml += "</Team>";
        }
        xml += "</Platoon></Company></Units></Engine>";
        SetupFile setup;
        ASSERT_TRUE(TsReadSetup(setup, xml));
        // Set after the setup has been read, which works because the flags are weighed when units
        // are created, not when the file is read.
        mRules.SetDifficultyLevel(c.mDifficulty);
        // Both the AI and the organisation must be cleared, so that each case starts again at
        // company 0 and the AI accepts it.
        mAI.Reset();
        mRules.ClearOrganisation();

        ASSERT_TRUE(mSim->CreateCompany(setup.mCompanies[0], setup, setup.mCompanies[0].mAllied != 0));
        std::vector<bool> aiLed;
        for (const TsMissionAI::Unit* team : mAI.OfKind("team")) {
            aiLed.push_back(team->mAILed);
        }
        EXPECT_EQ(aiLed, c.mAILed);
        std::vector<std::string> soldiers;
        for (const TsMissionAI::Unit* soldier : mAI.OfKind("soldier")) {
            // mPlace[2] is the team index and mPlace[3] the member number; only the first team's
            // soldiers are compared.
            if (soldier->mPlace[2] == 0) {
                soldiers.push_back(soldier->mName + " " + std::to_string(soldier->mPlace[3]));
            }
        }
        // At the unknown difficulty 3 this list is empty, yet creating the company succeeded and
        // its team exists.
        EXPECT_EQ(soldiers, c.mSoldiers);
    }
}

TEST_F(MissionPopulationTest, AStationGetsItsDirectionAndArcAndARefusedUnitStopsItsCompany) {
    SetupFile setup;
    // The first offset is (3, 4) on the ground, so its length is 5 and the height of 9 must not
    // count. The second pair differs only in height, so it has no heading. The third station names
    // platoon 99.
    ASSERT_TRUE(TsReadSetup(setup,
                            "<Engine><Units><Company VaskId = \"1\" Name = \"C\" Allied = \"1\">"
                            "<Platoon VaskId = \"2\" Name = \"P\"/></Company></Units>"
                            "<StationList>"
                            "<Station VaskId = \"5\" Pos0 = \"0.00;0.00;0.00;\" Pos1 = \"3.00;4.00;9.00;\" "
                            "Platoon = \"2\" Priority = \"3\" Interior = \"1\"/>"
                            "<Station VaskId = \"6\" Pos0 = \"1.00;1.00;0.00;\" Pos1 = \"1.00;1.00;5.00;\" "
                            "Platoon = \"2\"/>"
                            "<Station VaskId = \"7\" Platoon = \"99\"/>"
                            "</StationList></Engine>"));
    ASSERT_TRUE(mSim->CreateCompany(setup.mCompanies[0], setup, true));
    ASSERT_EQ(mAI.mStations.size(), 2u) << "only the platoon's own stations";
    const OruAIStation& along = mAI.mStations[0];
    EXPECT_EQ(along.mId, 5);
    EXPECT_FLOAT_EQ(along.mDirection.x, 3.0f);
    EXPECT_FLOAT_EQ(along.mDirection.y, 4.0f);
    EXPECT_FLOAT_EQ(along.mDirection.z, 0.0f);
    // Ten minus 5 squared is 25, which makes the arc about 1.57.
    EXPECT_FLOAT_EQ(along.mArc, 0.02f * 3.14159265f * 25.0f) << "length 5";
    EXPECT_EQ(along.mPriority, 3);
    EXPECT_EQ(along.mInterior, 1);
    const OruAIStation& upright = mAI.mStations[1];
    // The tolerance allows for rounding in the cosine and sine; the heading itself is random and
    // not checked.
    EXPECT_NEAR(std::hypot(upright.mDirection.x, upright.mDirection.y), 1.0f, 1e-5f) << "a random heading";
    // Ten minus 0.1 is 9.9, which gives about 6.16, the widest arc possible.
    EXPECT_FLOAT_EQ(upright.mArc, 0.02f * 3.14159265f * 9.9f * 9.9f) << "the length is held to 0.1";

    // The AI manager takes company indices only in order: a second company 0 is refused.
    mRules.ClearOrganisation();
    // Only the rules are cleared, so the new company is numbered 0 again while the AI still holds
    // its company 0.
    EXPECT_FALSE(mSim->CreateCompany(setup.mCompanies[0], setup, true));
    // The log line shows that creation stopped at the company AI and not at a later unit.
    EXPECT_TRUE(mLog.Contains("OruSimulationMgr: Could not create company AI for company C"));
}

} // namespace
