#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/strings/string.h"

class ActorFile;
class IMotionManager;
class KvGeometryObject;
class KvNode;
class KvRenderLayer;
class KvTransformObject;
class KvWorldObject;
class MotionClip;
class OruInventoryModel;

// One place a hand item hangs at: a node placed on a named point of the character each frame.
struct UIHumanItemSlot {
    uint8_t mActive = 0;
    // 0 on the point itself; otherwise shifted as a thrown item sits in the hand.
    uint8_t mOffsetMode = 0;
    KvNode* mNode = nullptr;
    KvString mPointName;
};

// A soldier standing in a menu: his character from an actor description, a base motion with
// idles now and then, blinking eyes, his kit on named bones and an item in his right hand. The
// UI data manager keeps him by name; the screen initialises him and poses him every frame.
class UIHuman {
public:
    static constexpr int32_t kAttachmentCount = 6;
    static constexpr int32_t kItemSlotCount = 5;
    // The head, the thighs, the spine low and middle, the neck: attachments and their bones.
    static const char* const kAttachmentBones[kAttachmentCount];
    static constexpr float kFirstBlinkDelay = 5.0f;
    static constexpr float kBlinkClosed = 0.3f;
    static constexpr float kBlinkOpen = 5.0f;
    // The material of the character models that shows the face.
    static constexpr const char* kHeadMaterial = "head.kvb";

    UIHuman();
    ~UIHuman();
    UIHuman(const UIHuman&) = delete;
    UIHuman& operator=(const UIHuman&) = delete;

    // Loads the character again only when it is not loaded or the description names other
    // models or faces; false, logged, when no character model loads.
    bool Initialize(const ActorFile* actor);
    // The item (which slot 0's node keeps from here) in the right hand, every other slot emptied;
    // null only empties the hand.
    void AttachHandItem(KvTransformObject* item, uint8_t offsetMode);
    // The frame's work: the scene view's room, the blink, the motions, the hand and the kit, the
    // lights. Nothing before Initialize loaded a character.
    void UpdateBoneAim();
    // Everything loaded goes; the soldier stays listed, not initialised.
    void Shutdown();

    bool IsInitialized() const { return mInitialized != 0; }
    const KvString& GetName() const { return mName; }
    void SetName(const KvString& name) { mName = name; }
    // 1 crouched, 0 standing without idles, any other standing with idles.
    void SetPose(uint32_t pose) { mPose = pose; }
    uint32_t GetPose() const { return mPose; }
    KvWorldObject* GetCharacter() const { return mCharacter.get(); }
    IMotionManager* GetMotionManager() const { return mMotionManager.get(); }
    KvGeometryObject* GetModelNode() const { return mModelNode; }
    KvNode* GetAttachmentNode(int32_t i) const { return mAttachmentNodes[i]; }
    bool IsAttachmentLoaded(int32_t i) const { return mAttachmentLoaded[i] != 0; }
    const UIHumanItemSlot& GetItemSlot(int32_t i) const { return mItemSlots[i]; }
    bool IsBlinking() const { return mBlinking != 0; }
    float GetNextBlinkTime() const { return mNextBlinkTime; }
    // The face and closed-eyes layers the soldier holds; null for a model without a part of the
    // head material.
    KvRenderLayer* GetFaceTexture() const { return mFaceTexture; }
    KvRenderLayer* GetBlinkTexture() const { return mBlinkTexture; }
    bool IsIdlePlaying() const { return mIdlePlaying != 0; }
    float GetMotionTime() const { return mMotionTime; }
    // How many times the character was loaded, for seeing that a second Initialize reuses it.
    uint32_t GetLoadCount() const { return mLoadCount; }
    bool IsIdleMotion(const MotionClip* motion) const;
    // A model file as the soldier wears or holds it: a node-tree model from the renderer's
    // cache, a character file (".kvm") at rest on a character of its own. The soldier keeps it,
    // whichever node shows it and whatever replaces it there, until he is shut down. Null,
    // logged, when the file does not load.
    KvGeometryObject* LoadPartModel(const KvString& fileName);

private:
    bool LoadModels();
    KvGeometryObject* LoadCharacter();
    void LoadMotions();
    void PlayBaseMotion();
    void PlayIdle(const char* name);
    void UpdateBlink();
    void DestroyCharacter();
    // Takes the worn and held models off the node without giving back what they are the parts'
    // to give back; anything else it shows goes as a node's drawables go.
    void EmptyNode(KvNode* node);

    KvNode* mAttachmentNodes[kAttachmentCount] = {};
    uint8_t mAttachmentLoaded[kAttachmentCount] = {};
    KvString mAttachmentFiles[kAttachmentCount];
    uint8_t mInitialized = 0;
    KvString mName;
    uint8_t mBlinking = 0;
    float mNextBlinkTime = 0.0f;
    std::unique_ptr<KvWorldObject> mCharacter;
    KvGeometryObject* mModelNode = nullptr;
    KvRenderLayer* mFaceTexture = nullptr;
    KvRenderLayer* mBlinkTexture = nullptr;
    UIHumanItemSlot mItemSlots[kItemSlotCount];
    std::unique_ptr<IMotionManager> mMotionManager;
    // The worn and held models, each with the reference or the character that keeps it alive.
    std::vector<std::unique_ptr<OruInventoryModel>> mParts;
    float mMotionTime = 0.0f;
    std::vector<KvString> mModelNames;
    KvString mFaceTextureName;
    KvString mBlinkTextureName;
    float mIdleWait = 0.0f;
    float mIdleTimer = 0.0f;
    uint8_t mIdlePlaying = 0;
    uint32_t mPose = 0;
    uint32_t mLoadCount = 0;
};
