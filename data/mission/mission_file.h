#pragma once

#include <cstdint>
#include <memory>

#include "data/files/xml_data_file.h"
#include "data/mission/script_data.h"
#include "data/mission/setup_file.h"
#include "foundation/containers/array.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/wide_string.h"

// One playable mission (".mis", root "MissionFile"). It loads to three depths: the shell depth
// is what the menus list, the engine depth what a game runs, the full depth adds what only the
// editor needs. The parse itself stops at the first section the depth does not need, so the
// long sections of every mission found at start-up are never read.
class MissionFile : public XMLDataFile {
public:
    // The load level: how much of the file the object holds. 1 is not used.
    static constexpr int32_t kLevel_None = 0;
    static constexpr int32_t kLevel_Shell = 2;
    static constexpr int32_t kLevel_Engine = 3;
    static constexpr int32_t kLevel_Full = 4;
    static constexpr float kCurrentVersion = 2.0f;

    MissionFile();
    ~MissionFile() override = default;
    MissionFile(const MissionFile& other);
    // Deep: the copy shares no entry, outfit or script with the original.
    MissionFile& operator=(const MissionFile& other);

    static KvObject* Create() { return new MissionFile(); }
    uint16_t GetClassId() const override { return kClassId_MissionFile; }

    bool Load(int32_t fileId) override;
    bool LoadEngine(int32_t fileId);
    bool LoadShell(int32_t fileId);
    // Every section but "Lobby"; the four game-type flags are recomputed from the zones first.
    bool Save(int32_t fileId) override;
    // Every field to its default, setup and script emptied, not loaded; the file name stays.
    void Reset() override;

    // The shell fields always; the engine fields, setup block and objectives from load level 3.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint32_t GetStreamSize() const override;

    // The string table's text when there is an id, else the stored text.
    KvWString GetMapName() const;
    KvWString GetName() const;
    KvWString GetBriefing() const;

    // Which game types the zones allow.
    void UpdateGameTypeFlags();

    int32_t mLoadLevel = kLevel_None;
    KvFileName mEnvironment{""};
    KvFileName mMapShots{""};
    KvString mMapName{"Custom Map"};
    int32_t mMapNameId = -1;
    uint8_t mGameTypes = 0;
    float mSpot = 90.0f;
    uint8_t mRain = 0;
    uint8_t mSnow = 0;
    float mWeather = 0.5f;
    float mWind = 0.5f;
    uint8_t mFogOverride = 0;
    float mNear = 80.0f;
    float mFar = 100.0f;
    int32_t mRed = 170;
    int32_t mGreen = 170;
    int32_t mBlue = 170;
    uint8_t mPoints = 0;
    uint8_t mBases = 0;
    uint8_t mCentralArea = 0;
    uint8_t mRecon = 0;
    uint8_t mSinglePlayer = 0;
    uint8_t mCoop = 0;
    uint8_t mSolo = 0;
    uint8_t mTeam = 0;
    uint8_t mRequiresUnlocking = 0;
    KvString mName{"Custom Mission"};
    int32_t mNameId = -1;
    KvString mLocationText{""};
    int32_t mLocationId = -1;
    KvString mDateText{""};
    int32_t mDateId = -1;
    KvString mTimeText{""};
    int32_t mTimeId = -1;
    KvString mBriefingText{""};
    int32_t mBriefingId = -1;
    int32_t mWeatherIndex = 0;
    KvArray<KvFileName> mAvailableOutfits{10};
    std::unique_ptr<SetupFile> mSetup;
    std::unique_ptr<ScriptData> mScript;

protected:
    const char* GetRootName() const override { return "MissionFile"; }
    const char* GetLogPrefix() const override { return "MissionFile: "; }
    const char* GetStopTag() const override;
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
    bool CheckLoaded(int32_t fileId) override;

private:
    bool LoadToLevel(int32_t fileId, int32_t level);
    void ReadShell(const KvXMLTag& shell);
    void ReadLobby(const KvXMLTag& lobby);
    void ReadEngine(const KvXMLTag& engine);
    void ReadEditor(const KvXMLTag& editor);
    // False for a name that is not a shared flag of "Shell" and "Lobby".
    bool ReadSharedFlag(const KvXMLTag& element);
    bool ReadBriefingElement(const KvXMLTag& element);
    bool ReadWeatherElement(const KvXMLTag& element);
    void CopyFields(const MissionFile& other);

    // The depth of the load running, which decides the stop element and the sections read.
    int32_t mLoadingLevel = kLevel_Full;
};
