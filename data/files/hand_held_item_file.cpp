/*
 * Loads, saves and streams a hand-held item together with the explosion data inside it. In XML the
 * explosion's elements lie beside the item's own, so ReadElement passes on each name it does not
 * know and WriteElements lets the explosion add its elements last. In the binary form the base
 * class's part comes first, then the item's fields, then the explosion, and both directions must
 * keep that order.
 */
#include "data/files/hand_held_item_file.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

// A virtual call made in a constructor runs this class's own Reset, even when the object is of a
// derived class.
HandHeldItemFile::HandHeldItemFile() {
    Reset();
}

void HandHeldItemFile::Reset() {
    mVersionNumber = 1.1f;
    mNameToken.Free();
    mDescriptionToken.Free();
    mModelFileName.Free();
    mSimModelFileName.Free();
    mWeight = 0.0f;
    mIconIndex = -1;
    mType = 0;
    mExplosion.Reset();
}

void HandHeldItemFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(text);
    } else if (name.EqualsChars("NameToken")) {
        mNameToken = text;
    } else if (name.EqualsChars("DescriptionToken")) {
        mDescriptionToken = text;
    } else if (name.EqualsChars("ModelFileName")) {
        mModelFileName = KvFileName(text);
    } else if (name.EqualsChars("SimModelFileName")) {
        mSimModelFileName = KvFileName(text);
    } else if (name.EqualsChars("Weight")) {
        mWeight = XMLDataFloat(text);
    } else if (name.EqualsChars("IconNdx")) {
        // WriteElements has no counterpart for this, so an item saved as XML and loaded again is
        // back at -1. The binary form keeps the value.
        mIconIndex = XMLDataInt(text);
    } else if (name.EqualsChars("Type")) {
        mType = XMLDataInt(text);
    } else {
        // A name added to the chain above no longer reaches the explosion, so it must not be one
        // that the explosion reads.
        mExplosion.ReadElement(&element);
    }
}

void HandHeldItemFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, "NameToken", mNameToken);
    XMLDataAddText(root, "DescriptionToken", mDescriptionToken);
    XMLDataAddText(root, "ModelFileName", mModelFileName);
    XMLDataAddText(root, "SimModelFileName", mSimModelFileName);
    XMLDataAddText(root, "Weight", XMLDataFormatF(mWeight));
    XMLDataAddText(root, "Type", XMLDataFormatD(mType));
    mExplosion.WriteElements(root);
}

// Nothing in the stream names the fields, so a change here needs the same change in Read and in
// GetStreamSize.
void HandHeldItemFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    WriteKvString(out, mNameToken);
    WriteKvString(out, mDescriptionToken);
    WriteKvString(out, mModelFileName);
    WriteKvString(out, mSimModelFileName);
    out.WriteF32(mWeight);
    out.WriteI32(mIconIndex);
    out.WriteI32(mType);
    mExplosion.Write(out);
}

void HandHeldItemFile::Read(KvBinaryReader& in) {
    XMLDataFile::Read(in);
    ReadKvString(in, mNameToken);
    ReadKvString(in, mDescriptionToken);
    ReadKvString(in, mModelFileName);
    ReadKvString(in, mSimModelFileName);
    mWeight = in.ReadF32();
    mIconIndex = in.ReadI32();
    mType = in.ReadI32();
    mExplosion.Read(in);
}

uint32_t HandHeldItemFile::GetStreamSize() const {
    // The 28 is four string lengths of 4 bytes plus 4 bytes each for weight, icon index and type:
    // 16 + 12.
    return XMLDataFile::GetStreamSize() + 28 + mNameToken.Capacity() + mDescriptionToken.Capacity() +
           mModelFileName.Capacity() + mSimModelFileName.Capacity() + mExplosion.GetStreamSize();
}
