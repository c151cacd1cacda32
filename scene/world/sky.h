#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "scene/objects/node.h"

class KvCamera;
class KvGeometryObject;
class KvSurface;

// One source of lightning: where it strikes in the sky model's space, in what colour, how far
// its flashes spread around the strike and how large they are.
struct KvSkyLightning {
    KvVector3 mPosition{1.0f, 0.0f, 0.0f};
    KvColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mCone = 0.2617994f;
    float mFlashScale = 8.0f;
};

// One of the lightning flash slots.
struct KvSkyFlash {
    uint8_t mActive = 0;
    KvGeometryObject* mQuad = nullptr;
    KvColor mColor{0.0f, 0.0f, 0.0f, 0.0f};
    float mIntensity = 0.0f;
    uint32_t mState = 0;
    uint32_t mKind = 0;
    float mStartTime = 0.0f;
};

// The background of the world: a sky model from a POB file drawn around the camera, with the
// parts it builds from the names in that file (a cloud layer that turns or scrolls, a sun or a
// moon with a lens flare, lightning flashes, a horizon band).
class KvSky : public KvNode {
public:
    static constexpr uint32_t kFlashSlots = 9;
    enum CloudKind : int32_t { kNoClouds = -1, kTurningClouds = 0, kScrollingClouds = 1 };
    enum Body : int32_t { kNoBody = -1, kSun = 0, kMoon = 1 };

    KvSky();
    ~KvSky() override;
    KvSky(const KvSky&) = delete;
    KvSky& operator=(const KvSky&) = delete;

    // The cloud node's rotation (when there are clouds), then sun visibility, flare alpha,
    // target and angle.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The box, then the quads under the clouds, the clouds, the quads over them, the flashes
    // and the band, all around the camera; the box with a square quarter-turn view.
    void Draw(KvCamera* camera, uint32_t pass) override;
    // The step of one frame of `dt` seconds: clouds, the sun's cover, the flare, the flashes.
    void UpdateWithHook(uint32_t arg) override;
    void Update(float dt);

    // Builds the sky from a POB file. False, logged, when the file does not load or has no
    // "<skybox>" node; the sky is then as before.
    bool Load(const KvString& name, uint8_t buildBand, int32_t red, int32_t green, int32_t blue,
              float bandRadius, float bandHalfHeight);
    // The same from a model already read; `name` names it in the line.
    bool LoadModel(std::unique_ptr<KvNode> model, const KvString& name, uint8_t buildBand, int32_t red,
                   int32_t green, int32_t blue, float bandRadius, float bandHalfHeight);
    void DrawLensFlare(KvCamera* camera, uint32_t pass);
    void SetSunOcclusion(float amount, uint8_t snap);
    // Kind 0 a burst of three, 1 a double strike; a source index outside the list takes the
    // default source.
    void TriggerLightning(uint32_t kind, int32_t source, const KvVector3& direction);
    void SetBandRadius(float radius);

    // The fields of a description: the texts between "[" and the next "]", in order, up to an
    // unclosed "[".
    static std::vector<std::string> ReadFields(const char* text);
    static int32_t FieldInt(const std::string& field);
    static float FieldReal(const std::string& field);

    std::unique_ptr<KvNode> mModel;
    KvNode* mSkyBox = nullptr;
    std::vector<KvGeometryObject*> mUnderCloudQuads;
    std::vector<KvGeometryObject*> mOverCloudQuads;
    float mSunOcclusion = 0.0f;
    uint8_t mFlareSnap = 0;
    float mClock = 0.0f;
    int32_t mCloudKind = kNoClouds;
    float mCloudTurnRate = 0.0f;
    float mCloudScrollU = 0.0f;
    float mCloudScrollV = 0.0f;
    KvNode* mCloudNode = nullptr;
    KvSurface* mCloudTexture = nullptr;
    float mBandRadius = 1.0f;
    float mBandHalfHeight = 1.0f;
    KvColor mBandColor{0.0f, 0.0f, 0.0f, 0.0f};
    KvGeometryObject* mBand = nullptr;
    int32_t mBody = kNoBody;
    KvVector3 mBodyDirection{1.0f, 0.0f, 0.0f};
    KvColor mBodyColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvGeometryObject* mUnderCloudQuad = nullptr;
    KvGeometryObject* mOverCloudQuad = nullptr;
    float mSunVisibility = 1.0f;
    KvGeometryObject* mFlare = nullptr;
    float mFlareAlpha = 1.0f;
    float mFlareTarget = 1.0f;
    float mFlareAngle = 0.0f;
    std::vector<KvSkyLightning> mLightningSources;
    std::vector<KvSkyFlash> mFlashes;
    KvSkyLightning mDefaultSource;

private:
    void LoadBody(KvGeometryObject& boxGeometry);
    void LoadClouds(int32_t red, int32_t green, int32_t blue);
    void LoadLightning(KvGeometryObject& boxGeometry);
    KvVector3 InModelSpace(const KvGeometryObject& boxGeometry, const KvVector3& point) const;
    void StartFlash(KvSkyFlash& flash, uint32_t kind, float start, const KvSkyLightning& source,
                    const KvVector3& at, bool exact);
    KvGeometryObject* BuildBand();
    float SampleCloudCover(float u, float v) const;
};
