#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "data/files/actor_file.h"
#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"
#include "foundation/strings/wide_string.h"

class KvBinaryReader;
class KvBinaryWriter;

// One place of the campaign squad: the soldier's own actor object, his current skills and what
// the campaign keeps of him (status, decorations, wounds, statistics). A copy takes every field
// but the actor object, which stays with its place; a move takes the actor object along, so an
// array that grows keeps its soldiers' actor objects.
class PersistentActor {
public:
    static constexpr int32_t kDecorationCount = 9;
    static constexpr int32_t kWoundLocationCount = 22;
    // Bytes of a place in use after its actor file name: skills, status, decorations, wound
    // count, wound flags and the five statistics.
    static constexpr size_t kFixedBytesAfterName = 102;

    PersistentActor();
    PersistentActor(const PersistentActor& other);
    PersistentActor& operator=(const PersistentActor& other);
    PersistentActor(PersistentActor&& other) noexcept;
    PersistentActor& operator=(PersistentActor&& other) noexcept;
    ~PersistentActor();

    // Every field back to its constructed value; the actor object is dropped.
    void Reset();
    // Leaves a new, empty actor object when the place has none.
    void EnsureActor();
    // The briefing screens' reset of a place: a fresh place holding a new, empty actor object.
    void ResetPlace();
    // A place in use takes the skills and the file name of its actor object.
    void RefreshFromActor();

    // One place of the binary form: -1 alone for a place not in use.
    void Write(KvBinaryWriter& out) const;
    // Reads one place. With `loadActor` the named actor file is loaded into the place's actor
    // object and the stored skills replace the file's; a file no data source holds, or one that
    // does not load, is logged and the place keeps its stored values. False when the stream
    // was short; `filled` tells whether the stream held a soldier for the place.
    bool LoadActor(KvBinaryReader& in, bool loadActor, bool& filled);

    std::unique_ptr<ActorFile> mActor;
    int32_t mWeapon = -1;
    int32_t mStamina = -1;
    int32_t mStealth = -1;
    int32_t mLeadership = -1;
    KvFileName mActorFileName{""};
    // 0 fit, 1 wounded, 2 killed.
    int32_t mStatus = 0;
    uint8_t mInUse = 0;
    // The five medals, then the four ribbons; v >= 1 shows the decoration with display index v - 1.
    int32_t mDecorations[kDecorationCount] = {};
    uint8_t mWoundFlags[kWoundLocationCount] = {};
    int32_t mWoundCount = 0;
    int32_t mShots = 0;
    int32_t mKills = 0;
    int32_t mHits = 0;
    int32_t mMissions = 0;
    int32_t mAccurateMissions = 0;

private:
    void CopyValues(const PersistentActor& other);
};

// The squad at one point of the campaign: its three places, a list of file names and a text.
class CampaignTeamRecord {
public:
    static constexpr int32_t kPlaceCount = 3;
    // A damaged count larger than this is refused before it sizes anything.
    static constexpr uint32_t kMaxFileNames = 1024;

    CampaignTeamRecord() = default;

    void Write(KvBinaryWriter& out) const;
    // `filled` receives, per place, whether the stream held a soldier for it.
    bool Read(KvBinaryReader& in, bool loadActors, bool (&filled)[kPlaceCount]);

    PersistentActor mActors[kPlaceCount];
    KvArray<KvFileName> mFileNames{1};
    KvString mText;
};

// The state of a campaign being played (".csf"): its campaign, the player's name for it, the
// difficulty and options, how far it has come, the squad now and the squad as it was when each
// mission was reached. It has no XML form: Load and Save read and write the binary form, whose
// first 8 bytes (the gameplay options) SaveHeader rewrites in place.
class CampaignStateFile : public XMLDataFile {
public:
    // The bytes of the header the file begins with.
    static constexpr size_t kHeaderBytes = 8;
    // Far more than any campaign plays; a larger count in a stream is damage.
    static constexpr uint32_t kMaxHistory = 1024;
    // A ".csf" file is read whole; anything larger is not one of ours.
    static constexpr uint32_t kMaxFileBytes = 16u * 1024u * 1024u;

    CampaignStateFile();

    // With `full` the header options go back to their defaults too.
    void Reset(bool full);
    void Reset() override { Reset(true); }

    void WriteBin(KvBinaryWriter& out, bool withHeader) const;
    // Takes the stream's state only when it read whole: a damaged stream logs its offset (unless
    // `report` is off) and leaves this state as it was. Without the header the header options stay as they
    // were.
    bool ReadBin(KvBinaryReader& in, bool withHeader, bool report = true);
    // Walks one binary form without taking it or loading actor files.
    static bool CheckBin(KvBinaryReader& in, bool withHeader);

    // False, with the path in the log, when the file cannot be opened, read or written.
    bool Load(int32_t fileId) override;
    // As Load, but says nothing of a file it cannot read: for a caller that reports it in its own
    // words, so one unreadable file makes one line.
    bool LoadQuietly(int32_t fileId);
    // Replaces the file whole or leaves it as it was.
    bool Save(int32_t fileId) override;
    // Rewrites the header of the existing file in place; the rest stays as it is.
    bool SaveHeader(int32_t fileId) const;

    // A new campaign gets its first history record.
    void StartCampaign();
    // After a completed mission: the next mission index, and the squad as it stands now kept in
    // the history under it, each soldier with his actor object's skills and file name.
    void AdvanceMission();

    // The campaign file's path with everything before "\mods\" replaced by the root, so a state
    // written in another installation finds its campaign under this one's mods.
    void ReRootCampaignFile();

    int32_t mDifficulty = 0;
    uint8_t mOptionFlags[3] = {};
    int32_t mMissionIndex = 0;
    int32_t mPreviousMissionIndex = -1;
    KvWString mCampaignName;
    CampaignTeamRecord mCurrentRecord;
    // The squad as it was when mission k was reached, at index k.
    KvArray<CampaignTeamRecord> mHistory{1};
    KvFileName mCampaignFile;
    uint8_t mAutoReloadOn = 1;
    uint8_t mUseDefaultPlan = 1;
    uint8_t mThreatIndicatorEnabled = 1;
    uint8_t mHeartbeatAlwaysOn = 1;
    int32_t mAutoTarget = 2;
    // The installation folder the campaign path is re-rooted on; the data manager sets it, and
    // an empty one means the executable's folder. Not streamed.
    KvString mInstallRoot;

protected:
    const char* GetRootName() const override { return "CampaignStateFile"; }
    const char* GetLogPrefix() const override { return "CampaignStateFile: "; }
    void ReadElement(const KvXMLTag&) override {}
    void WriteElements(KvXMLTag&) const override {}

private:
    bool LoadFile(int32_t fileId, bool report);
    void WriteHeader(KvBinaryWriter& out) const;
    bool ReadParts(KvBinaryReader& in, bool withHeader, bool loadActors,
                   bool (&filled)[CampaignTeamRecord::kPlaceCount]);
};
