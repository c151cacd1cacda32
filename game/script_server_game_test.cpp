// The training mission's script on a dedicated server's real managers: what it files, how it runs
// frame by frame, a console save and load, and the loss when the player's soldiers fall.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "framework/console/console.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "objects/human/sim_human.h"
#include "objects/scenery/sim_door.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/foundation/text.h"
#include "testsupport/game/sample_mission_server.h"
#include "testsupport/world/placed_node.h"
#include "ui/controls/text_box.h"
#include "ui/managers/oru_ui_mgr.h"

namespace {

// Listens to chosen messages and copies out the few values the tests compare, in order of arrival.
// Copies are kept rather than message pointers, so the tests can look at them many frames later.
// Which parameters are read depends on the message's id, because their types and positions differ.
class ScriptServerTap {
public:
    void OnMessage(KvGameMessage* message) {
        Seen seen;
        seen.mId = message->GetId();
        // The script's clock at arrival, from which the tests measure the gap between a notice and
        // the mission's result.
        seen.mTime = gOruScriptMgr->GetScriptTime();
        // These five carry the object's id in parameter 0. Only two of them have a further value
        // the tests look at.
        if (seen.mId == kMsgID_AddTriple || seen.mId == kMsgID_OperateDoor ||
            seen.mId == kMsgID_DestroyObject || seen.mId == kMsgID_RemoveFromWorld ||
            seen.mId == kMsgID_SetAttachedLight) {
            seen.mObject = message->GetParam(0)->GetLong();
            if (seen.mId == kMsgID_AddTriple) {
                seen.mWord = static_cast<uint32_t>(message->GetParam(1)->GetInt());
            } else if (seen.mId == kMsgID_OperateDoor) {
                seen.mWord = message->GetParam(2)->GetBool() ? 1u : 0u;
            }
        } else if (seen.mId == kMsgID_MissionResult) {
            seen.mWord = static_cast<uint32_t>(message->GetParam(0)->GetInt());
        } else if (seen.mId == kMsgID_StateChangeRequest) {
            seen.mWord = message->GetParam(0)->GetULong();
        } else if (seen.mId == kMsgID_StatusLine) {
            seen.mWord = message->GetParam(0)->GetUInt();
            // Only the seven-parameter form of the status line is read for a caption and a text.
            // Shorter ones keep caption 0 and an empty text, which a test below uses to leave them
            // out.
            if (message->GetParamCount() == 7) {
                seen.mCaption = message->GetParam(5)->GetUInt();
                // A null string is stored as an empty one, since a std::string cannot be built
                // from null.
                seen.mText = message->GetParam(1)->GetStr() ? message->GetParam(1)->GetStr() : "";
            }
        }
        mSeen.push_back(seen);
    }
    struct Seen {
        uint16_t mId = 0;
        // Stays -1 for messages whose object is not read.
        int32_t mObject = -1;
        // Its meaning follows mId: a result, a requested state, a status line's first parameter,
        // an AddTriple's second, or 1 and 0 for a door told to open or close.
        uint32_t mWord = 0;
        uint32_t mCaption = 0;
        std::string mText;
        float mTime = 0.0f;
    };
    std::vector<Seen> mSeen;
};

// Runs the training mission on the sample field with a gate added. Tests load the mission first
// and call Tap afterwards, so the messages of the load itself are not recorded.
class ScriptServerGameTest : public TsSampleMissionServerTest {
protected:
    void SetUp() override {
        // The training yard's gate, so its door block has a door to watch.
        mWorld.AddMapModelNode("1field", &mGate);
        StartServer(TsSampleFieldMap());
    }
    // The registered handlers point at mTap, a member of this fixture, so they are taken out
    // before the base class tears the game down. The manager may be null if the set-up failed
    // early.
    void TearDown() override {
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(&mTap));
        }
        TsSampleMissionServerTest::TearDown();
    }
    void Tap(std::initializer_list<uint16_t> ids) {
        for (uint16_t id : ids) {
            gKvGameMessageMgr->RegisterProcessor(
                id, new KvGameMessageHandler<ScriptServerTap>(&mTap, &ScriptServerTap::OnMessage), 0, 1);
        }
    }
    // A frame advances the mission by 0.05 s: 35 frames are 1.75 s, 70 are 3.5 s.
    void Frames(int count) {
        for (int frame = 0; frame < count; ++frame) {
            RunFrame();
        }
    }
    // The script manager's whole saved form, so that two moments can be compared byte for byte
    // without naming each variable.
    static std::vector<uint8_t> ScriptBytes() {
        KvBinaryWriter out;
        gOruScriptMgr->Write(out);
        return out.Bytes();
    }
    // Gives -99 for a variable the script has not set. The lookup uses find, so asking does not
    // add an entry that would then show up in ScriptBytes.
    static int32_t Int(int32_t variable) {
        const auto& ints = gOruScriptMgr->GetIntVariables();
        const auto it = ints.find(variable);
        return it != ints.end() ? it->second : -99;
    }

    // The name has to match the one the script's door block and the test's own scripts use. The
    // box is 0.1 thick, 1 wide and 2 high, around a node at (0, 3, 0).
    TsPlacedNode mGate{"3_gate_main<door>", "collision2d=box\r\ncollision3d=box\r\n",
                       KvVector3(0.0f, 3.0f, 0.0f),
                       KvBoundingBox(KvVector3(-0.05f, -0.5f, 0.0f), KvVector3(0.05f, 0.5f, 2.0f))};
    ScriptServerTap mTap;
};

// Runs to 1.75 s, saves, runs on to 3.5 s, then loads the save and runs the second half again.
// Both runs must end in the same bytes, so anything the script depends on but does not save would
// show up here.
TEST_F(ScriptServerGameTest, TheTrainingScriptFilesItsBlocksRunsFrameByFrameAndASaveHalfwayEndsTheSame) {
    LoadMission("training_yard.mis");
    ASSERT_TRUE(gOruScriptMgr->IsMissionScriptStarted()) << mLog.Text();
    // The gate exists on this map: its block is filed under the door's object.
    EXPECT_EQ(gOruScriptMgr->GetFiledBlocks(OruScriptMgr::kScriptEvent_DoorOpened).size(), 1u) << mLog.Text();
    EXPECT_EQ(gOruScriptMgr->GetFiledBlocks(OruScriptMgr::kScriptEvent_Timer).size(), 1u);
    EXPECT_TRUE(gOruScriptMgr->GetFiledBlocks(OruScriptMgr::kScriptEvent_FirstUpdate).empty())
        << "the load's frames ran it";
    // The start block: a flag, a count of the player's fire team by its loop, the called block's mark.
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_EQ(soldiers.size(), 2u) << mLog.Text();
    EXPECT_EQ(gOruScriptMgr->GetBoolVariables(), (std::map<int32_t, bool>{{1, true}}));
    // The loop's count has to agree with the two soldiers found above.
    EXPECT_EQ(Int(3), 2);
    EXPECT_EQ(Int(4), 7);
    EXPECT_EQ(Int(5), -99) << "no second has passed";

    Frames(35); // 1.75 s
    EXPECT_EQ(Int(5), 1);
    // Taken with no frame between it and the save command, so it is the state the file should
    // hold.
    const std::vector<uint8_t> saved = ScriptBytes();
    KvConsole* console = KvConsole::Get();
    ASSERT_NE(console, nullptr);
    ASSERT_TRUE(console->ExecuteText(false, "SaveGame script.sav"));
    Frames(35); // 3.5 s
    EXPECT_EQ(Int(5), 3) << "the kept timer block counts the seconds";
    const std::vector<uint8_t> ended = ScriptBytes();

    // Emptied first, so that a complaint about damage can only come from the load.
    mLog.Clear();
    ASSERT_TRUE(console->ExecuteText(false, "LoadGame script.sav"));
    EXPECT_FALSE(mLog.Contains("damaged")) << mLog.Text();
    // No frame runs between the command and this comparison, so the load has to be complete when
    // ExecuteText returns.
    EXPECT_EQ(ScriptBytes(), saved) << "the script manager comes back byte for byte";
    EXPECT_EQ(Int(5), 1);
    // The same number of frames as after the save: from 1.75 s to 3.5 s the timer passes seconds 2
    // and 3, taking the count from 1 to 3 again.
    Frames(35);
    EXPECT_EQ(Int(5), 3);
    EXPECT_EQ(ScriptBytes(), ended);
}

// Follows a loss from the wounds to the end of the mission: both soldiers die, the end countdown
// starts with a status line, and about three seconds later come the result and the request to
// change state.
TEST_F(ScriptServerGameTest, ThePlayersSoldiersFallingThroughTheirCasualtyReportsLoseTheMission) {
    LoadMission("training_yard.mis");
    Frames(2);
    Tap({kMsgID_StatusLine, kMsgID_MissionResult, kMsgID_StateChangeRequest});
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_EQ(soldiers.size(), 2u) << mLog.Text();
    // The rules manager finds each soldier's place through the simulation.
    for (SimHuman* soldier : soldiers) {
        const IOruRulesSoldier* member = gIOruSimulationMgr->GetSimHumanOrVehicle(soldier->GetId());
        // The cast gives the soldier's address as the rules' interface, so this checks that the
        // lookup returned the very same object.
        ASSERT_EQ(member, static_cast<const IOruRulesSoldier*>(soldier));
        EXPECT_EQ(member->GetFireTeamIndex(), soldier->GetTeamIndex());
    }
    // A frame after each wound lets one casualty be dealt with before the next is posted.
    for (SimHuman* soldier : soldiers) {
        // The soldier's own report of a killing wound to the head.
        soldier->PostWound(7, 5, soldier->GetWorldPosition(), KvVector3(1.0f, 0.0f, 0.0f),
                           soldier->RandomHeadDeathMotion());
        RunFrame();
    }
    EXPECT_TRUE(gOruScriptMgr->IsEndCountdownActive()) << mLog.Text();
    // 3.5 s, enough for the three-second countdown to run out.
    Frames(70);
    std::vector<ScriptServerTap::Seen> seen;
    for (const ScriptServerTap::Seen& s : mTap.mSeen) {
        // Keeps each result and state change, but of the status lines only the one whose first
        // parameter is (38 << 20) + 390, or 0x2600186. Other notices may come in between and would
        // upset the count of three.
        if (s.mId != kMsgID_StatusLine || s.mWord == (38u << 20) + 390u) {
            seen.push_back(s);
        }
    }
    ASSERT_EQ(seen.size(), 3u) << mLog.Text();
    EXPECT_EQ(seen[0].mId, kMsgID_StatusLine);
    EXPECT_EQ(seen[1].mId, kMsgID_MissionResult);
    // 2 for a loss, where the winning test below expects 1.
    EXPECT_EQ(seen[1].mWord, 2u);
    // The tolerance is a little over one 0.05 s frame, as messages are only stamped with the time
    // of the frame they arrive in.
    EXPECT_NEAR(seen[1].mTime - seen[0].mTime, 3.0f, 0.06f);
    EXPECT_EQ(seen[2].mId, kMsgID_StateChangeRequest);
    // The top byte of the state word tells which state is asked for; the lower 24 bits are not
    // compared.
    EXPECT_EQ(seen[2].mWord >> 24, 7u);
    EXPECT_EQ(gKvGameStateView->GetGameState() >> 24, 7u) << "the state manager left the mission";
}

// The winning counterpart of the test above: reaching the start zone completes objective 1 and
// starts the countdown, although objective 2 is still open.
TEST_F(ScriptServerGameTest, TheTrainingScriptsObjectivesReachTheRulesAndItsFireTeamInTheStartZoneWins) {
    LoadMission("training_yard.mis");
    Tap({kMsgID_StatusLine, kMsgID_MissionResult, kMsgID_StateChangeRequest});
    // The start block added both objectives, neither done yet.
    ASSERT_EQ(gOruRulesMgr->GetObjectiveCount(), 2u) << mLog.Text();
    EXPECT_EQ(gOruRulesMgr->GetObjectiveState(1), 0);
    EXPECT_EQ(gOruRulesMgr->GetObjectiveState(2), 0);
    // This server sets its soldiers down anywhere: the fire team walks into the start zone, and
    // the first look at the places, past one second, finds it there.
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_EQ(soldiers.size(), 2u) << mLog.Text();
    for (size_t i = 0; i < soldiers.size(); ++i) {
        // Places them at (-7, -7) and (-8, -7), one unit apart so that they do not share a spot.
        ASSERT_TRUE(soldiers[i]->TeleportTo(KvVector3(-7.0f - static_cast<float>(i), -7.0f, 0.0f)));
    }
    // 1.5 s, long enough to pass the one-second look but too short for the three-second countdown
    // to end.
    Frames(30);
    EXPECT_EQ(gOruRulesMgr->GetObjectiveState(1), 1) << mLog.Text();
    EXPECT_EQ(gOruRulesMgr->GetObjectiveState(2), 0);
    ASSERT_TRUE(gOruScriptMgr->IsEndCountdownActive());
    Frames(70);
    std::vector<ScriptServerTap::Seen> seen;
    for (const ScriptServerTap::Seen& s : mTap.mSeen) {
        // Status lines are picked by caption here: those recorded without one have caption 0 and
        // are skipped.
        if (s.mId != kMsgID_StatusLine || s.mCaption != 0) {
            seen.push_back(s);
        }
    }
    ASSERT_EQ(seen.size(), 3u) << mLog.Text();
    // This is (38 << 20) + 388, two below the number the loss's line carries.
    EXPECT_EQ(seen[0].mCaption, 0x2600184u) << "the completed objective's line";
    // All bits set, unlike the loss's line: here the wording comes as the string in parameter 1.
    EXPECT_EQ(seen[0].mWord, 0xFFFFFFFFu);
    EXPECT_EQ(seen[0].mText, "Open the gate");
    // The notices' box showed the line, its second text by the caption's id; it closed itself
    // once its three seconds were up.
    ASSERT_NE(gOruUIMgr, nullptr);
    KvComponent* info = gOruUIMgr->GetRootContainer()->FindChildA("ACTION_INFO");
    ASSERT_NE(info, nullptr);
    // The texts are read after the box has closed, so closing it must leave them in the controls.
    const auto* text1 = dynamic_cast<const UITextBox*>(info->AsContainer()->FindChildA("TEXT1"));
    const auto* text2 = dynamic_cast<const UITextBox*>(info->AsContainer()->FindChildA("TEXT2"));
    ASSERT_NE(text1, nullptr);
    ASSERT_NE(text2, nullptr);
    EXPECT_EQ(TsUnits(text1->GetText()), u"Open the gate");
    KvWString caption;
    // The expected caption is fetched from the string manager by the same id, so the test does not
    // depend on its wording.
    EXPECT_EQ(TsUnits(text2->GetText()), TsUnits(GetStrMgr()->GetString(caption, 0x2600184u)));
    EXPECT_EQ(seen[1].mId, kMsgID_MissionResult);
    EXPECT_EQ(seen[1].mWord, 1u) << "won";
    EXPECT_NEAR(seen[1].mTime - seen[0].mTime, 3.0f, 0.06f);
    EXPECT_EQ(seen[2].mId, kMsgID_StateChangeRequest);
    EXPECT_EQ(seen[2].mWord >> 24, 7u);
}

// Checks first that nothing happens away from the campfire, then moves the team beside it and
// expects exactly one door order and one charge. It ends by closing the gate again with a small
// script of its own.
TEST_F(ScriptServerGameTest,
       TheFireTeamHiddenFromTheAIGathersAtTheFireAndTheScriptShowsItOpensTheGateAndArmsOne) {
    LoadMission("training_yard.mis");
    Tap({kMsgID_AddTriple, kMsgID_OperateDoor});
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_EQ(soldiers.size(), 2u) << mLog.Text();
    SimDoor* gate = FindObject<SimDoor>();
    ASSERT_NE(gate, nullptr);
    ASSERT_TRUE(gate->IsDoorClosed());
    for (SimHuman* soldier : soldiers) {
        EXPECT_EQ(soldier->mInAwareness, 0) << "the start block hid the fire team from the AI";
        // The soldier's id is added to y, so the two land on different spots.
        ASSERT_TRUE(
            soldier->TeleportTo(KvVector3(20.0f, 20.0f + static_cast<float>(soldier->GetId()), 0.0f)));
    }
    // 1.5 s covers at least one look at the places, so the silence below means the team was looked
    // for and not found.
    Frames(30);
    EXPECT_TRUE(mTap.mSeen.empty()) << "away from the fire nothing happens";
    EXPECT_EQ(soldiers[0]->mInAwareness, 0);

    // The campfire is the script's place 3; the fire team gathers beside it.
    ScriptLocation fire;
    ASSERT_TRUE(gOruScriptMgr->ResolveLocation(3, fire));
    const KvVector3 centre = fire.GetCentre();
    // This soldier stands 1 unit from the centre and the other about 2.24, the root of 2² + 1², so
    // there is no tie over who is nearest.
    ASSERT_TRUE(soldiers[0]->TeleportTo(KvVector3(centre.x + 1.0f, centre.y, 0.0f)));
    ASSERT_TRUE(soldiers[1]->TeleportTo(KvVector3(centre.x + 2.0f, centre.y + 1.0f, 0.0f)));
    Frames(25);
    for (SimHuman* soldier : soldiers) {
        EXPECT_EQ(soldier->mInAwareness, 1) << "shown to the AI again";
    }
    // The order matters as well as the number: the gate's order has to arrive before the charge is
    // given.
    ASSERT_EQ(mTap.mSeen.size(), 2u) << mLog.Text();
    EXPECT_EQ(mTap.mSeen[0].mId, kMsgID_OperateDoor);
    EXPECT_EQ(mTap.mSeen[0].mObject, gate->GetId());
    EXPECT_EQ(mTap.mSeen[0].mWord, 1u) << "to open";
    EXPECT_EQ(mTap.mSeen[1].mId, kMsgID_AddTriple);
    EXPECT_EQ(mTap.mSeen[1].mObject, soldiers[0]->GetId()) << "the nearest to the fire";
    EXPECT_EQ(mTap.mSeen[1].mWord, 3u);
    ASSERT_EQ(gOruRulesMgr->GetTripleCount(), 1u) << "the rules list the charge given";

    // The gate swings open and the script hears it; the open gate and the listed charge send
    // nothing more.
    Frames(60);
    EXPECT_FALSE(gate->IsDoorClosed()) << mLog.Text();
    EXPECT_NE(gate->mOpen, 0);
    EXPECT_EQ(gOruRulesMgr->GetObjectiveState(1), 1) << "the gate's objective";
    // Still the two from before. Three more seconds with the team beside the fire must not repeat
    // either order.
    EXPECT_EQ(mTap.mSeen.size(), 2u);
    EXPECT_EQ(gOruRulesMgr->GetTripleCount(), 1u);

    // A script that closes the gate: its 423 is the door's own to hear.
    OruCompiledScriptWriter close;
    // The operand comes before the action that takes it: 30 is pushed on the stack, then action 52
    // runs with it.
    close.AddBlock(-1, OruScriptMgr::kScriptEvent_FirstUpdate, {},
                   {{KvScriptMgr::kCode_Integer, 30}, {KvScriptMgr::kCode_Action, 52}});
    ASSERT_TRUE(gOruScriptMgr->LoadCompiledScript(close.Letters().c_str()));
    // Queued by hand instead of waiting for its event. Taking the first block relies on the load
    // having put this script's only block there.
    gOruScriptMgr->QueueBlock(*gOruScriptMgr->GetBlocks().begin());
    Frames(60);
    EXPECT_TRUE(gate->IsDoorClosed()) << mLog.Text();
}

// One hand-made block acts on a soldier and on the gate, and the tapped messages are then counted
// to tell what was sent from what took effect. The second half shows that the invulnerability was
// what kept a wound from the soldier.
TEST_F(ScriptServerGameTest, ASoldierIgnoresBeingDestroyedAndTheGateBreaksOnceThoughDestroyedTwice) {
    LoadMission("training_yard.mis");
    Frames(2);
    const std::vector<SimHuman*> soldiers = Soldiers();
    ASSERT_EQ(soldiers.size(), 2u) << mLog.Text();
    SimDoor* gate = FindObject<SimDoor>();
    ASSERT_NE(gate, nullptr);
    Tap({kMsgID_DestroyObject, kMsgID_RemoveFromWorld, kMsgID_SetAttachedLight});
    // Actor 5 the first soldier, 6 the gate: made invulnerable, destroyed, an effect on the gate,
    // and the gate destroyed by its name twice.
    OruCompiledScriptWriter script;
    // String 1 is what the two kCode_String entries below refer to, so it has to be the gate's
    // exact name.
    script.AddString(1, "3_gate_main<door>");
    script.AddBlock(-1, OruScriptMgr::kScriptEvent_FirstUpdate, {},
                    {{KvScriptMgr::kCode_Integer, 5},
                     {KvScriptMgr::kCode_Action, 35},
                     {KvScriptMgr::kCode_Integer, 5},
                     {KvScriptMgr::kCode_Action, 127},
                     {KvScriptMgr::kCode_Integer, 6},
                     {KvScriptMgr::kCode_Action, 142},
                     {KvScriptMgr::kCode_String, 1},
                     {KvScriptMgr::kCode_Action, 53},
                     {KvScriptMgr::kCode_String, 1},
                     {KvScriptMgr::kCode_Action, 53}});
    ASSERT_TRUE(gOruScriptMgr->LoadCompiledScript(script.Letters().c_str()));
    // The ids are bound after the load, and bound again after the second script below, so the test
    // does not rely on their surviving a load.
    gOruScriptMgr->GetObjectIds()[5] = soldiers[0]->GetId();
    gOruScriptMgr->GetObjectIds()[6] = gate->GetId();
    gOruScriptMgr->QueueBlock(*gOruScriptMgr->GetBlocks().begin());
    Frames(3);
    EXPECT_FALSE(soldiers[0]->PassesDamageGate()) << "invulnerable";
    EXPECT_FALSE(soldiers[0]->IsDead()) << "a soldier does nothing with being destroyed";
    EXPECT_FALSE(soldiers[0]->IsRemoved());
    EXPECT_TRUE(gate->IsDestroyed()) << mLog.Text();
    // Counts over everything recorded since the tap was set, so later calls include earlier
    // messages of that id.
    const auto count = [this](uint16_t id) {
        return std::count_if(mTap.mSeen.begin(), mTap.mSeen.end(),
                             [id](const ScriptServerTap::Seen& s) { return s.mId == id; });
    };
    // One for the soldier from action 127 and two for the gate from action 53. Both of the gate's
    // are sent, yet it leaves the world only once.
    EXPECT_EQ(count(kMsgID_DestroyObject), 3);
    EXPECT_EQ(count(kMsgID_SetAttachedLight), 1);
    EXPECT_EQ(count(kMsgID_RemoveFromWorld), 1) << "the broken gate leaves the world once";
    EXPECT_FALSE(mLog.Contains("HandleAttachedLight")) << "the effect on a gate is nothing, quietly";

    // Vulnerable again, a killing fall reports him.
    Tap({kMsgID_SoldierCasualty});
    // The same wound is posted again further down, so only the change made by action 36 can
    // explain the different outcome.
    soldiers[0]->PostFallWound(15, false);
    Frames(1);
    EXPECT_EQ(count(kMsgID_SoldierCasualty), 0) << "no hit reaches him while he is invulnerable";
    OruCompiledScriptWriter vulnerable;
    vulnerable.AddBlock(-1, OruScriptMgr::kScriptEvent_FirstUpdate, {},
                        {{KvScriptMgr::kCode_Integer, 5}, {KvScriptMgr::kCode_Action, 36}});
    ASSERT_TRUE(gOruScriptMgr->LoadCompiledScript(vulnerable.Letters().c_str()));
    gOruScriptMgr->GetObjectIds()[5] = soldiers[0]->GetId();
    gOruScriptMgr->QueueBlock(*gOruScriptMgr->GetBlocks().begin());
    // The queued block needs a frame to run; a wound posted before it would still meet an
    // invulnerable soldier.
    Frames(1);
    ASSERT_TRUE(soldiers[0]->PassesDamageGate());
    soldiers[0]->PostFallWound(15, false);
    Frames(1);
    // Exactly one report, from the second wound: the first was dropped and not held back until he
    // became vulnerable.
    EXPECT_EQ(count(kMsgID_SoldierCasualty), 1);
}

} // namespace
