/*
 * Reads and writes a projectile both as XML and as a binary record. A child of the XML root goes
 * to a projectile field or is offered to the explosion, whose elements share that root. Both ways
 * in end with the same test for zero divisors, so a projectile with no weight, or one that
 * detonates with no blast radius, is refused. The binary form also carries the icon index, which
 * the XML writer leaves out.
 */
#include "data/files/projectile_file.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

ProjectileFile::ProjectileFile() {
    Reset();
}

void ProjectileFile::Reset() {
    mVersionNumber = 2.1f;
    mType = 0;
    mNameToken.Free();
    mDescriptionToken.Free();
    mModelFileName.Free();
    mWeight = 0.0f;
    mAirResistanceConstant = 0.0f;
    mDelayTime = 0.0f;
    mDetonateOnImpact = 0;
    mInitialVelocity = 20.0f;
    mIconIndex = -1;
    mExplosion.Reset();
}

void ProjectileFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(text);
    } else if (name.EqualsChars("Type")) {
        mType = XMLDataInt(text);
    } else if (name.EqualsChars("NameToken")) {
        mNameToken = text;
    } else if (name.EqualsChars("DescriptionToken")) {
        mDescriptionToken = text;
    } else if (name.EqualsChars("ModelFileName")) {
        mModelFileName = KvFileName(text);
    } else if (name.EqualsChars("Weight")) {
        mWeight = XMLDataFloat(text);
    } else if (name.EqualsChars("AirResistanceConstant")) {
        mAirResistanceConstant = XMLDataFloat(text);
    } else if (name.EqualsChars("DetonateOnImpact")) {
        // XMLDataFlagInt takes numbers: 1 sets the flag, while the word TRUE leaves it at 0.
        mDetonateOnImpact = XMLDataFlagInt(text) ? 1 : 0;
    } else if (name.EqualsChars("DelayTime")) {
        mDelayTime = XMLDataFloat(text);
    } else if (name.EqualsChars("InitialVelocity")) {
        mInitialVelocity = XMLDataFloat(text);
    } else if (mExplosion.ReadElement(&element)) {
        // The explosion has taken the element. For a name it does not know it returns false, and
        // the chain goes on to IconNdx.
        return;
    } else if (name.EqualsChars("IconNdx")) {
        mIconIndex = XMLDataInt(text);
    }
}

// A weight of 0.2, a delay of 4 and a radius of 0 give BlastRadius. With neither impact nor delay
// the radius is not tested, so a plain bullet passes with 0.
const char* ProjectileFile::FindZeroDivisor() const {
    if (mWeight == 0.0f) {
        return "Weight";
    }
    if (Detonates() && mExplosion.mBlastRadius == 0.0f) {
        return "BlastRadius";
    }
    return nullptr;
}

bool ProjectileFile::CheckLoaded(int32_t fileId) {
    if (const char* field = FindZeroDivisor()) {
        KvLog("ProjectileFile: file ", GetFilePath(fileId), " has a zero ", field);
        return false;
    }
    return true;
}

void ProjectileFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatG(mVersionNumber));
    XMLDataAddText(root, "Type", XMLDataFormatD(mType));
    XMLDataAddText(root, "NameToken", mNameToken);
    XMLDataAddText(root, "DescriptionToken", mDescriptionToken);
    XMLDataAddText(root, "ModelFileName", mModelFileName);
    XMLDataAddText(root, "Weight", XMLDataFormatG(mWeight));
    XMLDataAddText(root, "AirResistanceConstant", XMLDataFormatG(mAirResistanceConstant));
    XMLDataAddText(root, "DetonateOnImpact", KvString(mDetonateOnImpact ? "1" : "0"));
    XMLDataAddText(root, "DelayTime", XMLDataFormatG(mDelayTime));
    XMLDataAddText(root, "InitialVelocity", XMLDataFormatG(mInitialVelocity));
    mExplosion.WriteElements(root);
}

// The order and widths here must match Read, and GetStreamSize must count the same bytes.
void ProjectileFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    out.WriteI32(mType);
    WriteKvString(out, mNameToken);
    WriteKvString(out, mDescriptionToken);
    WriteKvString(out, mModelFileName);
    out.WriteF32(mWeight);
    out.WriteF32(mAirResistanceConstant);
    out.WriteF32(mDelayTime);
    out.WriteU8(mDetonateOnImpact);
    out.WriteF32(mInitialVelocity);
    out.WriteI32(mIconIndex);
    mExplosion.Write(out);
}

void ProjectileFile::Read(KvBinaryReader& in) {
    XMLDataFile::Read(in);
    mType = in.ReadI32();
    ReadKvString(in, mNameToken);
    ReadKvString(in, mDescriptionToken);
    ReadKvString(in, mModelFileName);
    mWeight = in.ReadF32();
    mAirResistanceConstant = in.ReadF32();
    mDelayTime = in.ReadF32();
    mDetonateOnImpact = in.ReadU8();
    mInitialVelocity = in.ReadF32();
    mIconIndex = in.ReadI32();
    mExplosion.Read(in);
    // After a failed read the fields may be incomplete, so they are tested only while the stream
    // is good. A zero divisor then fails the stream itself, which is how the caller learns of it.
    if (in.Ok()) {
        if (const char* field = FindZeroDivisor()) {
            KvLog("ProjectileFile: record ", mFileName, " from ", in.Source(), " has a zero ", field);
            in.SetFailed();
        }
    }
}

uint32_t ProjectileFile::GetStreamSize() const {
    // The 37 is 25 bytes of plain fields (six of 4 bytes and the one-byte flag) plus a 4-byte
    // length for each of the three strings.
    return XMLDataFile::GetStreamSize() + 37 + mNameToken.Capacity() + mDescriptionToken.Capacity() +
           mModelFileName.Capacity() + mExplosion.GetStreamSize();
}
