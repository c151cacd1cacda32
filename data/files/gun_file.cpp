/*
 * Loads one gun from XML, checks it, and writes it back as XML or as a binary record. ReadElement
 * takes one element at a time, matches it by name and fills the field, handing the option and zoom
 * lists to their own readers; mOptionsDropped carries an overflow from there to CheckLoaded.
 * CheckLoaded and the binary Read share FindZeroDivisor, so neither path accepts a gun with a zero
 * in a value it tests. Write, Read and GetStreamSize describe one byte layout, so a change to one
 * of them has to be made in all three.
 */
#include "data/files/gun_file.h"

#include <iterator>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

namespace {

// The order is that of the first index of mAccuracy, and the words are parts of element names in
// the files; reordering them would send values to other slots.
const char* const kGunGaitNames[GunFile::kGaitCount] = {"Run", "Walk", "Shuffle", "Stationary"};
const char* const kGunPostureNames[GunFile::kPostureCount] = {"Stand", "Crouch", "Prone"};
// Used by the save only. The order must agree with the indices in ReadElement's table, where Left
// is 0, Top 1, Right 2 and Bottom 3.
const char* const kGunReticuleSides[4] = {"Left", "Top", "Right", "Bottom"};

struct GunFloatField {
    const char* mName;
    float* mValue;
};

// Gait 0 with posture 1 gives RunCrouchAccuracy. The indices are not checked, so callers have to
// keep them within the two tables.
KvString GunAccuracyName(int32_t gait, int32_t posture) {
    return KvString(kGunGaitNames[gait]) + kGunPostureNames[posture] + "Accuracy";
}

// The caller chooses whether numbering starts at 0 or 1, which differs between families:
// VelocityCoefficient0 but KillCoefficient1.
KvString GunNumbered(const char* stem, int32_t n) {
    return KvString(stem) + XMLDataFormatD(n);
}

} // namespace

GunFile::GunFile() {
    Reset();
}

// ReadElement touches only the field its element names, so these values stand when a file leaves
// the element out. An empty option list, a zero capacity and a zero weight are refused by
// CheckLoaded, which makes those three mandatory in a file.
void GunFile::Reset() {
    mVersionNumber = 1.5f;
    mSelectiveOptions.SetSize(0);
    // ReadSelective only sets this flag, so without clearing it here a later load would repeat the
    // warning.
    mOptionsDropped = 0;
    mModelFileName.Free();
    mNameToken.Free();
    mMagazineCapacity = 0;
    mReserved = 0;
    mMaxRange = 0.0f;
    for (int32_t i = 0; i < 4; ++i) {
        mReticuleBase[i] = 0.0f;
        mReticulePip[i] = 0.0f;
    }
    mReticulePipMaxOffset = 0.0f;
    mReticulePipBaseOffset = 0.0f;
    for (float& value : mVelocityCoefficients) {
        value = 0.0f;
    }
    for (float& value : mKillCoefficients) {
        value = 0.0f;
    }
    mProjectileCount = 1;
    mProjectileSpread = 0.0f;
    for (float& value : mZoomLevels) {
        value = 1.0f;
    }
    mRecoil = 1.0f;
    mStabilizationTime = 1.0f;
    for (auto& gait : mAccuracy) {
        for (float& value : gait) {
            value = 1.0f;
        }
    }
    mWeaponMotionType = 0;
    mSilenced = 0;
    mHasUnderbarrelWeapon = 0;
    mForwardGrip = 0;
    mUnderbarrelWeaponName.Free();
    mIconIndex = -1;
    mWeight = 0.0f;
    mMagazineWeight = 0.0f;
    mProjectileFileName.Free();
    mMuzzleFlashScale = 1.0f;
    mTracerFrequency = 0;
    mDescriptionToken.Free();
}

// The local number counts the options of this element alone, not those in the list. If one
// Selective gave three options and a second gives one, number is 1 at that option, the list is cut
// to 0 entries and ends with one; a second Selective without options leaves the three in place.
void GunFile::ReadSelective(const KvXMLTag& element) {
    int32_t number = 0;
    for (const KvXMLTag* child = element.mFirstChild; child; child = child->mNextSibling) {
        if (!child->mName.EqualsChars("SelectiveOption")) {
            continue;
        }
        // Tested before the option is parsed, so exactly kMaxSelectiveOptions fit and the flag is
        // set only when one more turns up.
        if (number == kMaxSelectiveOptions) {
            mOptionsDropped = 1;
            return;
        }
        SelectiveOption option;
        for (const KvXMLAttribute& attribute : child->mAttributes) {
            if (attribute.mName.EqualsChars("RateOfFire")) {
                // The cast keeps the low 16 bits: a parsed 65536 becomes 0, which FindZeroDivisor
                // then refuses.
                option.mRateOfFire = static_cast<uint16_t>(XMLDataInt(attribute.mValue));
            } else if (attribute.mName.EqualsChars("RoundsPerPull")) {
                option.mRoundsPerPull = static_cast<uint16_t>(XMLDataInt(attribute.mValue));
            } else if (attribute.mName.EqualsChars("IsFullAuto")) {
                // The attribute's presence decides and its value is not read, so WriteElements has
                // to leave it out for options that are not full auto.
                option.mFullAuto = 1;
            } else if (attribute.mName.EqualsChars("StartSound")) {
                option.mStartSound = KvFileName(attribute.mValue);
            } else if (attribute.mName.EqualsChars("EndSound")) {
                option.mEndSound = KvFileName(attribute.mValue);
            }
        }
        ++number;
        // The first option of a later "Selective" element starts the list again.
        mSelectiveOptions.SetSize(number - 1);
        mSelectiveOptions.Add(option);
    }
}

// The level moves on only when a value is stored, so rejected ones leave no gap: 4, 0.5, 8 puts 4
// and 8 in the first two slots. Once kZoomLevelCount values are stored, the rest are ignored
// without a log line.
void GunFile::ReadZoomSettings(const KvXMLTag& element) {
    int32_t level = 0;
    for (const KvXMLTag* child = element.mFirstChild; child && level < kZoomLevelCount;
         child = child->mNextSibling) {
        if (!child->mName.EqualsChars("Zoom")) {
            continue;
        }
        const float value = XMLDataFloat(child->mValue.mText);
        if (value >= 1.0f) {
            mZoomLevels[level++] = value;
        }
    }
}

// Matching goes from the single names through the float table to the built names and stops at the
// first hit; an unknown name changes nothing. A scalar element seen twice keeps the value of the
// later call.
void GunFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("ModelFileName")) {
        mModelFileName = KvFileName(text);
    } else if (name.EqualsChars("NameToken")) {
        mNameToken = text;
    } else if (name.EqualsChars("MagazineCapacity")) {
        mMagazineCapacity = static_cast<uint16_t>(XMLDataInt(text));
    } else if (name.EqualsChars("ProjectileCount")) {
        mProjectileCount = static_cast<uint16_t>(XMLDataInt(text));
    } else if (name.EqualsChars("Selective")) {
        ReadSelective(element);
    } else if (name.EqualsChars("ZoomSettings")) {
        ReadZoomSettings(element);
    } else if (name.EqualsChars("ReticuleTextureName")) {
        mReticuleTextureName = text;
    } else if (name.EqualsChars("IconNdx")) {
        mIconIndex = XMLDataInt(text);
    } else if (name.EqualsChars("WeaponMotionType")) {
        mWeaponMotionType = XMLDataInt(text);
    } else if (name.EqualsChars("ProjectileFileName")) {
        mProjectileFileName = KvFileName(text);
    } else if (name.EqualsChars("UnderbarrelWeaponName")) {
        mUnderbarrelWeaponName = KvFileName(text);
    } else if (name.EqualsChars("ForwardGrip")) {
        mForwardGrip = XMLDataFlagInt(text) ? 1 : 0;
    } else if (name.EqualsChars("HasUnderbarrelWeapon")) {
        mHasUnderbarrelWeapon = XMLDataFlagInt(text) ? 1 : 0;
    } else if (name.EqualsChars("Silenced")) {
        mSilenced = XMLDataFlagInt(text) ? 1 : 0;
    } else if (name.EqualsChars("TracerFrequency")) {
        mTracerFrequency = XMLDataInt(text);
    } else if (name.EqualsChars("DescriptionToken")) {
        mDescriptionToken = text;
    } else {
        // Built anew on each call because the rows point at this object's members. The numbers in
        // the names are not always the indices: KillCoefficient1 fills slot 0, whereas
        // VelocityCoefficient1 fills slot 1.
        const GunFloatField floats[] = {
            {"VersionNumber", &mVersionNumber},
            {"Weight", &mWeight},
            {"MaxRange", &mMaxRange},
            {"VelocityCoefficient0", &mVelocityCoefficients[0]},
            {"VelocityCoefficient1", &mVelocityCoefficients[1]},
            {"VelocityCoefficient2", &mVelocityCoefficients[2]},
            {"KillCoefficient1", &mKillCoefficients[0]},
            {"KillCoefficient2", &mKillCoefficients[1]},
            {"ProjectileSpread", &mProjectileSpread},
            {"MagazineWeight", &mMagazineWeight},
            {"Recoil", &mRecoil},
            {"ReticuleBaseLeft", &mReticuleBase[0]},
            {"ReticuleBaseTop", &mReticuleBase[1]},
            {"ReticuleBaseRight", &mReticuleBase[2]},
            {"ReticuleBaseBottom", &mReticuleBase[3]},
            {"ReticulePipLeft", &mReticulePip[0]},
            {"ReticulePipTop", &mReticulePip[1]},
            {"ReticulePipRight", &mReticulePip[2]},
            {"ReticulePipBottom", &mReticulePip[3]},
            {"ReticulePipBaseOffset", &mReticulePipBaseOffset},
            {"ReticulePipMaxOffset", &mReticulePipMaxOffset},
            {"StabilizationTime", &mStabilizationTime},
            {"MuzzleFlashScale", &mMuzzleFlashScale},
        };
        for (const GunFloatField& field : floats) {
            if (name.EqualsChars(field.mName)) {
                *field.mValue = XMLDataFloat(text);
                return;
            }
        }
        // Comparing against built names keeps the load in step with the save, which uses the same
        // function. ShuffleProneAccuracy matches at gait 2, posture 2.
        for (int32_t gait = 0; gait < kGaitCount; ++gait) {
            for (int32_t posture = 0; posture < kPostureCount; ++posture) {
                if (name == GunAccuracyName(gait, posture)) {
                    mAccuracy[gait][posture] = XMLDataFloat(text);
                    return;
                }
            }
        }
        // Bands count from 1 in the file and from 0 in the arrays, so TurnBandVelocity1 fills slot
        // 0.
        for (int32_t band = 0; band < kTurnBandCount; ++band) {
            if (name == GunNumbered("TurnBandVelocity", band + 1)) {
                mTurnBandVelocities[band] = XMLDataFloat(text);
                return;
            }
            if (name == GunNumbered("TurnBandMultiplier", band + 1)) {
                mTurnBandMultipliers[band] = XMLDataFloat(text);
                return;
            }
        }
    }
}

// Gives the element or attribute name of the first zero it meets, or null when there is none. The
// result is a string literal that the caller logs and must not free. One option with a zero rate
// is enough to refuse the gun, and an empty list passes, so CheckLoaded tests for that itself.
const char* GunFile::FindZeroDivisor() const {
    for (const SelectiveOption& option : mSelectiveOptions) {
        if (option.mRateOfFire == 0) {
            return "RateOfFire";
        }
    }
    if (mMagazineCapacity == 0) {
        return "MagazineCapacity";
    }
    if (mWeight == 0.0f) {
        return "Weight";
    }
    return nullptr;
}

// Too many options only earn a log line, and the gun goes on with those that were kept; no options
// or a zero divisor fails the load.
bool GunFile::CheckLoaded(int32_t fileId) {
    if (mOptionsDropped) {
        KvLog("GunFile: file ", GetFilePath(fileId), " has more than ", kMaxSelectiveOptions,
              " selector settings in one element; the rest are ignored");
    }
    if (mSelectiveOptions.GetCount() == 0) {
        KvLog("GunFile: file ", GetFilePath(fileId), " has no selector settings");
        return false;
    }
    if (const char* field = FindZeroDivisor()) {
        KvLog("GunFile: file ", GetFilePath(fileId), " has a zero ", field);
        return false;
    }
    return true;
}

// The element names have to be those that ReadElement matches. Some fields are written only under
// a condition, so saving can drop what the binary record would carry.
void GunFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, "ModelFileName", mModelFileName);
    XMLDataAddText(root, "NameToken", mNameToken);
    XMLDataAddText(root, "Weight", XMLDataFormatF(mWeight));
    XMLDataAddText(root, "MagazineCapacity", XMLDataFormatU(mMagazineCapacity));
    XMLDataAddText(root, "MagazineWeight", XMLDataFormatG(mMagazineWeight));
    XMLDataAddText(root, "MaxRange", XMLDataFormatF(mMaxRange));
    for (int32_t i = 0; i < 3; ++i) {
        XMLDataAddText(root, GunNumbered("VelocityCoefficient", i).Chars(),
                       XMLDataFormatG(mVelocityCoefficients[i]));
    }
    for (int32_t i = 0; i < 2; ++i) {
        XMLDataAddText(root, GunNumbered("KillCoefficient", i + 1).Chars(),
                       XMLDataFormatG(mKillCoefficients[i]));
    }
    XMLDataAddText(root, "ProjectileCount", XMLDataFormatU(mProjectileCount));
    XMLDataAddText(root, "ProjectileSpread", XMLDataFormatG(mProjectileSpread));

    XMLDataAddText(root, "ReticuleTextureName", mReticuleTextureName);
    for (int32_t i = 0; i < 4; ++i) {
        XMLDataAddText(root, (KvString("ReticulePip") + kGunReticuleSides[i]).Chars(),
                       XMLDataFormatG(mReticulePip[i]));
    }
    for (int32_t i = 0; i < 4; ++i) {
        XMLDataAddText(root, (KvString("ReticuleBase") + kGunReticuleSides[i]).Chars(),
                       XMLDataFormatG(mReticuleBase[i]));
    }
    XMLDataAddText(root, "ReticulePipBaseOffset", XMLDataFormatG(mReticulePipBaseOffset));
    XMLDataAddText(root, "ReticulePipMaxOffset", XMLDataFormatG(mReticulePipMaxOffset));

    KvXMLTag* selective = XMLDataAddElement(root, "Selective");
    for (const SelectiveOption& option : mSelectiveOptions) {
        KvXMLTag* tag = XMLDataAddElement(*selective, "SelectiveOption");
        tag->AddAttribute("RateOfFire", XMLDataFormatU(option.mRateOfFire).Chars());
        // A full-auto option has both sounds and no RoundsPerPull; another has RoundsPerPull and
        // the start sound only, so an end sound it may hold does not survive a save.
        if (option.mFullAuto) {
            tag->AddAttribute("IsFullAuto", "1");
            tag->AddAttribute("StartSound", option.mStartSound.Chars());
            tag->AddAttribute("EndSound", option.mEndSound.Chars());
        } else if (option.mRateOfFire > 0) {
            tag->AddAttribute("RoundsPerPull", XMLDataFormatU(option.mRoundsPerPull).Chars());
            tag->AddAttribute("StartSound", option.mStartSound.Chars());
        }
    }

    XMLDataAddText(root, "Recoil", XMLDataFormatG(mRecoil));
    for (int32_t gait = 0; gait < kGaitCount; ++gait) {
        for (int32_t posture = 0; posture < kPostureCount; ++posture) {
            XMLDataAddText(root, GunAccuracyName(gait, posture).Chars(),
                           XMLDataFormatG(mAccuracy[gait][posture]));
        }
    }
    for (int32_t band = 0; band < kTurnBandCount; ++band) {
        XMLDataAddText(root, GunNumbered("TurnBandVelocity", band + 1).Chars(),
                       XMLDataFormatG(mTurnBandVelocities[band]));
        XMLDataAddText(root, GunNumbered("TurnBandMultiplier", band + 1).Chars(),
                       XMLDataFormatG(mTurnBandMultipliers[band]));
    }

    XMLDataAddText(root, "StabilizationTime", XMLDataFormatG(mStabilizationTime));
    XMLDataAddText(root, "WeaponMotionType", XMLDataFormatD(mWeaponMotionType));
    XMLDataAddText(root, "HasUnderbarrelWeapon", XMLDataFormatD(mHasUnderbarrelWeapon ? 1 : 0));
    XMLDataAddText(root, "ForwardGrip", XMLDataFormatD(mForwardGrip ? 1 : 0));
    if (mHasUnderbarrelWeapon) {
        XMLDataAddText(root, "UnderbarrelWeaponName", mUnderbarrelWeaponName);
    }
    XMLDataAddText(root, "Silenced", XMLDataFormatD(mSilenced ? 1 : 0));

    KvXMLTag* zoom = XMLDataAddElement(root, "ZoomSettings");
    for (int32_t level = 0; level < GetZoomLevelCount(); ++level) {
        XMLDataAddText(*zoom, "Zoom", XMLDataFormatG(mZoomLevels[level]));
    }

    // A projectile name held with any other motion type is left out of the XML, though Write sends
    // it regardless.
    if (mWeaponMotionType == 4 || mWeaponMotionType == 5) {
        XMLDataAddText(root, "ProjectileFileName", mProjectileFileName);
    }
    XMLDataAddText(root, "MuzzleFlashScale", XMLDataFormatG(mMuzzleFlashScale));
    XMLDataAddText(root, "TracerFrequency", XMLDataFormatD(mTracerFrequency));
    XMLDataAddText(root, "DescriptionToken", mDescriptionToken);
}

// The stream holds no names or tags, so the order and width of these calls are the format: Read
// must take the same fields in the same order, and a field added here also changes the sum in
// GetStreamSize. Unlike in WriteElements, no field here depends on a condition.
void GunFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    out.WriteI32(mSelectiveOptions.GetCount());
    for (const SelectiveOption& option : mSelectiveOptions) {
        out.WriteU16(option.mRateOfFire);
        out.WriteU16(option.mRoundsPerPull);
        out.WriteU8(option.mFullAuto);
        WriteKvString(out, option.mStartSound);
        WriteKvString(out, option.mEndSound);
    }
    WriteKvString(out, mModelFileName);
    WriteKvString(out, mNameToken);
    out.WriteU16(mMagazineCapacity);
    out.WriteU16(mReserved);
    out.WriteF32(mMaxRange);
    for (float value : mVelocityCoefficients) {
        out.WriteF32(value);
    }
    for (float value : mKillCoefficients) {
        out.WriteF32(value);
    }
    out.WriteU16(mProjectileCount);
    out.WriteF32(mProjectileSpread);
    for (float value : mZoomLevels) {
        out.WriteF32(value);
    }
    out.WriteF32(mRecoil);
    for (const auto& gait : mAccuracy) {
        for (float value : gait) {
            out.WriteF32(value);
        }
    }
    out.WriteF32(mStabilizationTime);
    out.WriteI32(mWeaponMotionType);
    out.WriteI32(mIconIndex);
    out.WriteF32(mWeight);
    out.WriteF32(mMagazineWeight);
    WriteKvString(out, mProjectileFileName);
    out.WriteU8(mSilenced);
    out.WriteU8(mHasUnderbarrelWeapon);
    out.WriteU8(mForwardGrip);
    WriteKvString(out, mUnderbarrelWeaponName);
    out.WriteF32(mMuzzleFlashScale);
    out.WriteI32(mTracerFrequency);
    WriteKvString(out, mReticuleTextureName);
    // The base values go before the pip values, and further down the maximum offset before the
    // base offset, the reverse of the XML order in both cases.
    for (float value : mReticuleBase) {
        out.WriteF32(value);
    }
    for (float value : mReticulePip) {
        out.WriteF32(value);
    }
    out.WriteF32(mReticulePipMaxOffset);
    out.WriteF32(mReticulePipBaseOffset);
    WriteKvString(out, mDescriptionToken);
}

// Overwrites the object as it goes, so after a failure it may hold a mix of old and new values;
// the caller has to ask the reader whether it succeeded.
void GunFile::Read(KvBinaryReader& in) {
    XMLDataFile::Read(in);
    const int32_t count = in.ReadI32();
    // Each option takes at least 13 bytes: a count that the stream cannot hold sizes nothing.
    if (count < 0 || !in.CheckCount(static_cast<uint64_t>(count), 13, kMaxSelectiveOptions)) {
        in.SetFailed();
        in.ReportDamage("GunFile selector settings");
        return;
    }
    // The object may already hold options; without this the received ones would be added after
    // them.
    mSelectiveOptions.SetSize(0);
    for (int32_t i = 0; i < count; ++i) {
        SelectiveOption option;
        option.mRateOfFire = in.ReadU16();
        option.mRoundsPerPull = in.ReadU16();
        option.mFullAuto = in.ReadU8();
        ReadKvString(in, option.mStartSound);
        ReadKvString(in, option.mEndSound);
        mSelectiveOptions.Add(option);
    }
    ReadKvString(in, mModelFileName);
    ReadKvString(in, mNameToken);
    mMagazineCapacity = in.ReadU16();
    mReserved = in.ReadU16();
    mMaxRange = in.ReadF32();
    for (float& value : mVelocityCoefficients) {
        value = in.ReadF32();
    }
    for (float& value : mKillCoefficients) {
        value = in.ReadF32();
    }
    mProjectileCount = in.ReadU16();
    mProjectileSpread = in.ReadF32();
    for (float& value : mZoomLevels) {
        value = in.ReadF32();
    }
    mRecoil = in.ReadF32();
    for (auto& gait : mAccuracy) {
        for (float& value : gait) {
            value = in.ReadF32();
        }
    }
    mStabilizationTime = in.ReadF32();
    mWeaponMotionType = in.ReadI32();
    mIconIndex = in.ReadI32();
    mWeight = in.ReadF32();
    mMagazineWeight = in.ReadF32();
    ReadKvString(in, mProjectileFileName);
    mSilenced = in.ReadU8();
    mHasUnderbarrelWeapon = in.ReadU8();
    mForwardGrip = in.ReadU8();
    ReadKvString(in, mUnderbarrelWeaponName);
    mMuzzleFlashScale = in.ReadF32();
    mTracerFrequency = in.ReadI32();
    ReadKvString(in, mReticuleTextureName);
    for (float& value : mReticuleBase) {
        value = in.ReadF32();
    }
    for (float& value : mReticulePip) {
        value = in.ReadF32();
    }
    mReticulePipMaxOffset = in.ReadF32();
    mReticulePipBaseOffset = in.ReadF32();
    ReadKvString(in, mDescriptionToken);
    // Fields of a stream that ended early mean nothing, so testing them could log a zero that
    // nobody sent.
    if (in.Ok()) {
        // A peer's record would divide by zero here as surely as a file's.
        if (const char* field = FindZeroDivisor()) {
            KvLog("GunFile: record ", mFileName, " from ", in.Source(), " has a zero ", field);
            in.SetFailed();
        }
    }
}

uint32_t GunFile::GetStreamSize() const {
    // The fixed fields take 197 bytes past the frame's; every string adds its length word there.
    uint32_t size = XMLDataFile::GetStreamSize() + 197;
    for (const SelectiveOption& option : mSelectiveOptions) {
        size += 13 + option.mStartSound.Capacity() + option.mEndSound.Capacity();
    }
    size += mModelFileName.Capacity() + mNameToken.Capacity() + mProjectileFileName.Capacity() +
            mUnderbarrelWeaponName.Capacity() + mReticuleTextureName.Capacity() +
            mDescriptionToken.Capacity();
    return size;
}
