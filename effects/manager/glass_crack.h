#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/vector.h"

class EffectManager;
class KvBinaryReader;
class KvBinaryWriter;
class KvCamera;
class KvEffectMesh;
class KvGeometryObject;
class KvNode;
class KvRenderRoom;
class KvWorldRoom;

// One small triangle of a cracked pane: held in the frame until it falls, then flying,
// tumbling and bouncing until it lies still.
struct GlassShard {
    uint8_t mFalling = 0;
    uint8_t mLanded = 0;
    // Where the last collision test ended: the next swept test starts there.
    KvVector3 mPreviousCentre;
    float mLastTestTime = 0.0f;
    KvVector3 mLocalCentre;
    KvVector3 mCentre;
    // Turns the shard's corner offsets (kept flat) into the world.
    KvMatrix33 mOrientation;
    KvVector3 mSpinAxis;
    float mSpinAngle = 0.0f;
    float mSpinSpeed = 0.0f;
    KvVector3 mVelocity;
    KvWorldRoom* mRoom = nullptr;
};

// A hit on the pane; once the crack shatters its hole grows and frees the shards it reaches.
struct GlassImpact {
    KvVector3 mWorldPoint;
    float mRadius = 0.0f;
    KvVector3 mLocalPoint;
};

// The cracks in one pane of glass: the pane's outline cut into a fan around the first hit, each
// fan triangle halved again and again into shards, all drawn through one effect mesh. Shards near
// a hit fall out at once, the rest a second later as the holes grow; a blast throws them all.
class GlassCrack {
public:
    static constexpr uint32_t kMaxShards = 400;
    // More outline corners than a pane of glass has; a pane or a save with more is refused.
    static constexpr uint32_t kMaxOutlineCorners = 64;
    // More hits than one pane takes before it falls apart; a save counting more is damaged.
    static constexpr uint32_t kMaxImpacts = 4096;
    static constexpr uint32_t kShardBytes = 114;
    static constexpr uint32_t kImpactBytes = 28;

    GlassCrack();
    ~GlassCrack();
    GlassCrack(const GlassCrack&) = delete;
    GlassCrack& operator=(const GlassCrack&) = delete;

    // A blast scale above 0 throws every shard away from `point`, the blast's centre in the
    // world. Otherwise `point` is the hit in the pane's frame, `direction` the shot's there, and
    // the shards within `holeRadius` of the hit (0: 0.12) fall. False when the pane's outline
    // cannot be cut (too few edges, no convex order, too many corners).
    bool Create(uint32_t objectId, KvGeometryObject* pane, KvWorldRoom* room, float blastScale,
                float holeRadius, const KvVector3* point, const KvVector3* direction);
    // A later hit: `point` in the pane's frame, `direction` in the world.
    void AddHit(const KvVector3& point, const KvVector3& direction, float holeRadius);
    void Update();
    void Draw(KvCamera* camera);
    void Write(KvBinaryWriter& out) const;
    // False for a damaged record (logged). A crack whose pane is gone reads whole but stays
    // inactive (logged): it could not follow its pane.
    bool Read(KvBinaryReader& in, const EffectManager& owners);

    uint32_t GetOutlineCount() const { return static_cast<uint32_t>(mOutline.GetCount()); }
    uint32_t GetShardCount() const { return static_cast<uint32_t>(mShards.GetCount()); }
    uint32_t GetImpactCount() const { return static_cast<uint32_t>(mImpacts.GetCount()); }
    GlassShard& GetShard(uint32_t i) { return mShards[static_cast<int32_t>(i)]; }
    const GlassImpact& GetImpact(uint32_t i) const { return mImpacts[static_cast<int32_t>(i)]; }
    const KvVector3& GetOutlinePoint(uint32_t i) const { return mOutline[static_cast<int32_t>(i)]; }
    KvEffectMesh* GetMesh() const { return mMesh.get(); }
    // The pane coordinates the fan's centre corner took from the hit.
    const float* GetHitPaneCoords() const { return mHitPane; }

    uint8_t mActive = 0;
    uint8_t mIntact = 1;
    uint8_t mShattered = 0;
    uint32_t mObjectId = 0;
    float mStartTime = 0.0f;
    float mLifetime = 10.0f;
    float mFadeStart = 0.0f;
    KvVector3 mPosition;
    KvMatrix33 mRotation;
    float mScale = 1.0f;
    KvNode* mOwner = nullptr;

private:
    struct Corner {
        KvVector3 mPoint;
        float mCrack[2];
        float mPane[2];
    };
    void EmitShard(const Corner& c0, const Corner& c1, const Corner& c2, uint32_t& shardIndex);
    void SplitTriangle(const Corner& c0, const Corner& c1, const Corner& c2, uint32_t& shardIndex,
                       int32_t depth);
    // The mesh's layers: the crack texture over the pane's look.
    void BuildMaterial(KvGeometryObject* pane);
    KvVector3 ToWorld(const KvVector3& local) const;
    void StartFalling(GlassShard& shard, const KvVector3& velocity);
    void MoveFallingShard(GlassShard& shard, float now, float dt);

    std::unique_ptr<KvEffectMesh> mMesh;
    KvArray<KvVector3> mOutline{1};
    KvArray<GlassShard> mShards{1};
    KvArray<GlassImpact> mImpacts{1};
    KvMatrix33 mPlaneRotation;
    float mHitPane[2] = {0.0f, 0.0f};
};

// Convexity of the outline points taken in `order`, tested in the plane that drops the normal's
// largest axis. Fewer than four points are never concave.
bool IsPolygonConcave(const KvVector3& normal, int32_t count, const KvVector3* points, const int32_t* order);
// `points` holds x, y pairs.
bool IsPolygonConcave2D(const float* points, int32_t count);
