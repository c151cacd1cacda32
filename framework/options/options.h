#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "foundation/xml/guid.h"

class KvDirectories;
class KvXMLTag;

// The player's settings and their file, "options.xml": the root "OptionsFile" holds one element
// per setting and the sections "Graphics", "Sound" and "Multiplayer" (and, for the engine,
// "Gameplay"). The framework part holds the display, sound and player-name settings.
class KvOptions {
public:
    static constexpr uint32_t kMaxPlayerNameLength = 15;

    KvOptions();
    virtual ~KvOptions();

    // Reads the options file. A missing file keeps the defaults and succeeds; an unreadable or
    // damaged file fails, keeping what was read before the fault and the defaults of the rest.
    virtual bool Load();
    // Writes the file into the root folder of the directory set, readable by its owner only:
    // it holds the remote-server password.
    virtual bool Save();
    virtual void ReadTopTag(const KvXMLTag* tag);
    virtual void WriteTopTags(KvXMLTag* root);
    virtual void ReadGraphicsTag(const KvXMLTag* tag, const KvString& name);
    virtual void WriteGraphics(KvXMLTag* section);
    virtual void ReadSoundTag(const KvXMLTag* tag, const KvString& name);
    virtual void WriteSound(KvXMLTag* section);
    virtual void ReadMultiplayerTag(const KvXMLTag* tag, const KvString& name);
    virtual void WriteMultiplayer(KvXMLTag* section);

    // Keeps the first 15 characters.
    void SetPlayerName(const KvString& name);
    // Copies the player name into a player record's name.
    void GetPlayerName(KvString& name) const { name = mPlayerName; }

    // The directory set whose root Save writes into (owned by the state manager); without one
    // Save writes into the current folder.
    void SetDirectories(const KvDirectories* directories) { mDirectories = directories; }
    const KvDirectories* GetDirectories() const { return mDirectories; }

    KvFileName mOptionsFileName{"options.xml"};
    uint8_t mXBoxMode = 0;
    uint8_t mFullScreen = 1;
    uint16_t mVideoWidth = 640;
    uint16_t mVideoHeight = 480;
    uint16_t mVideoBitDepth = 16;
    uint8_t mShowFrameRate = 0;
    // Follow ShowFrameRate after every load.
    uint8_t mDisplayFlag1 = 0;
    uint8_t mDisplayFlag2 = 0;
    uint8_t mCompressTextures = 1;
    uint8_t mUsePrimaryDisplay = 0;
    uint8_t mUseDisplayDeviceGuid = 0;
    KvGUID mDisplayDeviceGuid;
    uint8_t mMasterSwitch = 1;
    uint8_t mEffectsSwitch = 1;
    uint8_t mMusicSwitch = 1;
    uint8_t mVoiceSwitch = 1;
    uint8_t mAlternateCache = 0;
    uint8_t mUseEAX = 1;
    uint8_t mSoundInSoftware = 0;
    float mMasterVolume = 1.0f;
    float mEffectsVolume = 1.0f;
    float mMusicVolume = 1.0f;
    float mVoiceVolume = 1.0f;
    KvString mPlayerName{"defPlayr"};

protected:
    // Member by member, for the settings' copy alone: options are never copied by accident.
    KvOptions(const KvOptions&) = default;
    KvOptions& operator=(const KvOptions&) = default;

private:
    const KvDirectories* mDirectories = nullptr;
};

// What the machine-dependent defaults are chosen from.
struct KvMachineClass {
    uint32_t mClockMHz = 0;
    uint64_t mPhysicalMemoryBytes = 0;

    // This machine (the processor clock is measured once per process, which takes a second).
    static KvMachineClass Measure();
};

// The engine's options: input, detail levels, gameplay choices and multiplayer settings.
class OruOptions : public KvOptions {
public:
    static constexpr int32_t kChatMessageCount = 10;
    static constexpr int32_t kAddressCount = 12;
    static constexpr int32_t kShellBackgroundCount = 5;

    struct ChatMessage {
        KvWString mText;
        uint8_t mTeam = 0;
    };

    // Defaults for this machine.
    OruOptions();
    // Defaults for the given machine.
    explicit OruOptions(const KvMachineClass& machine);
    ~OruOptions() override;

    // Every setting of `other`, while the file and the folders stay this object's own: a working
    // copy is edited and put back without moving where the options are saved.
    void CopySettingsFrom(const OruOptions& other);

    bool Load() override;
    void ReadTopTag(const KvXMLTag* tag) override;
    void WriteTopTags(KvXMLTag* root) override;
    void ReadGraphicsTag(const KvXMLTag* tag, const KvString& name) override;
    void WriteGraphics(KvXMLTag* section) override;
    void ReadMultiplayerTag(const KvXMLTag* tag, const KvString& name) override;
    void WriteMultiplayer(KvXMLTag* section) override;

    void SetMachineDefaults(const KvMachineClass& machine);
    // The next of the five shell backgrounds, for the next start.
    void AdvanceShellBackgroundIndex();

    uint8_t mManagerTimingFlag = 0; // ShowFrameRate as last read
    float mGamma = 0.5f;
    uint8_t mDefaultMipMapping = 0;
    float mMipMapLODBias = -0.5f;
    int32_t mUITextureDetail = 2;
    int32_t mLevelTextureDetail = 2;
    int32_t mCharacterTextureDetail = 2;
    int32_t mEffectTextureDetail = 2;
    int32_t mZBufferBits = 16;
    int32_t mHumanShadowDetail = 0;
    int32_t mVehicleShadowDetail = 0;
    int32_t mBulletHoleMax = 50;
    int32_t mParticleDetail = 0;
    uint8_t mShowDeadBodies = 1;
    uint8_t mCharVertexWeight = 0;
    int32_t mTreeModelDetail = 0;      // kDetailNames
    int32_t mCharacterModelDetail = 0; // kDetailNames
    float mMouseRadiansPerPixel = 0.008727f;
    uint8_t mUseMouseInput = 1;
    int32_t mMoveShuffleThreshold = 10;
    int32_t mMoveNormalThreshold = 30;
    int32_t mMoveFastThreshold = 100;
    uint8_t mMouseLookReverseY = 0;
    uint8_t mThreatIndicatorEnabled = 1;
    uint8_t mHeartbeatAlwaysOn = 1;
    int32_t mIFFType = 1; // kIFFTypeNames
    uint8_t mRecordGame = 0;
    uint8_t mShowIntro = 1;
    int32_t mInitialRateOfFire = 0; // kRateOfFireNames
    uint8_t mAlwaysRun = 0;
    uint8_t mAutoReloadOn = 1;
    uint8_t mUseDefaultPlan = 1;
    int32_t mAutoTarget = 0; // kAutoTargetNames
    KvFileName mDefaultKeyMappingFilename{"defPlayr.keys"};
    int32_t mShellBackgroundIndex = 0;
    int32_t mChatMessageCountUsed = 0;
    int32_t mAddressCountUsed = 0;
    ChatMessage mChatMessages[kChatMessageCount];
    KvString mMPGameName{"---"};
    KvString mMOTD{"---"};
    uint16_t mJoinPort = 2346;
    uint16_t mAnnouncePort = 2347;
    uint8_t mBehindFirewall = 0;
    KvString mPreferredIP{""};
    uint8_t mRemoteServerAccess = 0;
    // Never logged.
    KvString mRemoteServerPasswd{""};
    int32_t mReticuleColorR = 255;
    int32_t mReticuleColorG = 214;
    int32_t mReticuleColorB = 17;
    int32_t mReticuleIFFColorR = 160;
    int32_t mReticuleIFFColorG = 200;
    int32_t mReticuleIFFColorB = 255;
    float mGameSynchTimeout = 600.0f;
    KvString mAddresses[kAddressCount];
    int32_t mCharIndex = 0;
    int32_t mKitIndex = 0;

    // Stored value = index.
    static const KvString kDetailNames[3];
    static const KvString kRateOfFireNames[3];
    static const KvString kIFFTypeNames[3];
    static const KvString kAutoTargetNames[3];

protected:
    OruOptions(const OruOptions&) = default;
    OruOptions& operator=(const OruOptions&) = default;

private:
    void ReadGameplayTag(const KvXMLTag* tag, const KvString& name);
    void WriteGameplay(KvXMLTag* section);
};
