/*
 * Checks the options classes mostly through real files: a test writes or saves options.xml in a
 * temporary folder, loads it into a new object and compares fields, file bytes or log lines. The
 * fixture owns that folder and the directory set pointing at it, and its helpers build options
 * from a fixed machine description so that expected defaults are the same on every host. One
 * helper fills the settings and another compares two objects, so a new setting has to be added to
 * both to be covered. The last two tests work on objects in memory alone.
 */
#include "framework/options/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "foundation/files/file_data.h"
#include "foundation/xml/xml_document.h"
#include "framework/options/directories.h"
#include "testsupport/foundation/log_capture.h"
#include "testsupport/foundation/text.h"
#include "testsupport/platform/temp_dir.h"

namespace {

// A machine that gets every top default: 1.2 GHz, 512 MB.
constexpr KvMachineClass kFastMachine = {1200, 512ull * 1024 * 1024};

// Turns a host path into the backslash form given to the directory set, so /tmp/ab becomes
// \tmp\ab. It edits a copy, because the tests still need the host spelling for stat and for the
// expected log lines.
std::string OptionsGameForm(const std::string& hostPath) {
    std::string text = hostPath;
    for (char& c : text) {
        if (c == '/') {
            c = '\\';
        }
    }
    return text;
}

// Options whose file lives in a temporary root folder.
class OptionsFileTest : public ::testing::Test {
protected:
    // Both members are constructed before this body runs, so the temporary folder already has its
    // path here. GoogleTest builds a new fixture object for each test, and the missing-file test
    // relies on starting without an options.xml.
    OptionsFileTest() { mDirectories.SetRoot(KvString(OptionsGameForm(mTemp.Path()).c_str())); }

    // Gives options with the defaults of the fast machine and the fixture's folder. Passing the
    // machine avoids the default constructor, whose defaults depend on the host. Without the
    // SetDirectories call, Save would write into the current folder instead of the temporary one.
    std::unique_ptr<OruOptions> Fresh() {
        auto options = std::make_unique<OruOptions>(kFastMachine);
        options->SetDirectories(&mDirectories);
        return options;
    }
    void WriteFile(const std::string& text) { mTemp.Write("options.xml", text); }
    std::string ReadFile() const { return mTemp.Read("options.xml"); }
    // One setting inside its section, in an otherwise empty file.
    void WriteSetting(const std::string& section, const std::string& element) {
        // An empty section name puts the element directly under the root, as XBoxMode or
        // PlayerName need; otherwise it is wrapped in one section element. Each call replaces the
        // whole file, so a load sees this one setting and defaults for the rest.
        const std::string body = section.empty()
                                     ? "\t" + element + "\n"
                                     : "\t<" + section + ">\n\t\t" + element + "\n\t</" + section + ">\n";
        WriteFile("<OptionsFile>\n" + body + "</OptionsFile>\n");
    }

    TsTempDir mTemp;
    // The options objects keep a plain pointer to this set, so it has to live as long as they load
    // or save. The tests hold their options in locals, which are gone before the fixture is
    // destroyed.
    OruDirectories mDirectories;
};

// Gives the settings values that differ from the defaults of the fast machine, so one that is lost
// in saving or loading shows up as a mismatch. The choice depends on that machine: mRecordGame and
// mCharVertexWeight are set to 0 because their defaults there are 1. A new setting needs a line
// here with a value other than its default.
void SetEverySetting(OruOptions& o) {
    o.mXBoxMode = 1;
    o.mFullScreen = 0;
    o.mVideoWidth = 1024;
    o.mVideoHeight = 768;
    o.mVideoBitDepth = 32;
    o.mShowFrameRate = 1;
    o.mCompressTextures = 0;
    o.mUsePrimaryDisplay = 1;
    o.mUseDisplayDeviceGuid = 1;
    // The parts are all different, so a swapped field or byte order would be seen. The leading
    // zero of the first part and the small bytes also need their zero padding kept in the text
    // form.
    o.mDisplayDeviceGuid = {0x01234567, 0x89AB, 0xCDEF, {1, 2, 3, 4, 5, 6, 7, 0xFF}};
    o.mMasterSwitch = 0;
    o.mEffectsSwitch = 0;
    o.mMusicSwitch = 0;
    o.mVoiceSwitch = 0;
    o.mAlternateCache = 1;
    o.mUseEAX = 0;
    o.mSoundInSoftware = 1;
    // The four volumes differ from each other, so a mix-up between channels is caught. Each has an
    // exact binary value that fits the six decimals used in the file, which lets the comparison
    // ask for equality rather than nearness.
    o.mMasterVolume = 0.25f;
    o.mEffectsVolume = 0.5f;
    o.mMusicVolume = 0.75f;
    o.mVoiceVolume = 0.125f;
    // The ampersand and angle brackets must be escaped in the file and restored on reading. The
    // name has 12 characters, so the limit of 15 does not cut it.
    o.SetPlayerName(KvString("Sgt & <Rock>"));
    o.mGamma = 0.7f;
    o.mDefaultMipMapping = 1;
    o.mMipMapLODBias = -2.5f;
    o.mUITextureDetail = 1;
    o.mLevelTextureDetail = 0;
    o.mCharacterTextureDetail = 1;
    o.mEffectTextureDetail = 0;
    o.mZBufferBits = 24;
    o.mHumanShadowDetail = 3;
    o.mVehicleShadowDetail = 4;
    o.mBulletHoleMax = 321;
    o.mParticleDetail = 1;
    o.mCharVertexWeight = 0;
    o.mTreeModelDetail = 1;
    o.mCharacterModelDetail = 0;
    o.mMouseRadiansPerPixel = 0.0125f;
    o.mUseMouseInput = 0;
    o.mMoveShuffleThreshold = 11;
    o.mMoveNormalThreshold = 33;
    o.mMoveFastThreshold = 111;
    o.mMouseLookReverseY = 1;
    o.mThreatIndicatorEnabled = 0;
    o.mHeartbeatAlwaysOn = 0;
    o.mIFFType = 2;
    o.mRecordGame = 0;
    o.mShowIntro = 0;
    o.mInitialRateOfFire = 2;
    o.mAlwaysRun = 1;
    o.mAutoReloadOn = 0;
    o.mUseDefaultPlan = 0;
    o.mAutoTarget = 1;
    // Mixed case matters here: the round-trip test expects this name back as custom.keys.
    o.mDefaultKeyMappingFilename = KvFileName("Custom.Keys");
    o.mShellBackgroundIndex = 4;
    o.mChatMessages[0].mText = KvWString("Cover me!");
    o.mChatMessages[0].mTeam = 1;
    // The first and last slots are filled and those between stay blank, so the round trip also
    // shows that blank messages keep their place. This text goes into an attribute, where its
    // quotes need care as well as the ampersand and brackets.
    o.mChatMessages[9].mText = KvWString("\"Go\" & <stop>");
    o.mMPGameName = KvString("Night Raid");
    o.mMOTD = KvString("/vote kick, 'no' campers");
    o.mJoinPort = 4000;
    o.mAnnouncePort = 4001;
    o.mBehindFirewall = 1;
    o.mPreferredIP = KvString("10.0.0.7");
    o.mRemoteServerAccess = 1;
    o.mRemoteServerPasswd = KvString("s3cret&pw");
    o.mReticuleColorR = 1;
    o.mReticuleColorG = 2;
    o.mReticuleColorB = 3;
    o.mReticuleIFFColorR = 4;
    o.mReticuleIFFColorG = 5;
    o.mReticuleIFFColorB = 6;
    o.mGameSynchTimeout = 120.5f;
    o.mAddresses[0] = KvString("192.0.2.1:2346");
    o.mAddresses[1] = KvString("host.example");
    // The count has to be set by hand along with the entries, since it decides how many addresses
    // are saved and how many the comparison looks at.
    o.mAddressCountUsed = 2;
    o.mCharIndex = 7;
    o.mKitIndex = 8;
    // Unlike the other values here, this one does not come back from a file, because the element
    // is not written. It serves the copy test, where the setting must still be carried over.
    o.mShowDeadBodies = 0;
}

// Compares field by field with EXPECT, so a single run reports every differing setting. It leaves
// out mShowDeadBodies, the display and timing flags, the count of chat messages, the file name and
// the directory set, because these may rightly differ between a saved and a loaded object. Tests
// that care about them check them separately.
void ExpectSameSettings(const OruOptions& a, const OruOptions& b) {
    EXPECT_EQ(a.mXBoxMode, b.mXBoxMode);
    EXPECT_EQ(a.mFullScreen, b.mFullScreen);
    EXPECT_EQ(a.mVideoWidth, b.mVideoWidth);
    EXPECT_EQ(a.mVideoHeight, b.mVideoHeight);
    EXPECT_EQ(a.mVideoBitDepth, b.mVideoBitDepth);
    EXPECT_EQ(a.mShowFrameRate, b.mShowFrameRate);
    EXPECT_EQ(a.mCompressTextures, b.mCompressTextures);
    EXPECT_EQ(a.mUsePrimaryDisplay, b.mUsePrimaryDisplay);
    EXPECT_EQ(a.mUseDisplayDeviceGuid, b.mUseDisplayDeviceGuid);
    EXPECT_EQ(a.mDisplayDeviceGuid, b.mDisplayDeviceGuid);
    EXPECT_EQ(a.mMasterSwitch, b.mMasterSwitch);
    EXPECT_EQ(a.mEffectsSwitch, b.mEffectsSwitch);
    EXPECT_EQ(a.mMusicSwitch, b.mMusicSwitch);
    EXPECT_EQ(a.mVoiceSwitch, b.mVoiceSwitch);
    EXPECT_EQ(a.mAlternateCache, b.mAlternateCache);
    EXPECT_EQ(a.mUseEAX, b.mUseEAX);
    EXPECT_EQ(a.mSoundInSoftware, b.mSoundInSoftware);
    EXPECT_EQ(a.mMasterVolume, b.mMasterVolume);
    EXPECT_EQ(a.mEffectsVolume, b.mEffectsVolume);
    EXPECT_EQ(a.mMusicVolume, b.mMusicVolume);
    EXPECT_EQ(a.mVoiceVolume, b.mVoiceVolume);
    EXPECT_EQ(a.mPlayerName, b.mPlayerName);
    EXPECT_EQ(a.mGamma, b.mGamma);
    EXPECT_EQ(a.mDefaultMipMapping, b.mDefaultMipMapping);
    EXPECT_EQ(a.mMipMapLODBias, b.mMipMapLODBias);
    EXPECT_EQ(a.mUITextureDetail, b.mUITextureDetail);
    EXPECT_EQ(a.mLevelTextureDetail, b.mLevelTextureDetail);
    EXPECT_EQ(a.mCharacterTextureDetail, b.mCharacterTextureDetail);
    EXPECT_EQ(a.mEffectTextureDetail, b.mEffectTextureDetail);
    EXPECT_EQ(a.mZBufferBits, b.mZBufferBits);
    EXPECT_EQ(a.mHumanShadowDetail, b.mHumanShadowDetail);
    EXPECT_EQ(a.mVehicleShadowDetail, b.mVehicleShadowDetail);
    EXPECT_EQ(a.mBulletHoleMax, b.mBulletHoleMax);
    EXPECT_EQ(a.mParticleDetail, b.mParticleDetail);
    EXPECT_EQ(a.mCharVertexWeight, b.mCharVertexWeight);
    EXPECT_EQ(a.mTreeModelDetail, b.mTreeModelDetail);
    EXPECT_EQ(a.mCharacterModelDetail, b.mCharacterModelDetail);
    EXPECT_EQ(a.mMouseRadiansPerPixel, b.mMouseRadiansPerPixel);
    EXPECT_EQ(a.mUseMouseInput, b.mUseMouseInput);
    EXPECT_EQ(a.mMoveShuffleThreshold, b.mMoveShuffleThreshold);
    EXPECT_EQ(a.mMoveNormalThreshold, b.mMoveNormalThreshold);
    EXPECT_EQ(a.mMoveFastThreshold, b.mMoveFastThreshold);
    EXPECT_EQ(a.mMouseLookReverseY, b.mMouseLookReverseY);
    EXPECT_EQ(a.mThreatIndicatorEnabled, b.mThreatIndicatorEnabled);
    EXPECT_EQ(a.mHeartbeatAlwaysOn, b.mHeartbeatAlwaysOn);
    EXPECT_EQ(a.mIFFType, b.mIFFType);
    EXPECT_EQ(a.mRecordGame, b.mRecordGame);
    EXPECT_EQ(a.mShowIntro, b.mShowIntro);
    EXPECT_EQ(a.mInitialRateOfFire, b.mInitialRateOfFire);
    EXPECT_EQ(a.mAlwaysRun, b.mAlwaysRun);
    EXPECT_EQ(a.mAutoReloadOn, b.mAutoReloadOn);
    EXPECT_EQ(a.mUseDefaultPlan, b.mUseDefaultPlan);
    EXPECT_EQ(a.mAutoTarget, b.mAutoTarget);
    EXPECT_EQ(a.mDefaultKeyMappingFilename, b.mDefaultKeyMappingFilename);
    EXPECT_EQ(a.mShellBackgroundIndex, b.mShellBackgroundIndex);
    // All ten slots are compared whatever the used count says, so text left behind in an unused
    // slot is found too. The streamed index tells which slot differs.
    for (int i = 0; i < OruOptions::kChatMessageCount; ++i) {
        EXPECT_EQ(TsText(a.mChatMessages[i].mText.ToKvString()),
                  TsText(b.mChatMessages[i].mText.ToKvString()))
            << i;
        EXPECT_EQ(a.mChatMessages[i].mTeam, b.mChatMessages[i].mTeam) << i;
    }
    EXPECT_EQ(a.mMPGameName, b.mMPGameName);
    EXPECT_EQ(a.mMOTD, b.mMOTD);
    EXPECT_EQ(a.mJoinPort, b.mJoinPort);
    EXPECT_EQ(a.mAnnouncePort, b.mAnnouncePort);
    EXPECT_EQ(a.mBehindFirewall, b.mBehindFirewall);
    EXPECT_EQ(a.mPreferredIP, b.mPreferredIP);
    EXPECT_EQ(a.mRemoteServerAccess, b.mRemoteServerAccess);
    EXPECT_EQ(a.mRemoteServerPasswd, b.mRemoteServerPasswd);
    EXPECT_EQ(a.mReticuleColorR, b.mReticuleColorR);
    EXPECT_EQ(a.mReticuleColorG, b.mReticuleColorG);
    EXPECT_EQ(a.mReticuleColorB, b.mReticuleColorB);
    EXPECT_EQ(a.mReticuleIFFColorR, b.mReticuleIFFColorR);
    EXPECT_EQ(a.mReticuleIFFColorG, b.mReticuleIFFColorG);
    EXPECT_EQ(a.mReticuleIFFColorB, b.mReticuleIFFColorB);
    EXPECT_EQ(a.mGameSynchTimeout, b.mGameSynchTimeout);
    EXPECT_EQ(a.mAddressCountUsed, b.mAddressCountUsed);
    // Only the entries in use are compared, by the first object's count. A differing count is
    // reported just above but does not stop the loop.
    for (int i = 0; i < a.mAddressCountUsed; ++i) {
        EXPECT_EQ(a.mAddresses[i], b.mAddresses[i]) << i;
    }
    EXPECT_EQ(a.mCharIndex, b.mCharIndex);
    EXPECT_EQ(a.mKitIndex, b.mKitIndex);
}

TEST_F(OptionsFileTest, SavedSettingsReadBackAndSaveToTheSameBytes) {
    KvFileData registry; // loads go through the file registry, as in the game
    auto saved = Fresh();
    SetEverySetting(*saved);
    ASSERT_TRUE(saved->Save());
    const std::string first = ReadFile();

    // A new object holds only defaults, so the non-default values compared next can only have come
    // from the file.
    auto loaded = Fresh();
    ASSERT_TRUE(loaded->Load());
    ExpectSameSettings(*saved, *loaded);
    // The saved object never set its own count, which is still 0, yet the file holds an element
    // for each of the ten slots and loading counts them all. This is why the common comparison
    // skips the count.
    EXPECT_EQ(loaded->mChatMessageCountUsed, OruOptions::kChatMessageCount);
    // These three flags start at 0 and were not set on the saved object. They become 1 because
    // loading derives them from ShowFrameRate, which the file has as TRUE.
    EXPECT_EQ(loaded->mManagerTimingFlag, 1);
    EXPECT_EQ(loaded->mDisplayFlag1, 1);
    EXPECT_EQ(loaded->mDisplayFlag2, 1);
    EXPECT_STREQ(loaded->mDefaultKeyMappingFilename.Chars(), "custom.keys");
    // ShowDeadBodies is read but never written.
    EXPECT_EQ(loaded->mShowDeadBodies, 1);

    // Saving what was loaded must give identical bytes, which also catches drift in number
    // formatting or escaping that a comparison of fields could miss. The differing mShowDeadBodies
    // does no harm here, as it is not written.
    ASSERT_TRUE(loaded->Save());
    EXPECT_EQ(ReadFile(), first);
}

// The working copy of the options screen: every setting, written or not, while the copy's file
// and folders stay its own, so saving it writes the same bytes in its own place.
TEST_F(OptionsFileTest, ACopyOfTheSettingsTakesEverySettingAndKeepsItsOwnFile) {
    auto source = Fresh();
    SetEverySetting(*source);
    // SetEverySetting leaves these alone, so they are set here to show that the copy carries them
    // as they are. A count of 3 must arrive as 3 and not be worked out again from the ten slots.
    source->mDisplayFlag1 = 1;
    source->mManagerTimingFlag = 1;
    source->mChatMessageCountUsed = 3;
    TsTempDir elsewhere;
    OruDirectories otherFolders;
    otherFolders.SetRoot(KvString(OptionsGameForm(elsewhere.Path()).c_str()));
    // An explicit all-zero machine description avoids measuring the host and starts the copy from
    // other defaults than the source has.
    OruOptions copy(KvMachineClass{});
    copy.SetDirectories(&otherFolders);
    copy.mOptionsFileName = KvFileName("copy.xml");

    copy.CopySettingsFrom(*source);
    ExpectSameSettings(*source, copy);
    EXPECT_EQ(copy.mShowDeadBodies, 0) << "kept though never written";
    EXPECT_EQ(copy.mDisplayFlag1, 1);
    EXPECT_EQ(copy.mManagerTimingFlag, 1);
    EXPECT_EQ(copy.mChatMessageCountUsed, 3);
    EXPECT_EQ(copy.GetDirectories(), &otherFolders);
    EXPECT_STREQ(copy.mOptionsFileName.Chars(), "copy.xml");

    ASSERT_TRUE(source->Save());
    ASSERT_TRUE(copy.Save());
    // Without this check, two empty results would compare equal on the next line and the test
    // would pass with nothing written.
    EXPECT_FALSE(ReadFile().empty());
    EXPECT_EQ(elsewhere.Read("copy.xml"), ReadFile());
    // Copying an object onto itself must change nothing. This guards an implementation that sets
    // its own file name and folders aside and puts them back around the assignment.
    copy.CopySettingsFrom(copy);
    ExpectSameSettings(*source, copy);
}

// Uses the base class directly and pins the file byte for byte, including tabs, spaces around the
// equals signs and order. It shows that booleans are written in capitals, volumes with six
// decimals, and that Multiplayer appears as an empty element even though this class has nothing to
// put in it.
TEST_F(OptionsFileTest, TheFrameworkPartWritesItsOwnElementsOnly) {
    KvOptions options;
    options.SetDirectories(&mDirectories);
    ASSERT_TRUE(options.Save());
    EXPECT_EQ(ReadFile(),
              "<OptionsFile>\n"
              "\t<XBoxMode>FALSE</XBoxMode>\n"
              "\t<Graphics>\n"
              "\t\t<FullScreen>TRUE</FullScreen>\n"
              "\t\t<VideoResolution Width = \"640\" Height = \"480\" BitDepth = \"16\"/>\n"
              "\t\t<ShowFrameRate>FALSE</ShowFrameRate>\n"
              "\t\t<UsePrimaryDisplay>FALSE</UsePrimaryDisplay>\n"
              "\t\t<UseDisplayDeviceGuid>FALSE</UseDisplayDeviceGuid>\n"
              "\t\t<DisplayDeviceGuid>{00000000-0000-0000-0000-000000000000}</DisplayDeviceGuid>\n"
              "\t\t<CompressTextures>TRUE</CompressTextures>\n"
              "\t</Graphics>\n"
              "\t<Sound>\n"
              "\t\t<MasterVolume>1.000000</MasterVolume>\n"
              "\t\t<MasterSwitch>TRUE</MasterSwitch>\n"
              "\t\t<EffectsVolume>1.000000</EffectsVolume>\n"
              "\t\t<EffectsSwitch>TRUE</EffectsSwitch>\n"
              "\t\t<MusicVolume>1.000000</MusicVolume>\n"
              "\t\t<MusicSwitch>TRUE</MusicSwitch>\n"
              "\t\t<VoiceVolume>1.000000</VoiceVolume>\n"
              "\t\t<VoiceSwitch>TRUE</VoiceSwitch>\n"
              "\t\t<AlternateCache>FALSE</AlternateCache>\n"
              "\t\t<UseEAX>TRUE</UseEAX>\n"
              "\t\t<SoundInSoftware>FALSE</SoundInSoftware>\n"
              "\t</Sound>\n"
              "\t<Multiplayer/>\n"
              "\t<PlayerName>defPlayr</PlayerName>\n"
              "</OptionsFile>\n");
}

// Parses the saved file and compares only element names, section by section, so a change of a
// default value does not break this test but an added, dropped or moved element does.
TEST_F(OptionsFileTest, TheEngineWritesItsElementsInItsOrder) {
    auto options = Fresh();
    options->mAddresses[0] = KvString("a");
    options->mAddressCountUsed = 1;
    ASSERT_TRUE(options->Save());
    std::istringstream in(ReadFile());
    KvXMLDocument document;
    ASSERT_TRUE(document.Load(in));
    // Lists the names of the direct children in file order without going deeper. The names are
    // copied into strings; the parent must not be null, which the assertions before the calls
    // ensure.
    auto names = [](const KvXMLTag* parent) {
        std::vector<std::string> list;
        for (const KvXMLTag* t = parent->mFirstChild; t; t = t->mNextSibling) {
            list.push_back(t->mName.Chars());
        }
        return list;
    };
    const KvXMLTag* root = document.GetRootIfNamed("OptionsFile");
    ASSERT_NE(root, nullptr);
    // The engine's own elements come first and the framework's follow from XBoxMode on, in the
    // same order as when the framework part saves alone.
    const std::vector<std::string> top = {"MouseRadiansPerPixel",
                                          "UseMouseInput",
                                          "MoveShuffleThreshold",
                                          "MoveNormalThreshold",
                                          "MoveFastThreshold",
                                          "MouseLookReverseY",
                                          "DefaultKeyMappingFilename",
                                          "Gameplay",
                                          "ShellBackgroundIndex",
                                          "ReticuleColorR",
                                          "ReticuleColorG",
                                          "ReticuleColorB",
                                          "ReticuleIFFColorR",
                                          "ReticuleIFFColorG",
                                          "ReticuleIFFColorB",
                                          "XBoxMode",
                                          "Graphics",
                                          "Sound",
                                          "Multiplayer",
                                          "PlayerName"};
    EXPECT_EQ(names(root), top);
    const KvXMLTag* gameplay = root->mFirstChild;
    // The walk ends on null if the section is absent, and the assertion after it stops the test
    // before the pointer is used.
    while (gameplay && !gameplay->mName.EqualsChars("Gameplay")) {
        gameplay = gameplay->mNextSibling;
    }
    ASSERT_NE(gameplay, nullptr);
    EXPECT_EQ(names(gameplay),
              (std::vector<std::string>{"RecordGame", "ShowIntro", "InitialRateOfFire", "AlwaysRun",
                                        "IFFType", "AutoReloadOn", "UseDefaultPlan", "AutoTarget",
                                        "ThreatIndicatorEnabled", "HeartbeatAlwaysOn"}));
    // The search goes on from Gameplay rather than from the first child, which works because
    // Graphics comes later among the same siblings.
    const KvXMLTag* graphics = gameplay;
    while (graphics && !graphics->mName.EqualsChars("Graphics")) {
        graphics = graphics->mNextSibling;
    }
    ASSERT_NE(graphics, nullptr);
    // The seven framework elements up to CompressTextures lead, and the engine's fifteen are
    // appended to the same section rather than put in a second one.
    EXPECT_EQ(names(graphics), (std::vector<std::string>{"FullScreen",
                                                         "VideoResolution",
                                                         "ShowFrameRate",
                                                         "UsePrimaryDisplay",
                                                         "UseDisplayDeviceGuid",
                                                         "DisplayDeviceGuid",
                                                         "CompressTextures",
                                                         "HumanShadowDetail",
                                                         "VehicleShadowDetail",
                                                         "BulletHoleMax",
                                                         "Gamma",
                                                         "DefaultMipMapping",
                                                         "MipMapLODBias",
                                                         "CharVertexWeight",
                                                         "ParticleDetail",
                                                         "UITextureDetail",
                                                         "LevelTextureDetail",
                                                         "CharacterTextureDetail",
                                                         "EffectTextureDetail",
                                                         "ZBufferBits",
                                                         "TreeModelDetail",
                                                         "CharacterModelDetail"}));
    // Two steps on from Graphics is Multiplayer, with Sound between them. A new section placed
    // there would need a different step here.
    const KvXMLTag* multiplayer = graphics->mNextSibling->mNextSibling;
    // Starts with ten ChatMsg names, one for each slot even though all are blank, then adds twelve
    // others, making 22. IPAddress appears once because the address count was set to 1 above.
    std::vector<std::string> expected(OruOptions::kChatMessageCount, "ChatMsg");
    for (const char* n : {"MPGameName", "MOTD", "JoinPort", "AnnouncePort", "BehindFirewall", "PreferredIP",
                          "RemoteServerAccess", "RemoteServerPasswd", "GameSynchTimeout", "CharIndex",
                          "KitIndex", "IPAddress"}) {
        expected.push_back(n);
    }
    EXPECT_EQ(names(multiplayer), expected);
    // The team attribute is written in lower case, unlike the capital TRUE and FALSE of the
    // boolean elements.
    EXPECT_STREQ(multiplayer->mFirstChild->FindAttribute("team")->Chars(), "false");
}

// One file mixes several kinds of unexpected content, and the load must still succeed. The version
// attribute and the unknown elements have no effect, the Gamma of 0.8 inside an unknown section
// does not replace the 0.3 from Graphics, and a key in the wrong letter case leaves the player
// name at its default.
TEST_F(OptionsFileTest, UnknownElementsAreSkippedAndMissingOnesKeepTheirDefaults) {
    WriteFile("<OptionsFile version = \"9\">\n"
              "\t<FutureSetting>12</FutureSetting>\n"
              "\t<Graphics>\n"
              "\t\t<Gamma>0.3</Gamma>\n"
              "\t\t<RayTracing>TRUE</RayTracing>\n"
              "\t</Graphics>\n"
              "\t<NewSection><Gamma>0.8</Gamma></NewSection>\n"
              "\t<playername>lowercase key</playername>\n"
              "\t<MoveFastThreshold>50</MoveFastThreshold>\n"
              "\t<MoveFastThreshold>60</MoveFastThreshold>\n"
              "</OptionsFile>\n");
    auto loaded = Fresh();
    ASSERT_TRUE(loaded->Load());
    EXPECT_EQ(loaded->mGamma, 0.3f);
    EXPECT_EQ(loaded->mMoveFastThreshold, 60); // the later one wins
    // The expected object is built from defaults plus the two settings that should have been
    // taken, so the comparison also proves that nothing else in the file leaked into a setting.
    auto defaults = Fresh();
    defaults->mGamma = 0.3f;
    defaults->mMoveFastThreshold = 60;
    ExpectSameSettings(*defaults, *loaded);
}

TEST_F(OptionsFileTest, ValuesAreReadInTheirFormsAndClamped) {
    struct Case {
        const char* section;
        const char* element;
        // A lambda without captures converts to this plain function pointer, so each row carries
        // its own getter. Double holds every 32-bit integer and every float exactly, so all the
        // settings can share one result type and be compared for equality.
        double (*read)(const OruOptions&);
        double expected;
    };
    // Out-of-range input has no single rule. Gamma is clamped to 0.1 through 0.9 and the bias to
    // -10 through 0, while a port or height of 70000 does not fit 16 bits and leaves the default.
    // Background indexes outside 0 to 4 become 0. Depth bits of 20 end as 16, but both 40 and -8
    // end as 32. Text that is no number gives 0 for BulletHoleMax, not its default, and names
    // match only in their exact case: low leaves 2, the fast machine's default.
    const Case cases[] = {
        {"Graphics", "<FullScreen>FALSE</FullScreen>",
         [](const OruOptions& o) { return double(o.mFullScreen); }, 0},
        {"", "<XBoxMode>TRUE</XBoxMode>", [](const OruOptions& o) { return double(o.mXBoxMode); }, 1},
        {"", "<XBoxMode>True</XBoxMode>", [](const OruOptions& o) { return double(o.mXBoxMode); }, 0},
        {"", "<XBoxMode>1</XBoxMode>", [](const OruOptions& o) { return double(o.mXBoxMode); }, 0},
        {"Graphics", "<Gamma>2.0</Gamma>", [](const OruOptions& o) { return double(o.mGamma); }, 0.9f},
        {"Graphics", "<Gamma>0.01</Gamma>", [](const OruOptions& o) { return double(o.mGamma); }, 0.1f},
        {"Graphics", "<Gamma>nan</Gamma>", [](const OruOptions& o) { return double(o.mGamma); }, 0.5f},
        {"Graphics", "<MipMapLODBias>-20</MipMapLODBias>",
         [](const OruOptions& o) { return double(o.mMipMapLODBias); }, -10},
        {"Graphics", "<MipMapLODBias>1.5</MipMapLODBias>",
         [](const OruOptions& o) { return double(o.mMipMapLODBias); }, 0},
        {"Graphics", "<ZBufferBits>20</ZBufferBits>",
         [](const OruOptions& o) { return double(o.mZBufferBits); }, 16},
        {"Graphics", "<ZBufferBits>8</ZBufferBits>",
         [](const OruOptions& o) { return double(o.mZBufferBits); }, 16},
        {"Graphics", "<ZBufferBits>24</ZBufferBits>",
         [](const OruOptions& o) { return double(o.mZBufferBits); }, 24},
        {"Graphics", "<ZBufferBits>40</ZBufferBits>",
         [](const OruOptions& o) { return double(o.mZBufferBits); }, 32},
        {"Graphics", "<ZBufferBits>-8</ZBufferBits>",
         [](const OruOptions& o) { return double(o.mZBufferBits); }, 32},
        {"Graphics", "<LevelTextureDetail>5</LevelTextureDetail>",
         [](const OruOptions& o) { return double(o.mLevelTextureDetail); }, 2},
        {"Graphics", "<LevelTextureDetail>-1</LevelTextureDetail>",
         [](const OruOptions& o) { return double(o.mLevelTextureDetail); }, 2},
        {"Graphics", "<UITextureDetail>0</UITextureDetail>",
         [](const OruOptions& o) { return double(o.mUITextureDetail); }, 0},
        {"Graphics", "<TreeModelDetail>LOW</TreeModelDetail>",
         [](const OruOptions& o) { return double(o.mTreeModelDetail); }, 0},
        {"Graphics", "<TreeModelDetail>low</TreeModelDetail>",
         [](const OruOptions& o) { return double(o.mTreeModelDetail); }, 2},
        {"Graphics", "<BulletHoleMax>abc</BulletHoleMax>",
         [](const OruOptions& o) { return double(o.mBulletHoleMax); }, 0},
        {"Graphics", "<BulletHoleMax>99999999999</BulletHoleMax>",
         [](const OruOptions& o) { return double(o.mBulletHoleMax); }, 2147483647},
        {"Graphics", "<VideoResolution Width=\"1280\" Height=\"70000\" BitDepth=\"32\"/>",
         [](const OruOptions& o) {
             // Packs three fields into one number: 1280, the default height 480 and a matching
             // depth give 128004801. So the bad height is rejected alone while width and depth are
             // taken. The sum is done in int, so a row with a width of 21475 or more would
             // overflow.
             return double(o.mVideoWidth * 100000 + o.mVideoHeight * 10 + (o.mVideoBitDepth == 32));
         },
         1280 * 100000 + 480 * 10 + 1},
        {"Gameplay", "<InitialRateOfFire>FULL AUTO</InitialRateOfFire>",
         [](const OruOptions& o) { return double(o.mInitialRateOfFire); }, 2},
        {"Gameplay", "<IFFType>NAMES</IFFType>", [](const OruOptions& o) { return double(o.mIFFType); }, 2},
        {"Gameplay", "<AutoTarget>AIMBOT</AutoTarget>",
         [](const OruOptions& o) { return double(o.mAutoTarget); }, 0},
        {"Gameplay", "<ShowIntro>FALSE</ShowIntro>", [](const OruOptions& o) { return double(o.mShowIntro); },
         0},
        {"", "<ShellBackgroundIndex>3</ShellBackgroundIndex>",
         [](const OruOptions& o) { return double(o.mShellBackgroundIndex); }, 3},
        {"", "<ShellBackgroundIndex>5</ShellBackgroundIndex>",
         [](const OruOptions& o) { return double(o.mShellBackgroundIndex); }, 0},
        {"", "<ShellBackgroundIndex>-2</ShellBackgroundIndex>",
         [](const OruOptions& o) { return double(o.mShellBackgroundIndex); }, 0},
        {"Sound", "<MusicVolume>0.5</MusicVolume>",
         [](const OruOptions& o) { return double(o.mMusicVolume); }, 0.5},
        {"Sound", "<UseEAX>FALSE</UseEAX>", [](const OruOptions& o) { return double(o.mUseEAX); }, 0},
        {"Multiplayer", "<JoinPort>70000</JoinPort>", [](const OruOptions& o) { return double(o.mJoinPort); },
         2346},
        {"Multiplayer", "<AnnouncePort>3000</AnnouncePort>",
         [](const OruOptions& o) { return double(o.mAnnouncePort); }, 3000},
        {"", "<PlayerName>ABCDEFGHIJKLMNOPQRST</PlayerName>",
         [](const OruOptions& o) { return double(o.mPlayerName.Length()); }, 15},
    };
    // Each row gets its own file and its own object, so no value carries over from the row before.
    // The trace adds the element's text to a failure, since the line number is the same for all
    // rows.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        WriteSetting(c.section, c.element);
        auto options = Fresh();
        ASSERT_TRUE(options->Load());
        EXPECT_EQ(c.read(*options), c.expected);
    }
}

// Feeds more entries than the arrays hold, 12 messages for 10 slots and 13 addresses for 12. The
// first ones must be kept, the surplus dropped, and the load must still succeed.
TEST_F(OptionsFileTest, ChatMessagesAndAddressesStopAtTheirCounts) {
    std::string text = "<OptionsFile>\n\t<Multiplayer>\n";
    for (int i = 0; i < 12; ++i) {
        // Odd messages get TRUE and even ones a word that is not a boolean. Slot 8 must therefore
        // read as 0 and slot 9 as 1, which also shows that each flag stays with its own text.
        text += "\t\t<ChatMsg text = \"msg" + std::to_string(i) + "\" team = \"" + (i % 2 ? "TRUE" : "no") +
                "\"/>\n";
    }
    for (int i = 0; i < 13; ++i) {
        text += "\t\t<IPAddress>10.0.0." + std::to_string(i) + "</IPAddress>\n";
    }
    text += "\t</Multiplayer>\n</OptionsFile>\n";
    WriteFile(text);
    auto options = Fresh();
    ASSERT_TRUE(options->Load());
    EXPECT_EQ(options->mChatMessageCountUsed, 10);
    EXPECT_EQ(TsText(options->mChatMessages[9].mText.ToKvString()), "msg9");
    EXPECT_EQ(options->mChatMessages[8].mTeam, 0);
    EXPECT_EQ(options->mChatMessages[9].mTeam, 1);
    EXPECT_EQ(options->mAddressCountUsed, 12);
    EXPECT_STREQ(options->mAddresses[11].Chars(), "10.0.0.11");

    // A later load starts the lists afresh.
    WriteSetting("Multiplayer", "<ChatMsg text = \"only\"/>");
    // The same object is loaded again on purpose. Its counts drop to 1 and 0, and slot 1, which
    // held msg1, must be blank again; a reset of the counts alone would leave the old text there.
    // The message without a team attribute is accepted.
    ASSERT_TRUE(options->Load());
    EXPECT_EQ(options->mChatMessageCountUsed, 1);
    EXPECT_EQ(options->mAddressCountUsed, 0);
    EXPECT_EQ(TsText(options->mChatMessages[1].mText.ToKvString()), "");
}

// Covers a wrong root name, an XML declaration, which this parser reports as a syntax error, and a
// file that ends inside a section. Each must fail with exactly one log line.
TEST_F(OptionsFileTest, FaultyFilesFailWithTheirLogLines) {
    struct Case {
        const char* text;
        const char* log;
    };
    const Case cases[] = {
        {"<Options><Gamma>0.2</Gamma></Options>\n", "KvOptions: Invalid XML root node\n"},
        {"<?xml version=\"1.0\"?>\n<OptionsFile/>\n", "KvOptions: XML Parse Error - syntax error\n"},
        {"<OptionsFile>\n\t<Graphics>\n", "KvOptions: XML Parse Error - unexpected end of file\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        WriteFile(c.text);
        // The capture is made anew for each row, so the message count below belongs to this row
        // alone.
        TsLogCapture log;
        auto options = Fresh();
        EXPECT_FALSE(options->Load());
        // Gamma stays at its default. In the first row this shows that a root with the wrong name
        // is refused before its Gamma of 0.2 is read.
        EXPECT_EQ(options->mGamma, 0.5f);
        ASSERT_EQ(log.Messages().size(), 1u);
        EXPECT_EQ(log.Messages()[0], c.log);
    }
}

TEST_F(OptionsFileTest, AMissingFileKeepsTheDefaults) {
    TsLogCapture log;
    auto options = Fresh();
    EXPECT_TRUE(options->Load());
    // An assertion rather than an expectation, because the next check indexes the first message
    // and would read past the end of an empty list.
    ASSERT_EQ(log.Messages().size(), 1u);
    // A resolved path is logged as this machine spells it, so it can be pasted into a shell.
    EXPECT_EQ(log.Messages()[0], "KvOptions: Could not open options file " + mTemp.Path() +
                                     "/options.xml for reading, using defaults\n");
    ExpectSameSettings(*options, *Fresh());
}

TEST_F(OptionsFileTest, TheFileIsPrivateToItsOwnerAndThePasswordNeverReachesTheLog) {
    const std::string path = mTemp.File("options.xml");
    WriteFile("old");
    // The file exists beforehand and is readable by everyone, so the test shows that Save narrows
    // the rights of an existing file and not just those of a file it creates.
    ASSERT_EQ(chmod(path.c_str(), 0644), 0);

    TsLogCapture log;
    auto options = Fresh();
    options->mRemoteServerPasswd = KvString("hunter2-secret");
    ASSERT_TRUE(options->Save());
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits that stat puts in the same field. What remains must be
    // read and write for the owner and nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The password does reach the file as plain text. Without this check, a save that left it out
    // would make the later search of the log meaningless.
    EXPECT_NE(ReadFile().find("<RemoteServerPasswd>hunter2-secret</RemoteServerPasswd>"), std::string::npos);
    // No file with the added .tmp ending may stay behind after a successful save, as it would be a
    // second copy of the password.
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    // Loading it, and a load that fails half way, log nothing of it.
    auto loaded = Fresh();
    ASSERT_TRUE(loaded->Load());
    EXPECT_STREQ(loaded->mRemoteServerPasswd.Chars(), "hunter2-secret");
    // The first password element is complete and the second breaks off inside a quoted text, so
    // the parser fails with the password already seen and again close to the fault.
    WriteFile("<OptionsFile><Multiplayer><RemoteServerPasswd>hunter2-secret</RemoteServerPasswd>"
              "<RemoteServerPasswd>\"never closed");
    EXPECT_FALSE(loaded->Load());
    // The capture has been active since before the save, so this covers the save, the good load
    // and the failed one. Searching for the first part alone also catches a shortened copy.
    EXPECT_FALSE(log.Contains("hunter2"));
}

TEST_F(OptionsFileTest, ASaveIntoAMissingFolderFailsAndKeepsNothingHalfWritten) {
    OruDirectories elsewhere;
    // The folder is named but not created, and Save is expected to fail rather than make it. The
    // log line below spells the path with forward slashes although the root is given with
    // backslashes.
    elsewhere.SetRoot(KvString((OptionsGameForm(mTemp.Path()) + "\\missing").c_str()));
    auto options = Fresh();
    options->SetDirectories(&elsewhere);
    options->mRemoteServerPasswd = KvString("hunter2-secret");
    TsLogCapture log;
    EXPECT_FALSE(options->Save());
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0],
              "OptionsFile: Could not open " + mTemp.Path() + "/missing/options.xml for saving\n");
}

// Runs the constructor with chosen machines, so the limits are tested without regard to the host.
// No file is involved, hence no fixture.
TEST(OruOptions, MachineDefaultsFollowTheClockAndTheMemory) {
    constexpr uint64_t kMB = 1024 * 1024;
    struct Case {
        uint32_t mhz;
        uint64_t memory;
        // One column can stand for several settings: shadows for humans and vehicles, textures for
        // level, character and effect, models for trees and characters.
        int32_t shadows, particles, bulletHoles, textures, models;
        uint8_t vertexWeight, record;
    };
    // The rows sit on the limits. At 800 MHz shadows and vertex weight come on, while 799 turns
    // them off even with 512 MB. Model detail is 2 at 1000 MHz and 1 at 900. Memory counts as big
    // only above 200 MB: it alone gives 200 bullet holes and full textures, whatever the clock,
    // but recording needs both a big memory and at least 800 MHz.
    const Case cases[] = {
        {1000, 512 * kMB, 1, 2, 200, 2, 2, 1, 1},
        {900, 512 * kMB, 1, 2, 200, 2, 1, 1, 1},
        {900, 128 * kMB, 1, 1, 100, 1, 1, 1, 0},
        {800, 200 * kMB, 1, 1, 100, 1, 1, 1, 0}, // exactly 200 MB is not big
        {799, 512 * kMB, 0, 0, 200, 2, 0, 0, 0},
        {500, 128 * kMB, 0, 0, 50, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.mhz << " MHz, " << c.memory / kMB << " MB");
        OruOptions o(KvMachineClass{c.mhz, c.memory});
        EXPECT_EQ(o.mHumanShadowDetail, c.shadows);
        EXPECT_EQ(o.mVehicleShadowDetail, c.shadows);
        EXPECT_EQ(o.mParticleDetail, c.particles);
        EXPECT_EQ(o.mBulletHoleMax, c.bulletHoles);
        // This has no column because it stays at 2 for each machine in the table, unlike the other
        // three texture settings.
        EXPECT_EQ(o.mUITextureDetail, 2);
        EXPECT_EQ(o.mLevelTextureDetail, c.textures);
        EXPECT_EQ(o.mCharacterTextureDetail, c.textures);
        EXPECT_EQ(o.mEffectTextureDetail, c.textures);
        EXPECT_EQ(o.mTreeModelDetail, c.models);
        EXPECT_EQ(o.mCharacterModelDetail, c.models);
        EXPECT_EQ(o.mCharVertexWeight, c.vertexWeight);
        EXPECT_EQ(o.mRecordGame, c.record);
    }
}

TEST(OruOptions, PlayerNamesKeepFifteenCharactersAndBackgroundsCycleThroughFive) {
    OruOptions o(kFastMachine);
    // Of the 20 letters from A to T the first 15 are kept, so the name ends in O.
    o.SetPlayerName(KvString("ABCDEFGHIJKLMNOPQRST"));
    KvString name;
    o.GetPlayerName(name);
    EXPECT_STREQ(name.Chars(), "ABCDEFGHIJKLMNO");

    // Each pair is an index and the one expected after it. From 4 it wraps to 0, and values
    // outside the range also lead to 0. The -3 row rules out a bare remainder: in C++ the
    // remainder of -3 + 1 by 5 is -2, which would still be no valid index.
    const int32_t next[][2] = {{0, 1}, {3, 4}, {4, 0}, {9, 0}, {-3, 0}};
    for (const auto& [from, to] : next) {
        o.mShellBackgroundIndex = from;
        o.AdvanceShellBackgroundIndex();
        EXPECT_EQ(o.mShellBackgroundIndex, to) << from;
    }
}

} // namespace
