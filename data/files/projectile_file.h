/*
 * Declares a projectile that is loaded from XML or from a binary record, together with the
 * explosion data it carries.
 */
#pragma once

#include <cstdint>

#include "data/files/explosion_data.h"
#include "data/files/xml_data_file.h"

// A projectile (".prj", root "ProjectileFile") with the explosion it causes.
class ProjectileFile : public XMLDataFile {
public:
    // Calls Reset, so a new object and one that was reset hold the same values, version 2.1
    // included.
    ProjectileFile();
    static KvObject* Create() { return new ProjectileFile(); }

    uint16_t GetClassId() const override { return kClassId_ProjectileFile; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void Reset() override;
    uint32_t GetStreamSize() const override;

    // A projectile that goes off (on impact or after a fuse) carries a blast radius.
    bool Detonates() const { return mDetonateOnImpact != 0 || mDelayTime > 0.0f; }

    int32_t mType = 0;
    KvString mNameToken;
    KvString mDescriptionToken;
    KvFileName mModelFileName;
    float mWeight = 0.0f;
    float mAirResistanceConstant = 0.0f;
    float mDelayTime = 0.0f;
    uint8_t mDetonateOnImpact = 0;
    float mInitialVelocity = 20.0f;
    // Stays -1 until an IconNdx element or a binary record sets it.
    int32_t mIconIndex = -1;
    ExplosionData mExplosion;

protected:
    const char* GetRootName() const override { return "ProjectileFile"; }
    const char* GetLogPrefix() const override { return "ProjectileFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
    bool CheckLoaded(int32_t fileId) override;

private:
    // Gives the XML name of the field that is zero, for the log line, or null when there is none.
    const char* FindZeroDivisor() const;
};
