/*
 * Moves an actor between its fields, XML text and a binary stream. A text load starts from the
 * values Reset sets, and ReadElement then fills in one field for each element it knows, so
 * elements may be missing or, model levels aside, come in any order. WriteElements saves them in
 * one fixed order. Write and Read must visit the same fields in the same sequence, and
 * GetStreamSize must count exactly what Write puts out, so a change to one of the three needs the
 * others changed too.
 */
#include "data/files/actor_file.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "foundation/xml/xml_tag.h"

namespace {

// The position is the level: entry i names the element for mModelNames[i], both when reading and
// when saving.
const char* const kModelElements[ActorFile::kMaxModelNames] = {"ModelName", "LOD2", "LOD3", "LOD4"};

// Leaves an empty field out of the saved text altogether, while a direct XMLDataAddText writes it
// as an empty element such as <ActorName/>.
void ActorAddIfSet(KvXMLTag& root, const char* name, const KvString& text) {
    if (!text.IsEmpty()) {
        XMLDataAddText(root, name, text);
    }
}

} // namespace

// The header's initialisers alone would leave the text fields unset. Reset gives the first four an
// empty text, which takes five bytes in the binary form where an unset one takes four.
ActorFile::ActorFile() {
    Reset();
}

void ActorFile::Reset() {
    mVersionNumber = 1.0f;
    mModelFace = "";
    mBlinkFaceName = "";
    mActorName = "";
    mKitPath = "";
    // A fresh list, so no level of an earlier load shows through a gap.
    mModelNames = KvArray<KvString>(1);
    mWeapon = 1;
    mStamina = 1;
    mStealth = 1;
    mLeadership = 1;
    mReserved = 0;
    mArmorLevel = 0;
    for (KvString* attachment : {&mLeftThighAttachment, &mRightThighAttachment, &mSpineLowAttachment,
                                 &mSpineMidAttachment, &mHeadAttachment, &mNeckAttachment}) {
        // Freed, not set to "", so an absent attachment is unset and streams as a bare zero
        // length.
        attachment->Free();
    }
    mScaleX = 1.0f;
    mScaleY = 1.0f;
    mScaleZ = 1.0f;
    mVoiceType = 1;
}

void ActorFile::SetModelName(int32_t index, const KvString& name) {
    // Sizing to index + 1 both grows and cuts the list. LOD3 after ModelName makes three entries
    // with the middle one unset; ModelName after LOD2 cuts two entries back to one and drops the
    // LOD2 name.
    if (mModelNames.SetSize(index + 1)) {
        mModelNames[index] = name;
    }
}

// Tries the model names, then one table for each value type, and stops at the first match. An
// element that appears twice simply overwrites its field, so the last one counts.
void ActorFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    for (int32_t i = 0; i < kMaxModelNames; ++i) {
        if (name.EqualsChars(kModelElements[i])) {
            SetModelName(i, text);
            return;
        }
    }
    struct IntField {
        const char* mName;
        int32_t* mValue;
    };
    // The pointers lead into this object, so the table is built on each call; a static one would
    // keep writing to the first actor.
    const IntField ints[] = {{"ArmorLevel", &mArmorLevel}, {"Weapon", &mWeapon},
                             {"Stamina", &mStamina},       {"Stealth", &mStealth},
                             {"Leadership", &mLeadership}, {"VoiceType", &mVoiceType}};
    for (const IntField& field : ints) {
        if (name.EqualsChars(field.mName)) {
            *field.mValue = XMLDataInt(text);
            return;
        }
    }
    struct FloatField {
        const char* mName;
        float* mValue;
    };
    const FloatField floats[] = {
        {"VersionNumber", &mVersionNumber}, {"ScaleX", &mScaleX}, {"ScaleY", &mScaleY}, {"ScaleZ", &mScaleZ}};
    for (const FloatField& field : floats) {
        if (name.EqualsChars(field.mName)) {
            *field.mValue = XMLDataFloat(text);
            return;
        }
    }
    struct TextField {
        const char* mName;
        KvString* mValue;
    };
    const TextField texts[] = {{"ModelFace", &mModelFace},
                               {"BlinkFaceName", &mBlinkFaceName},
                               {"ActorName", &mActorName},
                               {"KitPath", &mKitPath},
                               {"LeftThighAttachment", &mLeftThighAttachment},
                               {"RightThighAttachment", &mRightThighAttachment},
                               {"NeckAttachment", &mNeckAttachment},
                               {"HeadAttachment", &mHeadAttachment},
                               {"SpineLowAttachment", &mSpineLowAttachment},
                               {"SpineMidAttachment", &mSpineMidAttachment}};
    // A name that matches nothing here either falls through without a change, so unknown elements
    // don't fail a load.
    for (const TextField& field : texts) {
        if (name.EqualsChars(field.mName)) {
            *field.mValue = text;
            return;
        }
    }
}

void ActorFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, "ArmorLevel", XMLDataFormatD(mArmorLevel));
    XMLDataAddText(root, "ActorName", mActorName);
    XMLDataAddText(root, "ModelFace", mModelFace);
    XMLDataAddText(root, "BlinkFaceName", mBlinkFaceName);
    ActorAddIfSet(root, "KitPath", mKitPath);
    // The list is public and may be filled by other code, so the second bound keeps i inside
    // kModelElements.
    for (int32_t i = 0; i < mModelNames.GetCount() && i < kMaxModelNames; ++i) {
        XMLDataAddText(root, kModelElements[i], mModelNames[i]);
    }
    XMLDataAddText(root, "Weapon", XMLDataFormatD(mWeapon));
    XMLDataAddText(root, "Stamina", XMLDataFormatD(mStamina));
    XMLDataAddText(root, "Stealth", XMLDataFormatD(mStealth));
    XMLDataAddText(root, "Leadership", XMLDataFormatD(mLeadership));
    ActorAddIfSet(root, "HeadAttachment", mHeadAttachment);
    ActorAddIfSet(root, "NeckAttachment", mNeckAttachment);
    ActorAddIfSet(root, "LeftThighAttachment", mLeftThighAttachment);
    ActorAddIfSet(root, "RightThighAttachment", mRightThighAttachment);
    ActorAddIfSet(root, "SpineLowAttachment", mSpineLowAttachment);
    ActorAddIfSet(root, "SpineMidAttachment", mSpineMidAttachment);
    XMLDataAddText(root, "ScaleX", XMLDataFormatF(mScaleX));
    XMLDataAddText(root, "ScaleY", XMLDataFormatF(mScaleY));
    XMLDataAddText(root, "ScaleZ", XMLDataFormatF(mScaleZ));
    XMLDataAddText(root, "VoiceType", XMLDataFormatD(mVoiceType));
}

// Each string goes out as a length word, then its characters with the closing zero; the length
// counts that zero. The base class writes the version and file name first.
void ActorFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    WriteKvString(out, mModelFace);
    WriteKvString(out, mBlinkFaceName);
    WriteKvString(out, mActorName);
    WriteKvString(out, mKitPath);
    out.WriteI32(mWeapon);
    out.WriteI32(mStamina);
    out.WriteI32(mStealth);
    out.WriteI32(mLeadership);
    out.WriteU8(mReserved);
    // Read refuses a count above kMaxModelNames, so the list must hold no more than four names for
    // the stream to be readable.
    out.WriteI32(mModelNames.GetCount());
    for (const KvString& model : mModelNames) {
        WriteKvString(out, model);
    }
    // This order differs from the one in Reset, but must equal the one in Read, as nothing in the
    // stream says which attachment is which.
    for (const KvString* attachment : {&mHeadAttachment, &mNeckAttachment, &mLeftThighAttachment,
                                       &mRightThighAttachment, &mSpineLowAttachment, &mSpineMidAttachment}) {
        WriteKvString(out, *attachment);
    }
    out.WriteF32(mScaleX);
    out.WriteF32(mScaleY);
    out.WriteF32(mScaleZ);
    out.WriteI32(mVoiceType);
}

void ActorFile::Read(KvBinaryReader& in) {
    XMLDataFile::Read(in);
    ReadKvString(in, mModelFace);
    ReadKvString(in, mBlinkFaceName);
    ReadKvString(in, mActorName);
    ReadKvString(in, mKitPath);
    mWeapon = in.ReadI32();
    mStamina = in.ReadI32();
    mStealth = in.ReadI32();
    mLeadership = in.ReadI32();
    mReserved = in.ReadU8();
    const int32_t count = in.ReadI32();
    // No file holds more than the four levels, and each name takes at least its length word.
    if (count < 0 || !in.CheckCount(static_cast<uint64_t>(count), 4, kMaxModelNames)) {
        // Needed for a negative count, which never reaches CheckCount. By now the texts and skills
        // are already overwritten, while the model names, attachments, scales and voice keep their
        // earlier values.
        in.SetFailed();
        return;
    }
    // Names are appended below, so a used object must first drop its old ones. The 1 is not a
    // count; the new list is empty.
    mModelNames = KvArray<KvString>(1);
    for (int32_t i = 0; i < count; ++i) {
        KvString model;
        ReadKvString(in, model);
        mModelNames.Add(model);
    }
    for (KvString* attachment : {&mHeadAttachment, &mNeckAttachment, &mLeftThighAttachment,
                                 &mRightThighAttachment, &mSpineLowAttachment, &mSpineMidAttachment}) {
        ReadKvString(in, *attachment);
    }
    mScaleX = in.ReadF32();
    mScaleY = in.ReadF32();
    mScaleZ = in.ReadF32();
    mVoiceType = in.ReadI32();
}

uint32_t ActorFile::GetStreamSize() const {
    // The 85 fixed bytes are version 4, eleven length words 44, four skills 16, reserved byte 1,
    // model count 4, scales 12 and voice 4. Capacity adds the characters and closing zero of each
    // string, or 0 for an unset one.
    uint32_t size = 85 + mFileName.Capacity() + mModelFace.Capacity() + mBlinkFaceName.Capacity() +
                    mActorName.Capacity() + mKitPath.Capacity();
    for (const KvString& model : mModelNames) {
        // The number of names varies, so their length words are not in the 85 and
        // XMLDataStringSize includes them: "lod.kvm" adds 4 + 8 = 12.
        size += XMLDataStringSize(model);
    }
    for (const KvString* attachment : {&mHeadAttachment, &mNeckAttachment, &mLeftThighAttachment,
                                       &mRightThighAttachment, &mSpineLowAttachment, &mSpineMidAttachment}) {
        size += attachment->Capacity();
    }
    return size;
}

void ActorFile::LocaliseName() {
    const KvStrMgr* strings = GetStrMgr();
    // The null test must come before IsInitialized, since there may be no string manager at all.
    if (!mActorName.StartsWith("@") || !strings || !strings->IsInitialized()) {
        return;
    }
    KvWString text;
    // The key is looked up with its "@" still on. The text then replaces the key in mActorName, so
    // a later save or stream carries the text.
    strings->FindKey(text, mActorName.Chars());
    mActorName = text.ToKvString();
}
