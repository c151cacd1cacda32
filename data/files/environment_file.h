#pragma once

#include <cstdint>

#include "data/files/xml_data_file.h"

// The surroundings of a map for a mission (root "EnvironmentFile"): the map, an optional skybox,
// the view distances, night and fog. Streams only the frame's fields.
class EnvironmentFile : public XMLDataFile {
public:
    EnvironmentFile() { Reset(); }

    // Every field to its default, the file name too. The fog flag is set here and nothing clears
    // it, so every environment has fog.
    void Reset() override;

    KvFileName mMapFileName;
    uint8_t mHasSkybox = 0;
    KvFileName mSkyboxFileName;
    float mFarPlane = 100.0f;
    uint8_t mFog = 1;
    int32_t mFogRed = 128;
    int32_t mFogGreen = 128;
    int32_t mFogBlue = 128;
    float mFogNear = 80.0f;
    float mFogFar = 100.0f;
    float mLayerRange = 90.0f;
    float mLayerHeight = 20.0f;
    float mMaxSpot = 75.0f;
    uint8_t mNight = 0;

protected:
    const char* GetRootName() const override { return "EnvironmentFile"; }
    const char* GetLogPrefix() const override { return "EnvironmentFile: "; }
    void ReadElement(const KvXMLTag& element) override;
    void WriteElements(KvXMLTag& root) const override;
};
