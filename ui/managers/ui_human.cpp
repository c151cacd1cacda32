#include "ui/managers/ui_human.h"

#include <algorithm>

#include "animation/character/inventory_model.h"
#include "animation/character/motion_manager_interface.h"
#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_table.h"
#include "data/files/actor_file.h"
#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "framework/options/directories.h"
#include "render/layers/render_layer.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "state/game_state_mgr.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/ui_scene_view.h"

const char* const UIHuman::kAttachmentBones[kAttachmentCount] = {"Head",     "LThigh",   "RThigh",
                                                                 "SpineLow", "SpineMid", "Neck2"};

namespace {

struct UIHumanMotion {
    const char* name;
    uint32_t flags;
};

// The menu soldier's motions with their flags: standing (0x201) and crouched (0x202) bases and
// idles, and the pose-0 base (0x401) and two crouched idles (0x402) that end by themselves.
constexpr UIHumanMotion kMenuMotions[] = {
    {"1034_tsm_id_bs", 0x201}, {"301_tcm_cyc_a", 0x202}, {"2512_tks_dmo", 0x401},
    {"305_tcm_idle3", 0x202},  {"305_tcm_idle4", 0x202}, {"305_tcm_idle5", 0x402},
    {"305_tcm_idle8", 0x402},  {"089_tsm_idle1", 0x201}, {"089_tsm_idle2", 0x201},
};
constexpr const char* kIdleMotions[] = {"305_tcm_idle3", "305_tcm_idle4", "305_tcm_idle5",
                                        "089_tsm_idle1", "089_tsm_idle2", "305_tcm_idle8"};
// The frames before its end at which an idle gives way to the base motion.
constexpr int32_t kIdleEndFrames = 10;
constexpr float kBlendFrames = 20.0f;
// Where a thrown item sits in the hand that holds it.
const KvVector3 kThrownGrip(-0.06f, 0.12f, 0.02f);

float SoldierClockNow() {
    return gKvClock ? gKvClock->GetRealTime() : 0.0f;
}

// The model names by level of detail, as many as the motion manager has slots for.
std::vector<KvString> ModelNamesOf(const ActorFile& actor) {
    std::vector<KvString> names;
    const int32_t count = std::min(actor.mModelNames.GetCount(), ActorFile::kMaxModelNames);
    for (int32_t i = 0; i < count; ++i) {
        names.push_back(actor.mModelNames[i]);
    }
    return names;
}

} // namespace

UIHuman::UIHuman() {
    mIdleWait = GetGlobalRandom().RangeFloat(0.0f, 2.0f);
}

UIHuman::~UIHuman() {
    Shutdown();
}

bool UIHuman::Initialize(const ActorFile* actor) {
    if (!actor) {
        return false;
    }
    const std::vector<KvString> names = ModelNamesOf(*actor);
    const bool reload = !mInitialized || names != mModelNames || !(actor->mModelFace == mFaceTextureName) ||
                        !(actor->mBlinkFaceName == mBlinkTextureName);
    if (reload) {
        Shutdown();
    }
    mModelNames = names;
    mFaceTextureName = actor->mModelFace;
    mBlinkTextureName = actor->mBlinkFaceName;
    const KvString files[kAttachmentCount] = {
        actor->GetHeadAttachment(),     actor->GetLeftThighAttachment(), actor->GetRightThighAttachment(),
        actor->GetSpineLowAttachment(), actor->GetSpineMidAttachment(),  actor->GetNeckAttachment()};
    for (int32_t i = 0; i < kAttachmentCount; ++i) {
        mAttachmentFiles[i] = files[i];
    }
    if (!reload) {
        mInitialized = 1;
        return true;
    }
    if (!mMotionManager) {
        mMotionManager.reset(gIOruDisplayMgr->CreateMotionManager());
    }
    if (!LoadModels()) {
        KvLog("UIHuman: Could not initialize models for ", actor->mActorName);
        DestroyCharacter();
        return false;
    }
    LoadMotions();
    // A half turn about the vertical: the soldier faces the camera, which looks along x.
    KvQuaternion q;
    q.SetRotationArc(KvVector3(1.0f, 0.0f, 0.0f), KvVector3(0.0f, -1.0f, 0.0f));
    KvQuaternion turn = q;
    turn.MultiplyInPlace(q);
    mCharacter->SetRotation(turn);
    mCharacter->SyncNode();
    mInitialized = 1;
    return true;
}

bool UIHuman::LoadModels() {
    mCharacter = std::make_unique<KvWorldObject>();
    auto* root = new KvNode;
    // What hangs below it moves every frame; the models cull themselves.
    root->mCulling = 0;
    mCharacter->SetNode(root);
    for (UIHumanItemSlot& slot : mItemSlots) {
        slot.mNode = new KvNode;
        root->AddChild(static_cast<KvTransformObject*>(slot.mNode));
    }
    mCharacter->SetPlacementMode(KvWorldObject::kCopyToNode);
    mCharacter->SetName(mModelNames.empty() ? KvString("") : mModelNames.front());
    ++mLoadCount;

    if (KvGeometryObject* model = LoadCharacter()) {
        // The motion manager's model, shown here and never destroyed by the node; no light is
        // burnt into a character, so it shows its own colours.
        model->mShared = 1;
        for (const auto& mesh : model->mSubMeshes) {
            mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        }
        model->mGeometryDirty = 1;
        root->AddChild(model);
        // Layers made from the head part's own, so the face draws as the head was made to.
        mFaceTexture = gIOruDisplayMgr->CloneHeadTexture(model, mFaceTextureName);
        mBlinkTexture = gIOruDisplayMgr->CloneHeadTexture(model, mBlinkTextureName);
        gIOruDisplayMgr->SetModelTexture(model, mFaceTexture, KvString(kHeadMaterial));
        mBlinking = 0;
        mNextBlinkTime = SoldierClockNow() + kFirstBlinkDelay;
    }
    for (int32_t i = 0; i < kAttachmentCount; ++i) {
        mAttachmentLoaded[i] = 0;
        if (mAttachmentFiles[i].IsEmpty()) {
            continue;
        }
        mAttachmentLoaded[i] = 1;
        if (!mAttachmentNodes[i]) {
            mAttachmentNodes[i] = new KvNode;
            root->AddChild(static_cast<KvTransformObject*>(mAttachmentNodes[i]));
        } else {
            EmptyNode(mAttachmentNodes[i]);
        }
        if (KvGeometryObject* part = LoadPartModel(mAttachmentFiles[i])) {
            mAttachmentNodes[i]->AddChild(static_cast<KvTransformObject*>(part));
        } else {
            mAttachmentLoaded[i] = 0;
        }
    }
    return mModelNode != nullptr;
}

KvGeometryObject* UIHuman::LoadPartModel(const KvString& fileName) {
    auto part = std::make_unique<OruInventoryModel>(fileName);
    KvGeometryObject* model = part->GetModel();
    if (!model) {
        KvLog("UIHuman: Could not load model ", fileName);
        return nullptr;
    }
    mParts.push_back(std::move(part));
    return model;
}

void UIHuman::EmptyNode(KvNode* node) {
    if (!node) {
        return;
    }
    // A node gives back the cache's reference of a model it lets go, and a part character's
    // model holds only its character's: released here as well, it would go while its character
    // still points at it, and that character would later give back whatever model the heap put
    // at the same address (another soldier's, still shown).
    for (const std::unique_ptr<OruInventoryModel>& part : mParts) {
        node->RemoveChild(part->GetModel());
    }
    node->RemoveDrawables();
}

KvGeometryObject* UIHuman::LoadCharacter() {
    mModelNode = nullptr;
    IMotionManager* character = mMotionManager.get();
    if (!character) {
        return nullptr;
    }
    character->SetGeometrySlotCount(static_cast<int32_t>(mModelNames.size()));
    for (size_t i = 0; i < mModelNames.size(); ++i) {
        KvFileName file;
        file.FindNamed(mModelNames[i]);
        if (file.IsEmpty() || !file.IsFound() ||
            !character->LoadCharacterCHR(file, static_cast<int32_t>(i), true)) {
            KvLog("UIHuman: Could not load character: ", file.IsEmpty() ? mModelNames[i] : KvString(file));
        }
    }
    character->SetCurrentGeometry(0);
    mModelNode = character->GetCurrentModel();
    LoadMotions();
    return mModelNode;
}

void UIHuman::LoadMotions() {
    IMotionManager* character = mMotionManager.get();
    if (!character) {
        return;
    }
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    character->SetMotionDirectory(folders ? folders->mMotions : KvString("data\\motion"));
    character->SetMotionSwitchesA(0, 0, 0);
    for (const UIHumanMotion& motion : kMenuMotions) {
        character->RegisterMotion(KvString(motion.name), 0, 1, KvString(), false, 2, 0, motion.flags, 0);
    }
}

void UIHuman::PlayBaseMotion() {
    const char* name = mPose == 1 ? "301_tcm_cyc_a" : mPose == 0 ? "2512_tks_dmo" : "1034_tsm_id_bs";
    mMotionManager->PlayMotion(KvString(name), true, false, kBlendFrames, KvString(), 0.0f, true, 0.0f);
}

void UIHuman::PlayIdle(const char* name) {
    mMotionManager->PlayMotion(KvString(name), false, false, kBlendFrames, KvString(), 0.0f, true, 0.0f);
}

bool UIHuman::IsIdleMotion(const MotionClip* motion) const {
    if (!motion) {
        return false;
    }
    // The clip of each idle is the one the shared table holds under its name.
    const MotionTable* table = gOruUIDataMgr ? &gOruUIDataMgr->GetMotionTable() : nullptr;
    for (const char* idle : kIdleMotions) {
        if (table ? table->FindMotion(KvString(idle)) == motion : motion->name.EqualsChars(idle)) {
            return true;
        }
    }
    return false;
}

void UIHuman::UpdateBlink() {
    const float now = SoldierClockNow();
    if (now <= mNextBlinkTime) {
        return;
    }
    const float r = GetGlobalRandom().NextUnit();
    if (!mBlinking) {
        gIOruDisplayMgr->ReplaceModelTexture(mModelNode, mBlinkTexture, mFaceTexture);
    } else {
        gIOruDisplayMgr->ReplaceModelTexture(mModelNode, mFaceTexture, mBlinkTexture);
    }
    mNextBlinkTime = now + r * (mBlinking ? kBlinkOpen : kBlinkClosed);
    mBlinking = mBlinking ? 0 : 1;
}

void UIHuman::AttachHandItem(KvTransformObject* item, uint8_t offsetMode) {
    UIHumanItemSlot& hand = mItemSlots[0];
    hand.mActive = 1;
    hand.mPointName = KvString("RHand");
    hand.mOffsetMode = offsetMode;
    if (hand.mNode) {
        EmptyNode(hand.mNode);
        if (item) {
            hand.mNode->AddChild(item);
        }
    }
    for (int32_t i = 1; i < kItemSlotCount; ++i) {
        mItemSlots[i].mActive = 0;
        EmptyNode(mItemSlots[i].mNode);
    }
}

void UIHuman::UpdateBoneAim() {
    // A soldier whose character did not load is neither posed nor drawn.
    if (!mCharacter || !mInitialized || !mMotionManager) {
        return;
    }
    UISceneView* view = gOruUIDataMgr ? gOruUIDataMgr->GetSceneView() : nullptr;
    KvWorldRoom* room = view ? view->mSceneHandle : nullptr;
    if (mCharacter->GetRoom() != room) {
        mCharacter->SetRoom(room);
    }
    UpdateBlink();
    const float dt = gKvClock ? gKvClock->GetRealFrameTime() : 0.0f;
    mIdleTimer += dt;

    IMotionManager& character = *mMotionManager;
    const KvString track;
    MotionClip* current = character.GetChannelMotion(track);
    MotionClip* other = character.GetChannelPreviousMotion(track);
    if (!current) {
        PlayBaseMotion();
    }
    if (mIdlePlaying && IsIdleMotion(current) &&
        (static_cast<float>(current->GetLength() - kIdleEndFrames) < character.GetChannelTime(track) ||
         IsIdleMotion(other))) {
        PlayBaseMotion();
        mIdlePlaying = 0;
    }
    if (mIdleTimer > mIdleWait && !mIdlePlaying && mPose != 0) {
        const float r = GetGlobalRandom().NextUnit();
        const char* idle = "089_tsm_idle2";
        if (mPose == 1) {
            idle = r < 0.25f   ? "305_tcm_idle8"
                   : r < 0.5f  ? "305_tcm_idle3"
                   : r < 0.75f ? "305_tcm_idle4"
                               : "305_tcm_idle5";
        } else if (mPose == 2) {
            idle = r >= 0.5f ? "089_tsm_idle1" : "089_tsm_idle2";
        }
        PlayIdle(idle);
        mIdleWait = GetGlobalRandom().RangeFloat(5.0f, 15.0f);
        mIdleTimer = 0.0f;
        mIdlePlaying = 1;
    } else if (!mIdlePlaying) {
        PlayBaseMotion();
    }

    character.AdvanceMotions(dt);
    character.UpdatePose();
    character.UpdateBounds();
    character.UpdateSkin();
    if (mModelNode) {
        mModelNode->mGeometryDirty = 1;
    }
    mMotionTime = character.GetChannelTime(track);

    for (UIHumanItemSlot& slot : mItemSlots) {
        if (!slot.mActive || !slot.mNode) {
            continue;
        }
        KvVector3 p;
        KvQuaternion q;
        character.GetBoneTransform(slot.mPointName, p, q);
        if (slot.mOffsetMode != 0) {
            KvVector3 grip;
            q.RotateVector(grip, kThrownGrip);
            p = p + grip;
        }
        slot.mNode->SetLocalPosition(p);
        slot.mNode->SetLocalRotationQuat(q);
    }
    for (int32_t i = 0; i < kAttachmentCount; ++i) {
        KvNode* node = mAttachmentNodes[i];
        if (!node) {
            continue;
        }
        if (!mAttachmentLoaded[i]) {
            node->SetHidden(true);
            continue;
        }
        KvVector3 p;
        KvQuaternion q;
        character.GetBoneTransform(KvString(kAttachmentBones[i]), p, q);
        node->SetLocalPosition(p);
        node->SetLocalRotationQuat(q);
        node->SetHidden(false);
    }

    mCharacter->SyncNode();
    KvVector3 point = mCharacter->GetPosition();
    point.z += 2.0f;
    uint8_t lit = 0;
    gIOruEffectsMgr->GatherLights(mCharacter->GetNodeInterface(), room, point, 4, &lit, 0, false, false);
}

void UIHuman::DestroyCharacter() {
    if (mCharacter) {
        mCharacter->SetRoom(nullptr);
        if (KvNode* root = mCharacter->GetNode()) {
            // The model is the motion manager's and the worn and held ones are the parts': they
            // leave the tree before the tree goes.
            if (mModelNode) {
                root->RemoveChild(mModelNode);
            }
            for (KvNode* node : mAttachmentNodes) {
                EmptyNode(node);
            }
            for (const UIHumanItemSlot& slot : mItemSlots) {
                EmptyNode(slot.mNode);
            }
            root->RemoveDrawables();
        }
        for (KvNode*& node : mAttachmentNodes) {
            node = nullptr;
        }
        for (UIHumanItemSlot& slot : mItemSlots) {
            slot.mActive = 0;
            slot.mNode = nullptr;
        }
        mCharacter.reset();
    }
    // Nothing shows the worn and held models any more.
    mParts.clear();
    mModelNode = nullptr;
    mMotionManager.reset();
}

void UIHuman::Shutdown() {
    // Each layer goes back once, however often the soldier is shut down. Straight to the layer:
    // the last soldiers go with the UI data manager after the display's interface is unwired,
    // while the renderer that keeps the layers still stands.
    for (KvRenderLayer* layer : {mFaceTexture, mBlinkTexture}) {
        if (layer) {
            layer->Release();
        }
    }
    mFaceTexture = nullptr;
    mBlinkTexture = nullptr;
    DestroyCharacter();
    mModelNames.clear();
    mFaceTextureName = KvString("");
    mBlinkTextureName = KvString("");
    mIdleTimer = 0.0f;
    mIdlePlaying = 0;
    mBlinking = 0;
    mInitialized = 0;
}
