/*
 * Covers the text form of an environment: defaults for missing elements, the exact layout of a
 * save, and what Reset restores. Most checks load a small document through the fixture, then look
 * at fields or search the saved text. Whole-document comparisons share one expected tail, so a
 * changed default or element order shows up in more than one test.
 */
#include "data/files/environment_file.h"

#include <gtest/gtest.h>

#include "testsupport/data/data_file_test_fixture.h"

namespace {

// Turns a null character pointer into an empty string, because building a std::string from null is
// undefined behaviour.
std::string EnvStr(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// What a save ends with when view distances and fog are at their defaults. It has no Night line,
// since night is written only when set.
const char* const kDefaultTail =
    "\t<FarPlane>100</FarPlane>\n"
    "\t<MaxSpot>75</MaxSpot>\n"
    "\t<Fog Near = \"80\" Far = \"100\" Red = \"128\" Green = \"128\" Blue = \"128\" "
    "LayerRange = \"90\" LayerHeight = \"20\"/>\n";

} // namespace

class EnvironmentFileTest : public DataFileTest {};

TEST_F(EnvironmentFileTest, AMapAloneGetsTheDefaultsAndIsWrittenBackWithThem) {
    EnvironmentFile environment;
    ASSERT_TRUE(
        LoadText(environment, Document("EnvironmentFile", "\t<MapFileName>Valley.MAP</MapFileName>\n")));
    // The name went in as Valley.MAP; KvFileName stores it in lower case, and the save below shows
    // the same form.
    EXPECT_EQ(EnvStr(environment.mMapFileName), "valley.map");
    EXPECT_EQ(environment.mHasSkybox, 0);
    EXPECT_EQ(environment.mFarPlane, 100.0f);
    EXPECT_EQ(environment.mMaxSpot, 75.0f);
    EXPECT_EQ(environment.mNight, 0);
    EXPECT_EQ(environment.mFog, 1);
    EXPECT_EQ(SaveText(environment), Document("EnvironmentFile", std::string("\t<VersionNumber>1.000000</"
                                                                             "VersionNumber>\n"
                                                                             "\t<MapFileName>valley.map</"
                                                                             "MapFileName>\n") +
                                                                     kDefaultTail));
}

TEST_F(EnvironmentFileTest, EachElementReadsAndWritesInItsOwnForm) {
    // mIn is the body to load and mOut a piece the save must contain. An empty mOut is found in
    // any string, so the first case rests on the Night check at the end of the loop.
    const struct {
        const char* mIn;
        const char* mOut;
    } cases[] = {
        // Only the exact text "1" is night.
        {"\t<Night>true</Night>\n", ""},
        {"\t<Night>1</Night>\n", "\t<Night>1</Night>\n"},
        // An empty skybox is still a skybox.
        {"\t<SkyboxFileName/>\n", "\t<SkyboxFileName/>\n"},
        {"\t<VersionNumber>1</VersionNumber>\n\t<FarPlane>1000.5</FarPlane>\n",
         "\t<FarPlane>1000.5</FarPlane>\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mIn);
        EnvironmentFile environment;
        ASSERT_TRUE(LoadText(environment, Document("EnvironmentFile", c.mIn)));
        const std::string saved = SaveText(environment);
        // Holds for each case: the version is written even when the input had none, "1" comes back
        // as 1.000000, and the unset map name is written as an empty element directly after it.
        EXPECT_NE(saved.find("\t<VersionNumber>1.000000</VersionNumber>\n\t<MapFileName/>\n"),
                  std::string::npos)
            << saved;
        EXPECT_NE(saved.find(c.mOut), std::string::npos) << saved;
        // The expected flag comes from the input itself: "<Night>1<" matches the second case but
        // not the one with "true".
        const bool night = std::string(c.mIn).find("<Night>1<") != std::string::npos;
        EXPECT_EQ(saved.find("Night") != std::string::npos, night) << saved;
    }
}

TEST_F(EnvironmentFileTest, FogAttributesChangeOnlyWhatTheyName) {
    EnvironmentFile environment;
    // Colour is not a known attribute, so it must neither fail the load nor change a field.
    ASSERT_TRUE(
        LoadText(environment, Document("EnvironmentFile", "\t<Fog Red = \"200\" Colour = \"9\"/>\n")));
    EXPECT_EQ(environment.mFogRed, 200);
    EXPECT_EQ(environment.mFogGreen, 128);
    EXPECT_EQ(environment.mFogBlue, 128);
    EXPECT_EQ(environment.mFogNear, 80.0f);
    EXPECT_EQ(environment.mFogFar, 100.0f);
    EXPECT_EQ(environment.mLayerRange, 90.0f);
    EXPECT_EQ(environment.mLayerHeight, 20.0f);

    // Loads into the same object again, with the attributes shuffled and Red left out.
    ASSERT_TRUE(
        LoadText(environment, Document("EnvironmentFile", "\t<Fog LayerHeight = \"5.5\" Near = \"10\" "
                                                          "Blue = \"7\" Far = \"20\" LayerRange = \"30\" "
                                                          "Green = \"6\"/>\n")));
    // The first load set 200. Without a reset at the start of the second, that value would remain.
    EXPECT_EQ(environment.mFogRed, 128) << "a load starts from the defaults";
    const std::string saved = SaveText(environment);
    // The saved order is fixed by the writer, so the shuffled input comes out as Near, Far, the
    // colours, then the layer values.
    EXPECT_NE(saved.find("\t<Fog Near = \"10\" Far = \"20\" Red = \"128\" Green = \"6\" Blue = \"7\" "
                         "LayerRange = \"30\" LayerHeight = \"5.5\"/>\n"),
              std::string::npos)
        << saved;
}

TEST_F(EnvironmentFileTest, ResetRestoresEveryDefaultAndEmptiesTheFileName) {
    EnvironmentFile environment;
    ASSERT_TRUE(LoadText(environment, Document("EnvironmentFile", "\t<VersionNumber>0.5</VersionNumber>\n"
                                                                  "\t<SkyboxFileName>s.sky</SkyboxFileName>\n"
                                                                  "\t<MaxSpot>9</MaxSpot>\n"
                                                                  "\t<Night>1</Night>\n")));
    // Set by hand, since the document has no element for it; Reset has to clear this as well as
    // the loaded fields.
    environment.mFileName = KvFileName("night.env");
    environment.Reset();
    EXPECT_EQ(EnvStr(environment.mFileName), "");
    EXPECT_EQ(environment.mVersionNumber, 1.0f);
    EXPECT_EQ(environment.mHasSkybox, 0);
    EXPECT_EQ(EnvStr(environment.mSkyboxFileName), "");
    EXPECT_EQ(environment.mMaxSpot, 75.0f);
    EXPECT_EQ(environment.mNight, 0);
    // Comparing the whole save also covers fields not checked above, such as the fog values, and
    // shows that the skybox and night elements are gone.
    EXPECT_EQ(SaveText(environment), Document("EnvironmentFile", std::string("\t<VersionNumber>1.000000</"
                                                                             "VersionNumber>\n"
                                                                             "\t<MapFileName/>\n") +
                                                                     kDefaultTail));
}
