/*
 * Checks the placed entries through a whole SetupFile, as text in and text out. A table gives list
 * contents with the exact lines expected back, and that output is read and written once more to
 * show that it is stable. Further tests look at values the writer drops on purpose, at notes,
 * which go through the Editor element instead of the Engine sections, and at the order of
 * sections. The last one also separates what ClearForcesAndNotes removes from what stays until
 * Clear.
 */
#include "data/mission/setup_placed_entries.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "data/mission/setup_file.h"
#include "testsupport/data/setup_test_support.h"

namespace {

// One row of the table. mIn may use any attribute order, capitals or number format, while mOut
// must be exactly what the writer produces, with its two tabs and line ends.
struct PlacedCase {
    const char* mList;
    const char* mIn;  // entry elements inside the list
    const char* mOut; // the list's entry lines as written, or empty for no list at all
};

// Every list as the file gives it and as the writer writes it; what is written reads back to the
// same text.
const PlacedCase kPlacedCases[] = {
    {"RoomList",
     "<Room VaskId = \"3\" Room = \"12\" EnvTag = \"5\" Cold = \"1\"/><Room Room = \"13\" EnvTag = \"0\"/>"
     "<Room Room = \"14\" EnvTag = \"0\" Cold = \"1\"/><Room Room = \"15\"/>",
     "\t\t<Room Room = \"12\" EnvTag = \"5\" Cold = \"1\"/>\n"
     "\t\t<Room Room = \"14\" EnvTag = \"0\" Cold = \"1\"/>\n"
     "\t\t<Room Room = \"15\" EnvTag = \"19\"/>\n"},
    {"RoomList", "<Room Room = \"13\" EnvTag = \"0\" Cold = \"yes\"/>", ""},
    {"DoorList",
     "<Door Name = \"n\" Door = \"gate_a\" VaskId = \"8\" ScriptId = \"80\" Locked = \"1\" Barred = \"1\"/>"
     "<Door Door = \"gate_b\" Locked = \"true\"/><Door/>",
     "\t\t<Door Door = \"gate_a\" VaskId = \"8\" ScriptId = \"80\" Locked = \"1\" Barred = \"1\"/>\n"
     "\t\t<Door Door = \"gate_b\" VaskId = \"0\" ScriptId = \"0\"/>\n"
     "\t\t<Door Door = \"\" VaskId = \"0\" ScriptId = \"0\"/>\n"},
    {"ObjectList",
     "<Object VaskId = \"20\" ScriptId = \"21\" Name = \"MG\" File = \"\\Data\\Equip\\MG42.gun\" "
     "SecondaryFile = \"Tripod.POB\" Pos = \"1;2;3;\" Lvl = \"1\" Facing = \"1.5\" Height = \"0.5\" Time = "
     "\"2\" Motion = \"Sit.ANM\" Removable = \"1\" ObjectKind = \"3\"/>"
     "<Object File = \"crate.pob\" Facing = \"0.0000001\" Grounded = \"0\" Height = \"7\"/>",
     "\t\t<Object VaskId = \"20\" ScriptId = \"21\" Name = \"MG\" File = \"\\data\\equip\\mg42.gun\" "
     "SecondaryFile = \"tripod.pob\" Pos = \"1.00;2.00;3.00;\" Lvl = \"1\" Facing = \"1.50\" Time = \"2.00\" "
     "Motion = \"sit.anm\" Removable = \"1\" Height = \"0.50\" Grounded = \"1\" ObjectKind = \"3\"/>\n"
     "\t\t<Object VaskId = \"0\" ScriptId = \"0\" Name = \"\" File = \"crate.pob\" Pos = \"0.00;0.00;0.00;\" "
     "Grounded = \"0\" ObjectKind = \"0\"/>\n"},
    {"EffectList",
     "<Effect VaskId = \"30\" ScriptId = \"31\" Name = \"smoke\" Type = \"fire_small_type1\" Pos = "
     "\"1;2;3;\" "
     "Lvl = \"2\" Facing = \"-1\" Height = \"0.25\" Room = \"4\" Startup = \"1\" Grounded = \"1\"/>"
     "<Effect Type = \"lighthalo_type3\" Height = \"9\"/>",
     "\t\t<Effect VaskId = \"30\" ScriptId = \"31\" Name = \"smoke\" Type = \"fire_small_type1\" Pos = "
     "\"1.00;2.00;3.00;\" Lvl = \"2\" Facing = \"-1.00\" Height = \"0.25\" Room = \"4\" Startup = \"1\" "
     "Grounded = \"1\"/>\n"
     "\t\t<Effect VaskId = \"0\" ScriptId = \"0\" Name = \"\" Type = \"lighthalo_type3\" Pos = "
     "\"0.00;0.00;0.00;\"/>\n"},
    {"StationList",
     "<Station VaskId = \"40\" ScriptId = \"5\" Pos0 = \"1;2;3;\" Pos1 = \"4;5;6;\" Lvl = \"1\" Interior = "
     "\"1\" Priority = \"0\" Platoon = \"2\"/><Station VaskId = \"41\" Priority = \"1\"/>",
     "\t\t<Station VaskId = \"40\" Pos0 = \"1.00;2.00;3.00;\" Pos1 = \"4.00;5.00;6.00;\" Lvl = \"1\" "
     "Interior = \"1\" Priority = \"0\" Platoon = \"2\"/>\n"
     "\t\t<Station VaskId = \"41\" Pos0 = \"0.00;0.00;0.00;\" Pos1 = \"0.00;0.00;0.00;\"/>\n"},
};

// Builds the full document around a row's entry lines. Empty entries mean that the list element
// itself is missing, as for the room with EnvTag 0 whose Cold = "yes" does not count as set.
std::string EngineLines(const char* list, const char* entries) {
    if (!*entries) {
        return "<Engine/>\n";
    }
    return std::string("<Engine>\n\t<") + list + ">\n" + entries + "\t</" + list + ">\n</Engine>\n";
}

} // namespace

TEST(SetupPlacedEntriesTest, EachListWritesWhatReadsBackTheSame) {
    for (const PlacedCase& c : kPlacedCases) {
        // Adds the row's input to a failure message, since all rows share the same assertions.
        SCOPED_TRACE(c.mIn);
        SetupFile setup;
        // The leading Other element must be skipped; if it were taken as an entry, an extra line
        // would appear in the output.
        ASSERT_TRUE(SetupReadEngine(setup, std::string("<Engine><") + c.mList + "><Other VaskId = \"99\"/>" +
                                               c.mIn + "</" + c.mList + "></Engine>"));
        const std::string out = EngineLines(c.mList, c.mOut);
        EXPECT_EQ(SetupWriteEngine(setup), out);
        // The second pass starts from the expected text and must reproduce it. The first pass may
        // drop or reformat values, but after that nothing changes any more.
        SetupFile again;
        ASSERT_TRUE(SetupReadEngine(again, out));
        EXPECT_EQ(SetupWriteEngine(again), out);
    }
}

TEST(SetupPlacedEntriesTest, WhatTheWriterLeavesOutComesBackAtItsDefault) {
    SetupFile setup;
    // Rows are picked by position: 0 is the first RoomList row, 4 the EffectList and 3 the
    // ObjectList. A row inserted ahead of them would shift these numbers.
    ASSERT_TRUE(SetupReadEngine(setup, std::string("<Engine><RoomList>") + kPlacedCases[0].mIn +
                                           "</RoomList><EffectList>" + kPlacedCases[4].mIn +
                                           "</EffectList><ObjectList>" + kPlacedCases[3].mIn +
                                           "</ObjectList></Engine>"));
    // All four rooms are held in memory, including room 13, which has EnvTag 0 and no Cold. That
    // one is only left out on writing.
    ASSERT_EQ(setup.mRooms.GetCount(), 4);
    EXPECT_EQ(setup.mRooms[0].mVaskId, 3);
    // Room 15 gave no EnvTag, so it has the default 19.
    EXPECT_EQ(setup.mRooms[3].mEnvTag, 19);
    EXPECT_EQ(setup.mObjects[1].mGrounded, 0);
    // The height of a floating object is read and kept; it gets lost only on the way out.
    EXPECT_EQ(setup.mObjects[1].mHeight, 7.0f);
    SetupFile again;
    // Sends everything through the written text once, so the differences between setup and again
    // are what the writer leaves out.
    ASSERT_TRUE(SetupReadEngine(again, SetupWriteEngine(setup)));
    // A room's id is not written.
    EXPECT_EQ(again.mRooms[0].mVaskId, 0);
    // An effect that is not grounded loses its height.
    EXPECT_EQ(again.mEffects[1].mHeight, 0.01f);
    // An object that floats stays afloat, though its height is not written.
    EXPECT_EQ(again.mObjects[1].mGrounded, 0);
    // The 7 read above was dropped, and a new object starts at 0.01.
    EXPECT_EQ(again.mObjects[1].mHeight, 0.01f);
    EXPECT_EQ(again.mObjects[0].mGrounded, 1);
    // A grounded object keeps its height, here 0.5 written as "0.50". The text has two decimals,
    // so a finer height would come back rounded.
    EXPECT_EQ(again.mObjects[0].mHeight, 0.5f);

    // An object element without attributes is grounded, of kind 0.
    SetupFile bare;
    ASSERT_TRUE(SetupReadEngine(bare, "<Engine><ObjectList><Object/></ObjectList></Engine>"));
    EXPECT_EQ(bare.mObjects[0].mGrounded, 1);
    EXPECT_EQ(bare.mObjects[0].mObjectKind, 0);
    EXPECT_EQ(bare.mObjects[0].mHeight, 0.01f);
}

namespace {

// Returns false only when the text does not parse or has no root. The result of ReadEditorElement
// is ignored on purpose of the tests here, which put a section into the Editor that it does not
// take.
bool ReadEditor(SetupFile& setup, const std::string& text) {
    KvXMLDocument document;
    std::istringstream in(text);
    if (!document.Load(in) || !document.GetRoot()) {
        return false;
    }
    for (const KvXMLTag* child = document.GetRoot()->mFirstChild; child; child = child->mNextSibling) {
        setup.ReadEditorElement(*child);
    }
    return true;
}

// The notes are added below a root made here, so a setup without notes yields just "<Editor/>".
std::string WriteEditor(const SetupFile& setup) {
    KvXMLDocument document("Editor");
    setup.WriteNoteList(*document.GetRoot());
    std::ostringstream out;
    document.Write(out);
    return out.str();
}

} // namespace

TEST(SetupPlacedEntriesTest, NotesLiveInTheEditorElement) {
    // Shows three kinds of note: one placed on level 2, one placed at the origin without text, and
    // one without a place. The last has lost the level 5 given in the input, because a level goes
    // out only with a position.
    const std::string written = "<Editor>\n"
                                "\t<NoteList>\n"
                                "\t\t<Note VaskId = \"1\" Text = \"Sniper &quot;here&quot;\" Pos = "
                                "\"1.00;2.00;3.00;\" Lvl = \"2\"/>\n"
                                "\t\t<Note VaskId = \"2\" Text = \"\" Pos = \"0.00;0.00;0.00;\"/>\n"
                                "\t\t<Note VaskId = \"3\" Text = \"no place\"/>\n"
                                "\t</NoteList>\n"
                                "</Editor>\n";
    SetupFile setup;
    // Note 1 lists Lvl before Pos and Text last, while the output has the writer's order, so the
    // reader does not depend on the order of attributes.
    ASSERT_TRUE(ReadEditor(setup, "<Editor><ZoneList><Zone/></ZoneList><NoteList>"
                                  "<Note VaskId = \"1\" ScriptId = \"4\" Lvl = \"2\" Pos = \"1;2;3;\" "
                                  "Text = \"Sniper &quot;here&quot;\"/>"
                                  "<Note VaskId = \"2\" Pos = \"0;0;0;\"/>"
                                  "<Note VaskId = \"3\" Text = \"no place\" Lvl = \"5\"/><Other/></NoteList>"
                                  "</Editor>"));
    // A ZoneList inside the Editor is passed over: zones do not enter a setup this way.
    EXPECT_EQ(setup.mZones.GetCount(), 0);
    ASSERT_EQ(setup.mNotes.GetCount(), 3);
    // Notes take only VaskId from the base, so the ScriptId of 4 in the input leaves no trace.
    EXPECT_EQ(setup.mNotes[0].mScriptId, 0);
    // The entity is decoded on reading and encoded again on writing; in memory the text holds
    // plain quotes.
    EXPECT_STREQ(setup.mNotes[0].mText.Chars(), "Sniper \"here\"");
    EXPECT_EQ(WriteEditor(setup), written);
    // Notes are not part of the engine sections.
    EXPECT_EQ(SetupWriteEngine(setup), "<Engine/>\n");
    // The engine reader refuses notes as well, so neither direction mixes them with the mission's
    // sections.
    EXPECT_FALSE(setup.ReadEngineElement(*NewXMLTag("NoteList")));

    SetupFile again;
    ASSERT_TRUE(ReadEditor(again, written));
    EXPECT_EQ(WriteEditor(again), written);
    EXPECT_EQ(WriteEditor(SetupFile()), "<Editor/>\n");
}

TEST(SetupPlacedEntriesTest, SectionsAreWrittenInTheirOrderAndOnlyTheMapsItemsSurviveClearingTheForces) {
    SetupFile setup;
    // The sections stand in exactly the reverse of the order expected below, so a writer that
    // merely followed the input would fail.
    ASSERT_TRUE(SetupReadEngine(setup, "<Engine>"
                                       "<DefaultPlanList><DefaultPlan VaskId = \"1\"/></DefaultPlanList>"
                                       "<StationList><Station/></StationList>"
                                       "<EffectList><Effect/></EffectList>"
                                       "<ObjectList><Object/></ObjectList>"
                                       "<DoorList><Door/></DoorList>"
                                       "<RoomList><Room Cold = \"1\"/></RoomList>"
                                       "<SoundList><Sound/></SoundList>"
                                       "<WaypointList><Waypoint/></WaypointList>"
                                       "<PlanList><Plan/></PlanList>"
                                       "<ZoneList><Zone/></ZoneList>"
                                       "<Units><Company/></Units>"
                                       "</Engine>"));
    // Added by hand because the engine reader does not take notes. It must not show up in the
    // section order, and it gives the clearing step a note to remove.
    SetupFileNoteEntry note;
    setup.mNotes.Add(note);
    std::string order;
    {
        // Parses the output again and collects the names of the root's children, so the check
        // depends only on the sections and not on their contents.
        const std::string written = SetupWriteEngine(setup);
        KvXMLDocument document;
        std::istringstream in(written);
        ASSERT_TRUE(document.Load(in));
        for (const KvXMLTag* child = document.GetRoot()->mFirstChild; child; child = child->mNextSibling) {
            order += std::string(child->mName.Chars()) + " ";
        }
    }
    // A new section needs its place in this list. The text ends in a space because one follows
    // each name.
    EXPECT_EQ(order, "Units ZoneList PlanList WaypointList SoundList RoomList DoorList ObjectList EffectList "
                     "StationList DefaultPlanList ");

    // Removes companies, plans, waypoints, stations, default plans and notes. Zones, sounds,
    // rooms, doors, objects and effects belong to the map and must remain, one of each here.
    setup.ClearForcesAndNotes();
    EXPECT_EQ(setup.mCompanies.GetCount() + setup.mPlans.GetCount() + setup.mWaypoints.GetCount() +
                  setup.mStations.GetCount() + setup.mDefaultPlans.GetCount() + setup.mNotes.GetCount(),
              0);
    EXPECT_EQ(setup.mZones.GetCount(), 1);
    EXPECT_EQ(setup.mSounds.GetCount(), 1);
    EXPECT_EQ(setup.mRooms.GetCount(), 1);
    EXPECT_EQ(setup.mDoors.GetCount(), 1);
    EXPECT_EQ(setup.mObjects.GetCount(), 1);
    EXPECT_EQ(setup.mEffects.GetCount(), 1);

    // Clear also removes the map's items, so no section is left to write.
    setup.Clear();
    EXPECT_EQ(SetupWriteEngine(setup), "<Engine/>\n");
}
