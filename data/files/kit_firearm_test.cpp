/*
 * Checks a firearm entry through its public calls, its kit element and its binary stream. Entries
 * come from kit text, from hand-laid bytes or from the setters, and each test compares the
 * resulting rounds, text or bytes with fixed expectations. Kit text and SetMagazineCount give only
 * full magazines, so tests that need uneven ones go through the stream helper. The KitTest fixture
 * supplies the gun records, the log and the display that records model requests.
 */
#include "data/files/kit_firearm.h"

#include <gtest/gtest.h>

#include "data/files/gun_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_document.h"
#include "foundation/xml/xml_tag.h"
#include "testsupport/data/kit_test_fixture.h"
#include "testsupport/foundation/byte_builder.h"

namespace {

// The "Firearm" element of a kit file, read into a new entry.
std::unique_ptr<KitFirearm> KitReadFirearm(const std::string& body) {
    KvXMLDocument document;
    std::istringstream in("<Firearm>" + body + "</Firearm>");
    // This has to be an EXPECT: the ASSERT macros return without a value, which a function
    // returning a pointer cannot do.
    EXPECT_TRUE(document.Load(in));
    auto firearm = std::make_unique<KitFirearm>();
    firearm->ReadXML(*document.GetRootIfNamed("Firearm"));
    return firearm;
}

// Writes the entry into an empty document with the root the kit reader expects, so the result can
// be compared as one string, tabs and line ends included.
std::string KitWriteFirearm(const KitFirearm& firearm) {
    KvXMLDocument document("Firearm");
    firearm.WriteXML(*document.GetRoot());
    std::ostringstream out;
    document.Write(out);
    return out.str();
}

// A firearm of the gun with the magazines holding the rounds, as a save brings it back.
std::unique_ptr<KitFirearm> KitStreamed(const std::string& gun, std::initializer_list<uint16_t> rounds,
                                        uint16_t current = 0) {
    TsBytes bytes;
    // The length in front of the name counts its closing zero byte: "ar.gun" gives 7, then six
    // characters and the zero.
    bytes.U32(static_cast<uint32_t>(gun.size() + 1)).Str(gun).U8(0);
    bytes.U16(static_cast<uint16_t>(rounds.size())).U16(current);
    for (uint16_t r : rounds) {
        bytes.U16(r);
    }
    // The tail in stream order: selective option 0, no extra ammunition, no grenade launcher, and
    // a zero flag that says no projectile name follows.
    bytes.U8(0).U16(0).U8(0).U8(0);
    auto firearm = std::make_unique<KitFirearm>();
    KvBinaryReader in(bytes.Data(), bytes.Size(), "test");
    firearm->Read(in);
    // AtEnd shows that the reader used exactly these bytes. A field added to or dropped from the
    // stream format fails here first, before the rounds are compared.
    EXPECT_TRUE(in.Ok() && in.AtEnd());
    return firearm;
}

// Collects the rounds of the magazines into one vector, so that a failed comparison prints them
// all together.
std::vector<uint16_t> KitRounds(const KitFirearm& firearm) {
    std::vector<uint16_t> rounds;
    for (uint16_t i = 0; i < firearm.GetMagazineCount(); ++i) {
        rounds.push_back(firearm.GetRounds(i));
    }
    return rounds;
}

} // namespace

// Adds nothing to the fixture; the derived name only gives these tests a suite of their own.
class KitFirearmTest : public KitTest {};

TEST_F(KitFirearmTest, AFirearmWithoutMagazineCountHasNoMagazinesAndFourGivesFourFull) {
    auto none = KitReadFirearm("<ItemFileName>AR.gun</ItemFileName>");
    EXPECT_EQ(none->GetItemId(), Gun("ar.gun")) << "the file name is lower-cased";
    EXPECT_EQ(none->GetMagazineCount(), 0);
    EXPECT_EQ(none->CountLoadedMagazines(), 0);

    // The count stands before the gun's name here, while other tests put it after. The 30 rounds
    // come from the gun record, so filling the magazines must not depend on the order of the
    // children.
    auto four = KitReadFirearm("<MagazineCount>4</MagazineCount><ItemFileName>ar.gun</ItemFileName>");
    EXPECT_EQ(KitRounds(*four), (std::vector<uint16_t>{30, 30, 30, 30}));
    // 3.0 for the gun and 0.5 for each of four magazines make 5.0.
    EXPECT_FLOAT_EQ(four->GetWeight(), 3.0f + 0.5f * 4);
}

TEST_F(KitFirearmTest, ChooseNextMagazinePicksAFullOneElseTheFullest) {
    struct Case {
        const char* mGun;
        std::initializer_list<uint16_t> mRounds;
        uint16_t mCurrent;
        uint16_t mChosen;
    };
    // The columns are gun, rounds, current magazine and expected choice. A full magazine wins, so
    // {10, 0, 30, 5} gives 2; without one the fullest wins, so {10, 0, 20, 25} gives 3. Among
    // equals the first is taken, as {5, 10, 10} gives 1, but a current magazine that is full
    // stays, as {20, 30, 30} from 2 gives 2. If all are empty, the current one stays.
    const Case cases[] = {
        {"ar.gun", {10, 0, 30, 5}, 0, 2}, {"ar.gun", {10, 0, 20, 25}, 0, 3}, {"ar.gun", {30, 0, 0}, 0, 0},
        {"ar.gun", {25, 0, 10}, 2, 0},    {"ar.gun", {5, 10, 10}, 0, 1},     {"ar.gun", {0, 0}, 0, 0},
        {"ar.gun", {20, 30, 30}, 2, 2},   {"ar.gun", {12, 30, 4}, 2, 1},     {"tube.gun", {3, 0, 5}, 0, 2},
        {"tube.gun", {6, 0, 5}, 0, 0},    {"tube.gun", {3, 0, 0}, 0, 0},     {"tube.gun", {1, 4, 5}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.mGun) + " from " + std::to_string(c.mCurrent));
        // A new entry for each case keeps the choice made in one from becoming the start of the
        // next.
        auto firearm = KitStreamed(c.mGun, c.mRounds, c.mCurrent);
        firearm->ChooseNextMagazine();
        EXPECT_EQ(firearm->GetCurrentMagazine(), c.mChosen);
    }
}

TEST_F(KitFirearmTest, WithoutMagazinesChoosingAndSwitchingChangeNothing) {
    auto firearm = KitReadFirearm("<ItemFileName>ar.gun</ItemFileName>");
    firearm->ChooseNextMagazine();
    EXPECT_EQ(firearm->GetCurrentMagazine(), 0);
    firearm->SwitchMagazine(0, true);
    firearm->SwitchMagazine(3, false);
    EXPECT_EQ(firearm->GetCurrentMagazine(), 0);
    // With no magazines there is no current one to take a round from, so the call must neither
    // index the empty list nor count below zero.
    firearm->UseRound();
    EXPECT_EQ(firearm->CountRounds(), 0u);

    firearm->SetMagazineCount(2);
    // Two magazines have the indices 0 and 1, which makes 2 the first one out of range.
    firearm->SwitchMagazine(2, false);
    EXPECT_EQ(firearm->GetCurrentMagazine(), 0) << "no magazine 2";
    firearm->SwitchMagazine(1, false);
    EXPECT_EQ(firearm->GetCurrentMagazine(), 1);
}

TEST_F(KitFirearmTest, ATubeFedGunMovesOneRoundIntoMagazineZero) {
    auto streamed = KitStreamed("tube.gun", {3, 0, 5});
    KitFirearm& firearm = *streamed;
    // 3 + 0 + 5 rounds give 8, where a gun with box magazines would report 2 loaded ones.
    EXPECT_EQ(firearm.CountLoadedMagazines(), 8) << "rounds count as magazines";
    firearm.ChooseNextMagazine();
    ASSERT_EQ(firearm.GetCurrentMagazine(), 2);
    // Switching a tube-fed gun loads a single round: magazine 2 goes from 5 to 4, magazine 0 from
    // 3 to 4, and magazine 0 is current again.
    firearm.SwitchMagazine(2, false);
    EXPECT_EQ(KitRounds(firearm), (std::vector<uint16_t>{4, 0, 4}));
    EXPECT_EQ(firearm.GetCurrentMagazine(), 0);
    firearm.SwitchMagazine(1, false);
    EXPECT_EQ(KitRounds(firearm), (std::vector<uint16_t>{4, 0, 4})) << "an empty magazine gives nothing";
    // With refill set, every magazine goes to the capacity of 6, even though the named magazine 1
    // was empty.
    firearm.SwitchMagazine(1, true);
    EXPECT_EQ(KitRounds(firearm), (std::vector<uint16_t>{6, 6, 6}));
}

TEST_F(KitFirearmTest, FireOptionsCycleAndAGunModelOtherThanPobIsShown) {
    KitFirearm rifle;
    rifle.SetItemId(Gun("ar.gun"));
    std::vector<int> seen;
    // The gun has three options, so the fourth pass shows the wrap back to 0. NextFireOption also
    // runs after that pass, which leaves option 1 current for the rate check below.
    for (int i = 0; i < 4; ++i) {
        seen.push_back(rifle.mCurrentFireOption);
        ASSERT_NE(rifle.GetCurrentFireOption(), nullptr);
        rifle.NextFireOption();
    }
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 0}));
    EXPECT_EQ(rifle.GetCurrentFireOption()->mRateOfFire, 601);
    // The setter stores any index; the lookup is what guards against one past the gun's options.
    rifle.SetFireOption(9);
    EXPECT_EQ(rifle.GetCurrentFireOption(), nullptr) << "no option 9 is read";
    EXPECT_EQ(rifle.mProjectileId, KitFirearm::kNoProjectile);

    KitFirearm tube;
    tube.SetItemId(Gun("tube.gun"));
    KitFirearm launcher;
    launcher.SetItemId(Gun("gl.gun"));
    EXPECT_EQ(launcher.mProjectileId, mData->FindProjectileIndex(KvString("he.prj")));
    // Three guns were set but only two models requested: the tube gun asks for none, so its model
    // stays null.
    EXPECT_EQ(mDisplay.mRequests, (std::vector<std::string>{"ar.kvm/1", "gl.kvm/1"}));
    EXPECT_EQ(tube.GetModel(), nullptr);
    EXPECT_NE(rifle.GetModel(), nullptr);
}

TEST_F(KitFirearmTest, TheKitElementWritesOnlyWhatIsSet) {
    // Extra ammunition and the grenade launcher are left at zero here, and their elements must
    // then be missing from the output rather than written as 0.
    auto plain = KitReadFirearm("<ItemFileName>ar.gun</ItemFileName><MagazineCount>2</MagazineCount>");
    EXPECT_EQ(KitWriteFirearm(*plain), "<Firearm>\n"
                                       "\t<VersionNumber>1.000000</VersionNumber>\n"
                                       "\t<ItemFileName>ar.gun</ItemFileName>\n"
                                       "\t<MagazineCount>2</MagazineCount>\n"
                                       "</Firearm>\n");
    // The text 0 inside GrenadeLauncher still reads as 1, because the element's presence counts
    // and not its value. It is therefore written back as 1.
    auto full = KitReadFirearm("<ItemFileName>gl.gun</ItemFileName><MagazineCount>6</MagazineCount>"
                               "<ExtraAmmo>40</ExtraAmmo><GrenadeLauncher>0</GrenadeLauncher>");
    EXPECT_EQ(full->mGrenadeLauncher, 1) << "presence sets the flag";
    EXPECT_EQ(KitWriteFirearm(*full), "<Firearm>\n"
                                      "\t<VersionNumber>1.000000</VersionNumber>\n"
                                      "\t<ItemFileName>gl.gun</ItemFileName>\n"
                                      "\t<MagazineCount>6</MagazineCount>\n"
                                      "\t<ExtraAmmo>40</ExtraAmmo>\n"
                                      "\t<GrenadeLauncher>1</GrenadeLauncher>\n"
                                      "</Firearm>\n");
}

TEST_F(KitFirearmTest, TheBinaryFormIsPinnedAndFindsItsRecordsByName) {
    KitFirearm launcher;
    launcher.SetItemId(Gun("gl.gun"));
    launcher.SetMagazineCount(2);
    // The gun holds one round per magazine, so this leaves {0, 1}. Unequal magazines show in the
    // bytes that rounds are written in index order.
    launcher.UseRound();
    launcher.mExtraAmmo = 7;
    launcher.mGrenadeLauncher = 1;
    KvBinaryWriter out;
    launcher.Write(out);
    // In order: name, magazine count, current magazine, the rounds of both magazines, selective
    // option, extra ammunition, grenade launcher, then a flag of 1 with the projectile's name
    // behind it. Changing this layout breaks the reading of existing saves.
    const std::vector<uint8_t> expected = TsBytes()
                                              .U32(7)
                                              .Str("gl.gun")
                                              .U8(0)
                                              .U16(2)
                                              .U16(0)
                                              .U16(0)
                                              .U16(1)
                                              .U8(0)
                                              .U16(7)
                                              .U8(1)
                                              .U8(1)
                                              .U32(7)
                                              .Str("he.prj")
                                              .U8(0);
    EXPECT_EQ(out.Bytes(), expected) << TsHex(out.Bytes());

    KitFirearm copy;
    KvBinaryReader in(out.Data(), out.Size(), "save");
    copy.Read(in);
    ASSERT_TRUE(in.Ok() && in.AtEnd());
    EXPECT_EQ(copy.GetItemId(), Gun("gl.gun"));
    EXPECT_EQ(copy.mProjectileId, launcher.mProjectileId);
    EXPECT_EQ(KitRounds(copy), (std::vector<uint16_t>{0, 1}));
    EXPECT_NE(copy.GetModel(), nullptr);
    // Writing the copy again catches any field that the checks above do not compare but that was
    // lost in reading.
    KvBinaryWriter again;
    copy.Write(again);
    EXPECT_EQ(again.Bytes(), out.Bytes());
}

TEST_F(KitFirearmTest, AStreamedIndexTheEntryDoesNotHaveFailsTheRead) {
    // The rows sit on both sides of each limit. With two magazines index 1 passes and 2 fails;
    // with three options 2 passes and 3 fails. Without magazines a current index of 0 is still
    // accepted, since that is what a new entry holds.
    struct Case {
        const char* mWhat;
        uint16_t mCount;
        uint16_t mCurrent;
        uint8_t mOption;
        bool mOk;
    };
    // ar.gun has three selective options.
    const Case cases[] = {
        {"last magazine and option", 2, 1, 2, true},  {"no magazines", 0, 0, 0, true},
        {"magazine past the count", 2, 2, 0, false},  {"magazine of none", 0, 1, 0, false},
        {"option past the gun's", 2, 0, 3, false},    {"option 255", 2, 0, 255, false},
        {"count past the bytes", 60000, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mWhat);
        TsBytes bytes;
        bytes.U32(7).Str("ar.gun").U8(0).U16(c.mCount).U16(c.mCurrent);
        // The count of 60000 gets no rounds at all, so the reader meets the end of the bytes long
        // before it has the 120000 it was promised.
        for (uint16_t i = 0; i < c.mCount && c.mCount < 100; ++i) {
            bytes.U16(30);
        }
        bytes.U8(c.mOption).U16(0).U8(0).U8(0);
        KitFirearm firearm;
        // Cleared for each case, so that a message from an earlier row cannot satisfy the check
        // for this one.
        mLog.Clear();
        KvBinaryReader in(bytes.Data(), bytes.Size(), "peer 3");
        firearm.Read(in);
        EXPECT_EQ(in.Ok(), c.mOk);
        if (!c.mOk) {
            EXPECT_TRUE(mLog.Contains("[peer 3]")) << mLog.Text();
            // A new entry starts with id 0, so 0 here means the failed read did not store the gun
            // it had already found by name.
            EXPECT_EQ(firearm.GetItemId(), 0) << "nothing is taken from a damaged entry";
        }
    }
}
