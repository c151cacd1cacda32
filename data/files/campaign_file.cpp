/*
 * Moves a campaign's list of missions between XML, a binary stream and memory. ReadElement appends
 * one mission for each Mission element it is handed, and WriteElements turns the list back into
 * elements. Write, GetStreamSize and Read share one binary layout, a mission count and then each
 * mission's name, entry count and entries, so a change to one of them has to be made in all three.
 * The order of mMissions is the order in both forms.
 */
#include "data/files/campaign_file.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

namespace {

// Chars() can be null; such a string is written as an empty attribute.
const char* CampaignText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// Lowers a copy, since the tag's text is const: Op_One.MIS is kept as op_one.mis.
KvFileName CampaignLowered(const KvString& text) {
    KvString lowered = text;
    lowered.MakeLower();
    return KvFileName(lowered);
}

CampaignIntelEntry CampaignReadIntel(const KvXMLTag& element) {
    CampaignIntelEntry entry;
    // Unknown attributes are passed over and a repeated one overwrites the earlier value, so
    // NameToken a followed by NameToken b leaves b.
    for (const KvXMLAttribute& attribute : element.mAttributes) {
        if (attribute.mName.EqualsChars("Bitmap")) {
            entry.mBitmap = CampaignLowered(attribute.mValue);
        } else if (attribute.mName.EqualsChars("NameToken")) {
            entry.mNameToken = attribute.mValue;
        } else if (attribute.mName.EqualsChars("DescriptionToken")) {
            entry.mDescriptionToken = attribute.mValue;
        }
    }
    return entry;
}

} // namespace

void CampaignFile::Reset() {
    mMissions.SetSize(0);
}

void CampaignFile::ReadElement(const KvXMLTag& element) {
    if (!element.mName.EqualsChars("Mission")) {
        return;
    }
    CampaignMission mission;
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("Filename")) {
            mission.mFileName = CampaignLowered(child->mValue.mText);
        } else if (child->mName.EqualsChars("IntelEntry")) {
            mission.mIntelligence.Add(CampaignReadIntel(*child));
        }
    }
    // A Mission without a Filename is added too, with an empty name, so the missions after it keep
    // their index.
    mMissions.Add(mission);
}

void CampaignFile::WriteElements(KvXMLTag& root) const {
    for (const CampaignMission& mission : mMissions) {
        KvXMLTag* element = XMLDataAddElement(root, "Mission");
        XMLDataAddText(*element, "Filename", mission.mFileName);
        for (const CampaignIntelEntry& entry : mission.mIntelligence) {
            KvXMLTag* intel = XMLDataAddElement(*element, "IntelEntry");
            // All three attributes are written even when empty, so a bare IntelEntry comes back
            // with three empty ones.
            intel->AddAttribute("Bitmap", CampaignText(entry.mBitmap));
            intel->AddAttribute("NameToken", CampaignText(entry.mNameToken));
            intel->AddAttribute("DescriptionToken", CampaignText(entry.mDescriptionToken));
        }
    }
}

void CampaignFile::Write(KvBinaryWriter& out) const {
    out.WriteI32(mMissions.GetCount());
    for (const CampaignMission& mission : mMissions) {
        WriteKvString(out, mission.mFileName);
        out.WriteI32(mission.mIntelligence.GetCount());
        for (const CampaignIntelEntry& entry : mission.mIntelligence) {
            WriteKvString(out, entry.mBitmap);
            WriteKvString(out, entry.mNameToken);
            WriteKvString(out, entry.mDescriptionToken);
        }
    }
}

uint32_t CampaignFile::GetStreamSize() const {
    // The 4 bytes of the mission count are the whole size of an empty campaign. Each mission adds
    // its name, 4 bytes of entry count and its entries.
    uint32_t size = 4;
    for (const CampaignMission& mission : mMissions) {
        size += XMLDataStringSize(mission.mFileName) + 4;
        for (const CampaignIntelEntry& entry : mission.mIntelligence) {
            size += XMLDataStringSize(entry.mBitmap) + XMLDataStringSize(entry.mNameToken) +
                    XMLDataStringSize(entry.mDescriptionToken);
        }
    }
    return size;
}

void CampaignFile::Read(KvBinaryReader& in) {
    Reset();
    // A mission is at least its name's and its entry count's length words; an entry three words.
    const uint32_t count = in.ReadU32();
    if (in.CheckCount(count, 8, kMaxMissions)) {
        for (uint32_t i = 0; i < count && in.Ok(); ++i) {
            CampaignMission mission;
            ReadKvString(in, mission.mFileName);
            const uint32_t entries = in.ReadU32();
            // Leaving the loop drops the mission being read. The refused count has also failed the
            // reader, so the check at the end clears the missions already added.
            if (!in.CheckCount(entries, 12, kMaxIntelEntries)) {
                break;
            }
            for (uint32_t j = 0; j < entries && in.Ok(); ++j) {
                CampaignIntelEntry entry;
                ReadKvString(in, entry.mBitmap);
                ReadKvString(in, entry.mNameToken);
                ReadKvString(in, entry.mDescriptionToken);
                mission.mIntelligence.Add(entry);
            }
            mMissions.Add(mission);
        }
    }
    if (!in.Ok()) {
        // Half a campaign would send the player to the wrong next mission.
        KvLog("CampaignFile: damaged campaign in ", in.Source(), " at offset ", in.Position());
        Reset();
    }
}
