/*
 * Checks that campaigns survive the trip through XML text and the binary stream, and that broken
 * input leaves no missions behind. The first test loads a document, compares the saved text, then
 * sends the same campaign through bytes and back. The other two reuse a campaign that already
 * holds a mission, so they also show that a failed read or load discards the earlier content.
 */
#include "data/files/campaign_file.h"

#include <gtest/gtest.h>

#include <string>

#include "testsupport/data/data_file_test_fixture.h"

namespace {

std::string CfStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

using CampaignFileTest = DataFileTest;

// The document packs in the edge cases: an empty Mission that still counts, a Mission nested in
// another element that does not, unknown children, and a NameToken given twice.
TEST_F(CampaignFileTest, MissionsLoadInOrderAndWriteEveryIntelAttribute) {
    CampaignFile campaign;
    ASSERT_TRUE(LoadText(campaign,
                         "<Campaign>\n"
                         "\t<Mission><Filename>Op_One.MIS</Filename>"
                         "<IntelEntry NameToken=\"n1\"/><IntelEntry Bitmap=\"Map.BMP\" "
                         "DescriptionToken=\"d\" NameToken=\"a\" NameToken=\"b\"/><Other/></Mission>\n"
                         "\t<Mission/>\n"
                         "\t<Other><Mission><Filename>deep.mis</Filename></Mission></Other>\n"
                         "\t<Mission><Filename>x.mis</Filename><IntelEntry/></Mission>\n"
                         "</Campaign>\n"));
    ASSERT_EQ(campaign.GetMissionCount(), 3);
    EXPECT_EQ(CfStr(campaign.GetMission(0).mFileName), "op_one.mis");
    ASSERT_EQ(campaign.GetMission(0).mIntelligence.GetCount(), 2);
    EXPECT_EQ(CfStr(campaign.GetMission(0).mIntelligence[1].mBitmap), "map.bmp");
    EXPECT_EQ(CfStr(campaign.GetMission(0).mIntelligence[1].mNameToken), "b");
    EXPECT_EQ(CfStr(campaign.GetMission(1).mFileName), "");

    const std::string saved = SaveText(campaign);
    EXPECT_EQ(saved, "<Campaign>\n"
                     "\t<Mission>\n"
                     "\t\t<Filename>op_one.mis</Filename>\n"
                     "\t\t<IntelEntry Bitmap = \"\" NameToken = \"n1\" DescriptionToken = \"\"/>\n"
                     "\t\t<IntelEntry Bitmap = \"map.bmp\" NameToken = \"b\" DescriptionToken = \"d\"/>\n"
                     "\t</Mission>\n"
                     "\t<Mission>\n"
                     "\t\t<Filename/>\n"
                     "\t</Mission>\n"
                     "\t<Mission>\n"
                     "\t\t<Filename>x.mis</Filename>\n"
                     "\t\t<IntelEntry Bitmap = \"\" NameToken = \"\" DescriptionToken = \"\"/>\n"
                     "\t</Mission>\n"
                     "</Campaign>\n");

    const std::vector<uint8_t> bytes = Bytes(campaign);
    EXPECT_EQ(bytes.size(), campaign.GetStreamSize());
    ASSERT_GE(bytes.size(), 4u);
    // The mission count comes first, low byte first, so the 3 is in byte 0.
    EXPECT_EQ(bytes[0], 3);
    CampaignFile streamed;
    ReadBack(bytes, streamed);
    // The text is compared as well as the bytes, because equal bytes would not reveal a field that
    // both Write and Read leave out.
    EXPECT_EQ(Bytes(streamed), bytes);
    EXPECT_EQ(SaveText(streamed), saved);
}

TEST_F(CampaignFileTest, DamagedStreamsLeaveNoMissions) {
    CampaignFile campaign;
    ASSERT_TRUE(LoadText(campaign, "<Campaign><Mission><Filename>a.mis</Filename><IntelEntry/></Mission>"
                                   "</Campaign>"));
    const std::vector<uint8_t> bytes = Bytes(campaign);
    // Cuts the stream at each length from 0 to one byte short of the whole, so the damage falls in
    // each field in turn.
    for (size_t cut = 0; cut < bytes.size(); ++cut) {
        CampaignFile read;
        KvBinaryReader in(bytes.data(), cut, "cut");
        read.Read(in);
        EXPECT_FALSE(in.Ok()) << cut;
        EXPECT_EQ(read.GetMissionCount(), 0) << cut;
    }
    // As a little-endian count this is 0x7FFFFFFF, about two billion missions against a limit of
    // 1024.
    const uint8_t huge[] = {0xFF, 0xFF, 0xFF, 0x7F};
    KvBinaryReader in(huge, sizeof huge, "huge");
    campaign.Read(in);
    EXPECT_FALSE(in.Ok());
    EXPECT_EQ(campaign.GetMissionCount(), 0);
}

TEST_F(CampaignFileTest, AFailedLoadLeavesNoMissions) {
    CampaignFile campaign;
    ASSERT_TRUE(LoadText(campaign, "<Campaign><Mission/></Campaign>"));
    EXPECT_FALSE(LoadText(campaign, "<Campaign><Mission>", "cut.xml"));
    EXPECT_EQ(campaign.GetMissionCount(), 0);
    // An empty root is valid: the load succeeds with no missions, even on an object whose last
    // load failed.
    EXPECT_TRUE(LoadText(campaign, "<Campaign/>", "empty.xml"));
    EXPECT_EQ(campaign.GetMissionCount(), 0);
}

} // namespace
