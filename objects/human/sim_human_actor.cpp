#include "animation/character/inventory_model.h"
#include "animation/character/motion_manager_interface.h"
#include "animation/human/human_motion.h"
#include "data/files/actor_file.h"
#include "data/files/campaign_state_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "world/render/world_interface.h"

namespace {

constexpr float kDefaultRadius = 0.35f;
constexpr float kDefaultHeight = 1.7f;
constexpr float kBlinkDelay = 5.0f;
// A controller's world object is shown in this mode.
constexpr int32_t kControllerObjectMode = 2;
// The texture of the character models that every soldier shows his own face on.
constexpr const char* kSharedHeadTexture = "head.kvb";

// Voice types 0 to 6 and the voice set each speaks with.
constexpr uint8_t kVoiceSets[] = {0, 1, 2, 6, 7, 8, 9};

} // namespace

bool SimHuman::Load(const KvString& actorFile, bool fromCampaign) {
    mActorData = nullptr;
    mCampaignRecord = nullptr;
    if (!fromCampaign) {
        mActorData = gIOruDataMgr->GetActorByName(actorFile);
    } else if (CampaignStateFile* state = gIOruDataMgr->GetCurrentCampaignState()) {
        const KvString wanted = KvFileName(actorFile).GetFileName();
        for (PersistentActor& actor : state->mCurrentRecord.mActors) {
            if (actor.mActor && actor.mActorFileName.GetFileName() == wanted) {
                mCampaignRecord = &actor;
                mActorData = actor.mActor.get();
                break;
            }
        }
    }
    if (!mActorData) {
        KvLog("SimHuman: Load: could not parse ", actorFile.Chars());
        return false;
    }
    const KvString& name = mActorData->mActorName;
    const KvStrMgr* strings = GetStrMgr();
    if (name.StartsWith("@") && strings && strings->IsInitialized()) {
        KvWString text;
        strings->FindKey(text, name.Chars());
        mDisplayName = text;
    } else {
        mDisplayName = KvWString(name);
    }
    if (!InitializeModels()) {
        KvLog("SimHuman: Could not initialize models for actor file ", actorFile.Chars());
        return false;
    }
    mAimModel.Initialize();
    return true;
}

bool SimHuman::InitializeModels() {
    // A second set-up (a save read, or the trial of one) makes a new body: the old one comes
    // off first, or it stays in the scene where it stood, frozen in the pose its bones left it.
    ReleaseSceneNodes();
    CreateSceneNodes();
    const int32_t voiceType = mActorData ? mActorData->mVoiceType : -1;
    if (voiceType >= 0 && voiceType < static_cast<int32_t>(sizeof kVoiceSets)) {
        mVoiceSet = kVoiceSets[voiceType];
    }
    if (mActorData) {
        mMotion->Load(*mActorData);
    }
    // Without a first part there is nothing to wear the face; the rest is set up all the same.
    const bool modelled = !GetCharacterPart(0).IsEmpty();
    if (modelled) {
        PutOnHeadTextures();
    }
    mCylinder2DRadius = mCylinder3DRadius = kDefaultRadius;
    mCylinder2DHeight = mCylinder3DHeight = kDefaultHeight;
    mCentreLevel = mLevel;
    mCollisionOffset = KvVector3();
    mPrevCollisionOffset = KvVector3();
    mItemNode = gIOruDisplayMgr->CreateNode();
    if (mModelNode && mItemNode) {
        mModelNode->AddChild(mItemNode);
    }
    LoadAttachments();
    MarkTransformDirty();
    mExposureDistance = kExposureFloor;
    CreateLoopSounds();
    mFloorMaterial = nullptr;
    mLastLevel = nullptr;
    mLastLevelWord = 0;
    mFootFlagA = 1;
    mFootFlagB = 1;
    mWhumpPlayed = 0;
    RestoreWounds();
    return modelled;
}

KvString SimHuman::GetCharacterPart(int32_t index) const {
    const std::vector<KvString>& parts = mMotion->mCharacter.mPartModels;
    const auto count = static_cast<int32_t>(parts.size());
    if (count < 1) {
        return KvString("");
    }
    return parts[static_cast<size_t>(index < 0 ? 0 : (index >= count ? count - 1 : index))];
}

void SimHuman::CreateSceneNodes() {
    // Set up again, the soldier keeps his world object, and with it the room it is drawn in.
    if (!mWorldObject) {
        mWorldObject = GetWorldInterface().CreateWorldObject();
    }
    mModelNode = gIOruDisplayMgr->CreateNode();
    if (!mWorldObject) {
        return;
    }
    if (mModelNode) {
        mWorldObject->Attach(mModelNode);
    }
    mWorldObject->SetMode(kControllerObjectMode);
    mWorldObject->SetName(KvSimController::mName);
}

KvGeometryObject* SimHuman::GetCharacterPartModel(int32_t index) const {
    IMotionManager* character = mMotion ? mMotion->GetCharacter() : nullptr;
    if (!character) {
        return nullptr;
    }
    // The character answers for its shown part only: it is shown again at once.
    const int32_t shown = character->GetCurrentGeometry();
    character->SetCurrentGeometry(index);
    KvGeometryObject* model = character->GetCurrentModel();
    character->SetCurrentGeometry(shown);
    return model;
}

void SimHuman::PutOnHeadTextures() {
    const KvString model = GetCharacterPart(0);
    if (mModelNode) {
        mModelNode->AttachModel(model);
    }
    // Bare names: the display finds the textures in the data as it finds every other.
    KvString faces[2];
    if (mActorData) {
        faces[0] = KvFileName(mActorData->mModelFace).GetFileName();
        faces[1] = KvFileName(mActorData->mBlinkFaceName).GetFileName();
    }
    // Layers made from the first part's head, so the face draws as the head was made to.
    KvGeometryObject* head = GetCharacterPartModel(0);
    for (int32_t i = 0; i < 2; ++i) {
        gIOruDisplayMgr->ReleaseTexture(mHeadTextures[i]);
        mHeadTextures[i] = gIOruDisplayMgr->CloneHeadTexture(head, faces[i]);
    }
    ShowCharacterModel();
    mAltHeadTexture = 0;
    mHeadTextureTime = (gKvClock ? gKvClock->GetGameTime() : 0.0f) + kBlinkDelay;
    const std::vector<KvString>& parts = mMotion->mCharacter.mPartModels;
    for (size_t i = parts.size(); i-- > 0;) {
        if (!parts[i].IsEmpty()) {
            gIOruDisplayMgr->SetModelTexture(GetCharacterPartModel(static_cast<int32_t>(i)), mHeadTextures[0],
                                             KvString(kSharedHeadTexture));
        }
    }
}

void SimHuman::ShowCharacterModel() {
    auto* node = dynamic_cast<KvNode*>(mModelNode);
    IMotionManager* character = mMotion ? mMotion->GetCharacter() : nullptr;
    KvGeometryObject* model = character ? character->GetCurrentModel() : nullptr;
    if (!node || model == mShownCharacter) {
        return;
    }
    HideCharacterModel();
    if (!model) {
        return;
    }
    // Shared: the node shows the model and never destroys it. No light is burnt into a
    // character yet, so it shows its own colours.
    model->mShared = 1;
    for (const auto& mesh : model->mSubMeshes) {
        mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    model->mGeometryDirty = 1;
    node->AddChild(model);
    mShownCharacter = model;
}

void SimHuman::HideCharacterModel() {
    if (auto* node = dynamic_cast<KvNode*>(mModelNode); node && mShownCharacter) {
        node->RemoveChild(mShownCharacter);
    }
    mShownCharacter = nullptr;
}

void SimHuman::LoadAttachments() {
    ReleaseAttachments();
    for (AttachSlot& slot : mAttachSlots) {
        if (slot.mModel.IsEmpty() || !mModelNode) {
            continue;
        }
        slot.mItem = gIOruDisplayMgr->LoadInventoryItemModel(slot.mModel, 0, 0);
        KvGeometryObject* model = slot.mItem ? slot.mItem->GetModel() : nullptr;
        auto* node = model ? dynamic_cast<KvNode*>(gIOruDisplayMgr->CreateNode()) : nullptr;
        if (!node) {
            gIOruDisplayMgr->ReleaseInventoryItemModel(slot.mItem);
            slot.mItem = nullptr;
            continue;
        }
        node->AddChild(model);
        mModelNode->AddChild(node);
        slot.mNode = node;
        slot.mLoaded = 1;
    }
}

void SimHuman::ReleaseAttachments() {
    for (AttachSlot& slot : mAttachSlots) {
        // The node would give the model back to the renderer's cache as it goes, a reference it
        // never took: the inventory model holds it.
        if (auto* node = dynamic_cast<KvNode*>(slot.mNode); node && slot.mItem && slot.mItem->GetModel()) {
            node->RemoveChild(slot.mItem->GetModel());
        }
        gIOruDisplayMgr->ReleaseModelNode(slot.mNode);
        gIOruDisplayMgr->ReleaseInventoryItemModel(slot.mItem);
        slot.mNode = nullptr;
        slot.mItem = nullptr;
        slot.mLoaded = 0;
    }
}

void SimHuman::ShowHeldItemModel(const KitItem* item) {
    auto* node = dynamic_cast<KvNode*>(mItemNode);
    const OruInventoryModel* held = node && item ? item->GetModel() : nullptr;
    if (held == mShownItem) {
        return;
    }
    if (mShownItem && mShownItem->GetModel()) {
        node->RemoveChild(mShownItem->GetModel());
    }
    gIOruDisplayMgr->ReleaseInventoryItemModel(mShownItem);
    mShownItem = nullptr;
    // A reference of its own: the model stays while it is shown, whatever becomes of the item.
    if (held) {
        mShownItem = gIOruDisplayMgr->LoadInventoryItemModel(
            held->GetFileName(), held->GetDrawPass() != 0 ? 1 : 0, held->GetItemValue());
    }
    if (mShownItem && mShownItem->GetModel()) {
        node->AddChild(mShownItem->GetModel());
    }
}

void SimHuman::CreateLoopSounds() {
    ReleaseLoopSounds();
    mFireLoopSound = gIOruSoundMgr->CreateSound3D(true);
    if (mFireLoopSound) {
        mFireLoopSound->FollowOwner(this);
    }
    mFoliageSound = gIOruSoundMgr->CreateSound3D(true);
    if (mFoliageSound) {
        mFoliageSound->SetLooping(true);
        mFoliageSound->FollowOwner(this);
    }
}
