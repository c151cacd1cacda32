/*
 * Turns a vehicle description into fields and back, in both XML and a binary stream. For XML, the
 * base class's Load calls Reset, passes the root's children to ReadElement one at a time, then
 * calls CheckLoaded. Weapons depend on order: the count sizes the list, and each "Weapon" fills
 * the next place, tracked by mWeaponPosition. Read, Write and GetStreamSize describe one binary
 * layout and must be changed together.
 */
#include "data/files/vehicle_file.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

namespace {

// 25 degrees, worked out in single precision as the files always had it.
float VehicleDefaultTurningSpeed() {
    // 0.138889 is 25 / 180 rounded up, so the product is about 0.4363327, a little over the exact
    // 0.4363323. It is saved as 0.436333, and a more exact constant would change that text.
    const float pi = 3.14159265f;
    return pi * 0.138889f;
}

} // namespace

VehicleFile::VehicleFile() {
    // The header initialises mTurningSpeed to 0, so the computed default comes only from this
    // call.
    Reset();
}

void VehicleFile::Reset() {
    mVersionNumber = 1.0f;
    mType = 6;
    mModelName.Free();
    mWeapons.SetSize(0);
    // Both counters belong to a single load. If the position were kept, the next file's first
    // "Weapon" would land in a later place or nowhere.
    mWeaponPosition = 0;
    mCutWeaponCount = 0;
    mBodyMass = 1000.0f;
    mWheelMass = 15.0f;
    mSuspensionStrength = 115.0f;
    mAcceleration = 1.0f;
    mDeceleration = 0.5f;
    mTopSpeed = 3.0f;
    mTurningSpeed = VehicleDefaultTurningSpeed();
}

void VehicleFile::SetWeaponCount(int32_t n) {
    const int32_t old = mWeapons.GetCount();
    mWeapons.SetSize(n);
    // Storage past the old count may hold entries of an earlier file.
    for (int32_t i = old; i < mWeapons.GetCount(); ++i) {
        mWeapons[i] = VehicleWeaponEntry();
    }
}

void VehicleFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(text);
    } else if (name.EqualsChars("ModelName")) {
        mModelName = text;
    } else if (name.EqualsChars("Type")) {
        mType = XMLDataInt(text);
    } else if (name.EqualsChars("WeaponCount")) {
        int32_t n = XMLDataInt(text);
        if (n < 0) {
            n = 0;
        }
        if (n > kMaxWeapons) {
            // Only remembered here, because the file id needed for the message is known in
            // CheckLoaded. A count of 1000000000 is stored here and the list gets 255 entries.
            mCutWeaponCount = n;
            n = kMaxWeapons;
        }
        SetWeaponCount(n);
    } else if (name.EqualsChars("Weapon")) {
        // A "Weapon" beyond the count has no entry to fill; it still takes its position.
        if (mWeaponPosition < mWeapons.GetCount()) {
            VehicleWeaponEntry& entry = mWeapons[mWeaponPosition];
            for (const KvXMLAttribute& attribute : element.mAttributes) {
                if (attribute.mName.EqualsChars("WeaponType")) {
                    entry.mWeaponType = XMLDataInt(attribute.mValue);
                } else if (attribute.mName.EqualsChars("WeaponFilename")) {
                    entry.mWeaponFilename = attribute.mValue;
                }
            }
        }
        // With a "Weapon", then a count of 1, then another "Weapon", the position is already 1 at
        // the second one, so entry 0 keeps its defaults.
        ++mWeaponPosition;
    } else if (name.EqualsChars("BodyMass")) {
        mBodyMass = XMLDataFloat(text);
    } else if (name.EqualsChars("WheelMass")) {
        mWheelMass = XMLDataFloat(text);
    } else if (name.EqualsChars("SuspensionStrength")) {
        mSuspensionStrength = XMLDataFloat(text);
    } else if (name.EqualsChars("Acceleration")) {
        mAcceleration = XMLDataFloat(text);
    } else if (name.EqualsChars("Deacceleration")) {
        // WriteElements uses the same spelling, "Deacceleration". Both must match or a saved value
        // would not be read back.
        mDeceleration = XMLDataFloat(text);
    } else if (name.EqualsChars("TopSpeed")) {
        mTopSpeed = XMLDataFloat(text);
    } else if (name.EqualsChars("TurningSpeed")) {
        mTurningSpeed = XMLDataFloat(text);
    }
}

bool VehicleFile::CheckLoaded(int32_t fileId) {
    if (mCutWeaponCount) {
        KvLog("VehicleFile: file ", GetFilePath(fileId), " has WeaponCount ", mCutWeaponCount, "; ",
              kMaxWeapons, " are kept");
    }
    // An oversized count is reported but does not fail the load.
    return true;
}

void VehicleFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, "Type", XMLDataFormatD(mType));
    XMLDataAddText(root, "ModelName", mModelName);
    // Must be written before the weapons, since ReadElement only fills entries that the count has
    // already made.
    XMLDataAddText(root, "WeaponCount", XMLDataFormatD(mWeapons.GetCount()));
    for (const VehicleWeaponEntry& entry : mWeapons) {
        KvXMLTag* tag = XMLDataAddElement(root, "Weapon");
        tag->AddAttribute("WeaponType", XMLDataFormatD(entry.mWeaponType).Chars());
        tag->AddAttribute("WeaponFilename", entry.mWeaponFilename.Chars());
    }
    // This format keeps six significant digits, so a value with more comes back from XML slightly
    // changed. The binary form stores the float itself.
    XMLDataAddText(root, "BodyMass", XMLDataFormatG(mBodyMass));
    XMLDataAddText(root, "WheelMass", XMLDataFormatG(mWheelMass));
    XMLDataAddText(root, "SuspensionStrength", XMLDataFormatG(mSuspensionStrength));
    XMLDataAddText(root, "Acceleration", XMLDataFormatG(mAcceleration));
    XMLDataAddText(root, "Deacceleration", XMLDataFormatG(mDeceleration));
    XMLDataAddText(root, "TopSpeed", XMLDataFormatG(mTopSpeed));
    XMLDataAddText(root, "TurningSpeed", XMLDataFormatG(mTurningSpeed));
}

void VehicleFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    out.WriteI32(mType);
    WriteKvString(out, mModelName);
    out.WriteI32(mWeapons.GetCount());
    for (const VehicleWeaponEntry& entry : mWeapons) {
        out.WriteI32(entry.mWeaponType);
        WriteKvString(out, entry.mWeaponFilename);
    }
    out.WriteF32(mBodyMass);
    out.WriteF32(mWheelMass);
    out.WriteF32(mSuspensionStrength);
    out.WriteF32(mAcceleration);
    out.WriteF32(mDeceleration);
    out.WriteF32(mTopSpeed);
    out.WriteF32(mTurningSpeed);
}

void VehicleFile::Read(KvBinaryReader& in) {
    XMLDataFile::Read(in);
    mType = in.ReadI32();
    ReadKvString(in, mModelName);
    const int32_t count = in.ReadI32();
    // Each weapon takes at least 8 bytes: a count the stream cannot hold sizes nothing.
    if (count < 0 || !in.CheckCount(static_cast<uint64_t>(count), 8, kMaxWeapons)) {
        // By now the frame, type and model name have been replaced, while the weapons and the
        // figures after them still hold their old values.
        in.SetFailed();
        in.ReportDamage("VehicleFile weapons");
        return;
    }
    // Emptying first makes SetWeaponCount treat all entries as new and reset them to defaults.
    mWeapons.SetSize(0);
    SetWeaponCount(count);
    for (VehicleWeaponEntry& entry : mWeapons) {
        entry.mWeaponType = in.ReadI32();
        ReadKvString(in, entry.mWeaponFilename);
    }
    mBodyMass = in.ReadF32();
    mWheelMass = in.ReadF32();
    mSuspensionStrength = in.ReadF32();
    mAcceleration = in.ReadF32();
    mDeceleration = in.ReadF32();
    mTopSpeed = in.ReadF32();
    mTurningSpeed = in.ReadF32();
}

uint32_t VehicleFile::GetStreamSize() const {
    // The 40 bytes are ten 4-byte values: the type, the model name's length, the weapon count and
    // seven floats. Likewise the 8 per weapon is its type and its name's length.
    uint32_t size = XMLDataFile::GetStreamSize() + 40 + mModelName.Capacity();
    for (const VehicleWeaponEntry& entry : mWeapons) {
        size += 8 + entry.mWeaponFilename.Capacity();
    }
    return size;
}
