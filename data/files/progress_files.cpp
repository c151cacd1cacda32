/*
 * Keeps best mission times and unlocked names in XML files. Best times live in a map keyed by
 * mission file name, so saving walks them in key order; unlocked names live in a list that keeps
 * the order of adding. Setting a time changes memory alone until Save is called, while unlocking a
 * name saves at once.
 */
#include "data/files/progress_files.h"

#include "foundation/files/file_data.h"
#include "foundation/xml/xml_tag.h"
#include "platform/files/path.h"

namespace {

// An unset string and an empty one give the same key, so they count as the same name.
std::string ProgressKey(const KvString& s) {
    return s.Chars() ? std::string(s.Chars(), s.Length()) : std::string();
}

const char* ProgressText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

// Drops the folder as well as the capitals: missions\M01.mis becomes m01.mis.
KvString ProgressBareLower(const KvFileName& name) {
    KvString bare = name.GetFileName();
    bare.MakeLower();
    return bare;
}

} // namespace

// Reset comes first, so what Save writes for a missing file is an empty list. The outcome of that
// save is not looked at; the load that follows decides the result.
bool BestTimes::Load(int32_t fileId) {
    Reset();
    KvFileData* files = GetFileData();
    KvFileRecord* record = files ? files->GetRecord(fileId) : nullptr;
    if (record && !record->mRefused) {
        bool exists = false;
        PlatResolveHostPath(ProgressText(files->FindFile(fileId)), exists);
        if (!exists && !record->mRefused) {
            // The first run: an empty list on disk, so the next save has a file to replace.
            Save(fileId);
        }
    }
    return XMLDataFile::Load(fileId);
}

void BestTimes::ReadElement(const KvXMLTag& element) {
    if (!element.mName.EqualsChars("Mission")) {
        return;
    }
    BestTimeRecord record;
    for (const KvXMLAttribute& attribute : element.mAttributes) {
        if (attribute.mName.EqualsChars("filename")) {
            record.mMissionFileName = attribute.mValue;
        } else if (attribute.mName.EqualsChars("player")) {
            record.mPlayer = attribute.mValue;
        } else if (attribute.mName.EqualsChars("time")) {
            record.mTime = XMLDataFloat(attribute.mValue);
        }
    }
    // emplace does nothing when the key is taken, so a later entry for the same mission is
    // dropped.
    mTimes.emplace(ProgressKey(record.mMissionFileName), record);
}

void BestTimes::WriteElements(KvXMLTag& root) const {
    for (const auto& [key, record] : mTimes) {
        KvXMLTag* element = XMLDataAddElement(root, "Mission");
        element->AddAttribute("filename", ProgressText(record.mMissionFileName));
        element->AddAttribute("player", ProgressText(record.mPlayer));
        element->AddAttribute("time", ProgressText(XMLDataFormatF(record.mTime)));
    }
}

bool BestTimes::GetBestTime(const KvString& mission, BestTimeRecord& out) const {
    const auto found = mTimes.find(ProgressKey(mission));
    if (found == mTimes.end()) {
        return false;
    }
    out = found->second;
    return true;
}

void BestTimes::SetBestTime(const KvString& mission, const KvString& player, float time) {
    // operator[] creates the record when the mission is new, so adding and replacing take the same
    // path.
    BestTimeRecord& record = mTimes[ProgressKey(mission)];
    record.mMissionFileName = mission;
    record.mPlayer = player;
    record.mTime = time;
}

bool UnlockedList::Holds(const KvString& text) const {
    for (const KvString& name : mNames) {
        if (ProgressKey(name) == ProgressKey(text)) {
            return true;
        }
    }
    return false;
}

bool UnlockedList::IsUnlocked(const KvFileName& name) const {
    return Holds(ProgressBareLower(name));
}

void UnlockedList::Unlock(const KvFileName& name, int32_t fileId) {
    const KvString bare = ProgressBareLower(name);
    if (!Holds(bare)) {
        mNames.Add(bare);
    }
    // A failed save has logged its reason; the name stays unlocked for this run.
    Save(fileId);
}

void UnlockedList::ReadElement(const KvXMLTag& element) {
    // A name repeated with the same capitals is dropped, but M01.MIS and m01.mis count as two.
    if (element.mName.EqualsChars(mEntryName) && !Holds(element.mValue.mText)) {
        mNames.Add(element.mValue.mText);
    }
}

void UnlockedList::WriteElements(KvXMLTag& root) const {
    for (const KvString& name : mNames) {
        XMLDataAddText(root, mEntryName, name);
    }
}
