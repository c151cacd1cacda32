#pragma once

#include <cstdint>

#include "data/files/explosion_data.h"
#include "data/files/xml_data_file.h"

// An item held in the hand other than a firearm or a thrown item (".itm", root
// "HandHeldItemFile"); the explosive objects take their blast from it.
class HandHeldItemFile : public XMLDataFile {
public:
    HandHeldItemFile();
    static KvObject* Create() { return new HandHeldItemFile(); }

    uint16_t GetClassId() const override { return kClassId_HandHeldItemFile; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void Reset() override;
    uint32_t GetStreamSize() const override;

    KvString mNameToken;
    KvString mDescriptionToken;
    KvFileName mModelFileName;
    KvFileName mSimModelFileName;
    float mWeight = 0.0f;
    int32_t mIconIndex = -1;
    int32_t mType = 0;
    ExplosionData mExplosion;

protected:
    const char* GetRootName() const override { return "HandHeldItemFile"; }
    const char* GetLogPrefix() const override { return "HandHeldItemFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
};
