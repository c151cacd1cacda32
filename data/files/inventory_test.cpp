/*
 * Checks the kit inventory from outside: how kit files, direct calls and binary streams fill its
 * slots, and what it gives back through its getters, saved files and written bytes. The fixture
 * writes small kit files into a scratch directory and registers them for an id, which Load and
 * Save take. Guns, projectiles and items such as ar.gun come from the shared kit fixture, whose
 * log and display record let the tests compare log lines, model requests and live models. The last
 * two tests work on raw bytes, one pinning the layout, the other feeding damaged streams that must
 * leave the inventory unchanged.
 */
#include "data/files/inventory.h"

#include <gtest/gtest.h>

#include "data/files/kit_firearm.h"
#include "foundation/files/file_data.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "testsupport/data/kit_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

class InventoryTest : public KitTest {
protected:
    // Wraps the body in the KitFile root, writes it and returns the id to load it by. The body
    // goes in unchecked, so a test can pass broken XML; a file with another root has to be written
    // through mDir directly.
    int32_t Kit(const std::string& name, const std::string& body) {
        mDir.Write("data/kits/" + name, "<KitFile>\n" + body + "</KitFile>\n");
        return KitPath(name);
    }
    // The kit file by its full path: files written after the data sources were scanned.
    int32_t KitPath(const std::string& name) {
        return mFiles->RegisterPath(KvFileName(PlatGamePath(mDir.File("data/kits/" + name)).c_str()));
    }

    // Fetched while the fixture is constructed, after its KitTest base and before the test body
    // runs.
    KvFileData* mFiles = GetFileData();
};

TEST_F(InventoryTest, AKitFileFillsItsSlots) {
    Inventory kit;
    // Slots 0, 3 and 4 get entries. Slot 3 is named twice, to show that the second entry replaces
    // the first, and the unknown element naming slot 1 must be skipped without failing the load.
    ASSERT_TRUE(kit.Load(Kit("rifleman.kit", "\t<VersionNumber>1.0</VersionNumber>\n"
                                             "\t<KitTexture>Kit_Rifle.KVB</KitTexture>\n"
                                             "\t<Firearm SlotNumber = \"0\">\n"
                                             "\t\t<ItemFileName>ar.gun</ItemFileName>\n"
                                             "\t\t<MagazineCount>4</MagazineCount>\n"
                                             "\t</Firearm>\n"
                                             "\t<ThrownItem SlotNumber = \"3\">\n"
                                             "\t\t<ItemFileName>he.prj</ItemFileName>\n"
                                             "\t\t<Count>1</Count>\n"
                                             "\t</ThrownItem>\n"
                                             "\t<ThrownItem SlotNumber = \"3\">\n"
                                             "\t\t<ItemFileName>flash.prj</ItemFileName>\n"
                                             "\t\t<Count>2</Count>\n"
                                             "\t</ThrownItem>\n"
                                             "\t<HandHeldItem SlotNumber = \"4\">\n"
                                             "\t\t<ItemFileName>charge.itm</ItemFileName>\n"
                                             "\t\t<Count>3</Count>\n"
                                             "\t</HandHeldItem>\n"
                                             "\t<Other SlotNumber = \"1\"/>\n")))
        << mLog.Text();
    // The file spells the texture Kit_Rifle.KVB; the file name type holds it in lower case.
    EXPECT_STREQ(kit.GetKitTexture().Chars(), "kit_rifle.kvb");
    EXPECT_EQ(kit.GetSlotCount(), 5);
    EXPECT_TRUE(kit.IsFirearm(0));
    EXPECT_EQ(kit.GetMagazineCount(0), 4);
    EXPECT_EQ(kit.GetMagazineCapacity(0), 30);
    // Loading fills each of the four magazines to the gun's capacity and makes magazine 0 current,
    // so its 30 rounds are the answer, not the total of 120.
    EXPECT_EQ(kit.GetRounds(0), 30);
    EXPECT_EQ(kit.GetItem(1), nullptr);
    EXPECT_EQ(kit.GetItem(2), nullptr);
    EXPECT_TRUE(kit.IsThrownItem(3));
    EXPECT_STREQ(kit.GetItemNameToken(3).Chars(), "FLASH") << "the later entry of a slot stays";
    EXPECT_EQ(kit.GetCount(3), 2);
    EXPECT_TRUE(kit.IsHandHeldItem(4));
    EXPECT_EQ(kit.GetRounds(4), 3) << "item type 1 counts";
    EXPECT_EQ(kit.GetMagazineCapacity(3), -1);
    EXPECT_EQ(kit.CountLoadedMagazines(4), -1);
    // A firearm weighs its gun plus its loaded magazines, 3.0 + 0.5 * 4 = 5.0. Two grenades add
    // 1.0 and three charges 4.5, which makes 10.5 in all.
    EXPECT_FLOAT_EQ(kit.GetTotalWeight(), (3.0f + 0.5f * 4) + 0.5f * 2 + 1.5f * 3);
}

// Every case puts a good entry for slot 1 before the bad element and another for slot 2 after it.
// Slot 1 filled and slot 2 empty then show that the load stopped at the bad element and did not
// undo earlier work.
TEST_F(InventoryTest, ASlotOutsideTheKitEndsTheLoadAndKeepsWhatWasPlaced) {
    struct Case {
        const char* mElement;
        const char* mSlot;
        const char* mLine;
    };
    // With five slots, 5 is the first number past the end. A missing SlotNumber counts as -1, so
    // it is refused like a negative one. The log wording is pinned too, and it differs from the
    // element names for thrown and hand-held items.
    const Case cases[] = {
        {"Firearm", " SlotNumber = \"5\"", "Inventory: Firearm has slot number of 5 which is out of range"},
        {"Firearm", "", "Inventory: Firearm has slot number of -1 which is out of range"},
        {"ThrownItem", " SlotNumber = \"-2\"",
         "Inventory: Thrown Item has slot number of -2 which is out of range"},
        {"HandHeldItem", " SlotNumber = \"9\"",
         "Inventory: Handheld Item has slot number of 9 which is out of range"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mLine);
        Inventory kit;
        mLog.Clear();
        const std::string bad = std::string("\t<") + c.mElement + c.mSlot + "/>\n";
        // The case's index goes into the file name, so each case loads a file of its own. The
        // subtraction works because c is a reference into the array; a copy would not have an
        // address there.
        EXPECT_FALSE(kit.Load(
            Kit("bad" + std::to_string(&c - cases) + ".kit",
                "\t<ThrownItem SlotNumber = \"1\"><ItemFileName>he.prj</ItemFileName></ThrownItem>\n" + bad +
                    "\t<ThrownItem SlotNumber = \"2\"/>\n")));
        // Comparing the whole log also proves that nothing was logged for the element after the
        // bad one.
        EXPECT_EQ(mLog.Text(), std::string(c.mLine) + "\n");
        EXPECT_TRUE(kit.IsThrownItem(1));
        EXPECT_EQ(kit.GetItem(2), nullptr);
    }
}

TEST_F(InventoryTest, ALoadReplacesTheEntriesButAFileThatDoesNotOpenOrParseKeepsThem) {
    Inventory kit;
    // This entry must survive the three failed loads below: a missing file, broken XML and a wrong
    // root.
    kit.AddHandHeldItemByName(2, KvFileName("charge.itm"), 1);
    EXPECT_FALSE(kit.Load(mFiles->Register(KvString("absent.kit"))));
    EXPECT_TRUE(mLog.Contains("Inventory: Could not open file ")) << mLog.Text();
    EXPECT_FALSE(kit.Load(Kit("cut.kit", "<Firearm")));
    // Written directly because Kit would add the KitFile root, and the wrong root is the point
    // here.
    mDir.Write("data/kits/other.kit", "<ActorFile/>\n");
    mLog.Clear();
    EXPECT_FALSE(kit.Load(KitPath("other.kit")));
    EXPECT_EQ(mLog.Text(), "Inventory: Invalid XML root node\n");
    mLog.Clear();
    EXPECT_TRUE(kit.IsHandHeldItem(2));

    // A load that succeeds empties the slots the file does not mention, so slot 2 loses its
    // charge. A Firearm element without children still makes an entry.
    ASSERT_TRUE(kit.Load(Kit("light.kit", "\t<Firearm SlotNumber = \"1\"/>\n")));
    EXPECT_EQ(kit.GetItem(2), nullptr);
    EXPECT_TRUE(kit.IsFirearm(1));
}

TEST_F(InventoryTest, ASavedKitListsTheOccupiedSlotsAndLoadsBack) {
    Inventory kit;
    kit.AddFirearmByName(1, KvFileName("ar.gun"), 3);
    kit.AddHandHeldItemById(4, mData->FindHandHeldItemIndex(KvString("charge.itm")), 2);
    // Existing content at the target path shows that Save replaces a file instead of adding to it.
    mDir.Write("data/kits/saved.kit", "an older kit");
    ASSERT_TRUE(kit.Save(KitPath("saved.kit"))) << mLog.Text();
    // Occupied slots appear in slot order and empty ones are left out, while an empty texture
    // still gets its element. The firearm shows no ExtraAmmo or GrenadeLauncher because those are
    // written only when set.
    EXPECT_EQ(mDir.Read("data/kits/saved.kit"), "<KitFile>\n"
                                                "\t<VersionNumber>1.000000</VersionNumber>\n"
                                                "\t<KitTexture/>\n"
                                                "\t<Firearm SlotNumber = \"1\">\n"
                                                "\t\t<VersionNumber>1.000000</VersionNumber>\n"
                                                "\t\t<ItemFileName>ar.gun</ItemFileName>\n"
                                                "\t\t<MagazineCount>3</MagazineCount>\n"
                                                "\t</Firearm>\n"
                                                "\t<HandHeldItem SlotNumber = \"4\">\n"
                                                "\t\t<VersionNumber>1.000000</VersionNumber>\n"
                                                "\t\t<ItemFileName>charge.itm</ItemFileName>\n"
                                                "\t\t<Count>2</Count>\n"
                                                "\t</HandHeldItem>\n"
                                                "</KitFile>\n");
    Inventory again;
    ASSERT_TRUE(again.Load(KitPath("saved.kit")));
    EXPECT_TRUE(again.IsFirearm(1));
    EXPECT_EQ(again.GetMagazineCount(1), 3);
    EXPECT_EQ(again.GetCount(4), 2);
}

TEST_F(InventoryTest, EmptySlotsAndSlotsOutsideAnswerNothing) {
    Inventory kit;
    // As an int8_t, 255 becomes -1, the value of kNoSlot.
    EXPECT_EQ(kit.GetItem(static_cast<int8_t>(255)), nullptr);
    EXPECT_EQ(kit.GetItem(5), nullptr);
    EXPECT_STREQ(kit.GetItemNameToken(0).Chars(), "");
    EXPECT_EQ(kit.GetTotalWeight(), 0.0f);
    EXPECT_EQ(kit.GetRounds(0), -1);
    // SetItem takes ownership even when the slot does not exist and deletes the entry itself, so
    // the test must not release it.
    kit.SetItem(7, new KitThrownItem());
    EXPECT_EQ(kit.GetItem(7), nullptr);
    kit.SetCount(7, 3);
    kit.DeleteItem(-1);
    EXPECT_EQ(kit.TakeItem(6), nullptr);

    kit.AddThrownItemByName(0, KvFileName("flash.prj"), 4);
    KitItem* taken = kit.TakeItem(0);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(kit.GetItem(0), nullptr);
    EXPECT_TRUE(taken->IsThrownItem());
    // TakeItem handed over the entry, so the caller has to release it; the inventory's destructor
    // no longer will.
    taken->RemoveRef();
}

TEST_F(InventoryTest, StacksRefillToTheirInitialCount) {
    Inventory kit;
    // The load that follows replaces all entries, so this one is gone afterwards and has to be
    // added again. It still counts as a model request in the list checked at the end.
    kit.AddThrownItemById(0, mData->FindProjectileIndex(KvString("flash.prj")), 2);
    ASSERT_TRUE(kit.Load(Kit("two.kit", "\t<ThrownItem SlotNumber = \"1\">\n"
                                        "\t\t<ItemFileName>flash.prj</ItemFileName>\n"
                                        "\t\t<Count>2</Count>\n"
                                        "\t</ThrownItem>\n")));
    kit.AddThrownItemById(0, mData->FindProjectileIndex(KvString("flash.prj")), 2);
    auto* added = dynamic_cast<KitThrownItem*>(kit.GetItem(0));
    auto* loaded = dynamic_cast<KitThrownItem*>(kit.GetItem(1));
    ASSERT_TRUE(added && loaded);
    EXPECT_TRUE(added->IsStunOnly());
    added->Refill();
    loaded->Refill();
    // Adding by id sets only the current count, so Refill goes to the default of 6. The loaded
    // stack got its initial count from the file's Count and refills to 2.
    EXPECT_EQ(added->mCount, 6) << "the initial count keeps its default";
    EXPECT_EQ(loaded->mCount, 2);

    kit.AddHandHeldItemByName(2, KvFileName("charge.itm"), 5);
    kit.GetItem(2)->Refill();
    // The same rule for a hand-held item: added with 5, it drops to its default initial count of
    // 1.
    EXPECT_EQ(kit.GetCount(2), 1);
    // One request per entry made, in order: the first add, the loaded entry, the second add, then
    // the charge. Refill requests nothing.
    EXPECT_EQ(mDisplay.mRequests,
              (std::vector<std::string>{"flash.kvm/0", "flash.kvm/0", "flash.kvm/0", "charge.kvm/0"}));
}

TEST_F(InventoryTest, EntriesGiveTheirModelsBack) {
    {
        Inventory kit;
        kit.AddFirearmByName(0, KvFileName("ar.gun"), 1);
        kit.AddThrownItemByName(1, KvFileName("flash.prj"), 1);
        // Replaces the ar.gun entry in slot 0, which must give its model back. Three entries were
        // made, yet two models stay live.
        kit.AddFirearmByName(0, KvFileName("gl.gun"), 1);
        EXPECT_EQ(mDisplay.mLive, 2);
    }
    EXPECT_EQ(mDisplay.mLive, 0);
}

TEST_F(InventoryTest, TheBinaryFormCarriesEveryEntryClassByItsIdPinned) {
    Inventory kit;
    kit.SetKitTexture(KvFileName("kt"));
    // A plain KitItem has a class id but no body, so slot 0 takes just two bytes in the stream.
    kit.SetItem(0, new KitItem());
    kit.AddFirearmByName(1, KvFileName("ar.gun"), 1);
    kit.AddThrownItemByName(3, KvFileName("flash.prj"), 2);
    kit.AddHandHeldItemByName(4, KvFileName("charge.itm"), 3);
    KvBinaryWriter out;
    kit.Write(out);
    // A string's length includes its closing zero: 3 for "kt", 7 for "ar.gun". After the slot
    // count of 5, slot 0 is class 64, slot 1 a firearm (65), slot 2 the empty marker 0, slot 3 a
    // thrown stack (66) and slot 4 a hand-held one (80). Both stacks end with the current count
    // and then the initial count. Changing the order or a width breaks reading of existing saves.
    const std::vector<uint8_t> expected = TsBytes()
                                              .U32(3)
                                              .Str("kt")
                                              .U8(0)
                                              .U8(5)
                                              .U16(64)
                                              .U16(65)
                                              .U32(7)
                                              .Str("ar.gun")
                                              .U8(0)
                                              .U16(1)
                                              .U16(0)
                                              .U16(30)
                                              .U8(0)
                                              .U16(0)
                                              .U8(0)
                                              .U8(0)
                                              .U16(0)
                                              .U16(66)
                                              .U32(10)
                                              .Str("flash.prj")
                                              .U8(0)
                                              .I32(2)
                                              .I32(6)
                                              .U16(80)
                                              .U32(11)
                                              .Str("charge.itm")
                                              .U8(0)
                                              .I32(3)
                                              .I32(1);
    EXPECT_EQ(out.Bytes(), expected) << TsHex(out.Bytes());

    Inventory copy;
    // Slot 2 is empty in the stream, so this entry shows that reading replaces the old contents
    // instead of merging into them.
    copy.AddThrownItemByName(2, KvFileName("flash.prj"), 1);
    KvBinaryReader in(out.Data(), out.Size(), "save");
    copy.Read(in);
    // AtEnd matters as much as Ok: leftover bytes would mean that an entry read less than it
    // wrote.
    ASSERT_TRUE(in.Ok() && in.AtEnd()) << mLog.Text();
    EXPECT_EQ(copy.GetItem(2), nullptr) << "the old entries are gone";
    ASSERT_NE(copy.GetItem(0), nullptr);
    EXPECT_EQ(copy.GetItem(0)->GetClassId(), 64);
    EXPECT_EQ(copy.GetMagazineCount(1), 1);
    KvBinaryWriter again;
    copy.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST_F(InventoryTest, OnlyKitEntryClassesAreTakenFromAStream) {
    struct Case {
        uint16_t mClassId;
        const char* mWhat;
    };
    // A boolean value, an actor record, a gun record and an id without a creator.
    const Case cases[] = {{1, "typed value"}, {143, "actor record"}, {141, "gun record"}, {200, "unknown"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        TsBytes bytes;
        // An empty texture (4 bytes), the slot count (1) and an empty slot 0 (2) put the class id
        // of slot 1 at offset 7, as the log line says. The zeros behind it keep the stream from
        // running short, so the class id alone causes the failure.
        bytes.U32(0).U8(2).U16(0).U16(c.mClassId).Zeros(64);
        Inventory kit;
        kit.AddThrownItemByName(0, KvFileName("flash.prj"), 1);
        mLog.Clear();
        KvBinaryReader in(bytes.Data(), bytes.Size(), "peer 5");
        kit.Read(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(mLog.Text(), "Inventory: peer 5 carries an object of class " + std::to_string(c.mClassId) +
                                   " for slot 1 at offset 7; only kit entries belong there\n");
        EXPECT_TRUE(kit.IsThrownItem(0)) << "a damaged stream leaves the inventory as it was";
        // The stream announced two slots; a failed read must not resize the inventory to that.
        EXPECT_EQ(kit.GetSlotCount(), 5);
    }

    // A slot count the bytes cannot hold, and a short entry.
    for (const TsBytes& bytes :
         {TsBytes().U32(0).U8(200).U16(0), TsBytes().U32(0).U8(1).U16(66).U32(0).I32(1)}) {
        // The first stream announces 200 slots, which need at least 400 bytes of class ids, and
        // holds two. The second has a thrown stack that ends after its count, before the initial
        // count.
        Inventory kit;
        KvBinaryReader in(bytes.Data(), bytes.Size(), "peer 5");
        kit.Read(in);
        EXPECT_TRUE(in.Failed());
        EXPECT_EQ(kit.GetSlotCount(), 5);
    }
}
