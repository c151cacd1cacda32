#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/matrix44.h"
#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "render/objects/named_object.h"

class KvLight;
class KvMaterial;
class KvRayQuery;
class KvCamera;

// The layered material makes the empty material every scene object starts with; start-up fills
// the maker. Unfilled, objects go without a material.
using KvSceneMaterialMaker = KvMaterial* (*)();
extern KvSceneMaterialMaker gKvMakeSceneMaterial;

// The one reference a scene object holds on its material. A copy holds a new material that takes
// the source's name, code and (shared) layers.
class KvSceneMaterialRef {
public:
    KvSceneMaterialRef();
    KvSceneMaterialRef(const KvSceneMaterialRef& other);
    KvSceneMaterialRef& operator=(const KvSceneMaterialRef& other);
    ~KvSceneMaterialRef();

    // Takes one reference on the material; the old one loses its own.
    void Reset(KvMaterial* material);
    // Drops the material for a new empty one.
    void Renew();
    KvMaterial* Get() const { return mMaterial; }

private:
    KvMaterial* mMaterial = nullptr;
};

// An animation instance of the effects library bound to one scene object. The effects work
// implements it; the object hands every instance it holds back when it goes.
class KvSceneAnimInstance {
public:
    virtual ~KvSceneAnimInstance() = default;
    // Advances the animation; the drawing calls it once a frame for a part that is seen.
    virtual void Update() {}
    // Back to the instance's pool; this also drops its link to the object.
    virtual void ReturnToPool() = 0;
    // A new flip-book period in milliseconds for an animation that has one; its phase stays.
    virtual void SetFramePeriod(float milliseconds) { (void)milliseconds; }
};

// One instance slot of a scene object. A copied object binds no instance: the instance links
// to the original only, and a second return would hand it back twice.
class KvSceneAnimSlot {
public:
    KvSceneAnimSlot() = default;
    KvSceneAnimSlot(const KvSceneAnimSlot& /*other*/) {}
    KvSceneAnimSlot& operator=(const KvSceneAnimSlot& /*other*/) { return *this; }
    ~KvSceneAnimSlot() { Return(); }

    void Set(KvSceneAnimInstance* instance) { mInstance = instance; }
    KvSceneAnimInstance* Get() const { return mInstance; }
    void Return() {
        KvSceneAnimInstance* instance = mInstance;
        mInstance = nullptr;
        if (instance) {
            instance->ReturnToPool();
        }
    }

private:
    KvSceneAnimInstance* mInstance = nullptr;
};

class KvTransformObject;
class KvTransformAttachment;

// The effect objects attached to a transform object; a copied object starts with none.
class KvAttachmentList : public std::vector<KvTransformAttachment*> {
public:
    KvAttachmentList() = default;
    KvAttachmentList(const KvAttachmentList& /*other*/) : std::vector<KvTransformAttachment*>() {}
    KvAttachmentList& operator=(const KvAttachmentList& /*other*/) { return *this; }
    using std::vector<KvTransformAttachment*>::operator=;
};

// An effect object attached to a transform object.
class KvTransformAttachment {
public:
    virtual ~KvTransformAttachment() = default;
    // The object is going: the attachment lets go of it and leaves its attachment list.
    virtual void DetachFrom(KvTransformObject& object) = 0;
};

// A placed, drawable object of the scene: the drawing and culling flags, its material (one
// reference held), its lights and its bounding spheres.
class KvSceneObject : public KvNamedObject {
public:
    // The statistics category of an object that counts in none.
    static constexpr uint32_t kNoCategory = 4;

    KvSceneObject();
    ~KvSceneObject() override = default;

    void SetVersion(uint32_t version) override;
    // A short or damaged stream answers false; the material is a new one either way.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void CopyFrom(const KvSceneObject& source);

    virtual void SetSorted(uint8_t flag, uint8_t /*recursive*/) { mSorted = flag; }
    virtual void SetFlag2(uint8_t value, uint32_t /*ignored*/) { mFlag2 = value; }
    virtual void SetFlag3(uint8_t value, uint32_t /*ignored*/) { mFlag3 = value; }
    virtual void SetLightingMode(uint32_t value, uint8_t /*recursive*/) { mLightingMode = value; }
    virtual void SetDrawDistance(uint32_t value) { mDrawDistance = value; }
    virtual void AcquireTextures(uint32_t usage);
    virtual void ReleaseTextures();
    virtual void Draw(KvCamera* /*camera*/, uint32_t /*category*/) {}
    virtual void DrawDirect(KvCamera* /*camera*/, uint32_t /*category*/) {}
    virtual void UpdateWithHook(uint32_t arg) {
        RefreshMaterialState();
        UpdateAndPropagate();
        OnUpdate(arg);
    }
    virtual void UpdateTransform() {
        RefreshMaterialState();
        UpdateAndPropagate();
    }
    virtual void OnUpdate(uint32_t /*arg*/) {}
    virtual void UpdateAndPropagate() {}
    virtual void RefreshMaterialState() {}
    virtual void TestHook(uint32_t /*a*/, uint32_t /*b*/, uint32_t /*c*/) {}
    virtual void RayQuery(const KvVector3& /*origin*/, const KvVector3& /*direction*/,
                          KvRayQuery& /*query*/) {}
    // The direction need not be unit length; an origin inside or on the sphere hits.
    virtual bool RayHitsBounds(const KvVector3& origin, const KvVector3& direction) const;

    // Marks what effects added at run time (decal sub-meshes, effect nodes), which a saved game
    // keeps apart from the model's own parts.
    void SetDecalMark(bool on) { mDecalMark = on ? 1 : 0; }
    bool HasDecalMark() const { return mDecalMark != 0; }

    // Takes one reference; the old material loses its own.
    void ReplaceMaterial(KvMaterial* material) { mMaterial.Reset(material); }
    KvMaterial* GetMaterial() const { return mMaterial.Get(); }

    uint8_t mSorted = 0;
    uint8_t mFlag2 = 0;
    uint8_t mFlag3 = 0;
    // 0 and 1 draw unlit, 3 lit, 2 as the draw before.
    uint32_t mLightingMode = 0;
    uint32_t mDrawDistance = 1000;
    // Not owned: each set one goes back to its pool with the object.
    KvSceneAnimSlot mTextureAnim;
    KvSceneAnimSlot mTextureSetAnim;
    KvSceneAnimSlot mVertexColorAnim;
    uint8_t mCulling = 1;
    uint8_t mHidden = 0;
    // Not owned: switched on while the object (a node: its subtree) is drawn.
    std::vector<KvLight*> mLights;
    KvSphere mWorldSphere;
    KvSphere mLocalSphere;
    uint32_t mCategory = kNoCategory;
    uint32_t mSizeTotal = 0;
    uint8_t mStateByte = 0;
    uint8_t mGeometryDirty = 1;
    uint8_t mNormalsDirty = 1;
    uint8_t mTexCoordsDirty = 1;
    uint8_t mColorsDirty = 1;
    int32_t mIndexWord = -1;
    // Set on a sub-mesh, the first keeps it out of batches.
    uint8_t mSceneFlag0 = 1;
    uint8_t mSceneFlag1 = 1;
    uint8_t mDecalMark = 0;

private:
    KvSceneMaterialRef mMaterial;
};

// A scene object placed by its own transform under a parent's. Rotations act on column vectors
// (v' = R v); the world matrix is the row-vector form the device takes.
class KvTransformObject : public KvSceneObject {
public:
    KvTransformObject() = default;
    ~KvTransformObject() override;

    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    void CopyFrom(const KvTransformObject& source);
    void UpdateAndPropagate() override;

    // An empty box here.
    virtual KvBoundingBox& GetBoundingBox(KvBoundingBox& box) const;
    virtual void ResetTransform();
    virtual void UpdateWorld() {
        ComputeWorldTransform();
        ComputeWorldBounds();
    }
    virtual void PropagateBounds();
    // The parent's world values are taken as they stand, not updated first.
    virtual void ComputeWorldTransform();
    virtual void ComputeWorldBounds();
    virtual bool IsDrawable() const { return false; }
    virtual bool IsNode() const { return false; }
    virtual bool IsLight() const { return false; }

    uint32_t mTransformMode = 0;
    uint8_t mShared = 0;
    KvTransformObject* mParent = nullptr;
    KvVector3 mWorldPosition;
    KvMatrix33 mWorldRotation;
    float mWorldScale = 1.0f;
    KvVector3 mLocalPosition;
    KvMatrix33 mLocalRotation;
    float mLocalScale = 1.0f;
    KvMatrix44 mWorldMatrix;
    uint8_t mRetiredClipPlanes[16] = {};
    // Not owned; each one takes itself off when the object goes.
    KvAttachmentList mAttachments;
};
