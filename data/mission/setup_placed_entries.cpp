#include "data/mission/setup_placed_entries.h"

#include "foundation/xml/xml_tag.h"

namespace {

void PlacedAdd(KvXMLTag& element, const char* name, const KvString& value) {
    element.AddAttribute(name, value.Chars());
}

void PlacedAddInt(KvXMLTag& element, const char* name, int32_t value) {
    PlacedAdd(element, name, SetupFormatInt(value));
}

void PlacedAddNonZero(KvXMLTag& element, const char* name, int32_t value) {
    if (value != 0) {
        PlacedAddInt(element, name, value);
    }
}

void PlacedAddFloatIfWritten(KvXMLTag& element, const char* name, float value) {
    if (SetupIsWritten(value)) {
        PlacedAdd(element, name, SetupFormatFloat(value));
    }
}

void PlacedAddFlagOne(KvXMLTag& element, const char* name, uint8_t flag) {
    if (flag) {
        element.AddAttribute(name, "1");
    }
}

uint8_t PlacedFlag(const KvString& value) {
    return SetupAttrFlag(value) ? 1 : 0;
}

// Entries that keep only the base's VaskId, or its VaskId and ScriptId.
bool PlacedReadVaskId(SetupObjectEntry& entry, const KvXMLAttribute& attribute) {
    if (!attribute.mName.EqualsChars("VaskId")) {
        return false;
    }
    entry.mVaskId = SetupAttrInt(attribute.mValue);
    return true;
}

bool PlacedReadIds(SetupObjectEntry& entry, const KvXMLAttribute& attribute) {
    if (attribute.mName.EqualsChars("ScriptId")) {
        entry.mScriptId = SetupAttrInt(attribute.mValue);
        return true;
    }
    return PlacedReadVaskId(entry, attribute);
}

} // namespace

std::unique_ptr<SetupObjectEntry> SetupFileRoomEntry::Clone() const {
    return std::make_unique<SetupFileRoomEntry>(*this);
}

bool SetupFileRoomEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    if (name.EqualsChars("Room")) {
        mRoom = SetupAttrInt(attribute.mValue);
    } else if (name.EqualsChars("EnvTag")) {
        mEnvTag = SetupAttrInt(attribute.mValue);
    } else if (name.EqualsChars("Cold")) {
        mCold = PlacedFlag(attribute.mValue);
    } else {
        return PlacedReadVaskId(*this, attribute);
    }
    return true;
}

void SetupFileRoomEntry::WriteAttributes(KvXMLTag& element) const {
    PlacedAddInt(element, "Room", mRoom);
    // Written even when 0: a cold room read back without it would take environment 19.
    PlacedAddInt(element, "EnvTag", mEnvTag);
    PlacedAddFlagOne(element, "Cold", mCold);
}

std::unique_ptr<SetupObjectEntry> SetupFileDoorEntry::Clone() const {
    return std::make_unique<SetupFileDoorEntry>(*this);
}

bool SetupFileDoorEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    if (name.EqualsChars("Door")) {
        mDoor = attribute.mValue;
    } else if (name.EqualsChars("Locked")) {
        mLocked = PlacedFlag(attribute.mValue);
    } else if (name.EqualsChars("Barred")) {
        mBarred = PlacedFlag(attribute.mValue);
    } else {
        return PlacedReadIds(*this, attribute);
    }
    return true;
}

void SetupFileDoorEntry::WriteAttributes(KvXMLTag& element) const {
    element.AddAttribute("Door", mDoor.Chars());
    PlacedAddInt(element, "VaskId", mVaskId);
    PlacedAddInt(element, "ScriptId", mScriptId);
    PlacedAddFlagOne(element, "Locked", mLocked);
    PlacedAddFlagOne(element, "Barred", mBarred);
}

std::unique_ptr<SetupObjectEntry> SetupFileObjectEntry::Clone() const {
    return std::make_unique<SetupFileObjectEntry>(*this);
}

bool SetupFileObjectEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    if (name.EqualsChars("File")) {
        mFile = KvFileName(value);
    } else if (name.EqualsChars("SecondaryFile")) {
        mSecondaryFile = KvFileName(value);
    } else if (name.EqualsChars("Pos")) {
        mPos = SetupAttrPoint(value);
    } else if (name.EqualsChars("Lvl")) {
        mLvl = SetupAttrInt(value);
    } else if (name.EqualsChars("Facing")) {
        mFacing = SetupAttrFloat(value);
    } else if (name.EqualsChars("Height")) {
        mHeight = SetupAttrFloat(value);
    } else if (name.EqualsChars("Time")) {
        mTime = SetupAttrFloat(value);
    } else if (name.EqualsChars("Motion")) {
        mMotion = KvFileName(value);
    } else if (name.EqualsChars("Removable")) {
        mRemovable = PlacedFlag(value);
    } else if (name.EqualsChars("Grounded")) {
        mGrounded = PlacedFlag(value);
    } else if (name.EqualsChars("ObjectKind")) {
        mObjectKind = SetupAttrInt(value);
    } else {
        return SetupObjectEntry::ReadAttribute(attribute);
    }
    return true;
}

void SetupFileObjectEntry::WriteAttributes(KvXMLTag& element) const {
    WriteIds(element);
    element.AddAttribute("File", mFile.Chars());
    if (!mSecondaryFile.IsEmpty()) {
        element.AddAttribute("SecondaryFile", mSecondaryFile.Chars());
    }
    PlacedAdd(element, "Pos", SetupFormatPoint(mPos));
    PlacedAddNonZero(element, "Lvl", mLvl);
    PlacedAddFloatIfWritten(element, "Facing", mFacing);
    PlacedAddFloatIfWritten(element, "Time", mTime);
    if (!mMotion.IsEmpty()) {
        element.AddAttribute("Motion", mMotion.Chars());
    }
    PlacedAddFlagOne(element, "Removable", mRemovable);
    if (mGrounded) {
        PlacedAdd(element, "Height", SetupFormatFloat(mHeight));
        element.AddAttribute("Grounded", "1");
    } else {
        // The reader takes an object as grounded unless told otherwise: without this an object
        // that floats would come back grounded.
        element.AddAttribute("Grounded", "0");
    }
    PlacedAddInt(element, "ObjectKind", mObjectKind);
}

std::unique_ptr<SetupObjectEntry> SetupFileEffectEntry::Clone() const {
    return std::make_unique<SetupFileEffectEntry>(*this);
}

bool SetupFileEffectEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    if (name.EqualsChars("Type")) {
        mType = value;
    } else if (name.EqualsChars("Pos")) {
        mPos = SetupAttrPoint(value);
    } else if (name.EqualsChars("Lvl")) {
        mLvl = SetupAttrInt(value);
    } else if (name.EqualsChars("Facing")) {
        mFacing = SetupAttrFloat(value);
    } else if (name.EqualsChars("Height")) {
        mHeight = SetupAttrFloat(value);
    } else if (name.EqualsChars("Room")) {
        mRoom = SetupAttrInt(value);
    } else if (name.EqualsChars("Startup")) {
        mStartup = PlacedFlag(value);
    } else if (name.EqualsChars("Grounded")) {
        mGrounded = PlacedFlag(value);
    } else {
        return SetupObjectEntry::ReadAttribute(attribute);
    }
    return true;
}

void SetupFileEffectEntry::WriteAttributes(KvXMLTag& element) const {
    WriteIds(element);
    element.AddAttribute("Type", mType.Chars());
    PlacedAdd(element, "Pos", SetupFormatPoint(mPos));
    PlacedAddNonZero(element, "Lvl", mLvl);
    PlacedAddFloatIfWritten(element, "Facing", mFacing);
    if (mGrounded) {
        PlacedAdd(element, "Height", SetupFormatFloat(mHeight));
    }
    PlacedAddNonZero(element, "Room", mRoom);
    PlacedAddFlagOne(element, "Startup", mStartup);
    PlacedAddFlagOne(element, "Grounded", mGrounded);
}

std::unique_ptr<SetupObjectEntry> SetupFileStationEntry::Clone() const {
    return std::make_unique<SetupFileStationEntry>(*this);
}

bool SetupFileStationEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    const KvString& value = attribute.mValue;
    if (name.EqualsChars("Pos0")) {
        mPos0 = SetupAttrPoint(value);
    } else if (name.EqualsChars("Pos1")) {
        mPos1 = SetupAttrPoint(value);
    } else if (name.EqualsChars("Lvl")) {
        mLvl = SetupAttrInt(value);
    } else if (name.EqualsChars("Interior")) {
        mInterior = PlacedFlag(value);
    } else if (name.EqualsChars("Priority")) {
        mPriority = SetupAttrInt(value);
    } else if (name.EqualsChars("Platoon")) {
        mPlatoon = SetupAttrInt(value);
    } else {
        return PlacedReadVaskId(*this, attribute);
    }
    return true;
}

void SetupFileStationEntry::WriteAttributes(KvXMLTag& element) const {
    PlacedAddInt(element, "VaskId", mVaskId);
    PlacedAdd(element, "Pos0", SetupFormatPoint(mPos0));
    PlacedAdd(element, "Pos1", SetupFormatPoint(mPos1));
    PlacedAddNonZero(element, "Lvl", mLvl);
    PlacedAddFlagOne(element, "Interior", mInterior);
    if (mPriority != 1) {
        PlacedAddInt(element, "Priority", mPriority);
    }
    PlacedAddNonZero(element, "Platoon", mPlatoon);
}

std::unique_ptr<SetupObjectEntry> SetupFileNoteEntry::Clone() const {
    return std::make_unique<SetupFileNoteEntry>(*this);
}

bool SetupFileNoteEntry::ReadAttribute(const KvXMLAttribute& attribute) {
    const KvString& name = attribute.mName;
    if (name.EqualsChars("Text")) {
        mText = attribute.mValue;
    } else if (name.EqualsChars("Pos")) {
        mPos = SetupAttrPoint(attribute.mValue);
        mHasPosition = 1;
    } else if (name.EqualsChars("Lvl")) {
        mLvl = SetupAttrInt(attribute.mValue);
    } else {
        return PlacedReadVaskId(*this, attribute);
    }
    return true;
}

void SetupFileNoteEntry::WriteAttributes(KvXMLTag& element) const {
    PlacedAddInt(element, "VaskId", mVaskId);
    element.AddAttribute("Text", mText.Chars());
    if (mHasPosition) {
        PlacedAdd(element, "Pos", SetupFormatPoint(mPos));
        PlacedAddNonZero(element, "Lvl", mLvl);
    }
}
