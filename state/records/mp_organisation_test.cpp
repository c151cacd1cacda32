/*
 * Pins the stored layout and the editing rules of the multiplayer organisation records with
 * GoogleTest. Expected streams are built by hand and compared as hex with what Write produces, or
 * fed to Read to see what a record keeps. BuildOrgCompany fills the company that several tests
 * start from, so changing its objects, player slots or flags shifts the numbers those tests
 * expect. The last two tests feed bad counts and check both the reader's state and the contents
 * left in the record.
 */
#include "state/records/mp_organisation.h"

#include <gtest/gtest.h>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/foundation/byte_builder.h"
#include "testsupport/foundation/log_capture.h"

namespace {

// Strings are stored as a 32-bit length that counts the closing zero, then the characters, then
// that zero: "P" gives length 2, the letter and a 0 byte.
TsBytes& OrgStr(TsBytes& b, const char* text) {
    const std::string s(text);
    return b.U32(static_cast<uint32_t>(s.size() + 1)).Str(s).U8(0);
}

// Needs nothing from the record but a Write member, so teams, platoons and companies can all go
// through it.
template <typename Record> std::vector<uint8_t> OrgBytes(const Record& record) {
    KvBinaryWriter out;
    record.Write(out);
    return out.Take();
}

// Two platoons, the first with two teams; slots, masks, a leader and entries set. Names are no
// shorter than "Uninitialized": a child is read into a record of that name, whose buffer a shorter
// name would reuse, so only such names come back with their stored capacity.
void BuildOrgCompany(MPCompanyRecord& company) {
    company.mName = "Alpha Company";
    company.mFlag = 1;
    company.mValueA = 11;
    company.mValueB = 22;
    company.mValueC = 3;
    company.AddPlatoon(KvString("First Platoon Alpha"));
    company.AddPlatoon(KvString("Second Platoon Bravo"));
    MPPlatoonRecord* first = company.GetPlatoon(0);
    first->AddTeam(KvString("Red Fire Team One"));
    first->AddTeam(KvString("Blue Fire Team Two"));
    first->mValueA = 500;
    first->mValueB = 2;
    // The fields are platoon, fire team, slot index, object, player slot, add to masks, set
    // leader. This call appends object 500 to the first team, puts player 4 into masks 1 and 3 and
    // makes 4 the leader. With false as the second argument the index is ignored, so 501 lands
    // behind 500 although it also names index 0. The platoon and team must already exist.
    company.SetTeamSlot({0, 0, 0, 500, 4, 1, 1}, false);
    company.SetTeamSlot({0, 0, 0, 501, 5, 1, 0}, false);
    // Player slot 63 uses the top bit, so a mask cut to fewer than 64 bits would show up.
    company.SetTeamSlot({0, 1, 0, 502, 63, 1, 0}, false);
    first->GetTeam(1)->SetSlotMarked(0, 502, 1);
    company.AddToPlatoonMask(7, 1, 5);
    company.AddEntry(900);
    company.AddEntry(901);
    // Two entries were added and one flag goes from 1 to 0, which leaves mPendingEntries at 1.
    company.SetEntryFlag(1, 901, 0);
}

} // namespace

TEST(MPOrganisationTest, NewPlatoonLayout) {
    MPPlatoonRecord platoon;
    TsBytes b;
    OrgStr(b, "Uninitialized").U32(0).U8(6);
    for (int k = 0; k < 6; ++k) {
        b.U64(0);
    }
    // The leader is an int8_t but takes 32 bits in the stream with its sign kept, so -1 is
    // 0xFFFFFFFF.
    b.U32(0xFFFFFFFF).I32(0).I32(-1); // leader, value B, value A
    EXPECT_EQ(TsHex(OrgBytes(platoon)), TsHex(b));
}

TEST(MPOrganisationTest, EmptyCompanyLayout) {
    MPCompanyRecord company;
    company.mFlag = 1;
    company.mValueA = 7;
    TsBytes b;
    // Value A comes straight after the flag and value C last, at its default 5; the four words
    // between are zero for a company without platoons or entries.
    OrgStr(b, "Uninitialized").U8(1).U32(7).U32(0).U32(0).U32(0).U32(0).U32(5);
    EXPECT_EQ(TsHex(OrgBytes(company)), TsHex(b));
}

TEST(MPOrganisationTest, TeamLayout) {
    MPTeamRecord team(KvString("Red Fire Team One"));
    team.AppendSlot(42);
    team.AppendSlot(-7);
    team.SetSlotActive(1, -7, 0);
    TsBytes b;
    // A slot takes six bytes: object id, active byte, marked byte. Clearing only the active flag
    // of the second slot shows which byte is which.
    OrgStr(b, "Red Fire Team One").U32(2).I32(42).U8(1).U8(0).I32(-7).U8(0).U8(0);
    EXPECT_EQ(TsHex(OrgBytes(team)), TsHex(b));
}

TEST(MPOrganisationTest, CompanyRoundTripsByteForByte) {
    MPCompanyRecord company;
    BuildOrgCompany(company);
    std::vector<uint8_t> bytes = OrgBytes(company);

    MPCompanyRecord read;
    KvBinaryReader in(bytes.data(), bytes.size());
    read.Read(in);
    ASSERT_TRUE(in.Ok());
    // Catches a Read that takes fewer bytes than Write produced.
    EXPECT_TRUE(in.AtEnd());
    EXPECT_EQ(TsHex(OrgBytes(read)), TsHex(bytes));

    const MPPlatoonRecord* platoon = read.GetPlatoon(0);
    ASSERT_NE(platoon, nullptr);
    EXPECT_EQ(platoon->mLeader, 4);
    // Players 4, 5 and 63 come from the three SetTeamSlot calls; bits are set per platoon,
    // whichever of its teams the member joined.
    EXPECT_EQ(platoon->mMasks[1], (uint64_t{1} << 4) | (uint64_t{1} << 5) | (uint64_t{1} << 63));
    EXPECT_EQ(platoon->mMasks[3], platoon->mMasks[1]);
    EXPECT_EQ(read.GetPlatoonMask(1, 5), uint64_t{1} << 7);
    EXPECT_EQ(read.mPendingEntries, 1u);
    // The second platoon's mask 1 is empty, so this holds only if the platoon masks are joined by
    // OR; an AND would give zero.
    EXPECT_EQ(read.GetCombinedMask(1), platoon->mMasks[1]);
}

TEST(MPOrganisationTest, ReadAppendsBehindExistingChildren) {
    MPCompanyRecord source;
    BuildOrgCompany(source);
    std::vector<uint8_t> bytes = OrgBytes(source);

    MPCompanyRecord target;
    target.AddPlatoon(KvString("Held"));
    KvBinaryReader in(bytes.data(), bytes.size());
    target.Read(in);
    // One platoon held plus two read makes three, and the held one keeps index 0.
    ASSERT_EQ(target.GetPlatoonCount(), 3);
    EXPECT_STREQ(target.GetPlatoon(0)->mName.Chars(), "Held");
    EXPECT_STREQ(target.GetPlatoon(1)->mName.Chars(), "First Platoon Alpha");
}

TEST(MPOrganisationTest, FlagChangesNeedAMatchingSlotAndANewValue) {
    MPCompanyRecord company;
    BuildOrgCompany(company);
    struct Case {
        const char* name;
        int32_t index;
        uint32_t object;
        uint8_t value;
        bool changed;
    };
    const Case entryCases[] = {{"past the end", 2, 900, 0, false},
                               {"negative", -1, 900, 0, false},
                               {"other object", 0, 901, 0, false},
                               {"same value", 0, 900, 1, false},
                               {"change", 0, 900, 0, true}};
    // The cases share one company and run in order: the refused ones must leave entry 0 at flag 1,
    // or the final change would not count as one. Pending entries stay at 1 until that case takes
    // them to 0.
    for (const Case& c : entryCases) {
        const uint32_t pending = company.mPendingEntries;
        EXPECT_EQ(company.SetEntryFlag(c.index, c.object, c.value), c.changed) << c.name;
        EXPECT_EQ(company.mPendingEntries, c.changed ? pending - 1 : pending) << c.name;
    }

    const Case slotCases[] = {{"past the end", 2, 500, 0, false},
                              {"other object", 0, 501, 0, false},
                              {"same value", 0, 500, 1, false},
                              {"change", 0, 500, 0, true}};
    for (const Case& c : slotCases) {
        EXPECT_EQ(company.SetSlotActive(0, 0, c.index, static_cast<int32_t>(c.object), c.value), c.changed)
            << c.name;
    }
    // Object 500 is inactive by now, so value 1 would be a real change if a wrong index reached
    // it; the refusal comes from the missing platoon or team.
    EXPECT_FALSE(company.SetSlotActive(5, 0, 0, 500, 1));
    EXPECT_FALSE(company.SetSlotActive(0, 2, 0, 500, 1));
}

TEST(MPOrganisationTest, MaskQueriesOutsideThePlatoonsAnswerZero) {
    MPCompanyRecord company;
    BuildOrgCompany(company);
    // The company has two platoons and each has six masks, so platoon 2 and mask 6 are the first
    // indices past the end.
    EXPECT_EQ(company.GetPlatoonMask(2, 1), 0u);
    EXPECT_EQ(company.GetPlatoonMask(-1, 1), 0u);
    EXPECT_EQ(company.GetPlatoonMask(0, 6), 0u);
    EXPECT_EQ(MPCompanyRecord().GetCombinedMask(1), 0u);

    // The fixture leaves mask 2 empty in both platoons, so every bit seen below comes from these
    // calls.
    company.AddToAllPlatoonMasks(9, 2);
    EXPECT_EQ(company.GetCombinedMask(2), uint64_t{1} << 9);
    EXPECT_EQ(company.GetPlatoonMask(1, 2), uint64_t{1} << 9);
    company.RemoveFromPlatoonMask(9, 0, 2);
    EXPECT_EQ(company.GetPlatoonMask(0, 2), 0u);
    company.RemoveFromAllPlatoonMasks(9, 2);
    EXPECT_EQ(company.GetCombinedMask(2), 0u);
    // Slots without a bit change nothing.
    company.AddToAllPlatoonMasks(64, 2);
    // 64 and -1 lie just outside the 0 to 63 range of a 64-bit mask.
    company.AddToAllPlatoonMasks(-1, 2);
    EXPECT_EQ(company.GetCombinedMask(2), 0u);
}

TEST(MPOrganisationTest, TeamSlotPlacement) {
    MPCompanyRecord company;
    BuildOrgCompany(company);
    MPTeamRecord* red = company.GetPlatoon(0)->GetTeam(0);
    ASSERT_EQ(red->mSlots.GetCount(), 2);

    // Without use index a slot is appended even when the index names an existing one.
    company.SetTeamSlot({0, 0, 0, 600, 8, 0, 0}, false);
    EXPECT_EQ(red->mSlots.GetCount(), 3);
    EXPECT_EQ(red->mSlots[0].mObjectId, 500);
    EXPECT_EQ(red->mSlots[2].mObjectId, 600);

    // With use index the object at slot 1 is replaced, 501 by 601, and the count stays 3.
    company.SetTeamSlot({0, 0, 1, 601, 8, 0, 0}, true);
    EXPECT_EQ(red->mSlots.GetCount(), 3);
    EXPECT_EQ(red->mSlots[1].mObjectId, 601);
    EXPECT_EQ(company.GetPlatoon(0)->mMasks[1] & (uint64_t{1} << 8), 0u);

    // A missing fire team still sets the leader and adds the player to the platoon's masks of
    // modes 1 and 3; a missing platoon changes nothing.
    company.SetTeamSlot({1, 3, 0, 602, 9, 1, 1}, false);
    EXPECT_EQ(company.GetPlatoon(1)->mLeader, 9);
    EXPECT_EQ(company.GetPlatoon(1)->mMasks[1], uint64_t{1} << 9);
    EXPECT_EQ(company.GetPlatoon(1)->mMasks[3], uint64_t{1} << 9);
    EXPECT_EQ(company.GetPlatoon(1)->mMasks[2], 0u);
    company.SetTeamSlot({2, 0, 0, 603, 10, 1, 1}, false);
    EXPECT_EQ(company.GetPlatoonCount(), 2);
}

TEST(MPOrganisationTest, DamagedStreamsAreRefusedWithoutOverrun) {
    struct Case {
        const char* name;
        TsBytes bytes;
    };
    // One mask more than the record has room for, all bits set, so any mask taken over would show
    // in the check of mMasks[5].
    TsBytes sevenMasks;
    OrgStr(sevenMasks, "P").U32(0).U8(7);
    for (int k = 0; k < 7; ++k) {
        sevenMasks.U64(~uint64_t{0});
    }
    sevenMasks.I32(1).I32(0).I32(0);
    TsBytes hugeTeams;
    OrgStr(hugeTeams, "P").U32(0x7FFFFFFF).Zeros(64);
    TsBytes shortMasks;
    // Promises six masks but carries only one.
    OrgStr(shortMasks, "P").U32(0).U8(6).U64(1);

    const Case cases[] = {{"seven masks", sevenMasks}, {"huge team count", hugeTeams}, {"short", shortMasks}};
    for (const Case& c : cases) {
        TsLogCapture log;
        MPPlatoonRecord platoon;
        KvBinaryReader in(c.bytes.Data(), c.bytes.Size(), "saved state");
        platoon.Read(in);
        EXPECT_TRUE(in.Failed()) << c.name;
        EXPECT_EQ(platoon.GetTeamCount(), 0) << c.name;
        EXPECT_EQ(platoon.mMasks[5], 0u) << c.name;
    }

    TsLogCapture log;
    TsBytes hugeSlots;
    // Twelve bytes would hold two whole slots, yet none may be kept: the count of a million is
    // refused as a whole.
    OrgStr(hugeSlots, "T").U32(1000000).Zeros(12);
    MPTeamRecord team;
    KvBinaryReader in(hugeSlots.Data(), hugeSlots.Size(), "saved state");
    team.Read(in);
    EXPECT_TRUE(in.Failed());
    EXPECT_EQ(team.mSlots.GetCount(), 0);
    // The log line quotes the stream name that was given to the reader.
    EXPECT_TRUE(log.Contains("MPTeamRecord in [saved state]"));
}

TEST(MPOrganisationTest, NegativeCountsReadNothing) {
    TsBytes b;
    OrgStr(b, "T").I32(-3);
    MPTeamRecord team;
    // The slot held before is dropped although the count is negative: a team's slots are replaced
    // by a read, while a company's platoons are appended to.
    team.AppendSlot(1);
    KvBinaryReader in(b.Data(), b.Size());
    team.Read(in);
    EXPECT_TRUE(in.Ok());
    EXPECT_EQ(team.mSlots.GetCount(), 0);

    TsBytes c;
    // After the two negative counts the remaining words must still be read from their places, so
    // value C comes out as 2.
    OrgStr(c, "C").U8(0).U32(0).U32(0).I32(-1).I32(-5).U32(1).U32(2);
    MPCompanyRecord company;
    company.AddEntry(5);
    KvBinaryReader cin(c.Data(), c.Size());
    company.Read(cin);
    EXPECT_TRUE(cin.Ok());
    EXPECT_TRUE(cin.AtEnd());
    EXPECT_EQ(company.GetPlatoonCount(), 0);
    EXPECT_EQ(company.mEntries.GetCount(), 0);
    EXPECT_EQ(company.mValueC, 2u);
}
