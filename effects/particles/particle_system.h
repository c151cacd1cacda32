#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "animation/controllers/float_controller.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "render/objects/scene_object.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvEffectMesh;
class KvNode;
class KvPointList;
class ParticleAffector;

// A particle that exists from the start, for the mesh and model kinds.
struct ParticleSpawnRecord {
    KvVector3 mPosition;
    float mAngle = 0.0f;
    KvVector3 mAxis;
    KvVector3 mDirection;
    float mValues[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    std::unique_ptr<KvNode> mModel;
};

// A particle emitter of the scene graph. Its controller turns frame time into effect time; each
// evaluation steps the particles, which one drawable shows: a point list of sprites, an effect
// mesh of triangles, or a model node per particle.
class ParticleSystem : public KvTransformObject {
public:
    static constexpr uint32_t kTypeCode = 5;
    enum : uint32_t { kKindPointList = 0, kKindModel = 1, kKindMesh = 2, kKindNone = 3 };
    enum : uint32_t { kVelocityFalling = 0, kVelocityDirected = 1, kVelocityRandom = 2 };
    static constexpr uint32_t kTrailDrawMode = 4;
    // More particles than this in one system is damaged data.
    static constexpr uint32_t kMaxCapacity = 1u << 20;
    // A file or a save asks for at most this many particles, trail points and affectors of a
    // list: authored emitters stay far below, and a damaged count must not size the arrays.
    static constexpr uint32_t kMaxStoredCapacity = 1u << 14;
    static constexpr uint32_t kMaxTrailCapacity = 1u << 17;
    static constexpr uint32_t kMaxStoredAffectors = 256;
    // Trail points dropped per second of a particle's life for each unit of the multiplier.
    static constexpr float kTrailRate = 15.0f;

    ParticleSystem();
    ~ParticleSystem() override;
    ParticleSystem(const ParticleSystem&) = delete;
    ParticleSystem& operator=(const ParticleSystem&) = delete;

    // The save stream: the whole live state, particles included, for save games, node streams
    // and copies. A damaged stream fails the read with one line; the system is then empty.
    bool Read(KvBinaryReader& in) override;
    // A system read back from a saved game holds no material: its drawable takes the layers a
    // model's emitter gives it (the sprite `textureName`, its blend, no depth write, drawn
    // sorted), keeping the bounds the stream held.
    void RestoreDrawableLayers(const std::string& textureName);
    bool Write(KvBinaryWriter& out) const override;
    // The particle chunk of a model file at the chunk's version: the emitter as authored, its
    // drawable built with its render layers. Models of the per-particle kind are read with the
    // texture category. False, with one line naming the file and the offset, when it does not
    // read; the system is then empty.
    bool LoadFromModelFile(KvBinaryReader& in, uint32_t textureCategory, uint32_t version);
    // The chunk form LoadFromModelFile takes back.
    void WriteToModelFile(KvBinaryWriter& out, uint32_t version) const;
    void CopyFrom(const ParticleSystem& source);
    bool IsDrawable() const override { return false; }
    void Draw(KvCamera* camera, uint32_t category) override;
    void UpdateWorld() override;
    void ComputeWorldBounds() override;
    void ResetTransform() override;
    KvBoundingBox& GetBoundingBox(KvBoundingBox& box) const override;

    // A model file's particle chunk at the list and record versions; null, logged, when it
    // does not read.
    static std::unique_ptr<KvTransformObject> ReadRecord(KvBinaryReader& in, uint32_t listVersion,
                                                         uint32_t recordVersion);
    // The chunk of a particle system at the record version; false for any other object.
    static bool WriteRecord(KvBinaryWriter& out, const KvTransformObject& object, uint32_t recordVersion);
    // A node stream's child of this class.
    static std::unique_ptr<KvTransformObject> ReadNodeChild(KvBinaryReader& in);
    // KvNode's copier of its particle-system children.
    static std::unique_ptr<KvTransformObject> CopyNodeChild(const KvTransformObject& child);

    // Sizes every array anew and forgets the particles, the drawable and the spawn records. A
    // count past kMaxCapacity is cut to 0 (logged).
    void SetCapacity(uint32_t count);
    // The launch direction, and two jitter axes across it chosen from the raw values.
    void SetDirection(float x, float y, float z);
    // Adopts the drawable; the old one and every model node go, and so do the live particles.
    void SetPointList(std::unique_ptr<KvPointList> list);
    void SetEffectMesh(std::unique_ptr<KvEffectMesh> mesh);
    void SetSpawnRecord(uint32_t index, const KvVector3& position, const KvVector3& axis, float angle,
                        const KvVector3& direction, float f1, float f2, float f3, float f4);
    // Applies the keys the text names; the fields of the keys it lacks stay.
    void ApplyParameterText(const std::string& text);
    // The system takes the affector unless its shared flag says it is somebody else's.
    void AddForce(ParticleAffector* affector);
    void AddCollider(ParticleAffector* affector);
    void PlaceParticlesInWorld();

    // The controller's evaluation: one step of the simulation at frame time t.
    void OnControllerTime(float t);
    void UpdatePointParticles(float value);
    void UpdateMeshParticles(float value);
    void UpdateModelParticles(float value);
    void RemoveParticle(uint32_t index);
    // Trail mode: the points the particles drop, then the particles that drop them.
    void UpdateTrailPoints(float value);
    void UpdateTrailParents(float value);
    void RemoveTrailPoint(uint32_t index);
    void RemoveTrailParent(uint32_t index);
    void SpawnFromRecord(ParticleSpawnRecord& record);
    void RespawnRecords();

    KvPointList* GetPointList() const { return mPointList.get(); }
    KvEffectMesh* GetEffectMesh() const { return mEffectMesh.get(); }
    const std::vector<ParticleAffector*>& GetForces() const { return mForces; }
    const std::vector<ParticleAffector*>& GetColliders() const { return mColliders; }
    bool IsActive() const { return mController.userFlagB != 0; }
    bool IsTrailMode() const { return mDrawMode == kTrailDrawMode; }

    // Runs the step when evaluated.
    class Controller : public FloatController {
    public:
        explicit Controller(ParticleSystem& owner) : mOwner(owner) {}
        Controller& operator=(const Controller& other) {
            FloatController::operator=(other);
            return *this;
        }
        void Apply(float time) override { mOwner.OnControllerTime(time); }

    private:
        ParticleSystem& mOwner;
    };

    Controller mController{*this};

    uint32_t mDrawableKind = kKindNone;
    uint32_t mEmitterShape = 6;
    std::string mParameterText;
    uint32_t mCapacity = 0;
    uint32_t mLiveCount = 0;
    uint32_t mTrailCapacity = 0;
    uint32_t mTrailCount = 0;
    float mColliderInterval = 0.0f;
    float mLastColliderTime = 0.0f;
    float mBoundsFactor = 1.0f;
    float mEmitterWidth = 0.0f;
    float mEmitterHeight = 0.0f;
    float mReserved1 = 0.0f;
    float mBaseSpeed = 0.0f;
    float mSpeedVariation = 0.0f;
    float mSizeGrowTime = 0.0f;
    float mSizeShrinkTime = 0.0f;
    float mAlphaInTime = 0.0f;
    float mAlphaOutTime = 0.0f;
    float mColorInTime = 0.0f;
    float mColorOutTime = 0.0f;
    KvColor mMainColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvColor mStartColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvColor mEndColor{1.0f, 1.0f, 1.0f, 1.0f};
    float mBaseLife = 0.0f;
    float mLifeVariation = 0.0f;
    float mBaseSize = 0.0f;
    float mSizeVariation = 0.0f;
    float mReserved2 = 0.0f;
    uint32_t mEmissionEnabled = 1;
    uint32_t mFixedSpinAxis = 0;
    KvVector3 mSpinAxis;
    float mReserved3 = 0.0f;
    KvVector3 mLaunchDirection;
    KvVector3 mJitterAxisU;
    KvVector3 mJitterAxisV;
    uint32_t mJitterEnabled = 0;
    uint32_t mVelocityMode = kVelocityFalling;
    float mPolarAngle = 0.0f;
    float mPolarSpread = 0.0f;
    float mAzimuth = 0.0f;
    float mAzimuthSpread = 0.0f;
    float mSpinPeriod = 0.0f;
    float mSpinPeriodVariation = 0.0f;
    float mReserved456[3] = {0.0f, 0.0f, 0.0f};
    uint32_t mDrawMode = 0;
    uint32_t mReserved7 = 0;
    float mTrailMultiplier = 0.0f;
    float mTrailDirectionChaos = 0.0f;
    uint8_t mTrailInheritParentSpeed = 1;
    float mWindowStart = 0.0f;
    float mWindowEnd = 0.0f;
    float mReserved8 = 0.0f;
    float mEmissionStart = 0.0f;
    float mEmissionEnd = 0.0f;
    uint32_t mReserved9 = 1;

    // Per particle, by slot; the point list keeps its own positions in its records.
    struct Rotation {
        float mAngle = 0.0f;
        KvVector3 mAxis;
    };
    std::vector<KvVector3> mPositions;
    std::vector<KvVector3> mVelocities;
    std::vector<Rotation> mRotations;
    std::vector<float> mSpinRates;
    std::vector<float> mAges;
    std::vector<float> mLives;
    std::vector<float> mBaseSizes;
    std::vector<float> mCarried;
    std::vector<KvVector3> mColliderStarts;
    std::vector<std::unique_ptr<KvNode>> mModels;
    uint32_t mSpawnRecordCount = 0;
    std::vector<ParticleSpawnRecord> mSpawnRecords;

    // Trail points, by slot, of trail capacity; the point records hold the live positions.
    struct TrailPoints {
        std::vector<KvVector3> mPositions;
        std::vector<KvVector3> mVelocities;
        std::vector<Rotation> mRotations;
        std::vector<float> mSpinRates;
        std::vector<float> mAges;
        std::vector<float> mLives;
        std::vector<float> mSizes;
        std::vector<float> mCarried;
        std::vector<KvVector3> mColliderStarts;
    };
    TrailPoints mTrail;

    // What the model file named for the drawable, kept so that the file can be written again:
    // the texture of the points and triangles, and the particles of the per-particle kind as
    // they stood in the file.
    std::string mTextureName;
    std::vector<ParticleSpawnRecord> mModelEntries;

    uint32_t mDeclaredForceCount = 0;
    uint32_t mDeclaredColliderCount = 0;

    KvMatrix33 mPreviousEmitterRotation;
    KvVector3 mPreviousEmitterPosition;
    float mLastControllerValue = -1.0f;
    float mEmissionAccumulator = 0.0f;
    uint32_t mCarriedCount = 0;
    uint8_t mTransformUpdated = 1;
    uint8_t mMove = 1;
    uint8_t mSpin = 1;
    uint8_t mSizeFade = 1;
    uint8_t mColorRamp = 1;

private:
    struct StepTime {
        float mDt;
        float mT;
        bool mColliderPass;
    };
    // The step's time, collider pass and emitter frame, and (unless the caller judges them as it
    // moves the particles) the deaths it brings; false when the step is too short to run.
    bool BeginStep(float value, StepTime& step, bool removeDead = true);
    // The step's dt and T; false when it is too short to run.
    bool StepTimeOf(float value, StepTime& step) const;
    void BeginPass(StepTime& step);
    // Advances the particle's angle; the new angle.
    float Spin(uint32_t i, float dt);
    // How many particles this step emits, the carried rest kept for later.
    uint32_t EmissionCount(const StepTime& step);
    void EmitterFrame(KvMatrix33& rotation, KvVector3& position) const;
    // Launch values of slot k in emitter space; the position is mapped to the world by the caller.
    void Launch(uint32_t k, float dt, KvVector3& position);
    // One random direction at the speed (three draws); the spin axis and rate of a newborn.
    KvVector3 RandomVelocity(float speed) const;
    float RandomSpinRate() const;
    void RandomSpin(Rotation& rotation, float& spinRate) const;
    // The emitter's values from its life to its draw mode, which both stream forms hold alike.
    void ReadEmitterValues(KvBinaryReader& in);
    void WriteEmitterValues(KvBinaryWriter& out) const;
    // Launches slot k and brings it into the world by the step's emitter frame; its position.
    KvVector3 LaunchInWorld(uint32_t k, float dt);
    // Counts the emitted particles in, publishes the count and the active flag.
    void EndStep(float value, uint32_t made);
    void MoveParticle(const KvVector3& previous, KvVector3& position, KvVector3& velocity,
                      KvVector3& colliderStart, float life, float& dt, const StepTime& step);
    float SizeAt(float age, float life, float base) const;
    bool HasRamps() const;
    KvColor ColorAt(float age, float life) const;
    // The colour when no ramp times are set: the main colour, its alpha falling over the second
    // half of the life.
    KvColor HalfLifeColor(float age, float life) const;
    // Moves, turns, sizes, colours and ages the live particles of the point list, each moved by
    // `move`; the step time left after any collider shortened it.
    template <typename Move> float StepPointParticles(const Move& move, float dt);
    void FreeParticles();
    // Every per-particle array's slot `from` into `to`; the drawable's records stay.
    void MoveParticleSlot(uint32_t to, uint32_t from);
    void SizeTrail();
    // A trail point of particle i born at `birth`; false when the trail is full.
    bool DropTrailPoint(uint32_t i, const KvVector3& birth, float dt);
    void TrailPointColor(uint32_t k);
    bool ReadAffectors(KvBinaryReader& in, bool colliders, uint32_t& declared);
    void WriteAffectors(KvBinaryWriter& out, bool colliders, uint32_t declared) const;
    bool ReadFields(KvBinaryReader& in);
    bool ReadParticleSlots(KvBinaryReader& in);
    void WriteParticleSlots(KvBinaryWriter& out) const;
    bool BuildModelDrawable(KvBinaryReader& in, uint32_t textureCategory);
    void AddDrawableLayers(KvTransformObject& drawable, KvMaterial* material, bool mesh) const;
    bool FailRead(KvBinaryReader& in, const char* who, const char* what, size_t at);
    void DeleteAffectors();
    void AdoptDrawable();

    std::unique_ptr<KvPointList> mPointList;
    std::unique_ptr<KvEffectMesh> mEffectMesh;
    std::vector<ParticleAffector*> mForces;
    std::vector<ParticleAffector*> mColliders;
    bool mLoggedEmptyRange = false;
};

// The spin of an angle about a unit axis in the row-vector layout.
KvMatrix33 ParticleSpinMatrix(float angle, const KvVector3& axis);
