/*
 * Holds the defaults of the combat numbers and moves them between memory, XML and the binary
 * stream. Tables pair an XML name with a pointer to the member it fills, and reading, writing and
 * streaming loop over the same tables, so their order is also the stream order. XML is read by
 * name, one element at a time, while Read must take the values in exactly the order Write puts
 * them. The four armoured chest factors sit in an array outside the tables and go between the
 * second and third ballistic field.
 */
#include "data/files/combat_model_file.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/xml/xml_tag.h"

// The positions matter: entries 0 and 1 are handled before the armoured chest factors and entries
// 2 to 6 after them. Moving an entry changes the layout of stored streams.
const CombatModelFile::FloatField CombatModelFile::kBallisticFields[7] = {
    {"BallisticHeadFactor", &CombatModelFile::mBallisticHeadFactor},
    {"BallisticChestFactor", &CombatModelFile::mBallisticChestFactor},
    {"BallisticAbdomenFactor", &CombatModelFile::mBallisticAbdomenFactor},
    {"BallisticUpperArmFactor", &CombatModelFile::mBallisticUpperArmFactor},
    {"BallisticLowerArmFactor", &CombatModelFile::mBallisticLowerArmFactor},
    {"BallisticUpperLegFactor", &CombatModelFile::mBallisticUpperLegFactor},
    {"BallisticLowerLegFactor", &CombatModelFile::mBallisticLowerLegFactor},
};
const CombatModelFile::FloatField CombatModelFile::kKillChanceFields[2] = {
    {"ArcadeModeKillChanceFactor", &CombatModelFile::mArcadeModeKillChanceFactor},
    {"RecruitFriendlyKillChanceFactor", &CombatModelFile::mRecruitFriendlyKillChanceFactor},
};
const CombatModelFile::IntField CombatModelFile::kSkillFields[4] = {
    {"RecruitFriendlySkillAdjustment", &CombatModelFile::mRecruitFriendlySkillAdjustment},
    {"RecruitEnemySkillAdjustment", &CombatModelFile::mRecruitEnemySkillAdjustment},
    {"EliteFriendlySkillAdjustment", &CombatModelFile::mEliteFriendlySkillAdjustment},
    {"EliteEnemySkillAdjustment", &CombatModelFile::mEliteEnemySkillAdjustment},
};
// Three delay factors, then two aim factors; there is no veteran aim factor.
const CombatModelFile::FloatField CombatModelFile::kDelayAimFields[5] = {
    {"RecruitEnemyDelayFactor", &CombatModelFile::mRecruitEnemyDelayFactor},
    {"VeteranEnemyDelayFactor", &CombatModelFile::mVeteranEnemyDelayFactor},
    {"EliteEnemyDelayFactor", &CombatModelFile::mEliteEnemyDelayFactor},
    {"RecruitEnemyAimFactor", &CombatModelFile::mRecruitEnemyAimFactor},
    {"EliteEnemyAimFactor", &CombatModelFile::mEliteEnemyAimFactor},
};

namespace {
// Name i belongs to mBallisticArmoredChestFactors[i], for reading and writing alike.
const char* const kCombatChestNames[4] = {"BallisticArmoredChestFactor0", "BallisticArmoredChestFactor1",
                                          "BallisticArmoredChestFactor2", "BallisticArmoredChestFactor3"};
} // namespace

// A virtual call in a constructor runs this class's own version, so the values here are the ones
// Reset below sets.
CombatModelFile::CombatModelFile() {
    Reset();
}

void CombatModelFile::Reset() {
    mVersionNumber = 1.1f;
    for (float& value : mBallisticArmoredChestFactors) {
        value = 0.0f;
    }
    for (const FloatField& field : kBallisticFields) {
        this->*field.mValue = 0.0f;
    }
    // These values repeat the member initialisers in the header. Reset runs last during
    // construction, so its values win where the two differ.
    mArcadeModeKillChanceFactor = 0.5f;
    mRecruitFriendlyKillChanceFactor = 0.5f;
    mRecruitFriendlySkillAdjustment = 2;
    mRecruitEnemySkillAdjustment = -2;
    mEliteFriendlySkillAdjustment = -2;
    mEliteEnemySkillAdjustment = 2;
    mRecruitEnemyDelayFactor = 1.0f;
    mVeteranEnemyDelayFactor = 1.0f;
    mEliteEnemyDelayFactor = 1.0f;
    mRecruitEnemyAimFactor = 1.25f;
    mEliteEnemyAimFactor = 0.75f;
}

// Takes one element and stops at the first name that matches. An unknown name is ignored, an
// element that never comes leaves its member as it was, and a repeated one overwrites the earlier
// value.
void CombatModelFile::ReadElement(const KvXMLTag& element) {
    const KvString& name = element.mName;
    const KvString& text = element.mValue.mText;
    if (name.EqualsChars("VersionNumber")) {
        mVersionNumber = XMLDataFloat(text);
        return;
    }
    for (int32_t i = 0; i < 4; ++i) {
        if (name.EqualsChars(kCombatChestNames[i])) {
            mBallisticArmoredChestFactors[i] = XMLDataFloat(text);
            return;
        }
    }
    for (const FloatField& field : kBallisticFields) {
        if (name.EqualsChars(field.mName)) {
            this->*field.mValue = XMLDataFloat(text);
            return;
        }
    }
    for (const FloatField& field : kKillChanceFields) {
        if (name.EqualsChars(field.mName)) {
            this->*field.mValue = XMLDataFloat(text);
            return;
        }
    }
    for (const IntField& field : kSkillFields) {
        if (name.EqualsChars(field.mName)) {
            this->*field.mValue = XMLDataInt(text);
            return;
        }
    }
    for (const FloatField& field : kDelayAimFields) {
        if (name.EqualsChars(field.mName)) {
            this->*field.mValue = XMLDataFloat(text);
            return;
        }
    }
}

// Head and chest are written apart from the other ballistic fields so that the four armoured chest
// factors can follow the plain chest factor.
void CombatModelFile::WriteElements(KvXMLTag& root) const {
    XMLDataAddText(root, "VersionNumber", XMLDataFormatF(mVersionNumber));
    XMLDataAddText(root, kBallisticFields[0].mName, XMLDataFormatF(mBallisticHeadFactor));
    XMLDataAddText(root, kBallisticFields[1].mName, XMLDataFormatF(mBallisticChestFactor));
    for (int32_t i = 0; i < 4; ++i) {
        XMLDataAddText(root, kCombatChestNames[i], XMLDataFormatF(mBallisticArmoredChestFactors[i]));
    }
    for (int32_t i = 2; i < 7; ++i) {
        XMLDataAddText(root, kBallisticFields[i].mName, XMLDataFormatF(this->*kBallisticFields[i].mValue));
    }
    for (const FloatField& field : kKillChanceFields) {
        XMLDataAddText(root, field.mName, XMLDataFormatF(this->*field.mValue));
    }
    for (const IntField& field : kSkillFields) {
        XMLDataAddText(root, field.mName, XMLDataFormatD(this->*field.mValue));
    }
    for (const FloatField& field : kDelayAimFields) {
        XMLDataAddText(root, field.mName, XMLDataFormatF(this->*field.mValue));
    }
}

// Writes 22 values of 4 bytes after the base part. Read has to be changed together with it, and
// the count in GetStreamSize too.
void CombatModelFile::Write(KvBinaryWriter& out) const {
    XMLDataFile::Write(out);
    out.WriteF32(mBallisticHeadFactor);
    out.WriteF32(mBallisticChestFactor);
    for (float value : mBallisticArmoredChestFactors) {
        out.WriteF32(value);
    }
    // Starts at 2 because head and chest are already out.
    for (int32_t i = 2; i < 7; ++i) {
        out.WriteF32(this->*kBallisticFields[i].mValue);
    }
    for (const FloatField& field : kKillChanceFields) {
        out.WriteF32(this->*field.mValue);
    }
    for (const IntField& field : kSkillFields) {
        out.WriteI32(this->*field.mValue);
    }
    for (const FloatField& field : kDelayAimFields) {
        out.WriteF32(this->*field.mValue);
    }
}

// Mirrors Write step by step. The stream carries no names, so one value read out of turn would
// shift all that follow.
void CombatModelFile::Read(KvBinaryReader& in) {
    XMLDataFile::Read(in);
    mBallisticHeadFactor = in.ReadF32();
    mBallisticChestFactor = in.ReadF32();
    for (float& value : mBallisticArmoredChestFactors) {
        value = in.ReadF32();
    }
    for (int32_t i = 2; i < 7; ++i) {
        this->*kBallisticFields[i].mValue = in.ReadF32();
    }
    for (const FloatField& field : kKillChanceFields) {
        this->*field.mValue = in.ReadF32();
    }
    for (const IntField& field : kSkillFields) {
        this->*field.mValue = in.ReadI32();
    }
    for (const FloatField& field : kDelayAimFields) {
        this->*field.mValue = in.ReadF32();
    }
}

// Head and chest 2, armoured chest 4, other ballistic 5, kill chance 2, skill 4, delay and aim 5:
// 22 values, or 88 bytes on top of the base.
uint32_t CombatModelFile::GetStreamSize() const {
    return XMLDataFile::GetStreamSize() + 22 * 4;
}
