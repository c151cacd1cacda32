#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"
#include "foundation/containers/array.h"

// One weapon mounted on a vehicle.
struct VehicleWeaponEntry {
    int32_t mWeaponType = 2;
    KvString mWeaponFilename;
};

// A kind of vehicle (".vcl", root "VehicleFile").
class VehicleFile : public XMLDataFile {
public:
    // More mounts than any vehicle has; a larger count in a file or stream is damage.
    static constexpr int32_t kMaxWeapons = 255;

    VehicleFile();
    static KvObject* Create() { return new VehicleFile(); }

    uint16_t GetClassId() const override { return kClassId_VehicleFile; }
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void Reset() override;
    uint32_t GetStreamSize() const override;

    int32_t mType = 6;
    KvString mModelName;
    KvArray<VehicleWeaponEntry> mWeapons{1};
    float mBodyMass = 1000.0f;
    float mWheelMass = 15.0f;
    float mSuspensionStrength = 115.0f;
    float mAcceleration = 1.0f;
    float mDeceleration = 0.5f;
    float mTopSpeed = 3.0f;
    float mTurningSpeed = 0.0f;

protected:
    const char* GetRootName() const override { return "VehicleFile"; }
    const char* GetLogPrefix() const override { return "VehicleFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
    bool CheckLoaded(int32_t fileId) override;

private:
    // Entries up to n stay, new ones get the defaults.
    void SetWeaponCount(int32_t n);

    int32_t mWeaponPosition = 0;
    // The count a file asked for when it was more than a vehicle holds.
    int32_t mCutWeaponCount = 0;
};
