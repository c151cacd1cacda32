#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"

// One intelligence entry the campaign screens show beside a mission.
struct CampaignIntelEntry {
    KvFileName mBitmap;
    KvString mNameToken;
    KvString mDescriptionToken;
};

struct CampaignMission {
    KvFileName mFileName;
    KvArray<CampaignIntelEntry> mIntelligence{1};
};

// A campaign's ordered missions ("campaign.xml" in the campaign's folder, root "Campaign"). It
// has no version element, and its binary form carries only the missions.
class CampaignFile : public XMLDataFile {
public:
    // Far more than any campaign plays; a larger count in a stream is damage.
    static constexpr uint32_t kMaxMissions = 1024;
    static constexpr uint32_t kMaxIntelEntries = 1024;

    CampaignFile() = default;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    uint32_t GetStreamSize() const override;
    // Empties the missions; the version and the file name stay.
    void Reset() override;

    int32_t GetMissionCount() const { return mMissions.GetCount(); }
    const CampaignMission& GetMission(int32_t i) const { return mMissions[i]; }

    KvArray<CampaignMission> mMissions{1};

protected:
    const char* GetRootName() const override { return "Campaign"; }
    const char* GetLogPrefix() const override { return "CampaignFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
};
