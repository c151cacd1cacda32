/*
 * Checks that a loaded kit restriction files its entries under platoons and answers actor and kit
 * queries from them. The tests load XML text through the shared fixture, then look at the entries
 * directly or ask through IOruRulesKitRestriction. One sample document, kPlatoons, feeds four of
 * the tests, so a change to its actors or their order shifts the indices and defaults they expect.
 * Smaller texts cover capital prefixes, a load without a name and a load that fails.
 */
#include "data/files/kit_restriction.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"

namespace {

// An unset string can give a null Chars(), and std::string must not be built from a null pointer.
std::string KitStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// Seven children, numbered 0 to 6 as the tests use them: rifleman, leader, Spare, breacher,
// civilian, sniper, empty. The two platoon 2 actors stand apart, so an entry's index differs from
// its position in its platoon.
const char* const kPlatoons = "<KitRestriction Name = \"Night\">\n"
                              "\t<Actor Name = \"mp_plt2_rifleman.atr\">\n"
                              "\t\t<Kit Name = \"rifle.kit\"/>\n"
                              "\t\t<Kit Name = \"smg.kit\"/>\n"
                              "\t</Actor>\n"
                              "\t<Actor Name = \"mp_plt1_leader.atr\">\n"
                              "\t\t<Kit Name = \"leader.kit\"/>\n"
                              "\t</Actor>\n"
                              "\t<Spare/>\n"
                              "\t<Actor Name = \"mp_plt2_breacher.atr\">\n"
                              "\t\t<Kit Name = \"breach.kit\"/>\n"
                              "\t</Actor>\n"
                              "\t<Actor Name = \"civilian.atr\">\n"
                              "\t\t<Gear Name = \"coat.kit\"/>\n"
                              "\t\t<Kit/>\n"
                              "\t</Actor>\n"
                              "\t<Actor Name = \"MP_PLT3_Sniper.atr\">\n"
                              "\t\t<Kit Name = \"Sniper.kit\"/>\n"
                              "\t</Actor>\n"
                              "\t<Actor Name = \"mp_plt3_empty.atr\"/>\n"
                              "</KitRestriction>\n";

} // namespace

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class KitRestrictionTest : public DataFileTest {};

TEST_F(KitRestrictionTest, EntriesAreFiledByPlatoonInEntryOrder) {
    KitRestriction kits;
    ASSERT_TRUE(LoadText(kits, kPlatoons));
    EXPECT_EQ(KitStr(kits.mName), "Night");
    ASSERT_EQ(kits.mEntries.GetCount(), 7) << "the spare element takes a place of its own";
    // Indices into mEntries for platoons 0 to 4. The entries named mp_plt1 to mp_plt3 go to the
    // platoon of that number; the spare entry 2 and the civilian entry 4 have no such prefix and
    // go to platoon 4.
    const std::vector<int32_t> expected[KitRestriction::kPlatoonCount] = {{}, {1}, {0, 3}, {5, 6}, {2, 4}};
    for (int32_t platoon = 0; platoon < KitRestriction::kPlatoonCount; ++platoon) {
        SCOPED_TRACE(platoon);
        ASSERT_EQ(kits.GetPlatoonCount(platoon), static_cast<int32_t>(expected[platoon].size()));
        for (size_t position = 0; position < expected[platoon].size(); ++position) {
            // Compares addresses: GetEntry must hand back the element inside mEntries, not a copy
            // of it.
            EXPECT_EQ(kits.GetEntry(platoon, static_cast<int32_t>(position)),
                      &kits.mEntries[expected[platoon][position]]);
        }
    }
    // Platoon 2 holds two entries, so position 2 is the first one past its end. A position or
    // platoon out of range on either side gives null.
    EXPECT_EQ(kits.GetEntry(2, 2), nullptr);
    EXPECT_EQ(kits.GetEntry(2, -1), nullptr);
    EXPECT_EQ(kits.GetEntry(5, 0), nullptr);
    EXPECT_EQ(kits.GetEntry(-1, 0), nullptr);
    // The result is the position within the platoon, not the index in mEntries: the breacher is
    // entry 3 but second in platoon 2, hence 1. Asking another platoon, or one that does not
    // exist, gives -1.
    EXPECT_EQ(kits.FindActorPosition(2, KvString("mp_plt2_breacher.atr")), 1);
    EXPECT_EQ(kits.FindActorPosition(1, KvString("mp_plt2_breacher.atr")), -1);
    EXPECT_EQ(kits.FindActorPosition(9, KvString("mp_plt2_breacher.atr")), -1);
    // A child of another name is still a kit; one without a name is an unset kit.
    const KitRestrictionEntry& civilian = kits.mEntries[4];
    ASSERT_EQ(civilian.mKits.GetCount(), 2);
    EXPECT_EQ(KitStr(civilian.mKits[0]), "coat.kit");
    EXPECT_FALSE(civilian.mKits[1].IsAllocated());
}

TEST_F(KitRestrictionTest, LookupsFindEachActorWithItsOwnKits) {
    KitRestriction kits;
    ASSERT_TRUE(LoadText(kits, kPlatoons));
    // mListed is expected from both HasActor and IsActorAllowed, and mDefault is the first kit the
    // actor lists. Kit names match by exact case, so BREACH.KIT is refused although breach.kit is
    // listed.
    const struct {
        const char* mActor;
        const char* mKit;
        bool mListed;
        bool mAllowed;
        const char* mDefault;
    } cases[] = {
        {"mp_plt2_rifleman.atr", "smg.kit", true, true, "rifle.kit"},
        {"mp_plt2_breacher.atr", "breach.kit", true, true, "breach.kit"},
        {"mp_plt2_breacher.atr", "rifle.kit", true, false, "breach.kit"},
        {"mp_plt2_breacher.atr", "BREACH.KIT", true, false, "breach.kit"},
        {"mp_plt1_leader.atr", "leader.kit", true, true, "leader.kit"},
        {"civilian.atr", "coat.kit", true, true, "coat.kit"},
        {"mp_plt3_empty.atr", "rifle.kit", true, false, ""},
        // Filed under platoon 3 by its lower-cased name and found there, but the name itself
        // must match exactly.
        {"MP_PLT3_Sniper.atr", "Sniper.kit", true, true, "Sniper.kit"},
        {"mp_plt3_sniper.atr", "Sniper.kit", false, false, ""},
        {"mp_plt2_unknown.atr", "rifle.kit", false, false, ""},
        {"", "rifle.kit", false, false, ""},
    };
    // The rules ask through the engine interface.
    const IOruRulesKitRestriction& rules = kits;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.mActor) + " " + c.mKit);
        const KvString actor(c.mActor);
        EXPECT_EQ(kits.HasActor(actor), c.mListed);
        EXPECT_EQ(rules.IsActorAllowed(actor), c.mListed);
        EXPECT_EQ(rules.IsKitAllowed(actor, KvString(c.mKit)), c.mAllowed);
        EXPECT_EQ(KitStr(rules.GetDefaultKit(actor)), c.mDefault);
    }
    EXPECT_EQ(KitStr(rules.GetName()), "Night");
    // A player whose actor is not listed takes the first one the file lists.
    EXPECT_EQ(KitStr(rules.GetDefaultActor()), "mp_plt2_rifleman.atr");
    // A restriction without entries has no first actor, so the call must cope with an empty list.
    EXPECT_EQ(KitStr(KitRestriction().GetDefaultActor()), "");
    // The spare element's entry has no name, like an unset actor name.
    EXPECT_TRUE(kits.HasActor(KvString()));
    // The unset name finds entry 2, which has no children and so no default kit.
    EXPECT_EQ(KitStr(kits.GetDefaultKit(KvString())), "");
}

TEST_F(KitRestrictionTest, CapitalPrefixesAreFiledAndFoundUnderTheirPlatoon) {
    KitRestriction kits;
    ASSERT_TRUE(LoadText(kits, "<KitRestriction>\n"
                               "\t<Actor Name = \"MP_PLT2_Gunner.atr\"><Kit Name = \"mg.kit\"/></Actor>\n"
                               "\t<Actor Name = \"Mp_Plt1_Medic.atr\"><Kit Name = \"med.kit\"/></Actor>\n"
                               "</KitRestriction>\n"));
    EXPECT_EQ(kits.GetPlatoonCount(2), 1);
    EXPECT_EQ(kits.GetPlatoonCount(1), 1);
    // Had the prefix been compared by exact case, both actors would have ended up here with the
    // unprefixed names.
    EXPECT_EQ(kits.GetPlatoonCount(4), 0);
    EXPECT_TRUE(kits.HasActor(KvString("MP_PLT2_Gunner.atr")));
    EXPECT_TRUE(kits.IsKitAllowed(KvString("MP_PLT2_Gunner.atr"), KvString("mg.kit")));
    EXPECT_EQ(KitStr(kits.GetDefaultKit(KvString("Mp_Plt1_Medic.atr"))), "med.kit");
}

TEST_F(KitRestrictionTest, TheNameSurvivesResetAndALoadWithoutOne) {
    KitRestriction fresh;
    EXPECT_EQ(KitStr(fresh.mName), "Uninitialized");

    KitRestriction kits;
    ASSERT_TRUE(LoadText(kits, kPlatoons));
    // Reset has to empty the entries and the platoon lists together, or a platoon would still
    // count entries that are gone.
    kits.Reset();
    EXPECT_EQ(KitStr(kits.mName), "Night");
    EXPECT_EQ(kits.mEntries.GetCount(), 0);
    for (int32_t platoon = 0; platoon < KitRestriction::kPlatoonCount; ++platoon) {
        EXPECT_EQ(kits.GetPlatoonCount(platoon), 0);
    }

    // The root has no Name, so the earlier one stays, and a.atr has no platoon prefix, so it is
    // filed in platoon 4.
    ASSERT_TRUE(LoadText(kits, "<KitRestriction><Actor Name = \"a.atr\"/></KitRestriction>"));
    EXPECT_EQ(KitStr(kits.mName), "Night");
    EXPECT_EQ(kits.GetPlatoonCount(4), 1);

    mLog.Clear();
    // The text breaks off inside a tag. The load fails without taking over the name Cut, yet the
    // entry from the previous load is gone too, so a failed load leaves an empty list and not the
    // old one.
    EXPECT_FALSE(LoadText(kits, "<KitRestriction Name = \"Cut\"><Actor", "cut.kil"));
    EXPECT_EQ(KitStr(kits.mName), "Night");
    EXPECT_EQ(kits.mEntries.GetCount(), 0);
    EXPECT_EQ(kits.GetPlatoonCount(4), 0);
    EXPECT_FALSE(kits.HasActor(KvString("a.atr")));
}

TEST_F(KitRestrictionTest, ASavedRecordListsTheSameActorsAndKits) {
    KitRestriction kits;
    ASSERT_TRUE(LoadText(kits, kPlatoons));
    const std::string saved = SaveText(kits);
    // Compares the text up to the civilian entry. The spare element is written as an Actor with an
    // empty name, which keeps its place, so the entries after it hold their indices on reload.
    EXPECT_EQ(saved.substr(0, saved.find("\t<Actor Name = \"civilian")),
              "<KitRestriction Name = \"Night\">\n"
              "\t<Actor Name = \"mp_plt2_rifleman.atr\">\n"
              "\t\t<Kit Name = \"rifle.kit\"/>\n"
              "\t\t<Kit Name = \"smg.kit\"/>\n"
              "\t</Actor>\n"
              "\t<Actor Name = \"mp_plt1_leader.atr\">\n"
              "\t\t<Kit Name = \"leader.kit\"/>\n"
              "\t</Actor>\n"
              "\t<Actor Name = \"\"/>\n"
              "\t<Actor Name = \"mp_plt2_breacher.atr\">\n"
              "\t\t<Kit Name = \"breach.kit\"/>\n"
              "\t</Actor>\n");

    KitRestriction again;
    ASSERT_TRUE(LoadText(again, saved, "again.kil"));
    ASSERT_EQ(again.mEntries.GetCount(), kits.mEntries.GetCount());
    for (int32_t i = 0; i < kits.mEntries.GetCount(); ++i) {
        SCOPED_TRACE(i);
        // KitStr makes an unset name and an empty one equal, so this loop does not tell which of
        // the two the spare entry came back with.
        EXPECT_EQ(KitStr(again.mEntries[i].mActorName), KitStr(kits.mEntries[i].mActorName));
        ASSERT_EQ(again.mEntries[i].mKits.GetCount(), kits.mEntries[i].mKits.GetCount());
        for (int32_t k = 0; k < kits.mEntries[i].mKits.GetCount(); ++k) {
            EXPECT_EQ(KitStr(again.mEntries[i].mKits[k]), KitStr(kits.mEntries[i].mKits[k]));
        }
    }
    // The second save must match the first byte for byte, so repeated loading and saving does not
    // drift.
    EXPECT_EQ(SaveText(again), saved);
}
