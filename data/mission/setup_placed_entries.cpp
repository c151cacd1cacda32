/*
 * Converts rooms, doors, objects, effects, stations and notes between XML attributes and typed
 * fields. ReadAttribute takes one attribute at a time, in whatever order they come, and returns
 * false for a name that the entry does not know. WriteAttributes adds the attributes in a fixed
 * order and leaves out many values that equal the field's default. The two sides therefore depend
 * on the initial values in the header: changing a default there changes the meaning of an
 * attribute that is absent from a file.
 */
#include "data/mission/setup_placed_entries.h"

#include "foundation/xml/xml_tag.h"

namespace {

// Writes the number even when it is 0, unlike SetupAddNonZero. Use it where 0 has to be visible or
// where the default is not 0.
void PlacedAddInt(KvXMLTag& element, const char* name, int32_t value) {
    SetupAdd(element, name, SetupFormatInt(value));
}

// Leaves out a value that SetupIsWritten turns down, so the field's default must be what such a
// value should read back as. For an object's Time that is 0.
void PlacedAddFloatIfWritten(KvXMLTag& element, const char* name, float value) {
    if (SetupIsWritten(value)) {
        SetupAdd(element, name, SetupFormatFloat(value));
    }
}

// Only the text "1" sets a flag; "true" or "yes" gives 0.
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

// Name is not handled here, so a door that carries one gets false back and the name is not stored.
bool PlacedReadIds(SetupObjectEntry& entry, const KvXMLAttribute& attribute) {
    if (attribute.mName.EqualsChars("ScriptId")) {
        entry.mScriptId = SetupAttrInt(attribute.mValue);
        return true;
    }
    return PlacedReadVaskId(entry, attribute);
}

} // namespace

// Copies through the concrete type, so a caller holding only a base pointer gets the derived
// fields too. The other entries do the same, and a new entry type needs its own override.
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
        // Rooms know only VaskId from the base; ScriptId and Name end in false.
        return PlacedReadVaskId(*this, attribute);
    }
    return true;
}

// Does not consult IsWritten(), so the caller has to skip unwanted rooms first. VaskId is read but
// not written, and a room comes back with id 0.
void SetupFileRoomEntry::WriteAttributes(KvXMLTag& element) const {
    PlacedAddInt(element, "Room", mRoom);
    // Written even when 0: a cold room read back without it would take environment 19.
    PlacedAddInt(element, "EnvTag", mEnvTag);
    SetupAddFlagOne(element, "Cold", mCold);
}

std::unique_ptr<SetupObjectEntry> SetupFileDoorEntry::Clone() const {
    return std::make_unique<SetupFileDoorEntry>(*this);
}

// The door's name is stored as it stands, without the KvFileName conversion that file attributes
// go through.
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

// Door comes before the ids and is written even when empty, since it is what ties the entry to the
// map.
void SetupFileDoorEntry::WriteAttributes(KvXMLTag& element) const {
    element.AddAttribute("Door", mDoor.Chars());
    PlacedAddInt(element, "VaskId", mVaskId);
    PlacedAddInt(element, "ScriptId", mScriptId);
    SetupAddFlagOne(element, "Locked", mLocked);
    SetupAddFlagOne(element, "Barred", mBarred);
}

std::unique_ptr<SetupObjectEntry> SetupFileObjectEntry::Clone() const {
    return std::make_unique<SetupFileObjectEntry>(*this);
}

// The three file attributes go through KvFileName, which lowers the case but keeps directories:
// "\Data\Equip\MG42.gun" becomes "\data\equip\mg42.gun". Names not listed here go to the base
// class, which takes the ids and Name.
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
    // An empty name is left out, and the field then stays empty on reading.
    if (!mSecondaryFile.IsEmpty()) {
        element.AddAttribute("SecondaryFile", mSecondaryFile.Chars());
    }
    // Pos is written even at the origin, while a level of 0 and a negligible facing are dropped.
    SetupAddPlaced(element, mPos, mLvl, mFacing);
    PlacedAddFloatIfWritten(element, "Time", mTime);
    if (!mMotion.IsEmpty()) {
        element.AddAttribute("Motion", mMotion.Chars());
    }
    SetupAddFlagOne(element, "Removable", mRemovable);
    if (mGrounded) {
        // Height is written for grounded objects only. A floating object with height 7 loses it
        // and reads back at the default 0.01.
        SetupAdd(element, "Height", SetupFormatFloat(mHeight));
        element.AddAttribute("Grounded", "1");
    } else {
        // The reader takes an object as grounded unless told otherwise: without this an object
        // that floats would come back grounded.
        element.AddAttribute("Grounded", "0");
    }
    // Written even when 0, so the kind is explicit on each object.
    PlacedAddInt(element, "ObjectKind", mObjectKind);
}

std::unique_ptr<SetupObjectEntry> SetupFileEffectEntry::Clone() const {
    return std::make_unique<SetupFileEffectEntry>(*this);
}

// Type is kept as plain text and not treated as a file name. The ids and Name are left to the base
// class.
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
    SetupAddPlaced(element, mPos, mLvl, mFacing);
    // Same rule as for objects: without grounding the height is dropped and returns as 0.01.
    if (mGrounded) {
        SetupAdd(element, "Height", SetupFormatFloat(mHeight));
    }
    SetupAddNonZero(element, "Room", mRoom);
    SetupAddFlagOne(element, "Startup", mStartup);
    // An effect starts out ungrounded, the opposite of an object, so here a missing attribute
    // already means 0 and no "0" has to be written.
    SetupAddFlagOne(element, "Grounded", mGrounded);
}

std::unique_ptr<SetupObjectEntry> SetupFileStationEntry::Clone() const {
    return std::make_unique<SetupFileStationEntry>(*this);
}

// Falls back to VaskId alone, so a ScriptId or Name on a station is refused and lost.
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
    SetupAdd(element, "Pos0", SetupFormatPoint(mPos0));
    SetupAdd(element, "Pos1", SetupFormatPoint(mPos1));
    SetupAddNonZero(element, "Lvl", mLvl);
    SetupAddFlagOne(element, "Interior", mInterior);
    // The default priority is 1, so 1 is the value to leave out. SetupAddNonZero would drop a
    // priority of 0 instead, and it would come back as 1.
    if (mPriority != 1) {
        PlacedAddInt(element, "Priority", mPriority);
    }
    SetupAddNonZero(element, "Platoon", mPlatoon);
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
        // Set by the attribute being present, whatever it holds, so a note placed at "0;0;0;"
        // still counts as placed.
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
    // The raw text is handed over; quotes in it are escaped when the document is written.
    element.AddAttribute("Text", mText.Chars());
    // The level only goes out together with a position. A note read with Lvl = "5" but no Pos
    // keeps 5 in memory and loses it on writing.
    if (mHasPosition) {
        SetupAdd(element, "Pos", SetupFormatPoint(mPos));
        SetupAddNonZero(element, "Lvl", mLvl);
    }
}
