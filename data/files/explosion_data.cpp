/*
 * Reads and writes the explosion part of a record, both as XML elements and as a fixed-size binary
 * block. For text, the owner passes its child elements to ReadElement one at a time, which stores
 * plain values itself and hands zones and coefficient groups to helpers that walk their children.
 * Missing elements leave fields untouched, so defaults come from an earlier Reset. The binary Read
 * and Write are mirror images and must change together.
 */
#include "data/files/explosion_data.h"

#include "data/files/xml_data_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

namespace {

// Indexed by ExplosionData::Row, so the order must follow that enum: entry 3 is K1 because kRowK1
// is 3. Both the text reader and writer use this table.
const char* const kExplosionRowNames[ExplosionData::kRowCount] = {
    "CombatCoefficientV0", "CombatCoefficientV1", "CombatCoefficientV2", "CombatCoefficientK1",
    "CombatCoefficientK2"};

// Takes five floats, 20 bytes, in the order ExplosionWriteZoneBinary puts them out.
void ExplosionReadZoneBinary(KvBinaryReader& in, ExplosionZone& zone) {
    zone.mNearHalfHeight = in.ReadF32();
    zone.mNearHalfWidth = in.ReadF32();
    zone.mFarHalfHeight = in.ReadF32();
    zone.mFarHalfWidth = in.ReadF32();
    zone.mLength = in.ReadF32();
}

void ExplosionWriteZoneBinary(KvBinaryWriter& out, const ExplosionZone& zone) {
    out.WriteF32(zone.mNearHalfHeight);
    out.WriteF32(zone.mNearHalfWidth);
    out.WriteF32(zone.mFarHalfHeight);
    out.WriteF32(zone.mFarHalfWidth);
    out.WriteF32(zone.mLength);
}

// Adds one named element with the five sizes as children; ReadZone accepts the same names in any
// order.
void ExplosionWriteZone(KvXMLTag& parent, const char* name, const ExplosionZone& zone) {
    KvXMLTag* tag = XMLDataAddElement(parent, name);
    XMLDataAddText(*tag, "ZoneNearHalfHeight", XMLDataFormatF(zone.mNearHalfHeight));
    XMLDataAddText(*tag, "ZoneNearHalfWidth", XMLDataFormatF(zone.mNearHalfWidth));
    XMLDataAddText(*tag, "ZoneFarHalfHeight", XMLDataFormatF(zone.mFarHalfHeight));
    XMLDataAddText(*tag, "ZoneFarHalfWidth", XMLDataFormatF(zone.mFarHalfWidth));
    XMLDataAddText(*tag, "ZoneLength", XMLDataFormatF(zone.mLength));
}

} // namespace

// Overwrites just the sizes that are present. A zone element holding only ZoneLength keeps the
// four cross-section values already in the zone.
void ExplosionData::ReadZone(const KvXMLTag& element, ExplosionZone& zone) {
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        const KvString& name = child->mName;
        const float value = XMLDataFloat(child->mValue.mText);
        if (name.EqualsChars("ZoneNearHalfHeight")) {
            zone.mNearHalfHeight = value;
        } else if (name.EqualsChars("ZoneNearHalfWidth")) {
            zone.mNearHalfWidth = value;
        } else if (name.EqualsChars("ZoneFarHalfHeight")) {
            zone.mFarHalfHeight = value;
        } else if (name.EqualsChars("ZoneFarHalfWidth")) {
            zone.mFarHalfWidth = value;
        } else if (name.EqualsChars("ZoneLength")) {
            zone.mLength = value;
        }
    }
}

// The index element selects the column for the siblings after it, so it has to come before its
// values. Index 2 followed by CombatCoefficientV0 and CombatCoefficientK1 fills [2][0] and [2][3].
void ExplosionData::ReadCoefficients(const KvXMLTag& element) {
    // Values that appear before any index element go to column 0.
    int32_t column = 0;
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        if (child->mName.EqualsChars("CombatCoefficientIndex")) {
            // Kept as read, even when out of range; the check is made where a value is stored, so
            // index 7 drops the values after it until another index follows.
            column = XMLDataInt(child->mValue.mText);
            continue;
        }
        for (int32_t row = 0; row < kRowCount; ++row) {
            // Values under an index the table does not have are dropped, never stored elsewhere.
            if (child->mName.EqualsChars(kExplosionRowNames[row]) && column >= 0 && column < kColumnCount) {
                mCombatCoefficients[column][row] = XMLDataFloat(child->mValue.mText);
            }
        }
    }
}

// The result depends on the name alone: a matched element returns true whatever its text holds,
// while null or an unmatched name returns false and stores nothing.
bool ExplosionData::ReadElement(const KvXMLTag* element) {
    if (!element) {
        return false;
    }
    const KvString& name = element->mName;
    const KvString& text = element->mValue.mText;
    if (name.EqualsChars("ExplosionDataVersion")) {
        mVersion = XMLDataInt(text);
    } else if (name.EqualsChars("IsDirectional")) {
        mDirectional = XMLDataFlagWord(text) ? 1 : 0;
    } else if (name.EqualsChars("IsStunOnly")) {
        mStunOnly = XMLDataFlagWord(text) ? 1 : 0;
    } else if (name.EqualsChars("VisualExplosionType")) {
        mVisualType = XMLDataInt(text);
    } else if (name.EqualsChars("BlastRadius")) {
        mBlastRadius = XMLDataFloat(text);
        // The square is kept beside the radius and has no element of its own, so it must be
        // refreshed whenever the radius is read: 5 gives 25.
        mBlastRadiusSquared = mBlastRadius * mBlastRadius;
    } else if (name.EqualsChars("BackBlastRadius")) {
        mBackBlastRadius = XMLDataFloat(text);
        mBackBlastRadiusSquared = mBackBlastRadius * mBackBlastRadius;
    } else if (name.EqualsChars("FrontZone")) {
        ReadZone(*element, mFrontZone);
    } else if (name.EqualsChars("BackZone")) {
        ReadZone(*element, mBackZone);
    } else if (name.EqualsChars("CombatCoefficient")) {
        ReadCoefficients(*element);
    } else if (name.EqualsChars("DamageThroughWalls")) {
        mDamageThroughWalls = XMLDataFloat(text);
    } else {
        return false;
    }
    return true;
}

void ExplosionData::WriteElements(KvXMLTag& parent) const {
    XMLDataAddText(parent, "ExplosionDataVersion", XMLDataFormatD(mVersion));
    XMLDataAddText(parent, "VisualExplosionType", XMLDataFormatD(mVisualType));
    parent.AddChild(NewXMLTagBool("IsDirectional", mDirectional != 0));
    parent.AddChild(NewXMLTagBool("IsStunOnly", mStunOnly != 0));
    XMLDataAddText(parent, "DamageThroughWalls", XMLDataFormatF(mDamageThroughWalls));
    XMLDataAddText(parent, "BlastRadius", XMLDataFormatF(mBlastRadius));
    XMLDataAddText(parent, "BackBlastRadius", XMLDataFormatF(mBackBlastRadius));
    ExplosionWriteZone(parent, "FrontZone", mFrontZone);
    ExplosionWriteZone(parent, "BackZone", mBackZone);
    // A directional explosion writes all four columns, any other only column 0. Values held in
    // columns 1 to 3 of a non-directional one therefore do not survive a save to text, though the
    // binary form keeps them.
    const int32_t columns = mDirectional ? kColumnCount : 1;
    for (int32_t column = 0; column < columns; ++column) {
        KvXMLTag* tag = XMLDataAddElement(parent, "CombatCoefficient");
        // Written first in its group, because ReadCoefficients needs the index before the values.
        XMLDataAddText(*tag, "CombatCoefficientIndex", XMLDataFormatD(column));
        for (int32_t row = 0; row < kRowCount; ++row) {
            XMLDataAddText(*tag, kExplosionRowNames[row], XMLDataFormatF(mCombatCoefficients[column][row]));
        }
    }
}

// Fields are stored without testing the reader, so the caller has to check it afterwards, before
// relying on the values.
void ExplosionData::Read(KvBinaryReader& in) {
    mVersion = in.ReadI32();
    mDirectional = in.ReadU8();
    mStunOnly = in.ReadU8();
    mVisualType = in.ReadI32();
    mBlastRadius = in.ReadF32();
    // Both squares are taken from the stream as they stand, not worked out again from the radii.
    mBlastRadiusSquared = in.ReadF32();
    ExplosionReadZoneBinary(in, mFrontZone);
    ExplosionReadZoneBinary(in, mBackZone);
    mBackBlastRadius = in.ReadF32();
    mBackBlastRadiusSquared = in.ReadF32();
    mDamageThroughWalls = in.ReadF32();
    for (auto& column : mCombatCoefficients) {
        for (float& value : column) {
            value = in.ReadF32();
        }
    }
}

// Puts out exactly kStreamSize bytes: 10 for version, flags and visual type, 16 for the radii and
// their squares, 40 for the two zones, 4 for the wall damage and 80 for the 20 coefficients, 150
// in all. A new field must be added here, in Read and in that constant.
void ExplosionData::Write(KvBinaryWriter& out) const {
    out.WriteI32(mVersion);
    out.WriteU8(mDirectional);
    out.WriteU8(mStunOnly);
    out.WriteI32(mVisualType);
    out.WriteF32(mBlastRadius);
    out.WriteF32(mBlastRadiusSquared);
    ExplosionWriteZoneBinary(out, mFrontZone);
    ExplosionWriteZoneBinary(out, mBackZone);
    out.WriteF32(mBackBlastRadius);
    out.WriteF32(mBackBlastRadiusSquared);
    out.WriteF32(mDamageThroughWalls);
    // Goes column by column, five rows each, and writes all four columns whether or not the
    // explosion is directional.
    for (const auto& column : mCombatCoefficients) {
        for (float value : column) {
            out.WriteF32(value);
        }
    }
}
