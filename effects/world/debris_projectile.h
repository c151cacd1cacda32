#pragma once

#include <cstdint>
#include <memory>

#include "foundation/maths/rigid_body.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class IOruSimController;
class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvGeometryObject;
class KvNode;
class KvWorldObject;
class KvWorldRoom;

// A piece of debris an explosion throws: a model on a rigid body that falls, tumbles and bounces
// on the room's geometry and goes 20 s after its launch. Collisions are swept every 0.05 s of game
// time at most, from where the last check left the piece, so a cheap piece never costs a sweep a
// frame. The effects manager keeps a pool of them and launches a piece on a free one.
class DebrisProjectile {
public:
    static constexpr float kDebrisLife = 20.0f;
    static constexpr float kDebrisFadeStart = 10.0f;
    static constexpr float kCheckInterval = 0.05f;
    // Slower than this after a bounce, a piece lies still.
    static constexpr float kRestSpeedSquared = 0.0036f;
    static constexpr float kGravity = 9.8f;
    // The smallest stream a piece writes: empty names, a rigid body without points.
    static constexpr size_t kMinStreamBytes = 253;

    DebrisProjectile();
    DebrisProjectile(const DebrisProjectile&) = delete;
    DebrisProjectile& operator=(const DebrisProjectile&) = delete;
    virtual ~DebrisProjectile();

    // False, and the piece stays inactive, when the model name has no "." or does not load.
    bool Launch(const KvString& modelName, KvWorldRoom* room, const KvVector3& position,
                const KvVector3& velocity, float endTime = kDebrisLife, float fadeStart = kDebrisFadeStart);
    virtual void Update();
    // Only while the piece's room was seen this frame.
    void Draw(KvCamera* camera);
    void Deactivate();

    // The model name, times, collision switch, last check and rigid body, then the room's name.
    void Write(KvBinaryWriter& out) const;
    // False when the stream is damaged; a model that no longer loads leaves the piece inactive
    // and a room name no room has leaves it undrawn, the rest read either way.
    bool Read(KvBinaryReader& in);

    bool IsActive() const { return mActive != 0; }
    KvWorldObject* GetWorldObject() const { return mWorldObject.get(); }
    KvNode* GetNode() const;
    KvWorldRoom* GetRoom() const;
    const KvString& GetModelName() const { return mModelName; }
    const KvRigidBody& GetBody() const { return mBody; }
    const KvRigidBodyState& GetState() const { return mBody.mStates[mBody.mCurrentState]; }
    float GetLaunchTime() const { return mLaunchTime; }
    float GetEndTime() const { return mEndTime; }
    float GetLastCheckTime() const { return mLastCheckTime; }
    const KvVector3& GetLastPosition() const { return mLastPosition; }
    bool IsOnGround() const { return mOnGround != 0; }
    // How many collision sweeps the piece has run; what a test of the check clock reads.
    uint32_t GetCheckCount() const { return mCheckCount; }

protected:
    DebrisProjectile(const char* objectName);
    bool LoadModel(const KvString& fileName, bool needsExtension);
    void PlaceNode(const KvVector3& position);

    uint8_t mActive = 0;
    float mEndTime = 0.0f;
    float mFadeStart = 0.0f;
    float mLaunchTime = 0.0f;
    float mLastCheckTime = 0.0f;
    KvVector3 mLastPosition;
    uint8_t mOnGround = 0;
    uint8_t mCollisionOff = 0;
    std::unique_ptr<KvWorldObject> mWorldObject;
    KvString mModelName;

private:
    bool CheckCollision();
    // The model's median extent halved, so a flat or long piece rests on its middle size.
    float ContactRadius() const;

    KvRigidBody mBody;
    uint32_t mCheckCount = 0;
};

// A spent shell casing a weapon ejects: "iw_brass.qob" falling from the weapon's ejection point
// along its ejection direction, without collisions, gone half a second after it left.
class BrassProjectile : public DebrisProjectile {
public:
    static constexpr float kCasingLife = 0.5f;
    static constexpr float kCasingFadeStart = 0.4f;

    BrassProjectile();

    // A soldier or a gun object; anything else ejects nothing and the casing stays inactive.
    bool Launch(IOruSimController* shooter);
    void Update() override;

    const KvVector3& GetVelocity() const { return mVelocity; }

private:
    KvVector3 mVelocity;
};
