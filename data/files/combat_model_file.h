/*
 * Declares the combat numbers as plain public members, together with the tables that tie each one
 * to its XML name. The base class supplies the file handling and calls back through ReadElement
 * and WriteElements, while Read, Write and GetStreamSize cover the binary form and must agree on
 * the number and order of values.
 */
#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"

// The game-wide combat numbers ("CmbtModl.xml", root "CombatModelFile").
class CombatModelFile : public XMLDataFile {
public:
    CombatModelFile();
    static KvObject* Create() { return new CombatModelFile(); }

    uint16_t GetClassId() const override { return kClassId_CombatModelFile; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void Reset() override;
    uint32_t GetStreamSize() const override;

    // Indexed 0 to 3, matching the digit that ends each XML name.
    float mBallisticArmoredChestFactors[4] = {};
    float mBallisticHeadFactor = 0.0f;
    float mBallisticChestFactor = 0.0f;
    float mBallisticAbdomenFactor = 0.0f;
    float mBallisticUpperArmFactor = 0.0f;
    float mBallisticLowerArmFactor = 0.0f;
    float mBallisticUpperLegFactor = 0.0f;
    float mBallisticLowerLegFactor = 0.0f;
    float mArcadeModeKillChanceFactor = 0.5f;
    float mRecruitFriendlyKillChanceFactor = 0.5f;
    int32_t mRecruitFriendlySkillAdjustment = 2;
    int32_t mRecruitEnemySkillAdjustment = -2;
    int32_t mEliteFriendlySkillAdjustment = -2;
    int32_t mEliteEnemySkillAdjustment = 2;
    float mRecruitEnemyDelayFactor = 1.0f;
    float mVeteranEnemyDelayFactor = 1.0f;
    float mEliteEnemyDelayFactor = 1.0f;
    float mRecruitEnemyAimFactor = 1.25f;
    float mEliteEnemyAimFactor = 0.75f;

protected:
    const char* GetRootName() const override { return "CombatModelFile"; }
    const char* GetLogPrefix() const override { return "CombatModelFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;

private:
    // The pointer to member lets one static table serve every instance: this->*field.mValue picks
    // the member of the object at hand.
    struct FloatField {
        const char* mName;
        float CombatModelFile::*mValue;
    };
    struct IntField {
        const char* mName;
        int32_t CombatModelFile::*mValue;
    };
    // In the order the file and the stream hold them (the armoured chest factors aside).
    static const FloatField kBallisticFields[7];
    // A new number needs a table entry, a default in Reset and a larger count in GetStreamSize.
    static const FloatField kKillChanceFields[2];
    static const IntField kSkillFields[4];
    static const FloatField kDelayAimFields[5];
};
