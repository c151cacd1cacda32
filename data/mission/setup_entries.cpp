/*
 * Turns the attributes of a mission setup element into the fields of an entry, and the fields back
 * into attributes. Reading runs from ReadAttributes through the virtual ReadAttribute: an entry
 * with names of its own tries those first and hands the rest to SetupObjectEntry. Writing starts
 * with WriteIds and then leaves out flags and numbers that a new entry already holds, so it leans
 * on the initial values in the header. A new attribute needs a name in the reader and a matching
 * line in the writer.
 */
#include "data/mission/setup_entries.h"

#include <cstdio>

#include "data/files/xml_data_file.h"
#include "foundation/xml/xml_tag.h"

int32_t SetupAttrInt(const KvString& value) {
    return XMLDataInt(value);
}

float SetupAttrFloat(const KvString& value) {
    return XMLDataFloat(value);
}

bool SetupAttrFlag(const KvString& value) {
    return XMLDataFlagOne(value);
}

KvVector3 SetupAttrPoint(const KvString& value) {
    KvVector3 point;
    ParseFloatTriple(value, point.x, point.y, point.z);
    return point;
}

KvString SetupFormatInt(int32_t value) {
    return XMLDataFormatD(value);
}

KvString SetupFormatFloat(float value) {
    // The largest float has 39 digits before the point, so with a sign, the point and two decimals
    // the text takes at most 43 characters.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.2f", static_cast<double>(value));
    return KvString(buffer);
}

KvString SetupFormatPoint(const KvVector3& point) {
    // Three numbers of at most 43 characters and three separators make 132, which leaves room for
    // the terminating null.
    char buffer[160];
    FormatFloatTriple(point.x, point.y, point.z, buffer, sizeof buffer);
    return KvString(buffer);
}

void SetupAdd(KvXMLTag& element, const char* name, const KvString& value) {
    element.AddAttribute(name, value.Chars());
}

// For flags that start at 0, where a missing attribute already reads as clear.
void SetupAddFlagOne(KvXMLTag& element, const char* name, uint8_t flag) {
    if (flag) {
        element.AddAttribute(name, "1");
    }
}

// For flags that start at 1, such as mEasy: a missing attribute already reads as set, so only the
// cleared state needs text.
void SetupAddFlagZero(KvXMLTag& element, const char* name, uint8_t flag) {
    if (!flag) {
        element.AddAttribute(name, "0");
    }
}

// Zero can go unwritten because the fields passed here start at 0.
void SetupAddNonZero(KvXMLTag& element, const char* name, int32_t value) {
    if (value != 0) {
        SetupAdd(element, name, SetupFormatInt(value));
    }
}

void SetupAddPlaced(KvXMLTag& element, const KvVector3& pos, int32_t lvl, float facing) {
    SetupAdd(element, "Pos", SetupFormatPoint(pos));
    SetupAddNonZero(element, "Lvl", lvl);
    // The test looks at the raw value, not at its two decimals: 0.004 passes and is written as
    // "0.00".
    if (SetupIsWritten(facing)) {
        SetupAdd(element, "Facing", SetupFormatFloat(facing));
    }
}

namespace {

// Actors and vehicles are placed alike and appear at the same difficulties.
template <typename Placed>
bool SetupReadPlacedAttribute(Placed& entry, const KvString& name, const KvString& value) {
    if (name.EqualsChars("Pos")) {
        entry.mPos = SetupAttrPoint(value);
        // The position counts as given once the attribute appears, whatever its text. The writers
        // emit Pos, Lvl and Facing only when this flag is set.
        entry.mHasPosition = 1;
    } else if (name.EqualsChars("Lvl")) {
        entry.mLvl = SetupAttrInt(value);
    } else if (name.EqualsChars("Facing")) {
        entry.mFacing = SetupAttrFloat(value);
    } else if (name.EqualsChars("Easy")) {
        entry.mEasy = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Normal")) {
        entry.mNormal = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Hard")) {
        entry.mHard = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Hidden")) {
        entry.mHidden = SetupAttrFlag(value) ? 1 : 0;
    } else {
        // Tells the caller to go on to the names of its own type; the entry is unchanged.
        return false;
    }
    return true;
}

// An entry that appears at all three difficulties and is not hidden adds nothing here; with mHard
// at 0 it adds only Hard="0".
template <typename Placed> void SetupAddDifficulties(KvXMLTag& element, const Placed& entry) {
    SetupAddFlagZero(element, "Easy", entry.mEasy);
    SetupAddFlagZero(element, "Normal", entry.mNormal);
    SetupAddFlagZero(element, "Hard", entry.mHard);
    SetupAddFlagOne(element, "Hidden", entry.mHidden);
}

} // namespace

// Ends the chain of readers: the overrides come here with names they do not know, so false means
// that no class in the chain took the attribute.
bool SetupObjectEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    if (name.EqualsChars("VaskId")) {
        mVaskId = SetupAttrInt(attribute.mValue);
    } else if (name.EqualsChars("ScriptId")) {
        mScriptId = SetupAttrInt(attribute.mValue);
    } else if (name.EqualsChars("Name")) {
        mName = attribute.mValue;
    } else {
        return false;
    }
    return true;
}

void SetupObjectEntry::ReadAttributes(const KvXMLTag& element) {
    for (const KvXMLAttribute& attribute : element.mAttributes) {
        // The call is virtual, so the names of the derived entry are seen too. The result is
        // dropped: an unknown attribute is passed over, and when a name comes twice the later
        // value stands.
        ReadAttribute(attribute);
    }
}

// The ids go out even when they are 0, unlike the optional numbers that follow them.
void SetupObjectEntry::WriteIds(KvXMLTag& element) const {
    SetupAdd(element, "VaskId", SetupFormatInt(mVaskId));
    SetupAdd(element, "ScriptId", SetupFormatInt(mScriptId));
    element.AddAttribute("Name", mName.Chars());
}

// Copies the entry under its real type, so a holder of a base pointer also gets the id arrays and
// flags; the caller owns the copy. The other Clone methods work alike.
std::unique_ptr<SetupObjectEntry> SetupFileCompanyEntry::Clone() const {
    return std::make_unique<SetupFileCompanyEntry>(*this);
}

bool SetupFileCompanyEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    if (attribute.mName.EqualsChars("Allied")) {
        mAllied = SetupAttrFlag(attribute.mValue) ? 1 : 0;
        return true;
    }
    return SetupObjectEntry::ReadAttribute(attribute);
}

std::unique_ptr<SetupObjectEntry> SetupFilePlatoonEntry::Clone() const {
    return std::make_unique<SetupFilePlatoonEntry>(*this);
}

std::unique_ptr<SetupObjectEntry> SetupFileTeamEntry::Clone() const {
    return std::make_unique<SetupFileTeamEntry>(*this);
}

bool SetupFileTeamEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    if (attribute.mName.EqualsChars("Plan")) {
        mPlan = SetupAttrInt(attribute.mValue);
        // Tells a team with plan 0 from one with no plan, as mPlan is 0 in both.
        mHasPlan = 1;
        return true;
    }
    return SetupObjectEntry::ReadAttribute(attribute);
}

std::unique_ptr<SetupObjectEntry> SetupFileActorEntry::Clone() const {
    return std::make_unique<SetupFileActorEntry>(*this);
}

bool SetupFileActorEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    // The names shared with vehicles are tried first, then the actor's own, then the ids in the
    // base.
    if (SetupReadPlacedAttribute(*this, name, value)) {
        return true;
    }
    if (name.EqualsChars("File")) {
        mFile = KvFileName(value);
    } else if (name.EqualsChars("Kit")) {
        mKit = KvFileName(value);
    } else if (name.EqualsChars("Stance")) {
        mStance = SetupAttrInt(value);
    } else if (name.EqualsChars("Idle")) {
        mIdle = SetupAttrInt(value);
    } else if (name.EqualsChars("CampaignLoad")) {
        mCampaignLoad = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Owner")) {
        mOwner = SetupAttrInt(value);
    } else if (name.EqualsChars("PlatoonLeader")) {
        mPlatoonLeader = SetupAttrFlag(value) ? 1 : 0;
    } else {
        return SetupObjectEntry::ReadAttribute(attribute);
    }
    return true;
}

void SetupFileActorEntry::WriteAttributes(KvXMLTag& element) const {
    WriteIds(element);
    // File and Kit are written even when they hold the default names, so the text does not depend
    // on those defaults.
    SetupAdd(element, "File", mFile.GetFileName());
    SetupAdd(element, "Kit", mKit.GetFileName());
    // Without a position, Lvl and Facing are left out as well, even if they are set.
    if (mHasPosition) {
        SetupAddPlaced(element, mPos, mLvl, mFacing);
    }
    SetupAddNonZero(element, "Stance", mStance);
    SetupAddNonZero(element, "Idle", mIdle);
    SetupAddDifficulties(element, *this);
    SetupAddFlagOne(element, "CampaignLoad", mCampaignLoad);
    // -1 is the starting value, so an actor without this attribute reads back the same; owner 0 is
    // written.
    if (mOwner != -1) {
        SetupAdd(element, "Owner", SetupFormatInt(mOwner));
    }
    SetupAddFlagOne(element, "PlatoonLeader", mPlatoonLeader);
}

std::unique_ptr<SetupObjectEntry> SetupFileVehicleEntry::Clone() const {
    return std::make_unique<SetupFileVehicleEntry>(*this);
}

bool SetupFileVehicleEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    if (SetupReadPlacedAttribute(*this, name, value)) {
        return true;
    }
    if (name.EqualsChars("File")) {
        mFile = KvFileName(value);
    } else if (name.EqualsChars("Plan")) {
        mPlan = SetupAttrInt(value);
        // Lets WriteAttributes keep a plan of 0.
        mHasPlan = 1;
    } else {
        return SetupObjectEntry::ReadAttribute(attribute);
    }
    return true;
}

void SetupFileVehicleEntry::WriteAttributes(KvXMLTag& element) const {
    WriteIds(element);
    element.AddAttribute("File", mFile.Chars());
    if (mHasPosition) {
        SetupAddPlaced(element, mPos, mLvl, mFacing);
    }
    SetupAddDifficulties(element, *this);
    if (mHasPlan) {
        SetupAdd(element, "Plan", SetupFormatInt(mPlan));
    }
}

std::unique_ptr<SetupObjectEntry> SetupFileZoneEntry::Clone() const {
    return std::make_unique<SetupFileZoneEntry>(*this);
}

// Lvl and Facing are matched here and not by the reader for placed entries, because a zone has two
// corners and no mHasPosition or difficulty flags.
bool SetupFileZoneEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    if (name.EqualsChars("Type")) {
        mType = SetupAttrInt(value);
    } else if (name.EqualsChars("Pos0")) {
        mPos0 = SetupAttrPoint(value);
    } else if (name.EqualsChars("Pos1")) {
        mPos1 = SetupAttrPoint(value);
    } else if (name.EqualsChars("Lvl")) {
        mLvl = SetupAttrInt(value);
    } else if (name.EqualsChars("Facing")) {
        mFacing = SetupAttrFloat(value);
    } else if (name.EqualsChars("Insertion")) {
        mInsertion = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Extraction")) {
        mExtraction = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Point")) {
        mPoint = SetupAttrInt(value);
    } else if (name.EqualsChars("Base")) {
        mBase = SetupAttrInt(value);
    } else if (name.EqualsChars("CentralArea")) {
        mCentralArea = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("ReconIn")) {
        mReconIn = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("ReconOut")) {
        mReconOut = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("Sound")) {
        mSound = SetupAttrFlag(value) ? 1 : 0;
    } else if (name.EqualsChars("EnvTag")) {
        mEnvTag = SetupAttrInt(value);
    } else {
        return SetupObjectEntry::ReadAttribute(attribute);
    }
    return true;
}

void SetupFileZoneEntry::WriteAttributes(KvXMLTag& element) const {
    WriteIds(element);
    SetupAddNonZero(element, "Type", mType);
    SetupAdd(element, "Pos0", SetupFormatPoint(mPos0));
    SetupAdd(element, "Pos1", SetupFormatPoint(mPos1));
    SetupAddNonZero(element, "Lvl", mLvl);
    // Only zones that place a force use their facing.
    const bool faces = mInsertion || mPoint != -1 || mBase != -1 || mReconIn;
    // A zone with only Extraction set and a facing of 1.5 writes no Facing and reads back 0; with
    // mPoint at 0 it writes "1.50".
    if (faces && SetupIsWritten(mFacing)) {
        SetupAdd(element, "Facing", SetupFormatFloat(mFacing));
    }
    SetupAddFlagOne(element, "Insertion", mInsertion);
    SetupAddFlagOne(element, "Extraction", mExtraction);
    // 0 counts as set, since -1 marks a zone without a point; mBase works the same way.
    if (mPoint > -1) {
        SetupAdd(element, "Point", SetupFormatInt(mPoint));
    }
    if (mBase > -1) {
        SetupAdd(element, "Base", SetupFormatInt(mBase));
    }
    SetupAddFlagOne(element, "CentralArea", mCentralArea);
    SetupAddFlagOne(element, "ReconIn", mReconIn);
    SetupAddFlagOne(element, "ReconOut", mReconOut);
    SetupAddFlagOne(element, "Sound", mSound);
    if (mSound && mEnvTag != 0) {
        SetupAdd(element, "EnvTag", SetupFormatInt(mEnvTag));
    }
}
