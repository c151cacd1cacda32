/*
 * Connects the game's managers to the rest of the program through global pointers, and takes them
 * away again. Each manager is published as its concrete type and as the framework types it
 * implements, all empty when the manager is absent; most provider interfaces instead fall back to
 * a default instance. The same pass installs the functions through which loaders, models and
 * collision code reach modules they are not given directly. The globals own nothing: the managers
 * belong to the game manager, so the unwiring has to run while they still exist.
 */
#include "game/wiring.h"

#include "ai/core/oru_ai_mgr.h"
#include "animation/files/character_loader.h"
#include "animation/nodes/animated_node.h"
#include "data/data_mgr.h"
#include "display/input_impl.h"
#include "display/oru_display_mgr.h"
#include "display/oru_input_mgr.h"
#include "effects/catalogue/light_halo_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "effects/particles/morph_geometry.h"
#include "effects/particles/particle_system.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/font_mgr_interface.h"
#include "framework/interfaces/input_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/interfaces/ui_mgr_interface.h"
#include "framework/managers/ai_mgr.h"
#include "framework/managers/audio_mgr.h"
#include "framework/managers/effects_mgr.h"
#include "framework/managers/game_data_mgr.h"
#include "framework/managers/input_mgr.h"
#include "framework/managers/oru_file_utils.h"
#include "framework/managers/script_mgr.h"
#include "framework/managers/sim_data_mgr.h"
#include "framework/managers/simulation_mgr.h"
#include "framework/managers/ui_data_mgr.h"
#include "framework/messages/message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "framework/objects/object_mgr.h"
#include "framework/options/options.h"
#include "game/oru_game_mgr.h"
#include "game/save_commands.h"
#include "net/game/game_info_mgr.h"
#include "net/game/oru_network_mgr.h"
#include "objects/object_classes.h"
#include "render/materials/layered_material.h"
#include "render/models/model_cache.h"
#include "render/models/qob_loader.h"
#include "render/objects/scene_object.h"
#include "render/renderer/geometry_drawer.h"
#include "scene/files/pob_loader.h"
#include "scene/files/pob_writer.h"
#include "scene/objects/node.h"
#include "scene/world/map_geometry_node.h"
#include "scene/world/world_interface.h"
#include "script/oru_script_mgr.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/controllers/collision_model.h"
#include "simulation/mission/tagged_objects.h"
#include "simulation/sim_data_mgr.h"
#include "simulation/simulation_mgr.h"
#include "sound/sound_mgr.h"
#include "state/default_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"
#include "ui/framework/font_mgr.h"
#include "ui/managers/oru_ui_data_mgr.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/managers/ui_console_commands.h"
#include "world/scene/oru_map_loader.h"

namespace {

// A CHR file carries its model in the chunked model form, textures in category 1.
bool ReadCharacterModelRecord(KvBinaryReader& in, KvGeometryObject& model) {
    // A fresh loader for each record, so no state is carried from one character to the next; the
    // result of the parse goes straight back to the caller.
    KvQOBLoader loader;
    return loader.ParseModel(in, &model, 1);
}

// Collision meshes keep a copy of their surface's record and its face code. Render models are
// not reached by a collision model's handle, so a surface the mesh does not state finds none.
bool LookUpCollisionSurface(uint32_t model, int32_t surfaceId, int32_t mesh, KvMaterialRecord& record,
                            uint32_t& faceCode) {
    (void)model;
    // Asked for at each call and not once at installation, so the answer comes from whichever
    // display manager is wired at that moment, the default one included.
    const IOruDisplayMgr::SurfaceSoundLookup lookup = gIOruDisplayMgr->GetSurfaceSoundLookup();
    const KvMaterialRecord* found = nullptr;
    // The order matters: an empty lookup is caught before it is called, and the record is used
    // only after the lookup reports success. On failure the caller's record is left as it was.
    if (!lookup || !lookup(nullptr, surfaceId, mesh, found, faceCode)) {
        return false;
    }
    // The lookup yields a pointer to a record held elsewhere; copying it gives the collision mesh
    // one of its own.
    record = *found;
    return true;
}

// The caller names the interface and the other two types are deduced. Both branches are cast
// because a provider and its default are different classes, and the conditional needs one common
// type. The fallback is passed by reference and its address kept, so it must outlive the pointer
// made from it.
template <typename Interface, typename Provider, typename Default>
Interface* ProviderOrDefault(Provider* provider, Default& fallback) {
    return provider ? static_cast<Interface*>(provider) : static_cast<Interface*>(&fallback);
}

} // namespace

void OruWireManagers(OruGameMgr& game) {
    const OruGameMgr::Managers& m = game.GetManagers();

    // Taken with get(), so ownership stays with the game manager and the global is only valid as
    // long as the manager lives.
    gKvClock = m.mClock.get();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    // Left installed by the unwiring: geometry that outlives the managers still frees its batches.
    KvGeometryDrawer::Install();
    gOruMessageMgr = m.mMessageMgr.get();
    // Here and below, the concrete pointer is filled first and the framework pointers are copied
    // from it. That gives each its conversion to the base type and keeps them naming one object,
    // or all empty together.
    gKvGameMessageMgr = gOruMessageMgr;
    gKvObjectFactory = m.mObjectFactory.get();
    gOruStateMgr = m.mStateMgr.get();
    gKvGameStateMgr = gOruStateMgr;
    // The view is a part of the state manager, so it can be reached only when there is one;
    // otherwise the pointer stays null.
    gKvGameStateView = gOruStateMgr ? &gOruStateMgr->GetFrameworkView() : nullptr;
    gOruRulesMgr = m.mRulesMgr.get();
    gKvGameRulesMgr = gOruRulesMgr;
    gKvRecipientGroups = gOruRulesMgr;
    gOruFileUtils = m.mFileUtils.get();
    gKvFileUtils = gOruFileUtils;
    gOruObjectMgr = m.mObjectMgr.get();
    gKvGameObjectMgr = gOruObjectMgr;
    gOruDataMgr = m.mDataMgr.get();
    gKvGameDataMgr = gOruDataMgr;
    gOruInputMgr = m.mInputMgr.get();
    gKvInputMgr = gOruInputMgr;
    // A singleton, so it is set even when there is no input manager and gKvInputMgr is null.
    gKvInput = &KvInputImpl::GetInstance();
    gOruAIMgr = m.mAIMgr.get();
    gKvAIMgr = gOruAIMgr;
    gOruSimDataMgr = m.mSimDataMgr.get();
    // Unlike the interface pointers filled further down, this one gets no default: without a
    // simulation data manager it is null, and users have to check it.
    gIOruSimDataMgr = gOruSimDataMgr;
    gKvSimDataMgr = gOruSimDataMgr;
    gOruSimulationMgr = m.mSimulationMgr.get();
    gKvSimulationMgr = gOruSimulationMgr;
    // Installed whether or not there is a simulation manager; the unwiring takes it out again.
    OruMAPLoader::SetNodeCallbackHook(&RegisterTaggedNodeCallbacks);
    gOruScriptMgr = m.mScriptMgr.get();
    gKvScriptMgr = gOruScriptMgr;
    // The block records ask this one for their parameter words.
    gIKvScriptMgr = gOruScriptMgr;
    gOruDisplayMgr = m.mDisplayMgr.get();
    // A world a test installed before the game started stays the one the simulation asks.
    if (!gKvWorldInterface && gOruDisplayMgr) {
        gKvWorldInterface = gOruDisplayMgr->GetKvWorldInterface();
    }
    gOruEffectsMgr = m.mEffectsMgr.get();
    gKvEffectsMgr = gOruEffectsMgr;
    gOruSoundMgr = m.mSoundMgr.get();
    gKvAudioMgr = gOruSoundMgr;
    gOruUIDataMgr = m.mUIDataMgr.get();
    // Needs both managers at once. The display manager is handed the address of a table that
    // belongs to the UI data manager.
    if (m.mDisplayMgr && m.mUIDataMgr) {
        m.mDisplayMgr->SetMotionTable(&m.mUIDataMgr->GetMotionTable());
    }
    SetCharacterModelReader(&ReadCharacterModelRecord);
    // Child readers and copiers are kept by type code, so each kind of node child needs its own
    // entry. Morph geometry has a reader here and a maker in the model cache.
    KvNode::SetChildReader(KvMorphGeometryObject::kTypeCode, &KvMorphGeometryObject::ReadNodeChild);
    KvModelCache::SetMorphGeometryMaker(&KvMorphGeometryObject::Make);
    KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
    // Particle systems take part in more paths than morph geometry: read and copied as a node's
    // child, and read and written as a record of a POB file. A change to the record has to be made
    // in ReadRecord and WriteRecord together.
    KvNode::SetChildCopier(ParticleSystem::kTypeCode, &ParticleSystem::CopyNodeChild);
    POBLoader::SetAnimatedNodeMaker(&AnimatedNode::Make);
    POBLoader::SetParticleSystemReader(&ParticleSystem::ReadRecord);
    KvPOBWriter::SetParticleSystemWriter(&ParticleSystem::WriteRecord);
    gKvUIDataMgr = gOruUIDataMgr;
    gOruUIMgr = m.mUIMgr.get();
    // Comes from the UI manager, so it must be filled after gOruUIMgr and is null without it.
    gKvRootContainer = gOruUIMgr ? gOruUIMgr->GetRootContainer() : nullptr;
    // The pointer the input manager moves is the UI's arrow.
    gKvCursorSink = gOruUIMgr;
    // Two cases lead to the default fonts: no UI manager, or a UI manager without a font manager.
    // Either way the pointer is not null.
    gIKvFontMgr = gOruUIMgr && gOruUIMgr->GetFontMgr() ? static_cast<IKvFontMgr*>(gOruUIMgr->GetFontMgr())
                                                       : &KvDefaultFontMgr::Instance();
    gKvGameInfoMgr = m.mGameInfoMgr.get();
    gOruNetworkMgr = m.mNetworkMgr.get();
    // One network manager stands behind three framework pointers, each for a different set of
    // callers.
    gKvNetworkMgr = gOruNetworkMgr;
    gKvNetworkHandOff = gOruNetworkMgr;
    gKvNetworkStatus = gOruNetworkMgr;

    // From here on, absent managers are replaced by their defaults, so these pointers can be
    // called through without a check. With no display manager, for example, gOruDisplayMgr is null
    // while gIOruDisplayMgr points at OruDefaultDisplayMgr.
    gIOruStateMgr = ProviderOrDefault<IOruStateMgr>(m.mStateMgr.get(), OruDefaultStateMgr::Instance());
    gIOruInputMgr = ProviderOrDefault<IOruInputMgr>(m.mInputMgr.get(), OruDefaultInputMgr::Instance());
    gIOruDataMgr = ProviderOrDefault<IOruDataMgr>(m.mDataMgr.get(), OruDefaultDataMgr::Instance());
    gIOruNetworkMgr =
        ProviderOrDefault<IOruNetworkMgr>(m.mNetworkMgr.get(), OruDefaultNetworkMgr::Instance());
    gIOruSimulationMgr =
        ProviderOrDefault<IOruSimulationMgr>(m.mSimulationMgr.get(), OruDefaultSimulationMgr::Instance());
    gIOruScriptMgr = ProviderOrDefault<IOruScriptMgr>(m.mScriptMgr.get(), OruDefaultScriptMgr::Instance());
    gIOruUIMgr = ProviderOrDefault<IOruUIMgr>(m.mUIMgr.get(), OruDefaultUIMgr::Instance());
    gIOruDisplayMgr =
        ProviderOrDefault<IOruDisplayMgr>(m.mDisplayMgr.get(), OruDefaultDisplayMgr::Instance());
    // The display manager answers to two interfaces, and each has a default class of its own.
    gIKvDisplayMgr = ProviderOrDefault<IKvDisplayMgr>(m.mDisplayMgr.get(), KvDefaultDisplayMgr::Instance());
    // Also the display manager, but with no default behind it: null when there is none.
    gKvDisplaySize = m.mDisplayMgr.get();
    gIOruSoundMgr = ProviderOrDefault<IOruSoundMgr>(m.mSoundMgr.get(), OruDefaultSoundMgr::Instance());
    gIOruAIMgr = ProviderOrDefault<IOruAIMgr>(m.mAIMgr.get(), OruDefaultAIMgr::Instance());
    gIOruEffectsMgr =
        ProviderOrDefault<IOruEffectsMgr>(m.mEffectsMgr.get(), OruDefaultEffectsMgr::Instance());
    // Lamp halos fade by how much of the world stands between them and the camera.
    LightHaloInstance::sOcclusionTest =
        m.mSimulationMgr ? m.mSimulationMgr->GetCameraOcclusionCallback() : nullptr;
    SetCollisionMaterialLookup(&LookUpCollisionSurface);

    // The room graph asks the simulation's objects which portals hold doors.
    gIKvPortalControllerInfo = &OruSimPortalControllerInfo::Instance();
    gIOruSimObjectClasses = &OruObjectClasses::Instance();

    // Comes last, when the pointers and interfaces above are all in place.
    OruRegisterSaveCommands();
    OruRegisterUIConsoleCommands();
}

void OruUnwireManagers() {
    // The interfaces go back to their defaults before the concrete pointers are emptied. Code that
    // calls through them while the managers are being taken down reaches a default instance and
    // not a null pointer.
    gIOruStateMgr = &OruDefaultStateMgr::Instance();
    gIOruInputMgr = &OruDefaultInputMgr::Instance();
    gIOruDataMgr = &OruDefaultDataMgr::Instance();
    gIOruNetworkMgr = &OruDefaultNetworkMgr::Instance();
    gIOruSimulationMgr = &OruDefaultSimulationMgr::Instance();
    gIOruScriptMgr = &OruDefaultScriptMgr::Instance();
    gIOruUIMgr = &OruDefaultUIMgr::Instance();
    gIOruDisplayMgr = &OruDefaultDisplayMgr::Instance();
    gIKvDisplayMgr = &KvDefaultDisplayMgr::Instance();
    gKvDisplaySize = nullptr;
    gIOruSoundMgr = &OruDefaultSoundMgr::Instance();
    gIOruAIMgr = &OruDefaultAIMgr::Instance();
    gIOruEffectsMgr = &OruDefaultEffectsMgr::Instance();
    // Supplied by the simulation manager, so it is dropped before that manager goes.
    LightHaloInstance::sOcclusionTest = nullptr;
    SetCollisionMaterialLookup(nullptr);
    // The default object here is a different class from the one wired, and is not null, so the
    // room graph can still ask its question.
    gIKvPortalControllerInfo = &KvDefaultPortalControllerInfo::Instance();
    gIOruSimObjectClasses = &OruDefaultSimObjectClasses::Instance();

    gKvClock = nullptr;
    gOruStateMgr = nullptr;
    gKvGameStateMgr = nullptr;
    gKvGameStateView = nullptr;
    gOruRulesMgr = nullptr;
    gKvGameRulesMgr = nullptr;
    gKvRecipientGroups = nullptr;
    gOruFileUtils = nullptr;
    gKvFileUtils = nullptr;
    gOruObjectMgr = nullptr;
    gKvGameObjectMgr = nullptr;
    gOruDataMgr = nullptr;
    gKvGameDataMgr = nullptr;
    gOruInputMgr = nullptr;
    gKvInputMgr = nullptr;
    gKvInput = nullptr;
    gOruAIMgr = nullptr;
    gKvAIMgr = nullptr;
    gOruSimDataMgr = nullptr;
    gIOruSimDataMgr = nullptr;
    gKvSimDataMgr = nullptr;
    gOruSimulationMgr = nullptr;
    OruMAPLoader::SetNodeCallbackHook(nullptr);
    gKvSimulationMgr = nullptr;
    gOruScriptMgr = nullptr;
    gKvScriptMgr = nullptr;
    gIKvScriptMgr = nullptr;
    // Has to come before gOruDisplayMgr is emptied on the next line, since that pointer is needed
    // to tell whether the world interface is the display's own. One installed from elsewhere
    // stays.
    if (gOruDisplayMgr && gKvWorldInterface == gOruDisplayMgr->GetKvWorldInterface()) {
        gKvWorldInterface = nullptr;
    }
    gOruDisplayMgr = nullptr;
    // The hooks are undone one for one with their installation; a hook added to the wiring needs
    // its line here too.
    SetCharacterModelReader(nullptr);
    KvNode::SetChildReader(KvMorphGeometryObject::kTypeCode, nullptr);
    KvModelCache::SetMorphGeometryMaker(nullptr);
    KvNode::SetChildReader(ParticleSystem::kTypeCode, nullptr);
    KvNode::SetChildCopier(ParticleSystem::kTypeCode, nullptr);
    POBLoader::SetAnimatedNodeMaker(nullptr);
    POBLoader::SetParticleSystemReader(nullptr);
    KvPOBWriter::SetParticleSystemWriter(nullptr);
    gOruEffectsMgr = nullptr;
    gKvEffectsMgr = nullptr;
    gOruSoundMgr = nullptr;
    gKvAudioMgr = nullptr;
    gOruUIDataMgr = nullptr;
    gKvUIDataMgr = nullptr;
    gOruUIMgr = nullptr;
    gKvRootContainer = nullptr;
    gKvCursorSink = nullptr;
    // The wired font manager may belong to the UI manager, so the pointer moves to the default
    // instance, which does not depend on it.
    gIKvFontMgr = &KvDefaultFontMgr::Instance();
    gKvGameInfoMgr = nullptr;
    gOruNetworkMgr = nullptr;
    gKvNetworkMgr = nullptr;
    gKvNetworkHandOff = nullptr;
    gKvNetworkStatus = nullptr;
}

void OruApplyWorldSceneOptions() {
    // Read through the interface, so it works with the default state manager as well. When there
    // are no options, the map geometry keeps the detail it already has.
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    if (options) {
        KvSetMapGeometryDetail(options->mTreeModelDetail);
    }
}
