#pragma once

#include <cstdint>
#include <memory>

#include "foundation/maths/plane.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "render/images/color.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGeometryObject;
class KvProjectorLight;
class KvWorldRoom;

// A static light of the map. Its light is baked into vertex colours of the room geometry and of
// the world objects in its rooms; the renderer light it configures lights moving models.
class LightData {
public:
    enum Kind : uint32_t {
        kAmbient = 0,
        kFlatPoint = 1,
        kDirectional = 2,
        kPoint = 3,
        kSpot = 4,
        kArea = 5,
        kSun = 6,
        kProjector = 7,
    };
    // The first version of the record with each optional field.
    static constexpr uint32_t kVersionFalloff = 2;
    static constexpr uint32_t kVersionSwitch = 4;
    static constexpr uint32_t kVersionAttenuation = 5;
    static constexpr uint32_t kVersionLastFlag = 6;
    static constexpr float kPi = 3.141592653589793f;

    LightData();
    virtual ~LightData();
    LightData(const LightData&) = delete;
    LightData& operator=(const LightData&) = delete;

    virtual void SetRange(float range);
    // Both give the enabled byte as it was.
    virtual uint8_t TurnOn();
    virtual uint8_t TurnOff();

    // The record with its version word; false on a short stream (the caller logs the file).
    bool Read(KvBinaryReader& in);
    // The form without a version word of the oldest maps.
    bool ReadOld(KvBinaryReader& in);
    // The record as Read takes it back, at the given version (what a version lacks is not
    // written).
    bool Write(KvBinaryWriter& out, uint32_t version) const;
    bool WriteOld(KvBinaryWriter& out) const;

    void SetCone(float degrees);
    void BuildAreaPlanes();
    void LightVertex(KvColor& color, const KvVector3& position, const KvVector3& normal) const;
    // Every vertex of the geometry, in its space; a subtractive light takes its share away.
    void LightGeometry(KvGeometryObject& geometry, bool additive);
    void CreateRendererLight();
    void ConfigureRendererLight();
    KvProjectorLight* GetRendererLight() const { return mRendererLight.get(); }

    KvString mName;
    uint32_t mKind = kPoint;
    float mConeAngle = 45.0f;
    float mHalfCone = 0.0f;
    float mConeCos2 = 0.0f;
    float mConeSin2 = 0.0f;
    float mRange = 100.0f;
    float mRange2 = 10000.0f;
    KvVector3 mDirection;
    KvQuaternion mOrientation;
    KvVector3 mPosition;
    uint8_t mEnabled = 1;
    KvColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvWorldRoom* mOwnerRoom = nullptr;
    uint8_t mInverseSquare = 1;
    uint8_t mAttenuate = 1;
    float mInnerRadius = 0.0f;
    float mInnerRadius2 = 0.0f;
    uint32_t mSwitchKind = 0;
    float mAreaHalfWidth = 0.5f;
    float mAreaHalfHeight = 0.5f;
    KvPlane mAreaPlanes[4] = {{0.0f, 0.0f, 1.0f, 0.0f},
                              {0.0f, 0.0f, 1.0f, 0.0f},
                              {0.0f, 0.0f, 1.0f, 0.0f},
                              {0.0f, 0.0f, 1.0f, 0.0f}};

    // Set before each geometry is lit.
    static float sFalloff;

private:
    std::unique_ptr<KvProjectorLight> mRendererLight;
};
