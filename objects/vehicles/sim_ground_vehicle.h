#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/matrix33.h"
#include "objects/vehicles/sim_vehicle.h"

class KvFloorTriangle;
class EffectInstance;

inline constexpr uint16_t kClassId_SimGroundVehicle = 71;

// What a ground vehicle is, from the words of its record's name and its wheel count.
enum GroundVehicleKind : int32_t {
    kGroundVehicleJeep = 0,
    kGroundVehicleHumvee = 1,
    kGroundVehiclePickup = 2,
    kGroundVehicleTruck = 3,
    kGroundVehicleTracked = 4,
};

enum TrackedVehicleType : int32_t {
    kTrackedMobileHowitzer = 0,
    kTrackedBrad = 1,
    kTrackedTankM1 = 2,
    kTrackedBmp = 3,
    kTrackedT72 = 4,
    kTrackedT80 = 5,
    kTrackedOther = 6,
    kTrackedNone = 7,
};

// One wheel of a wheeled vehicle.
struct VehicleWheel {
    IKvNode* mNode = nullptr;
    KvVector3 mAnchor;
    KvVector3 mRestPosition;
    float mRestRadius = 0.0f;
    float mRadius = 0.0f;
    float mRestLength = 0.0f;
    float mLength = 0.0f;
    float mSpringVelocity = 0.0f;
    KvVector3 mNodeBasePosition;
    float mSteerAngle = 0.0f;
    float mSpinAngle = 0.0f;
    float mHeightSum = 0.0f;
    uint32_t mSampleCount = 0;
    uint8_t mFlat = 0;
    uint8_t mDeflating = 0;
    float mDeflateStart = 0.0f;
    // The first wheel of a side leaves no mark of its own.
    EffectInstance* mTyreTrack = nullptr;
};

// One track of a tracked vehicle and its two ground contact points, in model space.
struct VehicleTrack {
    IKvNode* mNode = nullptr;
    KvVector3 mContactPoints[2];
    float mReserved = 0.0f;
    float mPitch = 0.0f;
    EffectInstance* mTrackMark = nullptr;
};

// A spring between the body and a wheel or track.
struct SuspensionAnchor {
    KvVector3 mLowerPoint;
    KvVector3 mBodyPoint;
    float mRestLength = 0.0f;
};

// Every land vehicle of a mission: the vehicle base with the wheels or tracks, the swaying body
// and the suspension anchors found in its model, and its kind.
class SimGroundVehicle : public SimVehicle {
public:
    // The hit code has one bit per wheel from 0x40 on.
    static constexpr int32_t kHitWheels = 10;
    // More wheels a side than any model has; the list ends there.
    static constexpr int32_t kMaxWheelsPerSide = 16;

    static constexpr int32_t kTargetPointCount = 3;
    static constexpr float kEngineHealth = 9.0f;
    // The idle pitch of a tracked vehicle's engine.
    static constexpr int32_t kTrackedIdleFrequency = 12000;

    static KvObject* CreateObject() { return new SimGroundVehicle(); }

    explicit SimGroundVehicle(const KvString& name = KvString(""));
    ~SimGroundVehicle() override;

    uint16_t GetClassId() const override { return kClassId_SimGroundVehicle; }
    bool InitializeModels() override;
    // The base's effects, the model's headlights into the light list, then the tracks' textures
    // held still until the vehicle moves.
    void RegisterModelEffects() override;
    // The headlights are set up once the mission's day or night is known.
    void OnFirstUpdate() override { SetupHeadlights(); }
    // At night every headlight's lamp shows its night textures and a listed one glows; a headlight
    // no longer in the list (shot out before a save) shows its day textures.
    void SetupHeadlights();
    // The vehicle's part, then the springs, tyres, tracks, engine, body pose and sway.
    void Write(KvBinaryWriter& out) const override;
    void Read(KvBinaryReader& in) override;
    // The tracks' textures run with the current speed, backwards in reverse.
    void RestartTrackScrolling();
    // The trails are drawn in the vehicle's room.
    void SetRoom(KvSimRoom* room) override;
    // A disabled vehicle wants no speed.
    void Update() override;
    // The idle sound goes with the vehicle out of the world.
    void HandleMessage336() override;
    // The centre of the collision box, and points three box lengths ahead and behind.
    uint32_t GetPartCount() const override { return kTargetPointCount; }
    KvVector3 GetPartPositionByIndex(uint32_t index) override;
    // The seats ride on the swaying body.
    bool GetSeat(int32_t seat, KvVector3& point, KvVector3& direction) const override;
    bool GetEjectPoint(int32_t seat, KvVector3& point, KvVector3& direction) const override;

    // ---- engine sounds ----
    // Makes the idle and drive sounds of the kind that are missing, and puts them on the engine.
    void CreateEngineSounds();
    void PlaceEngineSounds();
    // The engine block's centre in the world; without a block, 1.5 above the vehicle's position.
    KvVector3 GetEngineSoundPoint();
    // 0 gives the idle sound back; another value pitches it and keeps it playing.
    void SetIdleFrequency(int32_t hertz);
    void ReleaseEngineSounds();
    // A sound that is silent stops; one that is heard starts.
    void SetEngineVolumes(float idle, float drive);
    void UpdateWheeledSounds();
    void UpdateTrackedSounds(float previousSpeed, float speed);
    // The tracked engine's pitch, the camera's rumble, the track marks and the tracks' textures.
    void UpdateTrackedEffects();
    // A trail emits at the rates it was made with, or not at all.
    void SwitchTrail(EffectInstance* trail, bool on);
    // The files of the kind's sounds; null where the kind has none.
    const char* GetIdleSoundFile() const { return mIdleFile; }
    const char* GetDriveSoundFile() const { return mDriveFile; }
    // ---- the motion step ----
    // The hull turned to its facing, then the move cut into steps no longer than the vehicle,
    // each tested against walls and vehicles and placed on the floor, then sounds and sway.
    void UpdateMovement() override;
    // The turret and passengers, the voxels, and the state the other machines are sent.
    void UpdateAfterMove() override;
    // The firing lurch's rates; a wheeled vehicle without a driver stops dead.
    void UpdateSpeed() override;
    // The model's animation, then the flat tyres' deflation.
    void UpdateModelAnimation() override;
    void UpdateOrientation();
    // Heading less facing the short way round, limited to the steering lock.
    static float SteerAngle(float heading, float facing);
    // True when the step from prev to position is blocked; position then goes back to prev.
    bool CheckMove(const KvVector3& prev, KvVector3& position);
    // True when a vehicle ahead blocks the step; soldiers in the way are run over.
    bool SweepControllers(KvSimRoom* room, const KvVector3& position, bool moved);
    void RunOverHuman(OruSimController* human);
    void SpinWheels();
    // Speeds at which a soldier in the way is run over.
    static constexpr float kRunOverSpeedTracked = 1.0f;
    static constexpr float kRunOverSpeedWheeled = 2.0f;

    // ---- firing, damage and destruction ----
    // The hit-result flags of message 443; 0x40 << i is tyre or track i.
    static constexpr uint16_t kHitDestroyed = 0x01;
    static constexpr uint16_t kHitShotPart = 0x02;
    static constexpr uint16_t kHitBlast = 0x04;
    static constexpr uint16_t kHitOffset = 0x08;
    static constexpr uint16_t kHitEngine = 0x10;
    static constexpr uint16_t kHitWeakSpot = 0x20;
    // Each shot the vehicle's firing releases.
    void DrawShotTracer(int32_t index, const KvVector3& direction) override;
    // A gun shows its tracer; the main gun lurches a tank that fires along its hull, sounds by
    // the vehicle's type and shakes a camera nearby.
    void Fire(int32_t slot);
    // A shot or blast is rolled against the armour where it is evaluated; its outcome goes to
    // every machine in message 443.
    void ApplyShotHit(OruSimController* shooter, int32_t gunId, uint32_t part, float distance,
                      const KvVector3& point, const KvVector3& normal, const KvVector3& muzzle,
                      const KvVector3& direction, float& energy) override;
    void ApplyBlastDamage(OruSimController* source, const ExplosionData& data, uint32_t hitCode, bool direct,
                          bool directional, bool frontSide, bool inZone, const KvPlane* planes,
                          float distance, const KvVector3& origin, const KvVector3& direction,
                          bool first) override;
    // Message 443 on every machine.
    void ApplyVehicleDamage(uint32_t value, uint16_t kind, const float* a, const float* b) override;
    void ApplyHitResult(uint32_t info, uint16_t flags, const KvVector3& direction, const KvVector3& point);
    void FlattenTyre(int32_t wheel);
    void Destroy();
    void OnDestroyed(uint16_t flags, const KvVector3& point);

    // ---- the suspension ----
    // Every wheel on its spring in 1/60 s steps, the hull on the corner wheels' plane; true when
    // every wheel settled in the last step.
    bool FollowTerrainWheeled();
    // The hull on the plane of the track contacts, each track pitched toward the ground.
    void FollowTerrainTracked();
    // A new wheeled vehicle stands on the floor under its wheels.
    void SettleOnGround() override;
    // The body rocks on its springs as the speed and facing change.
    void UpdateBodySway();
    static constexpr float kSuspensionStep = 0.01666f;
    // Jeeps and humvees stand still without a driver.
    bool StopsWithoutDriver() const override {
        return mKind == kGroundVehicleJeep || mKind == kGroundVehicleHumvee;
    }
    bool IsWheeled() const { return mWheeled != 0; }
    // Whether the springs are built and may be run.
    bool HasSuspension() const { return mAnchors.GetCount() > 0; }

    uint8_t mWheeled = 0;
    IKvNode* mBodyNode = nullptr;
    KvVector3 mBodyAngularVelocity;
    KvArray<SuspensionAnchor> mAnchors{1};
    KvArray<VehicleWheel> mWheels{1};
    KvArray<VehicleTrack> mTracks{1};
    float mTrailValues[2] = {};
    uint8_t mWheelsSettled = 0;
    int32_t mSwayState = 0;
    float mSwayTimer = 0.0f;
    uint8_t mRecoilLurch = 0;
    int32_t mLurchState = 0;
    uint8_t mLurchForwardFirst = 0;
    float mLurchStart = -100.0f;
    uint8_t mHasEngineBlock = 0;
    uint8_t mEngineBurning = 0;
    // In the body's frame.
    KvBoundingBox mEngineBlockBox;
    float mEngineHealth = -1.0f;
    int32_t mMaterial14Hits = 0;
    int32_t mRumbleHandle = -1;
    int32_t mKind = kGroundVehicleTracked;
    int32_t mTrackedType = kTrackedNone;
    IOruSoundObject* mIdleSound = nullptr;
    IOruSoundObject* mDriveSound = nullptr;
    // -1 until a pitch is set, 0 once the idle sound is given back.
    int32_t mIdleFrequency = -1;
    int32_t mDriveFrequency = 0;

private:
    struct FloorHit {
        float mHeight = 0.0f;
        const KvFloorTriangle* mTriangle = nullptr;
    };
    // The highest floor below the probe in the vehicle's level, else in the scene's level there;
    // false over no floor.
    bool FloorUnder(const KvVector3& probe, FloorHit& hit);
    KvVector3 WheelContactPoint(const VehicleWheel& wheel);
    // The plane through the four corners, the hull turned onto it at its facing, and the
    // position set down on it.
    void PlaceHull(const KvVector3 corners[4], const KvVector3& position);
    // Returns the settled wheel count.
    int32_t WheeledSubStep(const KvVector3& start);
    void PitchTrack(VehicleTrack& track, const KvVector3& firstFloor, const KvVector3& secondFloor);
    void UpdateLurch(float now);
    // The tyre a hit point lies on, among those still whole; -1 for none.
    int32_t StruckWheel(const KvVector3& point);
    // Both front tyres gone destroy a wheeled vehicle.
    uint16_t FrontTyreRule(uint16_t flags) const;
    void PostHitResult(uint32_t info, uint16_t flags, const KvVector3& point, const KvVector3& direction);
    // Each living occupant near the blast takes it at each of his target points.
    void KillOccupantsNear(OruSimController* source, const ExplosionData& data, const KvVector3& origin);
    void ChooseEngineSounds();
    IOruSoundObject* MakeEngineSound(const char* file, float threshold);
    void FindEngineBlock();
    // A trail made switched off; its rates are kept to switch it on again.
    EffectInstance* MakeTrail(const KvVector3& point, IKvNode* node);
    // A point or direction of the body's frame in the model's.
    KvVector3 BodyToModel(const KvVector3& point) const;
    KvVector3 BodyToModelDirection(const KvVector3& direction) const;

    void FindModelParts();
    void AddWheels(const char* nodeFormat, const char* anchorFormat);
    void BuildWheelAnchors();
    void SetupTrack(VehicleTrack& track, IKvNode* node);
    void BuildTrackAnchors();
    void ClassifyTracked(const KvString& name);
    // Springs that would divide by a zero mass, or lack a corner wheel, are not built.
    bool SuspensionUsable();
    // A helper point of a node in model space; zero when the node lacks it.
    KvVector3 HelperInModel(IKvNode* node, const KvString& name) const;

    // The first motion step has taken the state it was sent.
    uint8_t mMotionStarted = 0;
    // The body's pose as a saved game gave it, so that a save of a loaded vehicle writes the same.
    KvMatrix33 mLoadedBodyMatrix;
    KvQuaternion mLoadedBodyTurn{2.0f, 2.0f, 2.0f, 2.0f};
    const char* mIdleFile = nullptr;
    const char* mDriveFile = nullptr;
    float mDriveThreshold = 1.0f;
    // The main gun's last flash and its light.
    EffectInstance* mMuzzleEffect = nullptr;
    EffectInstance* mMuzzleLight = nullptr;
};
