// Writes the starting inputs of every fuzz target into <folder>/<target>/, the binary ones made
// by the project's own writers so that they follow the formats as the code has them today.
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ai/behaviors/attack_structure_behavior.h"
#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/clear_room_behavior.h"
#include "ai/behaviors/cover_area_behavior.h"
#include "ai/behaviors/defend_structure_behavior.h"
#include "ai/behaviors/defend_vehicle_behavior.h"
#include "ai/behaviors/defend_zone_behavior.h"
#include "ai/behaviors/delay_behavior.h"
#include "ai/behaviors/destroy_target_behavior.h"
#include "ai/behaviors/engage_threat_behavior.h"
#include "ai/behaviors/escort_vehicle_behavior.h"
#include "ai/behaviors/flee_behavior.h"
#include "ai/behaviors/frag_location_behavior.h"
#include "ai/behaviors/frag_room_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/behaviors/human_destroy_target_behavior.h"
#include "ai/behaviors/location_behavior.h"
#include "ai/behaviors/move_in_formation_behavior.h"
#include "ai/behaviors/open_fight_behavior.h"
#include "ai/behaviors/open_specified_door_behavior.h"
#include "ai/behaviors/place_demo_charge_behavior.h"
#include "ai/behaviors/probe_behavior.h"
#include "ai/behaviors/ride_behavior.h"
#include "ai/behaviors/run_for_cover_behavior.h"
#include "ai/behaviors/scatter_behavior.h"
#include "ai/behaviors/stuck_behavior.h"
#include "ai/behaviors/suppress_behavior.h"
#include "ai/behaviors/team_animation_behavior.h"
#include "ai/behaviors/team_cover_behavior.h"
#include "ai/behaviors/team_defend_zone_behavior.h"
#include "ai/behaviors/team_direct_order_to_frag_behavior.h"
#include "ai/behaviors/team_engagement_behavior.h"
#include "ai/behaviors/team_handle_opening_door_behavior.h"
#include "ai/behaviors/team_hold_behavior.h"
#include "ai/behaviors/team_investigation_behavior.h"
#include "ai/behaviors/team_location_behavior.h"
#include "ai/behaviors/team_path_behavior.h"
#include "ai/behaviors/team_patrol_zone_behavior.h"
#include "ai/behaviors/team_restart_plan_behavior.h"
#include "ai/behaviors/team_state_change_behavior.h"
#include "ai/behaviors/team_suppress_behavior.h"
#include "ai/behaviors/team_voice_behavior.h"
#include "ai/behaviors/vehicle_destroy_target_behavior.h"
#include "ai/behaviors/vehicle_engage_threat_behavior.h"
#include "ai/behaviors/vehicle_restart_plan_behavior.h"
#include "ai/behaviors/vehicle_state_change_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "animation/human/human_bone_names.h"
#include "animation/human/human_motion.h"
#include "animation/human/human_motion_set.h"
#include "animation/keys/animation_key.h"
#include "animation/keys/tcb_position_key.h"
#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_records.h"
#include "animation/nodes/animated_node.h"
#include "animation/skeleton/skeleton_bone.h"
#include "data/files/actor_file.h"
#include "data/files/campaign_file.h"
#include "data/files/campaign_state_file.h"
#include "data/files/combat_model_file.h"
#include "data/files/environment_file.h"
#include "data/files/game_type_file.h"
#include "data/files/gun_file.h"
#include "data/files/hand_held_item_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "data/files/kit_restriction.h"
#include "data/files/outfit_file.h"
#include "data/files/progress_files.h"
#include "data/files/projectile_file.h"
#include "data/files/shooter_stats.h"
#include "data/files/sound_vol_file.h"
#include "data/files/toe_file.h"
#include "data/files/vehicle_file.h"
#include "data/mission/mission_file.h"
#include "data/mission/setup_entries.h"
#include "data/mission/setup_file.h"
#include "display/node_services.h"
#include "effects/catalogue/effect_classes.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/manager/glass_crack.h"
#include "effects/manager/oru_effects_mgr.h"
#include "effects/particles/morph_geometry.h"
#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/rigid_body.h"
#include "foundation/memory/typed_values.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "foundation/xml/xml_document.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/object_factory.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "fuzz/fuzz_game_mgr.h"
#include "fuzz/fuzz_layer_renderer.h"
#include "fuzz/node_animation_state/fixed_tree.h"
#include "fuzz/node_effect_state/node_effect_tree.h"
#include "net/game/batch_packet.h"
#include "net/game/compact_packets.h"
#include "net/game/game_info_reply_packet.h"
#include "net/game/game_packet.h"
#include "net/game/handshake_packets.h"
#include "net/game/server_query.h"
#include "net/library/address.h"
#include "net/library/comm_buffer.h"
#include "net/library/control_packets.h"
#include "net/library/datagram_buffers.h"
#include "net/library/framing.h"
#include "net/library/send_buffer.h"
#include "objects/human/sim_human_state.h"
#include "objects/scenery/sim_bird.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/scenery/sim_explosive.h"
#include "objects/scenery/sim_glass.h"
#include "objects/scenery/sim_manipulatable_object.h"
#include "objects/scenery/sim_spotlight.h"
#include "objects/scenery/sim_target.h"
#include "objects/vehicles/sim_air_vehicle.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "objects/vehicles/sim_vehicle_state.h"
#include "objects/weapons/sim_gun.h"
#include "objects/weapons/sim_projectile.h"
#include "platform/files/path.h"
#include "platform/settings/settings_file.h"
#include "platform/time/time.h"
#include "render/camera/camera.h"
#include "render/images/image.h"
#include "render/layers/render_layer.h"
#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_mesh.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/geometry_object.h"
#include "render/objects/line_list.h"
#include "render/objects/point_list.h"
#include "render/objects/scene_object.h"
#include "scene/files/anm_writer.h"
#include "scene/files/map_writer.h"
#include "scene/files/pob_writer.h"
#include "scene/files/qob_writer.h"
#include "scene/files/rob_writer.h"
#include "scene/objects/billboard_node.h"
#include "scene/objects/lod_node.h"
#include "scene/world/light_data.h"
#include "script/compiled/compiled_script_writer.h"
#include "script/oru_script_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "state/saves/save_game.h"
#include "state/state_class_ids.h"
#include "testsupport/animation/chr_builder.h"
#include "testsupport/animation/clip_builder.h"
#include "testsupport/animation/known_model.h"
#include "testsupport/animation/legacy_node_bytes.h"
#include "testsupport/animation/skeleton_builder.h"
#include "testsupport/effects/glass_panes.h"
#include "testsupport/net/scripted_client.h"
#include "testsupport/world/collision_section.h"
#include "tools/sample_motions/sample_motions.h"
#include "tools/sample_movies/sample_movies.h"
#include "tools/sample_sounds/sample_sounds.h"
#include "tools/sample_textures/sample_models.h"
#include "tools/sample_textures/sample_objects.h"
#include "tools/sample_textures/sample_textures.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/controls/image.h"
#include "ui/controls/text_box.h"
#include "ui/controls/text_field.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/component_factory.h"
#include "ui/framework/focus_tracker.h"
#include "ui/framework/font_mgr.h"
#include "ui/framework/root_container.h"
#include "ui/framework/text_component.h"
#include "ui/framework/ui_file_writer.h"
#include "ui/screens/ui_screen.h"
#include "world/paths/level_route_table.h"
#include "world/paths/path_point.h"
#include "world/rooms/level_grid.h"
#include "world/rooms/room_object_lists.h"

namespace {

// Builds starting inputs in memory and writes them as files below one root folder. main sets the
// root, installs the hooks and the object factory that some writers reach through globals, then
// runs the Seed functions one after another. A typical one fills an object, streams it into a
// KvBinaryWriter and hands the bytes to SeedWrite, which stores them as root/target/name. Where a
// fuzz target picks a case from its leading bytes, the seed carries those bytes in front. The
// order matters at the end: SeedSavedGames starts the whole game, whose managers take over the
// same globals, so it runs last.
std::filesystem::path sSeedRoot;

// The target's folder is made on first use, so callers need not prepare it. Binary mode keeps line
// endings and zero bytes as they are, and truncation lets a second run replace the files of the
// first. Two calls with the same target and name leave one file, holding the later bytes.
void SeedWrite(const std::string& target, const std::string& name, const std::string& bytes) {
    const std::filesystem::path folder = sSeedRoot / target;
    std::filesystem::create_directories(folder);
    std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Puts the choice bytes a target reads first ahead of the stream. The prefix is a std::string with
// its own length because it often holds zero bytes: callers write std::string(1, '\0') or pass an
// explicit length, since a plain literal starting with a zero would convert to an empty string and
// shift the whole seed by a byte.
void SeedWrite(const std::string& target, const std::string& name, const KvBinaryWriter& w,
               const std::string& prefix = "") {
    SeedWrite(target, name, prefix + std::string(w.Bytes().begin(), w.Bytes().end()));
}

// The fixed tree's own state, and the same cut inside its second record.
void SeedNodeAnimationState() {
    // The tree comes from the helper that belongs to the fuzz target, so the state written here
    // describes the same nodes. It needs a tree to walk, not a running game.
    std::unique_ptr<KvNode> tree = FzMakeNodeAnimationTree();
    KvBinaryWriter out;
    OruNodeServices::WriteAnimationState(out, tree.get());
    SeedWrite("node_animation_state", "three_nodes", out);
    const std::string whole(out.Bytes().begin(), out.Bytes().end());
    // The cut is a plain byte count: the first 100 bytes of the state. If the layout of a record
    // changes, the place where 100 falls moves with it, so the number has to be checked again for
    // the cut to stay inside the second record.
    SeedWrite("node_animation_state", "cut_in_second", whole.substr(0, 100));
}

// A time source that stands still: 1000 times 1,000,000 nanoseconds, which is one second, at every
// call. With it the clock seeds do not depend on when the tool runs. The unused pointer is there
// to fit the callback's signature.
uint64_t SeedNowNs(void*) {
    return 1000ull * 1000000ull;
}

// Materials of the three stream versions: the old ones with the codes they drop.
void SeedMaterials() {
    // Writes the opening fields shared by the three versions: the word "version", the number, the
    // name, the word 14 and the count of layers. The count is taken on trust from the caller, so
    // it has to match the number of layer records written after it.
    auto head = [](KvBinaryWriter& out, uint32_t version, uint32_t count) {
        WriteKvString(out, KvString("version"));
        out.WriteU32(version);
        WriteKvString(out, KvString("crate"));
        out.WriteU32(14);
        out.WriteU32(count);
    };
    // A texture record of the older versions: the name and then four words, the last with all its
    // bits set. The name "none" goes through the same path as a real file name.
    auto pass = [](KvBinaryWriter& out, const char* name) {
        WriteKvString(out, KvString(name));
        for (uint32_t word : {3u, 1u, 2u, 0xFFFFFFFFu}) {
            out.WriteU32(word);
        }
    };
    KvBinaryWriter v0;
    head(v0, 0, 4);
    v0.WriteU32(3);
    pass(v0, "wall.tga");
    v0.WriteU32(1);
    v0.WriteU32(7);
    v0.WriteU32(13);
    v0.WriteU32(1);
    for (float f : {0.5f, 0.5f, 0.5f, 1.0f, 2.0f}) {
        v0.WriteF32(f);
    }
    v0.WriteU32(16);
    pass(v0, "none");
    SeedWrite("material", "version0", v0);
    KvBinaryWriter v1;
    head(v1, 1, 3);
    v1.WriteU32(13);
    pass(v1, "detail.tga");
    v1.WriteU32(1);
    for (uint32_t word : {1u, 2u, 3u, 4u}) {
        v1.WriteU32(word);
    }
    v1.WriteU32(4);
    for (uint32_t word : {3u, 10u, 20u, 30u}) {
        v1.WriteU32(word);
    }
    for (float f : {1.0f, 100.0f, 1.0f}) {
        v1.WriteF32(f);
    }
    SeedWrite("material", "version1", v1);
    KvBinaryWriter v2;
    head(v2, 2, 4);
    // These seven words span two layer records. Code 0 takes 0, 2 and 3; code 11 takes 0 and 6 and
    // is completed by the single byte 128 written after the loop. Codes 5 and 8 follow, which
    // makes the four layers the head announces.
    for (uint32_t word : {0u, 0u, 2u, 3u, 11u, 0u, 6u}) {
        v2.WriteU32(word);
    }
    v2.WriteU8(128);
    v2.WriteU32(5);
    v2.WriteU32(2);
    WriteKvString(v2, KvString("a.tga"));
    v2.WriteU32(0);
    WriteKvString(v2, KvString("none"));
    v2.WriteU32(0);
    // The texture list ends in four arrays, each with a count of its own. The count is 2 in all
    // four, the same as the number of textures named above, and the values 1 and 2 follow it.
    for (int array = 0; array < 4; ++array) {
        v2.WriteU32(2);
        v2.WriteU32(1);
        v2.WriteU32(2);
    }
    v2.WriteU32(8);
    for (uint32_t word : {1u, 3u, 1u}) {
        v2.WriteU32(word);
    }
    SeedWrite("material", "version2", v2);
    // A material of every layer, as the current version writes it.
    KvLayeredMaterial every;
    every.mName = KvString("every");
    // The list type is spelled out because thirteen different pointer types have no common type to
    // deduce. The layers are created with new and handed to AddLayer; nothing here deletes them.
    for (KvRenderLayer* layer : std::initializer_list<KvRenderLayer*>{
             new KvBlendLayer(), new KvTextureALayer(), new KvFillModeLayer(), new KvFogLayer(),
             new KvMaterialLayer(), new KvTextureListLayer(), new KvTextureCLayer(), new KvColorLayer(),
             new KvDepthLayer(), new KvCullModeLayer(), new KvTextureBLayer(), new KvAlphaTestLayer(),
             new KvTextureDLayer()}) {
        every.AddLayer(layer);
    }
    KvBinaryWriter current;
    every.Write(current);
    SeedWrite("material", "every-layer", current);
}

// A placed object whose material holds a blend and a cull layer, placed a little off the origin.
void SeedSceneObjects() {
    KvBinaryWriter w;
    WriteKvString(w, KvString("version"));
    w.WriteU32(2);
    WriteKvString(w, KvString("crate"));
    w.WriteU32(14);
    w.WriteU8(0);
    w.WriteU8(1);
    w.WriteU8(0);
    WriteKvString(w, KvString("version"));
    w.WriteU32(2);
    WriteKvString(w, KvString("m"));
    w.WriteU32(14);
    // The inner material's body: 2 is the number of layers, code 0 is the blend layer with its
    // words 0, 2 and 3, and code 9 is the cull layer with the word 1. The record is laid out by
    // hand, so a change of either layer's fields has to be repeated here.
    for (uint32_t word : {2u, 0u, 0u, 2u, 3u, 9u, 1u}) {
        w.WriteU32(word);
    }
    // Two spheres of four floats each, a centre and a radius of 1: one about the origin and one
    // about the point 5 along x, in step with the placement that follows.
    for (float f : {0.0f, 0.0f, 0.0f, 1.0f, 5.0f, 0.0f, 0.0f, 1.0f}) {
        w.WriteF32(f);
    }
    w.WriteU32(0);
    // Thirteen floats: the position (5, 0, 0), three rows of an identity rotation and a last value
    // of 1. The matrix written below says the same placement again, so the two should be changed
    // together.
    for (float f : {5.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f}) {
        w.WriteF32(f);
    }
    // In this order the diagonal falls on elements 0, 5, 10 and 15, the multiples of five. Element
    // 12 is the first of the fourth row, which is where the movement is kept.
    for (int i = 0; i < 16; ++i) {
        // The identity moved 5 along x, row by row.
        w.WriteF32(i == 12 ? 5.0f : (i % 5 == 0 ? 1.0f : 0.0f));
    }
    SeedWrite("scene_object", "placed", w);
}

// A crate of two sub-meshes over four positions, as a geometry object writes itself.
void SeedGeometryStream() {
    // The two sub-meshes share the crate's positions and differ in the three indexes they take
    // from it. Positions 1 and 2 are used by both, so the seed has corners of different sub-meshes
    // pointing at the same place.
    KvGeometryObject crate;
    crate.mName = "crate";
    crate.mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}};
    for (const std::array<uint32_t, 3>& vertices :
         {std::array<uint32_t, 3>{0, 1, 2}, std::array<uint32_t, 3>{1, 3, 2}}) {
        crate.mSubMeshes.push_back(std::make_unique<KvSubMesh>());
        KvSubMesh& mesh = *crate.mSubMeshes.back();
        mesh.mTexCoordSetCount = 1;
        // The order of these steps counts. The corners are given room first, then filled with
        // their position indexes and texture coordinates, and PointCorners runs once the indexes
        // are there to follow.
        mesh.SetCornerCount(3);
        for (uint32_t k = 0; k < 3; ++k) {
            mesh.SetVertexIndex(k, vertices[k]);
            mesh.SetTexCoord(k, static_cast<float>(k), 1.0f, 0);
        }
        crate.PointCorners(mesh);
        // AddTriangle takes corner numbers, not position indexes. In the second sub-mesh the
        // corners 0, 1 and 2 stand for positions 1, 3 and 2, so the triangle 0, 2, 1 runs over
        // positions 1, 2 and 3. The plane is computed afterwards, since it depends on the
        // triangle.
        mesh.AddTriangle(0, 2, 1);
        KvSubMesh::RecomputeTrianglePlanes(mesh);
    }
    // The bounds are taken after the last sub-mesh is in, so that the stream carries bounds that
    // belong to the finished crate.
    crate.UpdateBounds();
    KvBinaryWriter w;
    crate.WriteGeometry(w);
    SeedWrite("geometry_stream", "crate", w);
    KvBinaryWriter empty;
    // A default object gives the shortest stream the writer can make, with no positions and no
    // sub-meshes.
    KvGeometryObject().WriteGeometry(empty);
    SeedWrite("geometry_stream", "empty", empty);
}

// A triangle blended between two targets by three keys, and one without keys or targets.
void SeedMorphGeometry() {
    KvMorphGeometryObject morph;
    morph.mName = "flap";
    morph.mPositions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->SetCornerCount(3);
    for (uint32_t k = 0; k < 3; ++k) {
        // Corner k simply stands for position k here, as the morph has one sub-mesh over exactly
        // three positions.
        mesh->SetVertexIndex(k, k);
    }
    morph.PointCorners(*mesh);
    mesh->AddTriangle(0, 2, 1);
    morph.mSubMeshes.push_back(std::move(mesh));
    // A target holds a full set of positions, three for three. The first repeats the resting
    // shape; the second moves the middle corner from (1, 0, 0) to (0, 0, 1), so blending between
    // them folds the triangle up. There is one weight for each target, and the first starts at
    // full strength.
    morph.mTargets = {{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, 0}, {0, 0, 1}, {0, 1, 0}}};
    morph.mWeights = {1.0f, 0.0f};
    const float times[] = {0.0f, 1.0f, 2.0f};
    for (uint32_t k = 0; k < 3; ++k) {
        auto key = std::make_unique<KvSplineWeightKey>();
        // The key's weight count is the number of targets, 2, and the weight index has to stay
        // below it. With k % 2 the three keys drive weights 0, 1 and 0.
        key->mWeightCount = 2;
        key->mTime = times[k];
        key->mWeightIndex = k % 2;
        key->mValue = times[k];
        key->mC = 1.0f;
        key->mD = times[k];
        morph.mKeys.push_back(std::move(key));
    }
    // The controller's range is set to the span of the keys, from time 0 to time 2. The larger
    // seed below raises the maximum to 199 for the same reason.
    morph.mController.minimum = 0.0f;
    morph.mController.maximum = 2.0f;
    KvBinaryWriter w;
    morph.Write(w);
    SeedWrite("morph_geometry", "flap", w);
    // Many keys over the two small targets, so the count is checked against the key's true size.
    morph.mKeys.clear();
    // The mesh and the targets stay as they were, so the two seeds differ in the keys and the
    // controller's end. Two hundred keys at times 0 to 199 far outnumber the three positions and
    // the two targets.
    for (uint32_t k = 0; k < 200; ++k) {
        auto key = std::make_unique<KvSplineWeightKey>();
        key->mWeightCount = 2;
        key->mTime = static_cast<float>(k);
        key->mWeightIndex = k % 2;
        key->mValue = static_cast<float>(k);
        key->mC = 1.0f;
        key->mD = static_cast<float>(k);
        morph.mKeys.push_back(std::move(key));
    }
    morph.mController.maximum = 199.0f;
    KvBinaryWriter many;
    morph.Write(many);
    SeedWrite("morph_geometry", "many_keys", many);
    KvBinaryWriter empty;
    KvMorphGeometryObject plain;
    // The targets are cleared by hand so that this seed has none, whatever a new object starts
    // with.
    plain.mTargets.clear();
    plain.Write(empty);
    SeedWrite("morph_geometry", "empty", empty);
}

// An emitter of each drawable kind with every affector kind, as model files carry it.
std::unique_ptr<ParticleSystem> SeedEmitter(uint32_t kind, uint32_t drawMode, const std::string& text) {
    // One emitter serves the chunk, the state and the effect seeds, so a change here reaches all
    // three. The kind decides what is drawn and the draw mode is passed through; the other numbers
    // are shared, with a window, an emission end and a controller range of 2 that agree with each
    // other.
    auto system = std::make_unique<ParticleSystem>();
    system->mDrawableKind = kind;
    system->mDrawMode = drawMode;
    system->mController.minimum = 0.0f;
    system->mController.maximum = 2.0f;
    system->mController.kind = FloatController::kKindWrap;
    system->mWindowEnd = 2.0f;
    system->mEmissionEnd = 2.0f;
    system->mBaseLife = 1.0f;
    system->mLifeVariation = 0.25f;
    system->mBaseSize = 0.1f;
    system->mSizeShrinkTime = 0.2f;
    system->mBaseSpeed = 2.0f;
    system->mSpeedVariation = 0.5f;
    system->mSpinPeriod = 0.5f;
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->mJitterEnabled = 1;
    system->SetDirection(0.0f, 0.0f, 1.0f);
    system->mParameterText = text;
    // The text is both stored and applied. Storing it gives a writer the words to put out;
    // applying it sets the values those words name. Doing one without the other would leave the
    // emitter's text and its settings apart.
    system->ApplyParameterText(text);
    // Model emitters get room for 2 particles and the others for 12. The 2 matches the two model
    // entries made below, each of which owns a small node.
    system->SetCapacity(kind == ParticleSystem::kKindModel ? 2 : 12);
    if (kind == ParticleSystem::kKindPointList || kind == ParticleSystem::kKindMesh) {
        system->mTextureName = "white.kvb";
    }
    if (kind == ParticleSystem::kKindModel) {
        system->mModelEntries.resize(2);
        for (ParticleSpawnRecord& entry : system->mModelEntries) {
            entry.mAxis = kVector3UnitZ;
            entry.mDirection = kVector3UnitZ;
            entry.mModel = std::make_unique<KvNode>();
            entry.mModel->mName = "puff";
        }
    }
    for (uint32_t code = 0; code <= ParticleFieldForce2::kStreamCode; ++code) {
        // The factory's result is used at once without a check, so each code from 0 up to
        // ParticleFieldForce2::kStreamCode has to give an affector. A new kind inside that range
        // needs a case in MakeParticleAffector before this loop can reach it.
        std::unique_ptr<ParticleAffector> affector = MakeParticleAffector(code);
        affector->mStreamed = 1;
        // A constant force gets a strength and a direction of its own here. The cast finds it
        // among the codes without naming its number, and the other affectors keep what their
        // constructors gave them.
        if (auto* gravity = dynamic_cast<ParticleConstantForce*>(affector.get())) {
            gravity->mStrength = 9.8f;
            gravity->mDirection = kVector3UnitZ;
        }
        // The collider codes form one unbroken range, from ParticleAffectorType3 to
        // ParticleWorldCollider. Codes on either side of it are forces. Both calls take the raw
        // pointer from release, so the emitter has to own the affector from then on.
        const bool collider =
            code >= ParticleAffectorType3::kTypeCode && code <= ParticleWorldCollider::kTypeCode;
        collider ? system->AddCollider(affector.release()) : system->AddForce(affector.release());
    }
    // The declared counts are read from the finished lists. Setting them before the loop, or by
    // hand, would let them drift from the affectors that are really there.
    system->mDeclaredForceCount = static_cast<uint32_t>(system->GetForces().size());
    system->mDeclaredColliderCount = static_cast<uint32_t>(system->GetColliders().size());
    return system;
}

// Model file chunks of each kind at the versions with and without parameter text; the first
// byte is the version.
void SeedParticleChunk() {
    // The version is used twice: it tells the writer which layout to use and it becomes the seed's
    // first byte. The sprites-v2 file therefore starts with the byte 2 and goes on in the layout
    // of version 2.
    const auto seed = [](const char* name, uint32_t version, const ParticleSystem& system) {
        KvBinaryWriter w;
        system.WriteToModelFile(w, version);
        SeedWrite("particle_chunk", name, w, std::string(1, static_cast<char>(version)));
    };
    const std::string ramps = "colorRed=1\ncolorGreen=0.5\ncolorStartAlpha=0\nalphaIn=0.25\nalphaOut=0.5\n";
    seed("sprites", 5, *SeedEmitter(ParticleSystem::kKindPointList, 0, ramps));
    seed("sprites-v2", 2, *SeedEmitter(ParticleSystem::kKindPointList, 0, ""));
    seed("trail", 5,
         *SeedEmitter(ParticleSystem::kKindPointList, 4, "trailMultiplier=1\ntrailDirectionChaos=0.5\n"));
    // The parameter text stops after "colorOut=", a name with no value behind it, so this seed
    // takes the text parser to the end of its input in the middle of a setting.
    seed("triangles", 3, *SeedEmitter(ParticleSystem::kKindMesh, 0, "trailInheritParentSpeed=7\ncolorOut="));
    seed("models", 5, *SeedEmitter(ParticleSystem::kKindModel, 0, ""));
}

// Save streams of emitters of each kind caught mid-flight.
void SeedParticleState() {
    // Gives the emitter the drawable its kind needs, runs it for a few frames and then writes it.
    // The drawable comes first because the frames fill it. The emitters are temporaries passed by
    // reference, which live until the call is over.
    const auto seed = [](const char* name, ParticleSystem& system) {
        if (system.mDrawableKind == ParticleSystem::kKindPointList) {
            auto points = std::make_unique<KvPointList>();
            // A trail keeps more points than it has particles, so its list is sized by the trail
            // capacity. A plain sprite emitter needs one point for each particle, 12 here.
            points->SetPointCount(system.IsTrailMode() ? system.mTrailCapacity : system.mCapacity);
            system.SetPointList(std::move(points));
        } else if (system.mDrawableKind == ParticleSystem::kKindMesh) {
            auto mesh = std::make_unique<KvEffectMesh>();
            // Each particle is a triangle with three vertices of its own: a capacity of 12 gives
            // 36 vertices and 12 triangles.
            mesh->SetVertexCount(3 * system.mCapacity);
            mesh->SetTriangleCount(system.mCapacity);
            system.SetEffectMesh(std::move(mesh));
        } else {
            // A model emitter draws through its spawn records. Each one is placed one unit above
            // the last and given an empty node as its model, and the record count is set to match
            // once all of them are filled.
            for (uint32_t i = 0; i < system.mCapacity; ++i) {
                system.SetSpawnRecord(i, KvVector3(0.0f, 0.0f, static_cast<float>(i)), kVector3UnitZ, 0.5f,
                                      kVector3UnitZ, 1.0f, 0.0f, 0.0f, 0.0f);
                system.mSpawnRecords[i].mModel = std::make_unique<KvNode>();
            }
            system.mSpawnRecordCount = system.mCapacity;
        }
        system.UpdateWorld();
        // Twelve frames at thirty a second take the controller from 0 to 11/30, about 0.37 of a
        // second. That is well inside the window of 2, so the emitter is written while it is still
        // emitting.
        for (int frame = 0; frame < 12; ++frame) {
            system.mController.Apply(static_cast<float>(frame) / 30.0f);
        }
        KvBinaryWriter w;
        system.Write(w);
        SeedWrite("particle_state", name, w);
    };
    seed("sprites", *SeedEmitter(ParticleSystem::kKindPointList, 0, "colorRed=0.5\nalphaOut=0.5\n"));
    seed("trail", *SeedEmitter(ParticleSystem::kKindPointList, 4, "trailMultiplier=2\n"));
    seed("triangles", *SeedEmitter(ParticleSystem::kKindMesh, 0, ""));
    seed("models", *SeedEmitter(ParticleSystem::kKindModel, 0, ""));
}

// Every particle class of the catalogue plays a copy of one small sprite emitter.
void SeedParticlePrototypes(EffectManager& catalogue) {
    // The reader and the copier tell a node how to handle a particle system among its children.
    // They are registered before any model is handed over because, as the emitters hang under
    // plain nodes, copying such a model has to copy the emitter as well.
    KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
    KvNode::SetChildCopier(ParticleSystem::kTypeCode, &ParticleSystem::CopyNodeChild);
    catalogue.LoadSharedResources();
    for (uint32_t i = 0; i < catalogue.GetParticleEffects().GetClassCount(); ++i) {
        // The catalogue gets a node with the emitter as its child. The transform is updated before
        // the node is handed over, so that the shared model has a settled placement when effects
        // copy it.
        auto root = std::make_unique<KvNode>();
        root->AddChild(SeedEmitter(ParticleSystem::kKindPointList, 0, "colorRed=0.5\n"));
        root->UpdateTransform();
        catalogue.SetSharedModel(ParticleEffectModelIndex(i), std::move(root));
    }
}

// Three live instances of the catalogue (a decal, a kept particle effect and a projectile light)
// and a disabled one left out; the empty set; and the effects manager's section with rain over
// the same instances, with snow, and with nothing. Then particle effects before their start: a
// trail under a node that will not be found, a faded class, a delayed gravity class.
void SeedEffects() {
    // The fast square root works from tables that have to be filled first. It is done here, ahead
    // of the decals, lights and particles whose maths may use them.
    InitFastSqrtTables();
    // The hook stays set while the instance sets and the save sections are built, since decals,
    // boxes and emitters carry materials. The debris step sets it again and clears it at its end,
    // and the marked trees below set it once more for themselves.
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    // Fills a catalogue with one set of effects, used both for the bare instance list and for the
    // rain section below. The classes are registered first, then the particle models, because
    // creating an effect looks its class up.
    const auto fill = [](EffectManager& catalogue) {
        catalogue.RegisterAll();
        SeedParticlePrototypes(catalogue);
        catalogue.CreateDecal(2, DecalArgs());
        catalogue.CreateParticleEffect(7, ParticleEffectArgs())->mKeep = 1;
        catalogue.CreateProjectileLight(1, ProjectileLightArgs());
        catalogue.CreateParticleEffect(3, ParticleEffectArgs())->SetEnabled(0);
    };
    EffectManager catalogue;
    fill(catalogue);
    KvBinaryWriter three;
    catalogue.WriteInstances(three);
    SeedWrite("effect_instances", "three", three);
    // A billboard waiting to show, a tracer on its way with its quad built and a decal with its
    // mesh.
    EffectManager families;
    families.RegisterAll();
    BillboardArgs billboard;
    billboard.mPosition = KvVector3(1.0f, 2.0f, 3.0f);
    billboard.mDelay = 500.0f;
    // The billboard has a delay of 500 and the updates below stop at 100, so it is written while
    // it still waits.
    families.CreateBillboard(7, billboard)->SetEnabled(1);
    ProjectileEffectArgs tracer;
    tracer.mEnd = KvVector3(100.0f, 0.0f, 0.0f);
    tracer.mSpeed = 150.0f;
    families.CreateProjectileEffect(0, tracer)->SetEnabled(1);
    // A scorch that clipped a box's worth of a room.
    auto* scorch = static_cast<DecalInstance*>(families.CreateDecal(2, DecalArgs()));
    // The mesh and the room are put in by hand, as no room is loaded here that the decal could be
    // clipped against. A small box stands in for the clipped surface.
    scorch->mDecalMesh = std::make_unique<KvGeometryObject>();
    scorch->mDecalMesh->BuildBox(0.5f, 0.5f, 0.5f);
    scorch->mRoomIndex = 0;
    // Two updates are needed: the first, at time 0, gives the instances a starting point, and the
    // second moves them on by 100. The same pair of steps is used for the lights further down.
    families.Update(0.0f, nullptr);
    families.Update(100.0f, nullptr);
    KvBinaryWriter familyRecords;
    families.WriteInstances(familyRecords);
    SeedWrite("effect_instances", "families", familyRecords);
    // A spotlight, a light travelling between two points and a lamp halo, each placed once.
    EffectManager lights;
    lights.RegisterAll();
    LightArgs lamp;
    lamp.mPosition = KvVector3(0.0f, 0.0f, 4.0f);
    lamp.mWidth = lamp.mHeight = 4.0f;
    lamp.mNearDistance = 0.1f;
    lamp.mFarDistance = 20.0f;
    lights.CreateLight(3, lamp);
    ProjectileLightArgs flight;
    flight.mEnd = KvVector3(50.0f, 0.0f, 0.0f);
    const float flightValues[9] = {0.0f, 0.0f, 0.0f, 20.0f, 20.0f, 1.0f, 100.0f, 0.0f, 100.0f};
    // The nine values are copied as one block, so their places in the list matter. Their number
    // has to match the array inside the arguments.
    std::copy(flightValues, flightValues + 9, flight.mValues);
    lights.CreateProjectileLight(0, flight);
    LightHaloArgs halo;
    halo.mPosition = KvVector3(0.0f, 0.0f, 4.0f);
    halo.mDirection = KvVector3(0.0f, 0.0f, -1.0f);
    halo.mMaxSize = 2.0f;
    lights.CreateLightHalo(1, halo);
    lights.Update(0.0f, nullptr);
    lights.Update(100.0f, nullptr);
    KvBinaryWriter lightRecords;
    lights.WriteInstances(lightRecords);
    SeedWrite("effect_instances", "lights", lightRecords);
    EffectManager plain;
    plain.RegisterAll();
    KvBinaryWriter empty;
    plain.WriteInstances(empty);
    SeedWrite("effect_instances", "empty", empty);
    EffectManager playing;
    playing.RegisterAll();
    SeedParticlePrototypes(playing);
    KvNode owner;
    // The owner is given an id and announced to the manager before the effect that names it is
    // created. It is a local node, declared after the manager, and it stays alive until the
    // instances have been written.
    owner.mEffectOwnerId = 3;
    playing.AddOwner(&owner);
    ParticleEffectArgs particles;
    particles.mDirection = KvVector3(0.0f, 0.0f, 1.0f);
    particles.mOwner = &owner;
    playing.CreateParticleEffect(19, particles);
    // The same arguments are used three times and build up. The owner is dropped after the first
    // effect; the lifetime of 2000 with fades of 500 at both ends is set for the second and is
    // still there for the third, which adds a delay of 300.
    particles.mOwner = nullptr;
    particles.mLifetime = 2000.0f;
    particles.mFadeIn = 500.0f;
    particles.mFadeOut = 500.0f;
    playing.CreateParticleEffect(4, particles);
    particles.mDelay = 300.0f;
    playing.CreateParticleEffect(27, particles);
    KvBinaryWriter midFlight;
    playing.WriteInstances(midFlight);
    SeedWrite("effect_instances", "particles", midFlight);
    // A held colour fade halfway from white to black, after a fade that will end itself.
    EffectManager fading;
    fading.RegisterAll();
    // The fades are made straight from their pool instead of through a Create call, so their
    // fields can be set one by one before the first update.
    ColorFadeInstance* held = fading.GetPool<ColorFadeInstance>().Create();
    held->mEndColor = KvColor(0.0f, 0.0f, 0.0f, 0.5f);
    held->mEndValue = 0.0f;
    held->mHold = 1;
    held->mNodeId = 7;
    ColorFadeInstance* brief = fading.GetPool<ColorFadeInstance>().Create();
    // A delay of 100 and a duration of 200 end at 300, before the second update at 500. The held
    // fade has no such end of its own.
    brief->mDelay = 100.0f;
    brief->mDuration = 200.0f;
    fading.Update(0.0f, nullptr);
    fading.Update(500.0f, nullptr);
    // This fade is added after the last update, so it goes into the seed untouched by time, and
    // with a duration of zero.
    fading.GetPool<ColorFadeInstance>().Create()->mDuration = 0.0f;
    KvBinaryWriter fades;
    fading.WriteInstances(fades);
    SeedWrite("effect_instances", "color_fades", fades);
    // Two batched boxes (one batch), a streak with its ribbon built a quarter into its pass and one
    // still in its delay.
    EffectManager shaped;
    shaped.RegisterAll();
    for (const float x : {0.0f, 2.0f}) {
        auto box = std::make_unique<KvGeometryObject>();
        box->BuildBox(0.5f, 0.5f, 0.5f);
        box->mLocalPosition = KvVector3(x, 0.0f, 0.0f);
        // The transform is updated after the box is moved and before it is handed over, so the
        // move of 0 or 2 along x is part of its placement when the model takes it in.
        box->UpdateTransform();
        BatchedModelInstance* model = shaped.GetPool<BatchedModelInstance>().Create();
        model->mObjectAId = 2;
        model->SetModel(std::move(box));
    }
    // At the last update, time 250, the first streak is a quarter through its duration of 1000.
    // The second has a delay of 5000 and has not begun, so the seed holds a streak with a ribbon
    // and one without.
    for (const float delay : {0.0f, 5000.0f}) {
        StreakInstance* streak = shaped.GetPool<StreakInstance>().Create();
        streak->mFixedA = KvVector3(0.0f, 0.0f, 1.0f);
        streak->mFixedB = KvVector3(4.0f, 0.0f, 1.0f);
        streak->mDuration = 1000.0f;
        streak->mDelay = delay;
        streak->mHold = 1;
    }
    shaped.Update(0.0f, nullptr);
    shaped.Update(250.0f, nullptr);
    KvBinaryWriter shapes;
    shaped.WriteInstances(shapes);
    SeedWrite("effect_instances", "streaks_and_models", shapes);
    // A box shattering: one shatter a second into its flight, one still in its delay (its prepared
    // node written), both of one look.
    EffectManager breaking;
    breaking.RegisterAll();
    // The crate is a local node that both shatters read through a plain pointer, so it has to
    // outlive the two calls below. The box belongs to the crate once it has been added.
    KvNode crate;
    {
        auto box = std::make_unique<KvGeometryObject>();
        box->BuildBox(0.5f, 0.5f, 0.5f);
        crate.AddChild(std::move(box));
    }
    // The updates end at 1000. The shatter without a delay has been flying since 0, while the one
    // with a delay of 3000 is still to come.
    for (const float delay : {0.0f, 3000.0f}) {
        ModelShatterArgs args;
        args.mModel = &crate;
        args.mPosition = KvVector3(2.0f, 0.0f, 1.0f);
        args.mDelay = delay;
        breaking.CreateModelShatter(0, args);
    }
    breaking.Update(0.0f, nullptr);
    breaking.Update(1000.0f, nullptr);
    KvBinaryWriter shatters;
    breaking.WriteInstances(shatters);
    SeedWrite("effect_instances", "shatters", shatters);

    // Value 1 is written as "rain", 2 as "snow" and 0 as "clear". Only the rain section also holds
    // effect instances; the other two register the classes and leave the catalogue without
    // instances.
    for (const int32_t weather : {1, 2, 0}) {
        OruEffectsMgr effects;
        if (weather == 1) {
            fill(effects.GetEffectManager());
        } else {
            effects.GetEffectManager().RegisterAll();
        }
        effects.SetNodeIdCounter(5);
        effects.SetWeather(weather);
        effects.SetWeatherLevel(1);
        KvBinaryWriter out;
        effects.Write(out);
        SeedWrite("effects_save", weather == 1 ? "rain" : weather == 2 ? "snow" : "clear", out);
    }
    {
        // Two pieces of the target's model in flight, and one of a model it does not have.
        gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
        // The renderer is declared before the effects manager, so it is destroyed after it. Both
        // model names are known to this renderer, while the fuzz target knows just the first,
        // which is why the third launch below uses the other name.
        FzLayerRenderer renderer;
        gKvRenderer = &renderer;
        FzAddCubeModel(renderer, "rock.qob");
        FzAddCubeModel(renderer, "other.qob");
        OruEffectsMgr effects;
        effects.GetEffectManager().RegisterAll();
        effects.LoadResources();
        effects.LaunchDebris(KvString("rock.qob"), nullptr, KvVector3(1, 2, 3), KvVector3(0, 1, 2));
        effects.LaunchDebris(KvString("rock.qob"), nullptr, KvVector3(-1, 0, 5), KvVector3());
        effects.LaunchDebris(KvString("other.qob"), nullptr, KvVector3(0, 0, 1), KvVector3(1, 0, 0));
        effects.Update(nullptr);
        KvBinaryWriter out;
        effects.Write(out);
        SeedWrite("effects_save", "debris", out);
        // The effects are reset while the renderer and the material hook are still in place. The
        // globals are cleared afterwards, so nothing set up in this block stays behind for the
        // next one.
        effects.Reset(false, true);
        gKvRenderer = nullptr;
        gKvMakeSceneMaterial = nullptr;
    }
    // Rain and snow as a save holds them, the second with frames after it.
    for (const int32_t kind : {WeatherEffect::kRain, WeatherEffect::kSnow}) {
        KvBinaryWriter out;
        out.WriteI32(kind);
        out.WriteI32(kind == WeatherEffect::kRain ? 1000 : 2500);
        out.WriteI32(kind == WeatherEffect::kRain ? 4000 : 833);
        for (const uint8_t level : {uint8_t{1}, uint8_t{3}, uint8_t{9}}) {
            out.WriteU8(level);
            out.WriteF32(2.0f * level);
            out.WriteF32(-1.0f);
            out.WriteF32(0.5f);
        }
        SeedWrite("weather", kind == WeatherEffect::kRain ? "rain" : "snow", out);
    }

    // The fixed tree bare, and with holes on the room and the door, a run-time sub-mesh on each
    // model and owner ids.
    FzNodeEffectState state;
    IOruStateMgr* previous = gIOruStateMgr;
    gIOruStateMgr = &state;
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    for (const bool marked : {false, true}) {
        OruEffectsMgr effects;
        effects.LoadResources();
        std::unique_ptr<KvNode> tree = FzNodeEffectTree();
        if (marked) {
            // Child 1 of the fixed tree is the door. One hole is placed on the whole tree and one
            // on the door, so effect state is found at both depths.
            auto* door = static_cast<KvNode*>(tree->GetChild(1));
            effects.PlaceBulletHole(KvVector3(1, 2, 3), KvVector3(0, 0, 1), 0, tree.get());
            effects.PlaceBulletHole(KvVector3(0, 0.5f, 1), KvVector3(-1, 0, 0), 18, door);
            for (KvNode* node : {tree.get(), door}) {
                KvGeometryObject* model = node->FindFirstDrawable(0);
                auto decal = std::make_unique<KvSubMesh>();
                decal->SetCornerCount(3);
                for (uint32_t k = 0; k < 3; ++k) {
                    // The corners point at vertices 2, 1 and 0, the reverse of their own order.
                    // The decal mark then sets this sub-mesh apart from those the model was built
                    // with.
                    decal->SetVertexIndex(k, 2 - k);
                }
                decal->AddTriangle(0, 1, 2);
                decal->SetDecalMark(true);
                model->mSubMeshes.push_back(std::move(decal));
            }
            // The ids are handed out once the holes and the extra sub-meshes are in place, and
            // only for the marked tree. The bare tree is written without them.
            effects.AssignOwnerIds(tree.get());
        }
        KvBinaryWriter out;
        effects.WriteNodeEffectState(out, tree.get());
        SeedWrite("node_effect_state", marked ? "holes" : "bare", out);
        // The tree goes before the effects manager is reset, so the reset runs when the marked
        // nodes no longer exist.
        tree.reset();
        effects.Reset(false, true);
    }
    gKvMakeSceneMaterial = nullptr;
    gIOruStateMgr = previous;
}

// A pane cracked by a shot, the same with a second hit, and one thrown out by a blast; and the
// effects manager's section holding the first.
void SeedGlassCracks() {
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    const KvVector3 hit(0.0f, 0.3f, -0.2f);
    const KvVector3 shot(-1.0f, 0.0f, 0.0f);
    const KvVector3 blast(-1.0f, 0.0f, 0.0f);
    for (const char* name : {"hit", "two_hits", "blast"}) {
        std::unique_ptr<TsGlassPane> pane = TsGlassPane::Rectangle(2.0f, 2.0f);
        // Every crack gets a new pane, so a crack made for one seed cannot affect the next.
        GlassCrack crack;
        const bool blasted = std::string(name) == "blast";
        // The blast differs from the hit in two arguments: a force of 1 in place of 0, and its own
        // vector in place of the hit point. If the pane does not crack, the seed is left out with
        // a message and the others are still made.
        if (!crack.Create(3, pane->mPane, nullptr, blasted ? 1.0f : 0.0f, 0.2f, blasted ? &blast : &hit,
                          &shot)) {
            std::fprintf(stderr, "make_seeds: the seed pane did not crack\n");
            continue;
        }
        if (std::string(name) == "two_hits") {
            crack.AddHit(KvVector3(0.0f, -0.6f, 0.5f), shot, 0.1f);
        }
        // The update comes after the optional second hit, so the state written includes both hits
        // for the seed with two.
        crack.Update();
        KvBinaryWriter out;
        crack.Write(out);
        SeedWrite("glass_crack", name, out);
    }
    {
        std::unique_ptr<TsGlassPane> pane = TsGlassPane::Rectangle(2.0f, 2.0f);
        OruEffectsMgr effects;
        effects.GetEffectManager().RegisterAll();
        // Here the crack is made through the manager on the pane's node, so it is written as part
        // of the manager's whole section and not as a record of its own.
        effects.CreateGlassCrack(&pane->mNode, 3, nullptr, 0.0f, 0.1f, hit, shot);
        KvBinaryWriter out;
        effects.Write(out);
        SeedWrite("effects_save", "crack", out);
    }
    gKvMakeSceneMaterial = nullptr;
}

// A lamp and a projector in their binary forms (after the form byte 0 or 1), and their model-file
// records (2 or 3) naming sub-meshes of the fuzz target's crate and a model it cannot have.
void SeedLights() {
    KvLight lamp;
    lamp.mName = "lamp";
    lamp.mKind = KvLight::kSpot;
    KvBinaryWriter w;
    lamp.Write(w);
    SeedWrite("light", "lamp", w, std::string(1, '\0'));
    KvProjectorLight torch;
    torch.mName = "torch";
    torch.mMode = KvProjectorLight::kRadial;
    KvBinaryWriter p;
    torch.Write(p);
    SeedWrite("light", "torch", p, std::string(1, '\1'));
    KvBinaryWriter record;
    // The twelve floats are an identity rotation of three rows followed by the position (2, 3, 4).
    // The record is built by hand, so its order has to follow the reader's.
    for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 2.0f, 3.0f, 4.0f}) {
        record.WriteF32(f);
    }
    record.WriteU32(KvLight::kPoint);
    for (int i = 0; i < 12; ++i) {
        record.WriteF32(0.5f);
    }
    for (float f : {1.0f, 0.0f, 0.0f, 0.0f, 25.0f}) {
        record.WriteF32(f);
    }
    record.WriteU8(0);
    // Two entries follow, each a model's file name and a number. The first names the crate that
    // the target has; the second names a model it does not, which takes the lookup down its other
    // path.
    record.WriteU32(2);
    WriteKvString(record, KvString("crate.qob"));
    record.WriteU32(1);
    WriteKvString(record, KvString("gone.qob"));
    record.WriteU32(0);
    SeedWrite("light", "model_lamp", record, std::string(1, '\2'));
    // The projector's record begins with all the lamp's fields, so the same writer simply goes on.
    // The model_torch seed is therefore the model_lamp bytes with these words, floats and the
    // texture name behind them, under the choice byte 3.
    for (uint32_t word : {0u, 1u, 1u, 1u}) {
        record.WriteU32(word);
    }
    for (float f : {0.0f, 2.0f, 3.0f}) {
        record.WriteF32(f);
    }
    WriteKvString(record, KvString("flashlight.tga"));
    SeedWrite("light", "model_torch", record, std::string(1, '\3'));
}

// One camera is written twice. The second writing changes just the projection mode and the field
// of view, so the name, the position and the up vector are the same in both seeds.
void SeedCamera() {
    KvCamera camera;
    camera.mName = "eye";
    camera.mLocalPosition = KvVector3(1.0f, 2.0f, 3.0f);
    camera.mLocalUp = KvVector3(0.0f, 0.0f, 1.0f);
    KvBinaryWriter w;
    camera.Write(w);
    SeedWrite("camera", "eye", w);
    camera.mProjectionMode = 1;
    camera.mFieldOfView = 100.0f;
    KvBinaryWriter ortho;
    camera.Write(ortho);
    SeedWrite("camera", "ortho", ortho);
}

// Narrow and wide texts take turns, with an empty one between them, to cover both readers and a
// length of zero. The last text has one letter that fits in a byte, U+00E9, and one that needs
// both bytes of its unit, U+4E2D.
void SeedStrings() {
    KvBinaryWriter w;
    WriteKvString(w, KvString("Alpha Team"));
    WriteKvWString(w, KvWString("Night Raid"));
    WriteKvString(w, KvString());
    WriteKvWString(w, KvWString::KvWStringUnits(u"caf\u00e9 \u4e2d"));
    SeedWrite("string", "texts", w);
}

// Writes the values back to back through the factory, which puts enough in front of each for a
// reader to know its class. All of them belong to this function: each is released as soon as it
// has been written.
void SeedObjects(KvObjectFactory& factory) {
    KvBinaryWriter w;
    // Four floats feed both vector classes. The three-float value takes the first three, so the
    // very large 1e30 turns up in the four-float value alone.
    const float vector[4] = {1.0f, -2.5f, 0.0f, 1e30f};
    KvObject* values[] = {KvBool::CreateWith(true),
                          KvChar::CreateWith(-2),
                          KvUChar::CreateWith(0xAB),
                          KvShort::CreateWith(-2),
                          KvUShort::CreateWith(7),
                          KvInt::CreateWith(-5),
                          KvUInt::CreateWith(9),
                          KvLong::CreateWith(0x01020304),
                          KvULong::CreateWith(1),
                          KvFloat::CreateWith(1.5f),
                          KvFloat3::CreateFromVector(vector),
                          KvFloat4::CreateFromVector(vector)};
    for (KvObject* value : values) {
        factory.WriteObject(value, w);
        value->RemoveRef();
    }
    KvStr* text = KvStr::Create();
    text->mValue = "hello";
    factory.WriteObject(text, w);
    text->RemoveRef();
    SeedWrite("typed_values", "values", w);
    // The wide numbers, a pair of floats and a pointer, which writes no body.
    KvBinaryWriter wide;
    KvFloat2* pair = KvFloat2::Create();
    pair->mValue[0] = 0.25f;
    pair->mValue[1] = -8.0f;
    // The list needs its type spelled out, as the created values are of different classes. The
    // negative 64-bit number has a different byte in every place, so a swapped order would show,
    // and the double is very close to zero.
    for (KvObject* value : std::initializer_list<KvObject*>{KvInt64::CreateWith(-0x0102030405060708LL),
                                                            KvDouble::CreateWith(-1.0e-300), pair,
                                                            KvVoidPtr::CreateWith(nullptr)}) {
        factory.WriteObject(value, wide);
        value->RemoveRef();
    }
    SeedWrite("typed_values", "wide", wide);
}

// Makes a message that carries several parameter types and another message inside it. The caller
// gets the reference from Create and has to release it.
KvGameMessage* SeedMessage() {
    KvGameMessage* message = KvGameMessage::Create(69);
    message->SetTime(12.5f);
    message->AddUShort(200);
    message->AddLong(7);
    message->AddBool(true);
    message->AddStr("soldier");
    message->AddFloat3(1.0f, 2.0f, 3.0f);
    KvGameMessage* inner = KvGameMessage::Create(11);
    inner->AddInt(-1);
    // The inner message goes in with the reference that Create gave, and there is no RemoveRef for
    // it here. Releasing it as well would take away a reference the outer message relies on.
    message->AddParam(inner);
    // The mask has bits 0, 2 and 63 set, so it reaches both ends of the 64-bit field.
    message->SetRecipients(0x8000000000000005ull);
    return message;
}

// The first byte holds the form in its lowest bit and the sender's slot above it. 0x06 is slot 3
// with the bit clear, a packet; 0x01 has the bit set, a body. One message is written both ways, so
// the seeds differ in form and not in content.
void SeedMessages() {
    KvGameMessage* message = SeedMessage();
    KvBinaryWriter packet;
    message->WritePacket(packet);
    SeedWrite("game_message", "packet-from-slot-3", packet, std::string(1, '\x06'));
    KvBinaryWriter body;
    message->Write(body);
    SeedWrite("game_message", "body", body, std::string(1, '\x01'));
    message->RemoveRef();
}

// The clock reads the platform's time source, so a fixed one is put in for the length of this
// function and the former one is put back at the end.
void SeedClock() {
    PlatTimeSource source{};
    source.nanoseconds = &SeedNowNs;
    const PlatTimeSource previous = PlatSetTimeSource(source);
    KvClock clock;
    clock.Reset();
    clock.Update();
    KvBinaryWriter w;
    clock.Write(w);
    // The prefix is a 32-bit number with its low byte first: 10 27 00 00 is 10000, and the 20 4E
    // 00 00 of the paused clock is 20000. The length 4 is given because the two zero bytes would
    // otherwise end the string early.
    SeedWrite("clock", "running", w, std::string("\x10\x27\x00\x00", 4));
    // The same clock goes on from the running seed, so the paused one has the same history and
    // differs by the pause.
    clock.Pause();
    KvBinaryWriter paused;
    clock.Write(paused);
    SeedWrite("clock", "paused", paused, std::string("\x20\x4e\x00\x00", 4));
    PlatSetTimeSource(previous);
}

void SeedStringTables() {
    // Two tables and three keys, one of them twice, as the game's tools write the file.
    KvBinaryWriter w;
    // The texts include numbered places (%0, %1, %9) and a doubled percent sign, and the second
    // table has an empty second list. That gives the formatting code and the counts something
    // unusual to read.
    KvStrMgr::WriteBinary(
        w,
        {{{{KvWString("Start"), 7}, {KvWString("Quit %0 now? %1%%"), 8}}, {KvWString("extra")}},
         {{{KvWString("a"), 0}, {KvWString("b %2 %9"), 0}, {KvWString("c"), 0}}, {}}},
        {{KvWString("MENU_START"), KvWString("Start game")},
         {KvWString("MENU_QUIT"), KvWString("Quit")},
         {KvWString("MENU_START"), KvWString("ignored")}});
    SeedWrite("strings_res", "two-tables", w);
    // The lines end in both CR LF and LF, a hash sign stands inside quotes, and a block comment
    // runs over a line break with a key on the line where it ends. A tokenizer has to treat each
    // of these by its own rule.
    SeedWrite("strings_txt", "keys",
              "TITLE \"Night Raid\"\r\nMENU_START Start\n// a comment\nHASH \"a # b\"\n"
              "/* spans\nlines */ QUIT \"Quit now\"\n");
}

void SeedRecords() {
    // This is the same version, 1.2 b, that the records target sets before it reads. A record of
    // another version stops reading after its base, so if the two places differ these seeds no
    // longer reach the fields behind it.
    OruGameInfoEnvironment& environment = OruGameInfo::Environment();
    environment.mVersionMajor = 1;
    environment.mVersionMinor = 2;
    environment.mVersionLetter = 'b';
    OruPlayerInfo player;
    player.Reset();
    player.mUserName = "Ann";
    KvBinaryWriter p;
    player.Write(p);
    // The target takes the first byte modulo 3 as the kind of record and a third of it, modulo 2,
    // as the saved-game switch. The prefixes 0, 1 and 2 therefore pick the player, the game and
    // the organisation, all with the switch off; 3 to 5 would turn it on.
    SeedWrite("records", "player", p, std::string(1, '\x00'));
    OruGameInfo game;
    KvBinaryWriter g;
    game.Write(g);
    SeedWrite("records", "game", g, std::string(1, '\x01'));
    MPCompanyRecord company;
    company.mName = "Alpha Company";
    company.AddPlatoon(KvString("First Platoon"));
    company.AddEntry(42);
    KvBinaryWriter c;
    company.Write(c);
    SeedWrite("records", "company", c, std::string(1, '\x02'));
    // The platoon with two fire teams, one holding two soldiers.
    MPPlatoonRecord* platoon = company.GetPlatoon(0);
    // The platoon was added above, and the pointer is still tested before use. Just the first of
    // the two teams gets soldiers, so a full list and an empty one stand side by side.
    if (platoon) {
        platoon->AddTeam(KvString("Alpha Team"));
        platoon->AddTeam(KvString("Bravo Team"));
        if (MPTeamRecord* team = platoon->GetTeam(0)) {
            team->AppendSlot(42);
            team->AppendSlot(43);
        }
    }
    // The record is written a second time after the teams are in. The earlier seed was written
    // before them, so both sizes are kept.
    KvBinaryWriter teams;
    company.Write(teams);
    SeedWrite("records", "company-with-teams", teams, std::string(1, '\x02'));

    // The rules section has a target of its own that reads from the first byte, so it goes out
    // without a prefix.
    OruRulesMgr rules;
    KvBinaryWriter r;
    rules.Write(r);
    SeedWrite("rules_state", "fresh", r);
}

// The AI section: an empty registry, and two sides with teams, behaviour chains and a vehicle AI
// of each variant.
void SeedAISection() {
    OruAIMgr empty;
    KvBinaryWriter none;
    empty.Write(none);
    SeedWrite("ai_section", "empty", none);

    // A fire team whose chain nests deep and one whose chain runs long, both within what loads.
    for (const bool deep : {true, false}) {
        // A registry is filled from the top down: the company, the platoon in it, then the team in
        // that. The leading indexes of each call name the parents, so those have to exist first.
        // The other registries in this function follow the same order.
        OruAIMgr chains;
        chains.AddCompanyAI(0, KvString("Chains"));
        chains.AddPlatoonAI(0, 0, KvString("Platoon"));
        AIFireTeam* holder = chains.AddFireTeamAI(0, 0, 0, KvString("Team"), true);
        AIBehaviorStack* stack = holder->GetBehaviors();
        for (int i = 0; i < 200; ++i) {
            auto* next = new AIBehavior();
            // Each of the 200 links carries a small behaviour of its own as its first child, so a
            // link is a node with content and not an empty shell.
            next->mChildren->PushFront(new FleeBehavior());
            stack->PushBack(next);
            // This step alone makes the two shapes differ. Moving on to the new link's children
            // puts the next link inside it, 200 levels down; staying on the same stack puts all
            // 200 side by side.
            if (deep) {
                stack = next->mChildren;
            }
        }
        KvBinaryWriter out;
        chains.Write(out);
        SeedWrite("ai_section", deep ? "deep_chain" : "long_chain", out);
    }

    OruAIMgr ai;
    ai.AddCompanyAI(0, KvString("Alpha Company"));
    ai.AddCompanyAI(1, KvString("Opposing Force"));
    ai.AddPlatoonAI(0, 0, KvString("First Platoon"));
    AIFireTeam* team = ai.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    ai.AddSoldierAI(0, 0, 0, 0, KvString("Team Leader"), 7);
    ai.AddSoldierAI(0, 0, 0, 1, KvString("Rifleman"), 8);
    auto* path = new TeamPathBehavior();
    path->mWaypoints = {KvVector3(1.0f, 2.0f, 0.0f), KvVector3(3.0f, 4.0f, 0.0f)};
    path->mPingPong = 1;
    auto* container = new AIBehavior();
    container->mChildren->PushBack(new FleeBehavior());
    // The location behaviour comes from the registry while the others are made with new. It is
    // placed inside a container and the path is placed beside it, so the team has both a nested
    // behaviour and a plain one.
    container->mChildren->PushBack(ai.GetLocationBehavior());
    team->GetBehaviors()->PushBack(container);
    team->GetBehaviors()->PushBack(path);
    // The truck patrols two waypoints: a location behaviour on its stack and the list kept.
    if (AIVehicle* truck = ai.AddVehicleAI(1, 0, KvString("truck"), 40)) {
        truck->BeginWaypoints(false);
        truck->AddWaypoint(KvVector3(10.0f, 0.0f, 0.0f));
        truck->AddWaypoint(KvVector3(20.0f, 5.0f, 0.0f));
        truck->EndWaypoints();
    }
    ai.AddVehicleAIOfKind5(1, 1, KvString("heli"), 41);
    KvBinaryWriter tree;
    ai.Write(tree);
    SeedWrite("ai_section", "two_sides", tree);

    // The destroy-target orders of a team, its soldier and a truck, and a vehicle gunner's record.
    OruAIMgr orders;
    orders.AddCompanyAI(0, KvString("Alpha Company"));
    orders.AddPlatoonAI(0, 0, KvString("First Platoon"));
    AIFireTeam* attackers = orders.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    auto* teamOrder = new DestroyTargetBehavior();
    // The team, the soldier and the truck all name the same target. The two individual orders are
    // then put into the aiming state, so they are saved in the middle of their work and not at its
    // start.
    teamOrder->mTargetName = KvString("Target Truck");
    attackers->GetBehaviors()->PushBack(teamOrder);
    if (AISoldier* carrier = orders.AddSoldierAI(0, 0, 0, 0, KvString("Breacher"), 7)) {
        auto* share = new HumanDestroyTargetBehavior();
        share->mTargetName = KvString("Target Truck");
        share->mState = HumanDestroyTargetBehavior::kAiming;
        carrier->GetBehaviors()->PushBack(share);
    }
    if (AIVehicle* gunTruck = orders.AddVehicleAI(0, 0, KvString("Gun Truck"), 40)) {
        auto* fire = new VehicleDestroyTargetBehavior();
        fire->mTargetName = KvString("Target Truck");
        fire->mState = VehicleDestroyTargetBehavior::kAiming;
        gunTruck->GetBehaviors()->PushBack(fire);
        auto* gunner = new VehicleEngageThreatBehavior();
        gunner->mState = VehicleEngageThreatBehavior::kBurst;
        gunner->mAimError = -0.3f;
        gunTruck->GetBehaviors()->PushBack(gunner);
    }
    KvBinaryWriter destroy;
    orders.Write(destroy);
    SeedWrite("ai_section", "destroy_orders", destroy);

    // A soldier's chain of the behaviours with fields of their own: a following hostage with his
    // follow, a captive, a ride, an escape from being stuck and a surrender.
    OruAIMgr prisoners;
    prisoners.AddCompanyAI(0, KvString("Alpha Company"));
    prisoners.AddPlatoonAI(0, 0, KvString("First Platoon"));
    prisoners.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    AISoldier* held = prisoners.AddSoldierAI(0, 0, 0, 0, KvString("Hostage"), 7);
    auto* hostage = new HostageBehavior();
    hostage->mState = HostageBehavior::kStateFollowing;
    hostage->mRescuerId = 8;
    MoveInFormationBehavior* follow = prisoners.GetMoveInFormationBehavior();
    // The follow names the same soldier, 8, as the hostage's rescuer; 7 is the hostage himself. It
    // is the hostage behaviour's child, so it is written inside that record and not beside it on
    // the stack.
    follow->mLeaderId = 8;
    hostage->mChildren->PushFront(follow);
    auto* captive = new CaptiveBehavior();
    captive->mState = CaptiveBehavior::kStateWaiting;
    auto* ride = new RideBehavior(KvString("Cargo Truck"), false);
    ride->mPhase = RideBehavior::kPhaseRiding;
    auto* stuck = new StuckBehavior(KvVector3(1.0f, 2.0f, 0.0f));
    stuck->mMove = 3;
    stuck->mMoveTime = 0.5f;
    // The list sets the order in the chain. It is built from already filled behaviours, and the
    // stack takes over their raw pointers, as in the other chains of this function.
    for (AIBehavior* behavior :
         std::initializer_list<AIBehavior*>{hostage, captive, ride, stuck, new FleeBehavior(3, 1)}) {
        held->GetBehaviors()->PushBack(behavior);
    }
    KvBinaryWriter prisonersOut;
    prisoners.Write(prisonersOut);
    SeedWrite("ai_section", "prisoners_and_riders", prisonersOut);

    // A soldier under fire: a run for cover on its way, suppressive fire in mid-sweep, a grenade
    // held for the throw and a charge on its way to be placed.
    OruAIMgr cover;
    cover.AddCompanyAI(0, KvString("Alpha Company"));
    cover.AddPlatoonAI(0, 0, KvString("First Platoon"));
    cover.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    AISoldier* covering = cover.AddSoldierAI(0, 0, 0, 0, KvString("Rifleman"), 9);
    auto* run = new RunForCoverBehavior();
    run->mMoving = true;
    run->mHaveCover = true;
    run->mThreatPos = KvVector3(30.0f, 5.0f, 0.0f);
    run->mCoverPos = KvVector3(6.0f, 5.0f, 0.0f);
    // The run for cover has already begun, so it has a walk under it as a child. The flags above
    // say the same: it is moving and it has its cover.
    run->mChildren->PushFront(cover.GetLocationBehavior());
    auto* suppress = new SuppressBehavior();
    suppress->mState = SuppressBehavior::kSweep;
    suppress->mUsePoint = 1;
    suppress->mPoint = KvVector3(40.0f, 5.0f, 1.0f);
    suppress->mEndTime = 12.0f;
    auto* frag = new FragLocationBehavior();
    frag->mState = FragLocationBehavior::kHoldThrow;
    frag->mTarget = KvVector3(20.0f, 5.0f, 0.0f);
    frag->mTimer = 0.5f;
    auto* charge = new PlaceDemoChargeBehavior();
    charge->mState = PlaceDemoChargeBehavior::kWalk;
    charge->mTarget = KvVector3(4.0f, 3.0f, 0.0f);
    for (AIBehavior* behavior : std::initializer_list<AIBehavior*>{run, suppress, frag, charge}) {
        covering->GetBehaviors()->PushBack(behavior);
    }
    KvBinaryWriter coverOut;
    cover.Write(coverOut);
    SeedWrite("ai_section", "under_fire", coverOut);

    // A soldier in formation behind his point man with a walk round a wall, a watch of a doorway
    // and a probe on its way.
    OruAIMgr watchers;
    watchers.AddCompanyAI(0, KvString("Alpha Company"));
    watchers.AddPlatoonAI(0, 0, KvString("First Platoon"));
    watchers.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    watchers.AddSoldierAI(0, 0, 0, 0, KvString("Point Man"), 10);
    AISoldier* watcher = watchers.AddSoldierAI(0, 0, 0, 1, KvString("Rifleman"), 11);
    MoveInFormationBehavior* keep = watchers.GetMoveInFormationBehavior();
    // The leader is id 10, the point man added just before. The walk round the wall hangs under
    // the formation behaviour as its child, and the probe below has a walk of its own in the same
    // way.
    keep->mLeaderId = 10;
    keep->mBlockedTime = 0.25f;
    keep->mChildren->PushFront(watchers.GetLocationBehavior());
    CoverAreaBehavior* doorway = watchers.GetCoverAreaBehavior();
    doorway->mStarted = 1;
    doorway->mPoint = KvVector3(30.0f, 5.0f, 1.1f);
    // The angle is in radians: 0.785398 is a quarter of pi, 45 degrees. The sights time of 14
    // comes before the end time of 20.
    doorway->mConeAngle = 0.785398f;
    doorway->mEndTime = 20.0f;
    doorway->mSightsTime = 14.0f;
    auto* probe = new ProbeBehavior();
    probe->mStarted = 1;
    probe->mTarget = KvVector3(25.0f, 5.0f, 0.0f);
    probe->mStance = 1;
    probe->mDistance = 4.0f;
    probe->mChildren->PushFront(watchers.GetLocationBehavior());
    for (AIBehavior* behavior : std::initializer_list<AIBehavior*>{keep, doorway, probe}) {
        watcher->GetBehaviors()->PushBack(behavior);
    }
    KvBinaryWriter watchersOut;
    watchers.Write(watchersOut);
    SeedWrite("ai_section", "formation_and_watch", watchersOut);

    // A fire team and a vehicle on mission plans: every plan step with fields of its own, and the
    // zone and escort steps.
    OruAIMgr plans;
    plans.AddCompanyAI(0, KvString("Opposing Force"));
    plans.AddPlatoonAI(0, 0, KvString("Guard Platoon"));
    AIFireTeam* guards = plans.AddFireTeamAI(0, 0, 0, KvString("Guard Team"), true);
    plans.AddSoldierAI(0, 0, 0, 0, KvString("Guard"), 12);
    auto* round = new TeamPathBehavior();
    round->mWaypoints = {KvVector3(20.0f, 20.0f, 0.0f), KvVector3(26.0f, 20.0f, 0.0f)};
    round->mLoop = 1;
    auto* voice = new TeamVoiceBehavior();
    voice->mSoundFile = KvFileName("guard_call.wav");
    auto* boarding = new TeamStateChangeBehavior(TeamStateChangeBehavior::kRide, -1, 1);
    boarding->mName = KvString("Cargo Truck");
    auto* zone = new TeamPatrolZoneBehavior();
    // The zone is given one shape of each kind, a circle and a box, so both forms of the record
    // are in the seed.
    zone->AddCircle(KvVector3(26.0f, 26.0f, 0.0f), 5.0f);
    zone->AddBox(KvVector3(0.0f, 0.0f, 0.0f), KvVector3(4.0f, 4.0f, 2.0f));
    auto* escort = new EscortVehicleBehavior();
    // The escort, the boarding step and the vehicle added below share the name Cargo Truck. The
    // steps refer to the vehicle by that text and not by its id, 40.
    escort->mVehicleName = KvString("Cargo Truck");
    for (AIBehavior* behavior : std::initializer_list<AIBehavior*>{
             round, new DelayBehavior(5.0f), voice, new TeamAnimationBehavior(), boarding, zone,
             new TeamDefendZoneBehavior(), escort, new TeamRestartPlanBehavior(60)}) {
        guards->GetBehaviors()->PushBack(behavior);
    }
    if (AIVehicle* truck = plans.AddVehicleAI(0, 0, KvString("Cargo Truck"), 40)) {
        auto* speed = new VehicleStateChangeBehavior();
        speed->mKind = VehicleStateChangeBehavior::kSpeed;
        speed->mValue = 3.5f;
        truck->GetBehaviors()->PushBack(speed);
        truck->GetBehaviors()->PushBack(new VehicleRestartPlanBehavior(70));
    }
    KvBinaryWriter plansOut;
    plans.Write(plansOut);
    SeedWrite("ai_section", "plans", plansOut);

    // A fire team in a fight: its engagement over an attack on a building, and the defences and
    // the investigation with fields of their own.
    OruAIMgr fight;
    fight.AddCompanyAI(0, KvString("Alpha Company"));
    fight.AddPlatoonAI(0, 0, KvString("First Platoon"));
    AIFireTeam* fighters = fight.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    fight.AddSoldierAI(0, 0, 0, 0, KvString("Rifleman"), 12);
    auto* engagement = new TeamEngagementBehavior();
    auto* attack = new AttackStructureBehavior();
    // The attack is caught part of the way through, started and in its second search round with
    // one room left. It hangs under the engagement, so the seed has an order with state inside
    // another order.
    attack->mStarted = true;
    attack->mSearchRound = 2;
    attack->mRoomsLeft = 1;
    engagement->mChildren->PushFront(attack);
    auto* building = new DefendStructureBehavior();
    building->mState = 1;
    building->mNextTime = 4.0f;
    auto* look = new TeamInvestigationBehavior();
    look->mTarget = KvVector3(10.0f, 4.0f, 0.0f);
    look->mThrowGrenade = true;
    for (AIBehavior* behavior : std::initializer_list<AIBehavior*>{
             engagement, building, new DefendZoneBehavior(), new DefendVehicleBehavior(), look}) {
        fighters->GetBehaviors()->PushBack(behavior);
    }
    KvBinaryWriter fightOut;
    fight.Write(fightOut);
    SeedWrite("ai_section", "fight", fightOut);

    // A fire team holding, covering, suppressing and moving to a spot, with a soldier in an
    // open fight, engaging a threat and scattering.
    OruAIMgr hold;
    hold.AddCompanyAI(0, KvString("Alpha Company"));
    hold.AddPlatoonAI(0, 0, KvString("First Platoon"));
    AIFireTeam* holders = hold.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    AISoldier* gunner = hold.AddSoldierAI(0, 0, 0, 0, KvString("Gunner"), 12);
    // These behaviours are written as their constructors leave them. The seed is there for the
    // spread of classes; the registries above carry the ones with fields set.
    for (AIBehavior* behavior :
         std::initializer_list<AIBehavior*>{new TeamHoldBehavior(), new TeamCoverBehavior(),
                                            new TeamSuppressBehavior(), new TeamLocationBehavior()}) {
        holders->GetBehaviors()->PushBack(behavior);
    }
    if (gunner) {
        for (AIBehavior* behavior : std::initializer_list<AIBehavior*>{
                 new OpenFightBehavior(), new EngageThreatBehavior(), new ScatterBehavior()}) {
            gunner->GetBehaviors()->PushBack(behavior);
        }
    }
    KvBinaryWriter holdOut;
    hold.Write(holdOut);
    SeedWrite("ai_section", "hold_and_fight", holdOut);

    // A team at a door: opening it, throwing into the room and clearing it, with its soldiers at
    // the door and the two room throws.
    OruAIMgr doors;
    doors.AddCompanyAI(0, KvString("Alpha Company"));
    doors.AddPlatoonAI(0, 0, KvString("First Platoon"));
    AIFireTeam* breachers = doors.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), true);
    auto* doorOpen = new TeamHandleOpeningDoorBehavior();
    doorOpen->mStarted = true;
    // The ids agree across the records: door 40, the opener 8 and the thrower 9, who are added as
    // soldiers further down. Setting the ids before the soldiers exist does no harm, since they
    // are plain numbers at this point.
    doorOpen->mDoorId = 40;
    doorOpen->mDoorTag = 1;
    doorOpen->mOpenerId = 8;
    doorOpen->mPortalName = KvString("d_front");
    auto* doorBang = new TeamDirectOrderToFragBehavior();
    doorBang->mDoorId = 40;
    doorBang->mGrenadeKind = 4;
    doorBang->mThrowerId = 9;
    doorBang->mPortalName = KvString("d_front");
    auto* doorClear = new ClearRoomBehavior();
    doorClear->mFirstId = 8;
    doorClear->mSecondId = 9;
    doorClear->mDoorId = 40;
    doorClear->mPortalName = KvString("d_front");
    for (AIBehavior* behavior : std::initializer_list<AIBehavior*>{doorOpen, doorBang, doorClear}) {
        breachers->GetBehaviors()->PushBack(behavior);
    }
    AISoldier* opener = doors.AddSoldierAI(0, 0, 0, 0, KvString("Opener"), 8);
    AISoldier* thrower = doors.AddSoldierAI(0, 0, 0, 1, KvString("Thrower"), 9);
    auto* doorWork = new OpenSpecifiedDoorBehavior();
    doorWork->mState = OpenSpecifiedDoorBehavior::kApproach;
    doorWork->mDoorId = 40;
    doorWork->mPortalName = KvString("d_front");
    // The soldier at the door is still on his way, so his behaviour has a walk as a child. The
    // flash throw is in its approach as well, while the fragmentation throw has been made and
    // counts down a timer of 2.5.
    doorWork->mChildren->PushFront(doors.GetLocationBehavior());
    opener->GetBehaviors()->PushBack(doorWork);
    auto* doorFlash = new FlashbangRoomBehavior();
    doorFlash->mState = AIRoomThrowBehavior::kApproach;
    doorFlash->mDoorId = 40;
    doorFlash->mPortalName = KvString("d_front");
    auto* doorFrag = new FragRoomBehavior();
    doorFrag->mState = AIRoomThrowBehavior::kAfterThrow;
    doorFrag->mTimer = 2.5f;
    doorFrag->mPortalName = KvString("d_front");
    thrower->GetBehaviors()->PushBack(doorFlash);
    thrower->GetBehaviors()->PushBack(doorFrag);
    KvBinaryWriter doorsOut;
    doors.Write(doorsOut);
    SeedWrite("ai_section", "door_and_room", doorsOut);
}

// The AI section with a platoon's defensive positions and a fire team's threats, alert level,
// leader and investigation.
void SeedAISectionTeams() {
    OruAIMgr ai;
    ai.AddCompanyAI(0, KvString("Opposing Force"));
    AIPlatoon* platoon = ai.AddPlatoonAI(0, 0, KvString("Guard Platoon"));
    AIFireTeam* team = ai.AddFireTeamAI(0, 0, 0, KvString("Guard Team"), true);
    ai.AddSoldierAI(0, 0, 0, 0, KvString("Sentry"), 12);
    ai.AddSoldierAI(0, 0, 0, 1, KvString("Watchman"), 13);
    // The first position is given to soldier 12, who is also set as the team's leader below. The
    // second is left without a soldier, so both a taken and a free position are written.
    platoon->AddPosition(60, KvVector3(6.0f, 0.0f, 4.0f), KvVector3(0.0f, 1.0f, 0.0f), 0.8f, 2, true)
        ->mAssigned = 12;
    platoon->AddPosition(61, KvVector3(9.0f, 2.0f, 4.0f), KvVector3(1.0f, 0.0f, 0.0f), 1.2f, 3, false);
    platoon->mPositionMode = 1;
    team->mAlertLevel = 3;
    team->mLeaderId = 12;
    // The threat is filled in and copied into the team's list. Its point, (20, 5, 0), lies close
    // to the one the team is set to investigate, (18, 4, 0), so the two parts of the record tell
    // one story.
    ThreatRecord threat;
    threat.mObjectId = 30;
    threat.mPosition = KvVector3(20.0f, 5.0f, 0.0f);
    threat.mTime = 12.5f;
    threat.mSeen = 1;
    team->mThreats.push_back(threat);
    team->mInvestigate = true;
    team->mInvestigatePoint = KvVector3(18.0f, 4.0f, 0.0f);
    KvBinaryWriter teams;
    ai.Write(teams);
    SeedWrite("ai_section", "teams", teams);
}

// The AI section with a soldier in the middle of a walk: a trail, a held spot, a remembered
// threat and its formation slot.
void SeedAISectionSoldier() {
    OruAIMgr ai;
    ai.AddCompanyAI(0, KvString("Alpha Company"));
    ai.AddPlatoonAI(0, 0, KvString("First Platoon"));
    ai.AddFireTeamAI(0, 0, 0, KvString("Alpha Team"), false);
    AISoldier* soldier = ai.AddSoldierAI(0, 0, 0, 0, KvString("Point Man"), 7);
    soldier->mFormationSlot = 5;
    // The count has to agree with the entries filled below, 0 to 2. Entry 0 is the point (3, 3,
    // 0), which is also the spot the soldier is holding.
    soldier->mTrailCount = 3;
    soldier->mTrailPoints[0] = KvVector3(3.0f, 3.0f, 0.0f);
    soldier->mTrailPoints[1] = KvVector3(2.0f, 3.0f, 0.0f);
    soldier->mTrailPoints[2] = KvVector3(1.0f, 3.0f, 0.0f);
    soldier->mHoldingSpot = 1;
    soldier->mSpotPoint = KvVector3(3.0f, 3.0f, 0.0f);
    soldier->mThreatId = 30;
    soldier->mThreatPoint = KvVector3(20.0f, 5.0f, 0.0f);
    soldier->mPassPriority = 102;
    KvBinaryWriter out;
    ai.Write(out);
    SeedWrite("ai_section", "soldier", out);
}

// Writes several sections of the same outer shape, one to a seed: the highest id, the number of
// objects, and for each object its id, its class and its body. The first is laid out by hand; the
// others let the objects write their own bodies.
void SeedObjectSection() {
    // Highest id 9, two plain controllers (classes 59 and 67), each with its base stream: the id,
    // the controller name, exposure, side, alert level, awareness list, awareness point, the
    // three flags and the killer.
    KvBinaryWriter w;
    w.WriteI32(9);
    w.WriteI32(2);
    for (int32_t id : {2, 5}) {
        w.WriteI32(id);
        w.WriteU16(id == 2 ? 59 : 67);
        // The id is written twice on purpose. The first, with the class behind it, belongs to the
        // section and says what to create; this one is the first field of the object's own base
        // stream.
        w.WriteI32(id);
        WriteKvString(w, KvString(id == 2 ? "Alpha1" : "truck"));
        w.WriteF32(20.0f);
        // The side is worked out from the id: object 2 is on side 0 and object 5 on side 3.
        w.WriteI32(id - 2);
        w.WriteI32(1);
        w.WriteI32(id);
        w.WriteF32(1.0f);
        w.WriteF32(2.0f);
        w.WriteF32(0.5f);
        w.WriteU8(id == 5 ? 1 : 0);
        w.WriteU8(1);
        w.WriteU8(1);
        w.WriteI32(-1);
    }
    SeedWrite("object_section", "two-objects", w);

    // One breakable scenery object, animating from a named file, and one destroyed.
    KvBinaryWriter d;
    d.WriteI32(9);
    d.WriteI32(2);
    for (int32_t id : {3, 4}) {
        SimDynamic dynamic;
        dynamic.SetId(id);
        // The states have to exist before GetCurrentState is used. The same call stands ahead of
        // the door, the pane, the target, the bird and the spotlight.
        dynamic.EnsureStates();
        dynamic.mHitPoints = 10.0f;
        if (id == 3) {
            dynamic.GetCurrentState()->SetAnimating(true);
            dynamic.mAnimationStartTime = 2.0f;
            dynamic.mCurrentAnimationFile = KvString("gate_open.anm");
        } else {
            // The destroyed object keeps its 10 hit points, which are set for both, so the flag
            // and not the points marks it as destroyed.
            dynamic.mDestroyed = 1;
        }
        d.WriteI32(id);
        d.WriteU16(kClassId_SimDynamic);
        dynamic.Write(d);
    }
    SeedWrite("object_section", "scenery", d);

    KvBinaryWriter o;
    // The highest id is 9 and the door's id is 6. The header's number may be larger than any id in
    // the section, but it has to be no smaller than the largest one.
    o.WriteI32(9);
    o.WriteI32(1);
    SimDoor door;
    door.SetId(6);
    door.EnsureStates();
    door.mOpen = 1;
    o.WriteI32(6);
    o.WriteU16(kClassId_SimDoor);
    door.Write(o);
    SeedWrite("object_section", "door", o);

    // A pane saved while its shards fall.
    KvBinaryWriter g;
    g.WriteI32(9);
    g.WriteI32(1);
    SimGlass glass;
    glass.SetId(8);
    glass.EnsureStates();
    // Both flags are needed for a pane caught between whole and gone: it counts as destroyed, and
    // its shatter is still running.
    glass.mDestroyed = 1;
    glass.mShatterRunning = 1;
    g.WriteI32(8);
    g.WriteU16(kClassId_SimGlass);
    glass.Write(g);
    SeedWrite("object_section", "glass", g);

    // A gun, unmanned and warm.
    KvBinaryWriter m;
    m.WriteI32(11);
    m.WriteI32(1);
    SimGun gun;
    gun.SetId(10);
    gun.mBarrelHeat = 12.5f;
    m.WriteI32(10);
    m.WriteU16(kClassId_SimGun);
    gun.Write(m);
    SeedWrite("object_section", "gun", m);

    // A used lever that leaves the world when used.
    KvBinaryWriter u;
    u.WriteI32(13);
    u.WriteI32(1);
    SimManipulatableObject lever;
    lever.SetId(12);
    lever.mModelFile = KvFileName("lever.pob");
    lever.mUsedModelFile = KvFileName("lever_down.pob");
    // The lever has two models, one for before and one for after use, and is marked both to go
    // away when used and as already gone.
    lever.mRemoveWhenUsed = 1;
    lever.mRemoved = 1;
    u.WriteI32(12);
    u.WriteU16(kClassId_SimManipulatableObject);
    lever.Write(u);
    SeedWrite("object_section", "manipulatable", u);

    // A truck that has taken hits and a helicopter, both standing in the room.
    KvBinaryWriter vehicles;
    // The highest id, 15, is the helicopter's own. The truck and the helicopter share one section
    // with different classes, so the reader has to switch class between two bodies.
    vehicles.WriteI32(15);
    vehicles.WriteI32(2);
    SimGroundVehicle truck;
    truck.SetId(14);
    truck.mVehicleFileName = KvString("truck_cargo.vcl");
    truck.mHitPoints = 35.0f;
    truck.mCurrentState.mPosition = KvVector3(5.0f, 5.0f, 0.0f);
    truck.mMaterial14Hits = 2;
    vehicles.WriteI32(14);
    vehicles.WriteU16(kClassId_SimGroundVehicle);
    truck.Write(vehicles);
    SimAirVehicle helo;
    helo.SetId(15);
    helo.mVehicleFileName = KvString("helo_transport.vcl");
    helo.mCurrentState.mPosition = KvVector3(3.0f, 4.0f, 0.0f);
    vehicles.WriteI32(15);
    vehicles.WriteU16(kClassId_SimAirVehicle);
    helo.Write(vehicles);
    SeedWrite("object_section", "vehicles", vehicles);

    // A grenade in flight in the walled room, its record of Type 2, and a fuse round at rest.
    for (int32_t type : {2, 0}) {
        ProjectileFile record;
        // The projectile writes itself with a record behind it, which is made here by hand: a file
        // name and a type are enough. Type 2 flies at a height of 1.5 with a speed of 20 along x,
        // and type 0 lies at 0.05 without moving.
        record.mFileName = KvFileName(type == 2 ? "grenade_he40.prj" : "frag.prj");
        record.mType = type;
        KvBinaryWriter p;
        p.WriteI32(13);
        p.WriteI32(1);
        SimProjectile projectile;
        projectile.SetId(12);
        projectile.mRecord = &record;
        projectile.mLaunchTime = 1.0f;
        projectile.mLauncherId = 3;
        projectile.mCurrentState.mRoomId = 0;
        projectile.mCurrentState.Current().mPosition = KvVector3(5, 5, type == 2 ? 1.5f : 0.05f);
        projectile.mCurrentState.Current().mVelocity = KvVector3(type == 2 ? 20.0f : 0.0f, 0, 0);
        // The previous state is made equal to the current one, so the saved projectile has not
        // jumped between its last two steps.
        projectile.mPreviousState.CopyFrom(projectile.mCurrentState);
        p.WriteI32(12);
        p.WriteU16(kClassId_SimProjectile);
        projectile.Write(p);
        SeedWrite("object_section", type == 2 ? "projectile-in-flight" : "projectile-at-rest", p);
        // The record is a local of this pass and is not the projectile's to keep. The pointer is
        // cleared once the bytes are out, before both are destroyed. The sensor in the next
        // function lets go of its item in the same way.
        projectile.mRecord = nullptr;
    }
}

// Goes on with the same section layout for four more classes, one object to a seed: the highest
// id, the count 1, the id, the class and the body.
void SeedMapObjectSection() {
    // A raised target, a bird falling from its flight, a lamp tracking a soldier and a sensor
    // put down in the walled room.
    KvBinaryWriter t;
    t.WriteI32(21);
    t.WriteI32(1);
    SimTarget target;
    target.SetId(20);
    target.EnsureStates();
    target.mRaised = 1;
    t.WriteI32(20);
    t.WriteU16(kClassId_SimTarget);
    target.Write(t);
    SeedWrite("object_section", "target", t);

    KvBinaryWriter b;
    b.WriteI32(23);
    b.WriteI32(1);
    SimBird bird;
    bird.SetId(22);
    bird.EnsureStates();
    // The bird is set falling by hand: the flag, the time the fall began, its speed and its last
    // position belong together and are all given.
    bird.mFalling = 1;
    bird.mFallStartTime = 3.0f;
    bird.mFallVelocity = KvVector3(4.0f, 0.0f, -1.0f);
    bird.mLastFallPosition = KvVector3(5.0f, 5.0f, 2.0f);
    b.WriteI32(22);
    b.WriteU16(kClassId_SimBird);
    bird.Write(b);
    SeedWrite("object_section", "bird", b);

    KvBinaryWriter l;
    l.WriteI32(25);
    l.WriteI32(1);
    SimSpotlight lamp;
    lamp.SetId(24);
    lamp.EnsureStates();
    // The mode is kept in the light's state, so EnsureStates has to come first. The tracked id and
    // the yaw are fields of the lamp itself.
    lamp.LightState()->SetMode(SimSpotlightState::kTracking);
    lamp.mTrackedId = 3;
    lamp.mYaw = 0.5f;
    l.WriteI32(24);
    l.WriteU16(kClassId_SimSpotlight);
    lamp.Write(l);
    SeedWrite("object_section", "spotlight", l);

    HandHeldItemFile item;
    item.mFileName = KvFileName("sensor.itm");
    item.mType = 1;
    KvBinaryWriter e;
    e.WriteI32(27);
    e.WriteI32(1);
    SimExplosive sensor;
    sensor.SetId(26);
    sensor.mItem = &item;
    sensor.mPlacementTime = 1.5f;
    sensor.mPlacerId = 3;
    e.WriteI32(26);
    e.WriteU16(kClassId_SimExplosive);
    sensor.Write(e);
    SeedWrite("object_section", "sensor", e);
    sensor.mItem = nullptr;
}

// The bookmarks are one shared list of the camera class, not part of an object. The list is
// cleared at the start so that the first seed is truly empty, and again at the end so that nothing
// stays behind.
void SeedCameraScripts() {
    // No bookmarks; and a page of one empty bookmark, a first-person view and a ghost view
    // attached to object 7 in room 3.
    SimCamera::Bookmarks().clear();
    KvBinaryWriter none;
    SimCamera::WriteScript(none);
    SeedWrite("camera_script", "empty", none);
    // The list gets its full size before a reference into it is taken. Adding entries after that
    // could move them and leave the reference named ghost pointing at old memory.
    SimCamera::Bookmarks().assign(3, SimCamera::CameraBookmark());
    SimCamera::Bookmarks()[1].mMode = SimCamera::kModeFirstPerson;
    SimCamera::CameraBookmark& ghost = SimCamera::Bookmarks()[2];
    ghost.mMode = SimCamera::kModeGhost;
    ghost.mPosition = KvVector3(4.0f, 2.0f, 1.5f);
    ghost.mRoomId = 3;
    ghost.mAttached = 1;
    ghost.mAttachedId = 7;
    ghost.mAnchorOffset = KvVector3(0.0f, 0.0f, 1.6f);
    KvBinaryWriter page;
    SimCamera::WriteScript(page);
    SeedWrite("camera_script", "three-views", page);
    SimCamera::Bookmarks().clear();
}

// Writes the block field by field, once with the optional parts and once without. Each count is
// written even when it is zero; what depends on it is left out.
void SeedSimMgrBlock() {
    // No game objects; the unit counter; awareness with its lists built (one list of one
    // record) and without; the message 21 switch; markers and positions; the mini map.
    for (bool lists : {false, true}) {
        KvBinaryWriter w;
        w.WriteI32(0);
        w.WriteI32(0);
        w.WriteU16(lists ? 4 : 0);
        w.WriteU8(lists ? 1 : 0);
        if (lists) {
            // One list keyed by -3, followed by two counts of 1 and then the record: 40 zero
            // bytes, the kind 3 and 8 more zero bytes, 52 in all.
            w.WriteI32(-3);
            w.WriteU32(1);
            w.WriteU32(1);
            // One sensed record (kind 3): links, position and times, then its status.
            w.WriteZeros(40);
            w.WriteU32(3);
            w.WriteZeros(8);
        }
        w.WriteU8(1);
        w.WriteU32(lists ? 2 : 0);
        // The test on lists is part of the loop's condition, so no marker follows when the count
        // above was written as 0. A marker is an id (10 or 11), three floats and a 16-bit value,
        // which is 0 for one and all bits set for the other.
        for (int32_t i = 0; lists && i < 2; ++i) {
            w.WriteU32(static_cast<uint32_t>(i + 10));
            w.WriteF32(1.0f);
            w.WriteF32(2.0f);
            w.WriteF32(3.0f);
            w.WriteU16(i == 0 ? 0 : 0xFFFF);
        }
        w.WriteU32(lists ? 1 : 0);
        if (lists) {
            w.WriteF32(4.0f);
            w.WriteF32(5.0f);
            w.WriteF32(6.0f);
        }
        w.WriteU32(0);
        w.WriteF32(0.2f);
        SeedWrite("sim_mgr_block", lists ? "markers-and-lists" : "empty", w);
    }
}

// The body points at its second state as the current one, so the position, speed and point are put
// into mStates[1]. The next state is 0 and keeps its defaults, as it is not part of the stored
// form.
void SeedRigidBody() {
    KvRigidBody body;
    body.mInverseMass = 2;
    body.mRestitution = 0.25f;
    body.mContactOffset = 0.125f;
    body.mExternalForce = {1, 2, 3};
    body.mBodyPoints = {{1, 1, 1}, {-1, -1, -1}};
    body.mCurrentState = 1;
    body.mNextState = 0;
    body.mStates[1].mPosition = {7, 8, 9};
    body.mStates[1].mVelocity = {-1, 0, 1};
    body.mStates[1].mPoints = {{1, 2, 3}};
    KvBinaryWriter w;
    body.Write(w);
    SeedWrite("rigid_body", "body", w);
}

// The attribute holds quotes, an ampersand and angle brackets, which have to be escaped to come
// through. The tags are made by the New functions and handed to their parents; none of them is
// deleted here.
void SeedXml() {
    KvXMLDocument document("Mission");
    KvXMLTag* root = document.GetRoot();
    root->AddAttribute("name", "Night \"Raid\" & <more>");
    KvXMLTag* objects = NewXMLTag("Objects");
    objects->AddChild(NewXMLTagText("Soldier", KvString("Alpha")));
    objects->AddChild(NewXMLTagBool("Visible", true));
    root->AddChild(objects);
    root->AddChild(NewXMLTagText("Position", KvString("1.00;2.00;3.00;")));
    std::ostringstream out;
    document.Write(out);
    // The comment is put ahead of the document, so the parser meets something other than the root
    // tag first.
    SeedWrite("xml", "mission", "<!-- written by the engine -->\n" + out.str());
}

// The options write their own file, so this seed does not go through SeedWrite and the folder has
// to be made here. The name of the file is the options' own choice.
void SeedOptions() {
    const std::filesystem::path folder = sSeedRoot / "options_xml";
    std::filesystem::create_directories(folder);
    KvDirectories directories;
    std::string root = folder.string();
    for (char& c : root) {
        // The directories take a root with backslashes, so the slashes of the host's path are
        // turned round first.
        c = c == '/' ? '\\' : c;
    }
    directories.SetRoot(KvString(root.c_str()));
    // The machine is described by fixed numbers, 1200 and 512 MB, so the options that depend on it
    // come out the same wherever the tool runs.
    OruOptions options(KvMachineClass{1200, 512ull * 1024 * 1024});
    options.SetDirectories(&directories);
    options.SetPlayerName(KvString("Ann"));
    if (!options.Save()) {
        std::fprintf(stderr, "tess_fuzz_seeds: the options could not be saved\n");
    }
}

void SeedTexts() {
    std::string units;
    // The target reads 16-bit units, low byte first. The letter o becomes 6F 00 and U+4E2D becomes
    // 2D 4E. The text ends inside an open quote.
    for (char16_t unit : std::u16string(u"one \"two \\\" three\" #four\t\u00e9\u4e2d \"open")) {
        units += static_cast<char>(unit & 0xFF);
        units += static_cast<char>(unit >> 8);
    }
    SeedWrite("wide_tokenizer", "quoted", units);
    SeedWrite(
        "mods_cont", "typical",
        "name \"Tank Pack\"\nAuthor Someone\nSUPPORT \"http://x\"\nversion 1.2\nmultiplayer server-side\n");
    SeedWrite("mods_set", "written",
              "// MODS SETTINGS - LIST OF MODS ACTIVE ON THIS SYSTEM\r\n\"\\mods\\extra\"\r\n"
              "\"\\mods\\tanks\"\r\n");
    SeedWrite("mods_set", "by-hand", "// header\n\\mods\\Tanks \"gone\" extra \"\\mods\\tanks\" origmiss\n");
    // The string is broken before FzLocked for a reason: an escape such as \x01 takes in all the
    // hex digits that follow it, so with the F directly behind it the byte would become 1F.
    SeedWrite("console_line", "lines",
              "alias greet \"echo hello; echo world\"\ngreet\nFzInt = 5; FzInt += 2 // x\n"
              "FzName = Alpha   Team\nFzBool tog\nlistvars fz\nhelp\n\x01"
              "FzLocked 3\n");
    // The alias expands to itself four times. A reader that followed it without a limit would
    // never come to the last line.
    SeedWrite("console_line", "self-naming-alias", "alias a \"a;a;a;a\"\na\necho after\n");
    SeedWrite("console_cfg", "setup",
              "// squad set-up\r\nalias Greet \"echo hello; echo world\"\r\ngreet\r\n"
              "FzInt = 5; FzInt /= 0\r\necho \"a;b // c\"\nexec other.cfg\n");
    // The file is named as the one being run, and it runs itself three times over, so each level
    // would start three more.
    SeedWrite("console_cfg", "self-exec", "echo round\nexec fuzz.cfg\nexec fuzz.cfg\nexec fuzz.cfg\n");
    SeedWrite("command_line", "server",
              "-server -mission \"missions\\m01.xml\" -toe toe.xml -password Sesame");
    SeedWrite("command_line", "client",
              "-client 127.0.0.1 -modset ModsSet.txt -replay r.rpl -voxeltest 1 2 3 4 5 6 1");
    // These seeds are copies of the sample control files. The path leaves the data folder by one
    // step, as the controls lie beside it.
    for (const char* controls : {"duel_shooter", "duel_walker", "watch"}) {
        std::ifstream in(std::string(TESS_SAMPLE_DATA_DIR) + "/../controls/" + controls + ".txt",
                         std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        SeedWrite("scripted_input", controls, text.str());
    }
    {
        std::ifstream in(std::string(TESS_SAMPLE_DATA_DIR) + "/../settings/lobby_link.ini", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        SeedWrite("settings_file", "sample-lobby_link", text.str());
    }
    // The text starts with the three bytes of a UTF-8 byte order mark. It also has spaces round an
    // equals sign, a value ending in a space, the same key twice in different case, and a key with
    // an empty value.
    SeedWrite(
        "settings_file", "windows",
        "\xEF\xBB\xBF# saved elsewhere\r\n[software\\morvessa\\lobby link]\r\n  Directory = C:\\Lobby\\ \r\n"
        "EXE=Lobby.exe\r\nexe=Again.exe\r\n\r\n[Other]\r\nName=\r\n");
    // The value is one byte longer than the settings reader's own limit, and the length is taken
    // from its constant so that the seed moves with it.
    SeedWrite("settings_file", "long-value",
              "[Key]\nExe=" + std::string(PlatSettingsFile::kMaxValueBytes + 1, 'x') + "\n");
    SeedWrite("settings_file", "malformed", "[Key]\nExe=a\nno equals sign\n[]\n=value\n");
    // The times include a negative one and one that is not a number, while the target demands of
    // the loaded steps that they are finite and not below zero. The other lines have words that
    // are too many or unknown, or a value of 2 where a press or a release belongs.
    SeedWrite("scripted_input", "damaged",
              "1 forward 2\n-3 use 1\nnan look\n0.5 look extra\n2 quit 1\n1e3 item4 0\n");
    SeedWrite("stream_tokenizer", "words",
              "one two \"three four\" // comment\n/* multi\nline */ five\t\"unclosed\n");
}

// The first byte is the target's choice of class: (case << 1), plus 1 for the XML form.
template <typename Record>
void SeedDataRecord(const char* name, uint8_t kind, Record& record, KvFileData& files) {
    // Makes two seeds from one record. The binary form gets the class number shifted up by one and
    // the text form the same with the lowest bit set, so class 7 gives the first bytes 14 and 15.
    KvBinaryWriter w;
    record.Write(w);
    SeedWrite("data_record", std::string(name) + ".bin", w, std::string(1, static_cast<char>(kind << 1)));
    // The record saves to a file and not to memory, so the text goes through a temporary file in
    // the seed folder. It is read back, closed and then removed; the removal stands outside the
    // test, so a save that fails half-way leaves nothing among the seeds.
    const std::filesystem::path file = sSeedRoot / "data_record" / (std::string(name) + ".xml.tmp");
    if (record.Save(files.RegisterPath(KvFileName(PlatGamePath(file.string()).c_str())))) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        in.close();
        SeedWrite("data_record", std::string(name) + ".xml",
                  std::string(1, static_cast<char>((kind << 1) | 1)) + text.str());
    }
    std::filesystem::remove(file);
}

// A record of the sample data as the record itself saves and streams it.
template <typename Record>
void SeedSampleRecord(const char* name, uint8_t kind, const char* sample, KvFileData& files) {
    const std::string path = std::string(TESS_SAMPLE_DATA_DIR) + "/" + sample;
    // Loading the sample first gives fields with sensible values, where a default record would be
    // nearly empty. A sample that does not load costs its two seeds and a message; the rest still
    // run.
    Record record;
    if (record.Load(files.RegisterPath(KvFileName(PlatGamePath(path).c_str())))) {
        SeedDataRecord(name, kind, record, files);
    } else {
        std::fprintf(stderr, "tess_fuzz_seeds: the sample %s did not load\n", path.c_str());
    }
}

// The second argument is the target's number for the class and has to agree with its list. The two
// missions share the number 16, and they have names of their own so that neither replaces the
// other.
void SeedSampleRecords(KvFileData& files) {
    SeedSampleRecord<GunFile>("sample-gun", 0, "equip/rifle_ar7.gun", files);
    SeedSampleRecord<ProjectileFile>("sample-projectile", 1, "equip/bullet_556.prj", files);
    SeedSampleRecord<HandHeldItemFile>("sample-item", 2, "equip/charge_breach.itm", files);
    SeedSampleRecord<VehicleFile>("sample-vehicle", 3, "actor/truck_cargo.vcl", files);
    SeedSampleRecord<CombatModelFile>("sample-combat-model", 4, "actor/CmbtModl.xml", files);
    SeedSampleRecord<OutfitFile>("sample-outfit", 5, "outfits/woodland.off", files);
    SeedSampleRecord<ActorFile>("sample-actor", 6, "actor/rifleman_woodland.atr", files);
    SeedSampleRecord<TOEFile>("sample-toe", 7, "mission/alpha_company.toe", files);
    SeedSampleRecord<EnvironmentFile>("sample-environment", 8, "mission/woodland_day.env", files);
    SeedSampleRecord<GameTypeFile>("sample-game-type", 9, "mission/elimination.gtf", files);
    SeedSampleRecord<KitRestriction>("sample-kit-restriction", 10, "kits/standard.kil", files);
    SeedSampleRecord<CampaignFile>("sample-campaign", 12, "campaign/campaign.xml", files);
    SeedSampleRecord<MissionFile>("sample-mission", 16, "mission/training_yard.mis", files);
    SeedSampleRecord<MissionFile>("sample-mission-2", 16, "mission/hill_patrol.mis", files);
    // The volume files have no writer: the sample's text as it stands.
    std::ifstream volumes(std::string(TESS_SAMPLE_DATA_DIR) + "/sound/effects.xml", std::ios::binary);
    std::stringstream text;
    text << volumes.rdbuf();
    // Class 11 in its text form gives the first byte 23, which is 11 times 2 plus 1. The kit below
    // is class 17, so its text starts with 35 and the binary inventory with 34.
    SeedWrite("data_record", "sample-sound-vol.xml",
              std::string(1, static_cast<char>(11 << 1 | 1)) + text.str());
    // A kit as its file stands (its entries need the data manager to be written again), and an
    // inventory of empty slots as a save carries it.
    std::ifstream kit(std::string(TESS_SAMPLE_DATA_DIR) + "/kits/rifleman_woodland.kit", std::ios::binary);
    std::stringstream kitText;
    kitText << kit.rdbuf();
    SeedWrite("data_record", "sample-kit.xml",
              std::string(1, static_cast<char>(17 << 1 | 1)) + kitText.str());
    Inventory slots;
    KvBinaryWriter slotBytes;
    slots.Write(slotBytes);
    SeedWrite("data_record", "inventory.bin", slotBytes, std::string(1, static_cast<char>(17 << 1)));
    // A kit that carries grenades and charges besides its rifle, as its file and as a save.
    SeedWrite("data_record", "grenadier-kit.xml",
              std::string(1, static_cast<char>(17 << 1 | 1)) +
                  "<KitFile>\n\t<VersionNumber>1.000000</VersionNumber>\n"
                  "\t<Firearm SlotNumber = \"0\">\n\t\t<ItemFileName>rifle_ar7.gun</ItemFileName>\n"
                  "\t\t<MagazineCount>6</MagazineCount>\n\t</Firearm>\n"
                  "\t<ThrownItem SlotNumber = \"2\">\n\t\t<ItemFileName>grenade_frag.prj</ItemFileName>\n"
                  "\t\t<Count>3</Count>\n\t</ThrownItem>\n"
                  "\t<HandHeldItem SlotNumber = \"3\">\n\t\t<ItemFileName>charge_breach.itm</ItemFileName>\n"
                  "\t\t<Count>2</Count>\n\t</HandHeldItem>\n</KitFile>\n");
    Inventory carried;
    // The slots are the ones the text above uses: the firearm in 0, the grenades in 2 and the
    // charges in 3, with slot 1 left empty. The counts of 3 and 2 agree with the text as well. The
    // items are handed over as raw pointers.
    carried.SetItem(0, new KitFirearm());
    auto* grenades = new KitThrownItem();
    grenades->mCount = 3;
    grenades->mInitialCount = 3;
    carried.SetItem(2, grenades);
    auto* charges = new KitHandHeldItem();
    charges->mCount = 2;
    charges->mInitialCount = 2;
    carried.SetItem(3, charges);
    KvBinaryWriter carriedBytes;
    carried.Write(carriedBytes);
    SeedWrite("data_record", "grenadier-inventory.bin", carriedBytes,
              std::string(1, static_cast<char>(17 << 1)));
}

void SeedDataRecords() {
    // The folder is made ahead of the first record because the text form is saved straight into it
    // by the record and not by SeedWrite.
    std::filesystem::create_directories(sSeedRoot / "data_record");
    KvFileData files;
    SeedSampleRecords(files);
    GunFile gun;
    gun.mFileName = KvFileName("ar7.gun");
    gun.mWeight = 3.0f;
    gun.mMagazineCapacity = 30;
    // One firing mode is enough to make the gun's list more than empty. The option is filled
    // first, since Add is given the finished value.
    SelectiveOption option;
    option.mRateOfFire = 700;
    gun.mSelectiveOptions.Add(option);
    SeedDataRecord("gun", 0, gun, files);
    // These records are written as their constructors leave them, so they give short seeds beside
    // the fuller ones made from the sample files.
    VehicleFile vehicle;
    SeedDataRecord("vehicle", 3, vehicle, files);
    TOEFile toe;
    SeedDataRecord("toe", 7, toe, files);
    EnvironmentFile environment;
    SeedDataRecord("environment", 8, environment, files);
    CampaignFile campaign;
    SeedDataRecord("campaign", 12, campaign, files);
    BestTimes times;
    SeedDataRecord("best_times", 13, times, files);
    UnlockedMissions unlocked;
    SeedDataRecord("unlocked_missions", 14, unlocked, files);
    MissionFile mission;
    SeedDataRecord("mission", 16, mission, files);
    SeedWrite("data_record", "sound_vol.xml",
              std::string(1, static_cast<char>(11 << 1 | 1)) +
                  "<SoundVolFile>\n<Count>1</Count>\n<Entry Filename=\"shot.wav\" Intensity=\"2\" "
                  "Volume=\"0.5\" Ambient=\"1\"/>\n</SoundVolFile>\n");
}

// One default entry goes into each of four lists, so their counts are 1 and the reader has an
// entry of each kind to take in. The whole block is written under the choice byte 0 and the zones
// on their own under 1.
void SeedSetup() {
    SetupFile setup;
    setup.mZones.Add(SetupFileZoneEntry{});
    setup.mRooms.Add(SetupFileRoomEntry{});
    setup.mSounds.Add(SetupFileSoundEntry{});
    setup.mDoors.Add(SetupFileDoorEntry{});
    KvBinaryWriter block;
    setup.WriteBinary(block);
    SeedWrite("setup_binary", "block", block, std::string(1, '\0'));
    KvBinaryWriter zones;
    setup.WriteZoneSection(zones);
    SeedWrite("setup_binary", "zones", zones, std::string(1, '\1'));
    // The setup of a sample mission as it travels to a client.
    KvFileData files;
    MissionFile mission;
    const std::string path = std::string(TESS_SAMPLE_DATA_DIR) + "/mission/training_yard.mis";
    // The sample's two seeds are made only if the mission loads, because its setup is reached
    // through the loaded mission.
    if (mission.Load(files.RegisterPath(KvFileName(PlatGamePath(path).c_str())))) {
        KvBinaryWriter sample;
        mission.mSetup->WriteBinary(sample);
        SeedWrite("setup_binary", "sample-mission", sample, std::string(1, '\0'));
        KvBinaryWriter sampleZones;
        mission.mSetup->WriteZoneSection(sampleZones);
        SeedWrite("setup_binary", "sample-zones", sampleZones, std::string(1, '\1'));
    }
}

// The header's target reads from the first byte, so there is no prefix. The two wide texts, the
// two file names and the difficulty are set; the other fields keep their defaults.
void SeedSaveHeader() {
    SaveGameHeader header;
    header.mTitle = KvWString("Night Raid");
    header.mAutomaticDescription = KvWString("Mission 3, 12:04");
    header.mMissionFileName = KvFileName("m03.xml");
    header.mSetupName = KvFileName("m03.stp");
    header.mDifficulty = 2;
    KvBinaryWriter w;
    WriteSaveGameHeader(w, header);
    SeedWrite("save_header", "header", w);
}

// A level's map record as the map writer lays it out: name, boxes (world matrix, then the box),
// plan floor tags, a flag.
void SeedLevelRecord(KvBinaryWriter& w) {
    WriteKvString(w, KvString("upper"));
    w.WriteU32(1);
    // Nine numbers of an identity rotation, then the movement (2, 3, 0). The box behind it is
    // given by its lowest corner (-1, -1, 0) and its highest (4, 4, 3), in the level's own space.
    const float toWorld[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 3, 0};
    for (float f : toWorld) {
        w.WriteF32(f);
    }
    const float box[6] = {-1, -1, 0, 4, 4, 3};
    for (float f : box) {
        w.WriteF32(f);
    }
    w.WriteU32(1);
    w.WriteF32(3.0f);
    w.WriteU8(0);
}

// The first byte picks the kind of record: 1 a room, 2 a level, 3 the object lists and 4 a grid.
// The level's bytes are used twice, on their own and inside the room.
void SeedWorldMap() {
    KvBinaryWriter level;
    SeedLevelRecord(level);
    SeedWrite("world_map", "level", level, std::string(1, '\2'));
    // A room of map version 3: its value, a box, one level, two plan floors and one mark, a word.
    KvBinaryWriter room;
    room.WriteU32(0xABCD);
    room.WriteU8(1);
    for (float f : {0.0f, 0.0f, 0.0f, 4.0f, 4.0f, 3.0f}) {
        room.WriteF32(f);
    }
    room.WriteU32(1);
    SeedLevelRecord(room);
    // The count of 2 covers four floats, so a plan floor is a pair: 3 and 0, then 9 and 3. The
    // single mark follows with its own count.
    room.WriteU32(2);
    for (float f : {3.0f, 0.0f, 9.0f, 3.0f}) {
        room.WriteF32(f);
    }
    room.WriteU32(1);
    room.WriteF32(3.0f);
    room.WriteU32(0);
    SeedWrite("world_map", "room-v3", room, std::string(1, '\1'));
    KvRoomObjectLists lists;
    KvStaticCylinder post;
    post.mBase.Set(1, 2, 0);
    post.mRadius = 0.2f;
    post.mHeight = 2.5f;
    lists.mCylinders.Add(post);
    KvBinaryWriter objects;
    lists.Write(objects);
    SeedWrite("world_map", "object-lists", objects, std::string(1, '\3'));
    KvLevelGrid grid;
    // The grid is tied to the object lists before it is built, since those are the objects it
    // sorts into cells. Bounds of 8 by 6 with counts of 4 and 3 give cells of 2 by 2.
    grid.mObjects = &lists;
    grid.SetBounds(KvVector2(0, 0), KvVector2(8, 6));
    grid.SetCounts(4, 3);
    // The grid is written only if it could be built, as its cells do not exist before that.
    if (grid.Build()) {
        KvBinaryWriter cells;
        grid.Write(cells);
        // The index limits the target reads first: walls, floors, water, cylinders, cover.
        SeedWrite("world_map", "grid", cells, std::string("\4\2\2\2\2\2", 6));
    }
}

// The quad section in both versions, after the version byte the target reads first.
void SeedCollisionModel() {
    // The version is used as the seed's first byte and as the argument to the section's builder,
    // so the target is told the same version as the bytes were laid out in.
    for (uint8_t version : {uint8_t{7}, uint8_t{8}}) {
        const TsBytes section = TsCollisionSectionBytes(TsQuadCollisionSection(), version);
        SeedWrite("collision_model", "quad_v" + std::to_string(version),
                  std::string(1, static_cast<char>(version)) +
                      std::string(section.Bytes().begin(), section.Bytes().end()));
    }
}

// Three linked points and one route over them; the prefix gives the choice, the point count and
// the line count the target reads first.
void SeedPathData() {
    KvBinaryWriter points;
    for (int i = 0; i < 3; ++i) {
        KvPathPoint point(KvVector3(static_cast<float>(i), 1, 0));
        // The links form a ring: 0 leads to 1, 1 to 2 and 2 back to 0, each at a cost of 1. All of
        // them stay below the point count of 3 that the prefix states.
        point.AddLink((i + 1) % 3, 1.0f);
        point.Write(points);
    }
    SeedWrite("path_data", "points", points, std::string("\0\3\2", 3));
    KvLevelRouteTable table;
    const int32_t route = table.AddRoute();
    // The length is set before the points, to make room for them. The route visits points 0, 1 and
    // 2, again within the count given in the prefix.
    table.SetRouteLength(route, 3);
    for (int32_t i = 0; i < 3; ++i) {
        table.SetRoutePoint(route, i, i);
    }
    table.SetRouteCost(route, 2.5f);
    table.SetRouteEnds(route, 0, 1);
    KvBinaryWriter routes;
    table.Write(routes);
    SeedWrite("path_data", "routes", routes, std::string("\1\3\2", 3));
}

// A packet from the server; the first byte chooses the handler (its place in the target's list)
// and, with the top bit, opens the exchange first.
void SeedSyncPacket(const char* name, uint8_t choice, KvGameMessage* message) {
    // The top bit, 0x80, opens the exchange and the low bits name the handler, so choice 10
    // becomes the byte 0x8A. The function releases the message, so a caller must not touch it
    // after the call.
    KvBinaryWriter w;
    message->WritePacket(w);
    SeedWrite("data_sync", name, w, std::string(1, static_cast<char>(0x80 | choice)));
    message->RemoveRef();
}

void SeedDataSync() {
    KvFileData files;
    const std::string path = std::string(TESS_SAMPLE_DATA_DIR) + "/equip/rifle_ar7.gun";
    auto* gun = new GunFile();
    gun->Load(files.RegisterPath(KvFileName(PlatGamePath(path).c_str())));
    gun->mFileName = KvFileName("rifle_ar7.gun");
    KvGameMessage* envelope = KvGameMessage::Create(362);
    envelope->SetRecipient(3);
    envelope->AddUShort(360);
    envelope->AddUShort(kClassId_GunFile);
    // The gun goes into two messages, and adding a parameter hands over a reference. The extra one
    // taken here is for the envelope, which is released right after it is written; the gun's first
    // reference then goes into the second message.
    gun->AddRef();
    envelope->AddParam(gun);
    SeedSyncPacket("envelope-gun", 0, envelope);
    KvGameMessage* guns = KvGameMessage::Create(360);
    guns->SetRecipient(3);
    guns->AddParam(gun);
    SeedSyncPacket("guns", 1, guns);
    KvGameMessage* names = KvGameMessage::Create(372);
    names->SetRecipient(3);
    names->AddStr("mp_plt1_rifleman.atr");
    names->AddStr("mp_plt2_marksman.atr");
    SeedSyncPacket("actor-file-names", 10, names);
    KvGameMessage* mod = KvGameMessage::Create(375);
    mod->SetRecipient(3);
    // The mod's message is plain parameters in a fixed order: the folder, a number and three
    // texts. The backslashes are doubled for C++ and are single ones in the packet.
    mod->AddStr("\\mods\\extra");
    mod->AddInt(2);
    mod->AddStr("Extra Arms");
    mod->AddStr("Quartermaster");
    mod->AddStr("www");
    SeedSyncPacket("mod", 11, mod);
}

} // namespace

// A packet's bytes, and the datagram that carries them.
std::string SeedPacketBytes(const KvPacket& packet) {
    // The buffer's contents are copied with their length into a string, so zero bytes inside a
    // packet are kept and the result can be joined to a prefix.
    KvCommBuffer out;
    packet.Write(out);
    return std::string(reinterpret_cast<const char*>(out.Data()), out.Length());
}

// A game packet carrying message 77 {KvLong 5, KvStr "go"} at 12.25 s.
template <class Packet> Packet SeedGamePacket(uint64_t recipients) {
    // The message is released as soon as the packet has it, so from then on the packet's hold is
    // what keeps it alive. The packet is returned by value with the message still inside.
    KvGameMessage* message = KvGameMessage::Create(77);
    message->SetTime(12.25f);
    message->AddLong(5);
    message->AddStr("go");
    message->SetRecipients(recipients);
    Packet packet;
    packet.SetMessage(message);
    message->RemoveRef();
    return packet;
}

// 3005 with a player record, written through the class factory.
std::string SeedEntryBytes() {
    // The entry packet writes its record through the global object factory, and the one main
    // installs knows just the game message's class. A factory that knows the player record takes
    // its place for the length of this call, and the former one is put back before the return.
    KvObjectFactory factory;
    factory.Initialize();
    factory.Register(kClassId_OruPlayerInfo, &OruPlayerInfo::CreateObject);
    KvObjectFactory* const previous = gKvObjectFactory;
    gKvObjectFactory = &factory;
    OruPlayerInfo* record = new OruPlayerInfo();
    const std::string bytes = SeedPacketBytes(KvEntryPacket(record));
    record->RemoveRef();
    gKvObjectFactory = previous;
    return bytes;
}

std::string SeedSignedDatagram(const KvPacket& packet) {
    const std::string payload = SeedPacketBytes(packet);
    // The buffer has 16 bytes more than the payload, room for what the framing adds. Sizes are 16
    // bits wide here, so the payload and those 16 bytes together have to stay below 65536.
    KvDatagramSendBuffer datagram(static_cast<uint16_t>(payload.size() + 16));
    datagram.Queue(kKvFrameDataFlags, reinterpret_cast<const uint8_t*>(payload.data()),
                   static_cast<uint16_t>(payload.size()));
    // The bytes are read from the buffer and not from the payload, so they include the framing
    // round it.
    return std::string(reinterpret_cast<const char*>(datagram.ReadPointer()), datagram.PendingCount());
}

KvGameInfoReplyPacket SeedReply(uint32_t time, bool players) {
    KvGameInfoPtr info(new OruGameInfo());
    // The player count is set to 2 to match the two names filled in. The names are fields of the
    // game's own record, which is why the general pointer is cast for them.
    if (players) {
        info->mGameName = KvString("Hill patrol");
        info->mNumPlayers = 2;
        static_cast<OruGameInfo&>(*info).mPlayerName[0] = KvString("Ann");
        static_cast<OruGameInfo&>(*info).mPlayerName[1] = KvString("Bo");
    }
    return KvGameInfoReplyPacket(0xFF, KvVersion{1, 2, 'a'}, KvVersion{1, 0, 'a'}, time, std::move(info));
}

// Signed datagrams after the choice byte: replies echoing the ping's time (1000) from the pinged
// address and a stranger, and pings for the responder.
void SeedPingReplies() {
    // The time in the reply has to be the ping's, 1000, for the reply to count as its answer. Bit
    // 0 of the choice byte picks the side that sent the ping and bit 1 the address it was sent to;
    // 0 is the responder, which is given a ping and a stray reply.
    SeedWrite("ping_reply", "reply", "\x03" + SeedSignedDatagram(SeedReply(1000, false)));
    SeedWrite("ping_reply", "reply-with-players", "\x03" + SeedSignedDatagram(SeedReply(1000, true)));
    SeedWrite("ping_reply", "reply-from-stranger", "\x01" + SeedSignedDatagram(SeedReply(1000, true)));
    SeedWrite("ping_reply", "ping", std::string(1, '\0') + SeedSignedDatagram(KvPingPacket(123456)));
    SeedWrite("ping_reply", "reply-to-responder",
              std::string(1, '\0') + SeedSignedDatagram(SeedReply(5, false)));
}

// The sample installation's data files, each in the folder the data manager loads it from, with
// a campaign state beside them and another after them, as a save carries it.
void SeedDataFolders(const std::string& stateFile, const std::string& savedState) {
    // A record is a kind byte, the length in four bytes with the low one first, and the bytes. A
    // file of 300 bytes has the length 2C 01 00 00. The length is what allows an empty file to
    // have a place in the list.
    auto record = [](size_t kind, const std::string& bytes) {
        std::string out(1, static_cast<char>(kind));
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>((bytes.size() >> (8 * i)) & 0xFF));
        }
        return out + bytes;
    };
    auto sample = [](const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::filesystem::path data(TESS_SAMPLE_DATA_DIR);
    // The kinds the target numbers, by folder and extension.
    const std::pair<const char*, const char*> kinds[] = {
        {"equip", ".itm"},   {"equip", ".prj"},   {"equip", ".gun"},   {"actor", ".vcl"},
        {"outfits", ".off"}, {"mission", ".gtf"}, {"mission", ".mis"}, {"kits", ".kil"}};
    std::string seed;
    // The position in the table is the kind's number, so the gun files, third in the list, are
    // kind 2. Adding a row in the middle would renumber the ones after it and no longer fit the
    // target.
    for (size_t kind = 0; kind < std::size(kinds); ++kind) {
        std::vector<std::filesystem::path> found;
        for (const auto& entry : std::filesystem::directory_iterator(data / kinds[kind].first)) {
            if (entry.path().extension() == kinds[kind].second) {
                found.push_back(entry.path());
            }
        }
        // A folder is listed in no fixed order. Sorting the paths gives the same seed on every
        // machine and in every run.
        std::sort(found.begin(), found.end());
        for (const auto& path : found) {
            seed += record(kind, sample(path));
        }
    }
    seed += record(8, stateFile);
    seed += record(9, "Hold the ridge until the trucks are through.\n");
    seed += record(10, sample(data / "actor" / "CmbtModl.xml"));
    for (int32_t category = 0; category < SoundVolFile::kCategoryCount; ++category) {
        const std::filesystem::path volumes = data / "sound" / SoundVolFile::GetFileName(category);
        // A category the sample lacks still takes its place in the order.
        seed += record(11, std::filesystem::exists(volumes) ? sample(volumes) : std::string());
    }
    seed += record(15, sample(data / "campaign" / "campaign.xml"));
    for (const char* soldier : {"mp_plt1_leader.atr", "mp_plt1_marksman.atr", "mp_plt1_breacher.atr"}) {
        seed += record(16, sample(data / "actor" / soldier));
    }
    // The byte 0xFF ends the list of records, and what follows it is the saved campaign state. The
    // list is kept without that end so that the second seed can be built on it.
    SeedWrite("data_folders", "sample", seed + '\xFF' + savedState);
    // A player who has played: best times and unlocked missions and outfits, and a mission whose
    // lobby names its zones.
    std::string played = seed;
    // The second seed is the whole first list with more records behind it: the three progress
    // files as kinds 12 to 14, and one more mission as kind 6, the number the table gives to the
    // .mis files.
    played += record(12, "<BestTimes>\n\t<Mission filename = \"hill_patrol.mis\" player = \"Vale\" "
                         "time = \"61.5\"/>\n</BestTimes>\n");
    played += record(13, "<UnlockedMissions>\n\t<Mission>hill_patrol.mis</Mission>\n</UnlockedMissions>\n");
    played += record(14, "<UnlockedOutfits>\n\t<Outfit>woodland.off</Outfit>\n</UnlockedOutfits>\n");
    played += record(6, "<MissionFile>\n\t<VersionNumber>1.000000</VersionNumber>\n\t<Lobby>\n"
                        "\t\t<LobbyCfg>3</LobbyCfg>\n\t\t<ZoneList>\n"
                        "\t\t\t<Zone VaskId = \"4\" Name = \"Landing\" Type = \"1\" Lvl = \"0\"/>\n"
                        "\t\t</ZoneList>\n\t</Lobby>\n</MissionFile>\n");
    SeedWrite("data_folders", "played", played + '\xFF' + savedState);
}

void SeedCampaignState() {
    CampaignStateFile state;
    state.mCampaignName = KvWString("Long Walk");
    state.mCampaignFile = KvFileName("c:\\game\\mods\\push\\campaign.xml");
    state.mDifficulty = 1;
    state.mMissionIndex = 1;
    state.mPreviousMissionIndex = 0;
    state.mHistory.SetSize(2);
    // The soldier is filled in through a reference to slot 1 of the current record and then copied
    // into the history. The copy has to come last, or the history would miss the fields set after
    // it.
    PersistentActor& place = state.mCurrentRecord.mActors[1];
    place.mInUse = 1;
    place.mActorFileName = KvFileName("vale.atr");
    place.mWeapon = 70;
    place.mDecorations[2] = 1;
    place.mWoundFlags[4] = 1;
    place.mShots = 120;
    state.mHistory[1].mActors[1] = place;
    state.mCurrentRecord.mFileNames.Add(KvFileName("m1.mis"));
    state.mCurrentRecord.mText = KvString("briefed");
    KvBinaryWriter file;
    state.WriteBin(file, true);
    // The file form and the saved form come from the same state and differ in the flag given to
    // WriteBin. The choice bytes 0 and 1 tell the target which of the two to read.
    SeedWrite("campaign_state", "csf-file", file, std::string(1, '\x00'));
    KvBinaryWriter saved;
    state.WriteBin(saved, false);
    SeedWrite("campaign_state", "in-a-save", saved, std::string(1, '\x01'));
    // The two forms are passed on for the data folders: the file form becomes one of the records
    // and the saved form stands behind the end mark.
    SeedDataFolders(std::string(file.Bytes().begin(), file.Bytes().end()),
                    std::string(saved.Bytes().begin(), saved.Bytes().end()));
}

// The camera's view and named sounds (dedicated or not, looped or not) as the sound manager hears
// them; the first byte picks the id.
void SeedSoundMessage() {
    // The parameters have no names in a message, so their order is what the receiver goes by: the
    // position first and then the direction.
    KvGameMessage* view = KvGameMessage::Create(kMsgID_CameraView);
    view->AddFloat3(1.0f, 2.0f, 1.7f);
    view->AddFloat3(1.0f, 0.0f, 0.0f);
    KvBinaryWriter viewBytes;
    view->Write(viewBytes);
    view->RemoveRef();
    SeedWrite("sound_message", "camera-view", viewBytes, std::string(1, '\x00'));
    for (const bool dedicated : {false, true}) {
        KvGameMessage* sound = KvGameMessage::Create(kMsgID_PlaySound);
        sound->AddFloat3(0.0f, 3.0f, 0.0f);
        sound->AddBool(true);
        // The looped and the dedicated switches are opposites here. One seed is looped and not
        // dedicated, the other dedicated and not looped.
        sound->AddBool(!dedicated);
        sound->AddFloat(0.5f);
        sound->AddStr("f_side_rustle");
        sound->AddFloat(0.8f);
        sound->AddBool(dedicated);
        KvBinaryWriter bytes;
        sound->Write(bytes);
        sound->RemoveRef();
        SeedWrite("sound_message", dedicated ? "dedicated-sound" : "looped-sound", bytes,
                  std::string(1, '\x01'));
    }
}

void SeedShooterStatistics() {
    ShooterTable table;
    // Three soldiers with the ids 3, 4 and 5. Their first gunfire count is ten times the id, 30,
    // 40 and 50, so the records can be told apart; the other numbers are the same.
    for (int32_t id = 3; id < 6; ++id) {
        ShooterRecord& record = table[id];
        record.mGunfire = {static_cast<uint16_t>(10 * id), 4, 2, 0};
        record.mExplosives = {1, 1, 0, 1};
        record.mName = KvWString("Vale");
    }
    // The table is turned into messages by the game's own builder, and each message is released
    // here after it has been written.
    for (KvGameMessage* message : ShooterBuildMessages(table)) {
        KvBinaryWriter out;
        message->Write(out);
        SeedWrite("shooter_statistics", "three-soldiers", out);
        message->RemoveRef();
    }
}

// A 327 and a 332 as the objects' states write them, from the owner (slot 3), the server and a
// stranger; the first byte is the class bit and the sender's slot.
void SeedObjectStates() {
    SimHumanState human;
    human.mPosition = KvVector3(4, 5, 0.5f);
    human.mLookYaw = 1.0f;
    human.mSelectedSlot = 2;
    SimVehicleState vehicle;
    vehicle.mPosition = KvVector3(100, -50, 2);
    vehicle.mVelocity = KvVector3(3, 0, 0);
    vehicle.mFacing = 6.0f;
    vehicle.mWeapon = 1;
    for (int32_t kind = 0; kind < 2; ++kind) {
        KvGameMessage* message = KvGameMessage::Create(0);
        // The object's id goes in first and the state appends its fields after it. The message
        // number is left at 0, as the target picks the class from the first byte.
        message->AddLong(7);
        if (kind == 0) {
            human.AppendTo(message);
        } else {
            vehicle.AppendTo(message);
        }
        message->SetTime(2.5f);
        KvBinaryWriter out;
        message->Write(out);
        const char* what = kind == 0 ? "human" : "vehicle";
        // The same bytes are sent from three slots, to reach the checks on who may send a state.
        // The first byte is the slot shifted up by two with the class in the low bits: a vehicle
        // from slot 3 gives 13, a human from slot 5 gives 20.
        for (int32_t slot : {3, 0, 5}) {
            SeedWrite("object_state", std::string(what) + "-from-" + std::to_string(slot), out,
                      std::string(1, static_cast<char>((slot << 2) | kind)));
        }
        message->RemoveRef();
    }
    // The scenery's 334: its flags, and flags with a bit the class does not have.
    for (uint8_t flags : {uint8_t{0x01}, uint8_t{0x40}}) {
        SimDynamicState dynamic;
        dynamic.mFlags = flags;
        KvGameMessage* message = KvGameMessage::Create(0);
        message->AddLong(7);
        dynamic.AppendTo(message);
        KvBinaryWriter out;
        message->Write(out);
        for (int32_t slot : {3, 5}) {
            // The scenery's class is 2 in the low bits, so slot 3 gives 14 and slot 5 gives 22.
            // The flag values 1 and 64 become part of the file name.
            SeedWrite("object_state", "dynamic-" + std::to_string(flags) + "-from-" + std::to_string(slot),
                      out, std::string(1, static_cast<char>((slot << 2) | 2)));
        }
        message->RemoveRef();
    }
    SimDoorState door;
    // Two flags are set at once, moving and blocked, together with a hold time. The door is class
    // 3, so its first byte is 15.
    door.mFlags = SimDoorState::kAnimating | SimDoorState::kBlocked;
    door.mHoldTime = 0.75f;
    KvGameMessage* doorMessage = KvGameMessage::Create(0);
    doorMessage->AddLong(7);
    door.AppendTo(doorMessage);
    KvBinaryWriter doorOut;
    doorMessage->Write(doorOut);
    SeedWrite("object_state", "door-blocked-from-3", doorOut,
              std::string(1, static_cast<char>((3 << 2) | 3)));
    doorMessage->RemoveRef();
    // A gun's 339, within its limits and beyond them, from its owner and from a stranger.
    for (float yaw : {0.5f, 3.0f}) {
        SimGunState aim;
        aim.mYaw = yaw;
        aim.mPitch = -0.2f;
        KvGameMessage* gunMessage = KvGameMessage::Create(0);
        gunMessage->AddLong(7);
        aim.AppendTo(gunMessage);
        gunMessage->SetTime(1.5f);
        KvBinaryWriter gunOut;
        gunMessage->Write(gunOut);
        for (int32_t slot : {3, 5}) {
            // The yaw goes into the name multiplied by ten, so 0.5 and 3.0 give gun-5 and gun-30.
            // The guns use the top bit for their class, with low bits of 0: slot 3 becomes 0x8C.
            SeedWrite("object_state",
                      "gun-" + std::to_string(static_cast<int>(yaw * 10.0f)) + "-from-" +
                          std::to_string(slot),
                      gunOut, std::string(1, static_cast<char>(0x80 | (slot << 2))));
        }
        gunMessage->RemoveRef();
    }
    // A projectile's 329 from the server (slot 0) and from a stranger.
    SimProjectileState flight;
    flight.mTime = 2.0f;
    flight.mRoomId = 0;
    flight.Current().mPosition = KvVector3(5, 5, 1.5f);
    flight.Current().mVelocity = KvVector3(20, 0, -1);
    KvGameMessage* flightMessage = KvGameMessage::Create(0);
    flightMessage->AddLong(7);
    flight.AppendTo(flightMessage);
    KvBinaryWriter flightOut;
    flightMessage->Write(flightOut);
    for (int32_t slot : {0, 5}) {
        SeedWrite("object_state", "projectile-from-" + std::to_string(slot), flightOut,
                  std::string(1, static_cast<char>(0x81 | (slot << 2))));
    }
    flightMessage->RemoveRef();
}

// A peer's states of its soldier in the walled room: near (blended), far (placed), beside the
// wall, off the map, and on a level the map does not have; from the owner (slot 3), the server
// (slot 1) and a stranger (slot 5). The first byte is the sender, the second the machine.
void SeedHumanNetState() {
    struct Sent {
        const char* name;
        KvVector3 position;
        KvVector3 velocity;
        float yaw;
        uint16_t level;
    };
    // Each row sets a position, a speed, a yaw and a level. The first four use level 0; the last
    // stands in the same room with the level number 77.
    const Sent sents[] = {{"near", {5.5f, 5.0f, 0.0f}, {1.0f, 0.0f, 0.0f}, 0.1f, 0},
                          {"far", {2.0f, 8.0f, 0.0f}, {0.0f, 2.0f, 0.0f}, 6.2f, 0},
                          {"at-wall", {9.9f, 5.0f, 0.0f}, {5.0f, 0.0f, 0.0f}, 0.0f, 0},
                          {"off-map", {40.0f, 40.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 3.0f, 0},
                          {"no-level", {5.0f, 5.0f, 0.0f}, {0.0f, 0.0f, 0.0f}, 0.0f, 77}};
    for (const Sent& sent : sents) {
        SimHumanState state;
        state.mPosition = sent.position;
        state.mVelocity = sent.velocity;
        state.mLookYaw = sent.yaw;
        state.mLevelId = sent.level;
        KvGameMessage* message = KvGameMessage::Create(kMsgID_HumanState);
        message->AddLong(7);
        state.AppendTo(message);
        KvBinaryWriter out;
        message->Write(out);
        // One written message serves the three senders, so five rows make fifteen seeds. The
        // braces build a string of two characters, the slot and a zero for the machine; round
        // brackets would read the pair as a count and a letter.
        for (const int32_t slot : {3, 1, 5}) {
            SeedWrite("human_net_state", std::string(sent.name) + "-from-" + std::to_string(slot), out,
                      std::string{static_cast<char>(slot), 0});
        }
        message->RemoveRef();
    }
}

// A soldier's input as keys, the mouse and the AI send it, from its owner (slot 3) and a
// stranger, and its creation message; the first byte is the sender's slot, the second the
// soldier's situation (bit 0 from the network, bit 5 a creation message).
void SeedHumanInput() {
    struct Input {
        const char* name;
        uint16_t id;
        int32_t kind; // 0 a key, 1 an angle, 2 direction and gait
    };
    const Input inputs[] = {{"forward", 1, 0}, {"use-item", 11, 0}, {"turn", 7, 1},
                            {"pitch", 8, 1},   {"move", 9, 2},      {"sidestep", 10, 2}};
    for (const Input& input : inputs) {
        KvGameMessage* message = KvGameMessage::Create(input.id);
        message->AddLong(7);
        // The kind chooses the parameters behind the soldier's id: a pressed flag, an angle, or
        // two whole numbers. The first of the two is 0 for a move and 2 for a sidestep, and the
        // second is 2 in both.
        if (input.kind == 0) {
            message->AddBool(true);
        } else if (input.kind == 1) {
            message->AddFloat(0.5f);
        } else {
            message->AddInt(input.id == 9 ? 0 : 2);
            message->AddInt(2);
        }
        KvBinaryWriter out;
        message->Write(out);
        for (const int32_t slot : {3, 5}) {
            SeedWrite("human_input", std::string(input.name) + "-from-" + std::to_string(slot), out,
                      std::string{static_cast<char>(slot), 1});
        }
        message->RemoveRef();
    }
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitHuman);
    // The parameters follow the order the receiver reads them in. Nothing in the message marks
    // where one ends, apart from its type, so a parameter added to the message has to be added
    // here in the same place.
    init->AddStr("Rifleman");
    init->AddStr("\\data\\actor\\rifleman_woodland.atr");
    init->AddFloat3(5.0f, 5.0f, 0.0f);
    init->AddUShort(3);
    for (uint32_t value : {1u, 2u, 3u, 4u}) {
        init->AddULong(value);
    }
    init->AddBool(true);
    init->AddBool(false);
    init->AddFloat(1.0f);
    init->AddInt(1);
    init->AddULong(7);
    init->AddInt(-1);
    init->AddBool(true);
    init->AddInt(0);
    KvBinaryWriter out;
    init->Write(out);
    // 33 is 32 plus 1, the bit for a creation message together with the bit for the network.
    SeedWrite("human_input", "creation", out, std::string{static_cast<char>(3), 33});
    init->RemoveRef();
    struct Wound {
        const char* name;
        uint8_t bone;
        uint8_t flags;
        int32_t motion;
        uint8_t situation;
    };
    const Wound wounds[] = {
        {"wound-kills-the-player", 7, 0x03, 586, 64 | 2},
        {"wound-stuns", 3, 0x64, 40, 64},
        {"wound-blocked", 3, 0x82, 40, 64},
        {"wound-bone-out-of-range", 22, 0x02, 40, 64},
    };
    // The wounds set bit 6 of the situation, 64, and the one that is to kill the player also sets
    // bit 1. Bone 22 is one past the 21 bones that the skeleton seeds in this tool bind vertices
    // to.
    for (const Wound& w : wounds) {
        KvGameMessage* wound = KvGameMessage::Create(kMsgID_SoldierCasualty);
        wound->AddLong(7);
        wound->AddUChar(w.bone);
        wound->AddUChar(w.flags);
        wound->AddFloat3(0.05f, -0.1f, 0.2f);
        wound->AddFloat3(-1.0f, 0.0f, 0.0f);
        wound->AddInt(w.motion);
        KvBinaryWriter body;
        wound->Write(body);
        SeedWrite("human_input", w.name, body,
                  std::string{static_cast<char>(0), static_cast<char>(w.situation)});
        wound->RemoveRef();
    }
    // The soldier's own handlers: an inventory change from the server and from a stranger, a kit,
    // a name and an analog zoom.
    struct Own {
        const char* name;
        uint16_t id;
        int8_t sender;
    };
    const Own own[] = {{"inventory-from-server", kMsgID_SetInventorySlot, 0},
                       {"inventory-from-stranger", kMsgID_SetInventorySlot, 5},
                       {"kit-file", kMsgID_SetKitFile, 0},
                       {"kit-name", kMsgID_SetKitName, 0},
                       {"analog-zoom-in", kMsgID_AnalogZoomIn, 3}};
    // These messages set the top bit, 128, together with bit 0. The parameters after the id depend
    // on the message: a slot and its contents, a pressed flag, or a file name for both of the kit
    // messages.
    for (const Own& o : own) {
        KvGameMessage* message = KvGameMessage::Create(o.id);
        message->AddLong(7);
        if (o.id == kMsgID_SetInventorySlot) {
            message->AddChar(1);
            message->AddUShort(65);
            message->AddUShort(2);
            message->AddULong(3);
        } else if (o.id == kMsgID_AnalogZoomIn) {
            message->AddBool(true);
        } else {
            message->AddStr("rifleman_woodland.kit");
        }
        KvBinaryWriter body;
        message->Write(body);
        SeedWrite("human_input", std::string("own-") + o.name, body,
                  std::string{static_cast<char>(o.sender), static_cast<char>(128 | 1)});
        message->RemoveRef();
    }
}

// The sample textures: a mip-mapped KVB, a run-length TGA, an 8-bit and a 24-bit BMP.
void SeedTextures() {
    for (const auto& [name, bytes] : SampleTextureFiles()) {
        // The last three letters of the file name are the target's name: flag.tga goes to the
        // target tga under the name flag. This holds for extensions of three letters.
        const std::string target = name.substr(name.size() - 3);
        SeedWrite(target, name.substr(0, name.size() - 4), std::string(bytes.begin(), bytes.end()));
    }
}

// The surface target's inputs: the device's side and flags, then a KVB file.
void SeedSurfaces() {
    const struct {
        const char* name;
        uint32_t width;
        uint32_t height;
        uint8_t sideLog;
        uint8_t flags;
    } seeds[] = {{"odd-size", 30, 20, 11, 0},
                 {"thin-strip", 64, 2, 4, 1},
                 {"square", 32, 32, 11, 7},
                 {"too-wide", 128, 16, 5, 2}};
    for (const auto& seed : seeds) {
        // The picture is three bytes a pixel, all with the same value, so 30 by 20 needs 1800
        // bytes. The width is widened to size_t first so that the product is not worked out in 32
        // bits.
        std::vector<uint8_t> raw(size_t{seed.width} * seed.height * 3, 0x5A);
        KvImage image;
        image.SetR5G6B5(raw.data(), 3, seed.width, seed.height);
        KvBinaryWriter out;
        image.Write(out);
        // The device's side and the flags stand in front as two bytes. Braces are needed for the
        // two characters, as round brackets would mean a repeated letter.
        const std::string prefix{static_cast<char>(seed.sideLog), static_cast<char>(seed.flags)};
        SeedWrite("surface", seed.name, out, prefix);
    }
    for (const auto& [name, bytes] : SampleTextureFiles()) {
        // The length is tested before substr, which would throw if asked to start before the
        // beginning of a short name.
        if (name.size() > 4 && name.substr(name.size() - 4) == ".kvb") {
            SeedWrite("surface", "sample-" + name.substr(0, name.size() - 4),
                      std::string("\x03\x01") + std::string(bytes.begin(), bytes.end()));
        }
    }
}

// UI files: the sample interface, and trees written by the writer with every field it has.
void SeedUIFiles() {
    for (const auto& [name, bytes] : SampleUIFiles()) {
        // The sample's glyph file seeds its own target; its texture and font resource are no UI files.
        if (name == FontMgr::kGlyphFile) {
            SeedWrite("glyph_file", "sample-jp", std::string(bytes.begin(), bytes.end()));
        }
        if (name == "oru.res") {
            SeedWrite("ui_file", "sample-" + name.substr(0, name.find('.')),
                      std::string(bytes.begin(), bytes.end()));
        }
    }
    for (const auto& [name, bytes] : SampleLoadingHintFiles()) {
        SeedWrite("loading_text", "sample-" + name.substr(0, name.find('.')),
                  std::string(bytes.begin(), bytes.end()));
    }
    auto write = [](const char* name, const KvRootContainer& root, const UIColorPalette& palette) {
        const std::vector<uint8_t> bytes = KvUIFileBytes(root, palette);
        SeedWrite("ui_file", name, std::string(bytes.begin(), bytes.end()));
    };
    // Makes a component of the given type with a name, a place and a size of 100 by 40, able to
    // take the focus. Callers change what they need afterwards, so the defaults here reach most of
    // the trees below.
    auto named = [](uint8_t type, const char* name, int32_t x, int32_t y) {
        std::unique_ptr<KvComponent> component = UIComponentFactory(type);
        component->SetStateWord(KvComponent::kDefaultState | KvComponent::kFocusable);
        component->SetName(KvWString(name));
        component->SetRelativePosition(x, y);
        component->SetSize(100, 40);
        return component;
    };
    UIColorPalette palette;
    // Two tables of two colours each, one opaque and one half clear. The trees refer to colours by
    // table and entry, so the palette is written along with them.
    for (int table = 0; table < 2; ++table) {
        auto colors = std::make_unique<UIColorTable>();
        colors->AddColor(0xFFFFFFFFu);
        colors->AddColor(0x80FF4020u);
        palette.AddTable(std::move(colors));
    }
    {
        KvRootContainer root;
        write("empty", root, UIColorPalette());
    }
    {
        // A screen of every screen type, each holding a focus ring of three controls with
        // neighbours, frames and extra colours, and a container sliding in from the right.
        KvRootContainer root;
        root.CreateFocusTrackers(2);
        root.SetRootByte(1);
        root.SetSize(640, 480);
        // The loop takes in both ends, so a new screen type between the first and the last is
        // covered without a change here.
        for (uint8_t type = kUIType_FirstScreen; type <= kUIType_LastScreen; ++type) {
            std::unique_ptr<KvComponent> screen = named(type, "SCREEN", 10, 20);
            // The loading screen stands on the container alone: it has no shell.
            if (auto* shell = dynamic_cast<UIScreen*>(screen.get())) {
                shell->SetShellName(KvWString("SHELL"));
            }
            auto& container = static_cast<KvContainer&>(*screen);
            container.SetTransition(1, KvContainer::kSlideIn);
            container.SetForwarding(type % 2 == 0, type % 3 == 0);
            for (uint8_t i = 0; i < 3; ++i) {
                std::unique_ptr<KvComponent> control = named(kUIType_Component, "BUTTON", 20, 30 + 50 * i);
                // The first two neighbours close a ring of three: control 0 has 2 before it and 1
                // after it, control 2 has 1 and 0. The other two directions hold 255 and 7, which
                // are not numbers of controls in the ring.
                control->SetNeighbour(0, static_cast<uint8_t>((i + 2) % 3));
                control->SetNeighbour(1, static_cast<uint8_t>((i + 1) % 3));
                control->SetNeighbour(2, 255);
                control->SetNeighbour(3, 7);
                control->SetAlignment(0x200, true);
                control->SetColorRef(1u << 20 | 1u);
                control->AddColorListEntry(0);
                control->AddFrame({0.0f, 0.0f, 16.0f, 4.0f});
                control->SetTextureName(KvWString("panel.kvb"));
                control->SetTextureSize(16.0f, 16.0f);
                control->SetHasMesh(true);
                container.AddChild(std::move(control));
            }
            // The inner container makes the tree one level deeper than the buttons. Each part is
            // filled before it is moved into its parent, because the local pointer is empty after
            // the move.
            std::unique_ptr<KvComponent> inner = named(kUIType_Container, "PANEL", 0, 0);
            inner->AddChild(named(kUIType_Component, "ICON", 4, 4));
            container.AddChild(std::move(inner));
            root.AddChild(std::move(screen));
        }
        write("every-screen", root, palette);
    }
    {
        // Two hidden screens of buttons under the points the target presses, one auto-repeating,
        // and focus trackers for them.
        KvRootContainer root;
        root.CreateFocusTrackers(3);
        // The root's word, 0x93, and the screens' word, 0x92, differ in the lowest bit alone.
        root.SetStateWord(0x93);
        root.SetSize(640, 480);
        for (const char* name : {"MAIN", "OPTIONS"}) {
            std::unique_ptr<KvComponent> screen = named(kUIType_FirstScreen, name, 0, 0);
            screen->SetStateWord(0x92);
            screen->SetSize(640, 480);
            for (int32_t i = 0; i < 4; ++i) {
                // The buttons stand at 150, 310, 470 and 630 across, all at 110 down and 60 on a
                // side. The second one repeats.
                std::unique_ptr<KvComponent> button = named(kUIType_Component, "BUTTON", 150 + 160 * i, 110);
                button->SetSize(60, 60);
                if (i == 1) {
                    button->SetState(KvComponent::kAutoRepeat, true);
                }
                screen->AddChild(std::move(button));
            }
            root.AddChild(std::move(screen));
        }
        write("buttons", root, palette);
    }
    {
        // Text items, text buttons and column buttons sharing a tracker, one of them taking it as
        // read, with shadows, fades, toggles and click sounds.
        KvRootContainer root;
        root.CreateFocusTrackers(1);
        root.SetStateWord(0x93);
        root.SetSize(640, 480);
        std::unique_ptr<KvComponent> screen = named(kUIType_FirstScreen, "MAIN", 0, 0);
        screen->SetSize(640, 480);
        const uint8_t types[] = {kUIType_Text, kUIType_TextButton, kUIType_ColumnTextButton,
                                 kUIType_TextButton};
        for (int32_t i = 0; i < 4; ++i) {
            std::unique_ptr<KvComponent> item = named(types[i], "ITEM", 150 + 160 * i, 110);
            auto& text = static_cast<UITextComponent&>(*item);
            text.SetText(KvWString(i == 2 ? "one,two,three,four" : "Start"));
            text.SetAlignment(i == 3 ? 0x1000 : 0x20, true);
            text.SetFadeMode(1);
            text.SetStateColorRef(1, 1u << 20 | 1u);
            text.SetClickSound("i_ui6.wav");
            // The last item keeps out of the shared tracker and has an alignment of its own, so
            // the screen holds both kinds side by side.
            if (i != 3) {
                text.SetFocusTracker(root.GetFocusTracker(0));
            }
            screen->AddChild(std::move(item));
        }
        // The focus goes to the second item, through its plain address, before the screen is moved
        // into the root. The move passes on the owner's pointer and leaves the item where it is,
        // so the address stays good.
        root.GetFocusTracker(0)->SetFocus(screen->AsContainer()->GetChild(1));
        root.AddChild(std::move(screen));
        write("text-items", root, palette);
    }
    {
        // The controls: images tiled and picked by a style past their frames, wrapped and
        // scrolled text, entry fields of every flag, a framed panel short of frames and colour,
        // and a dialog holding its lines, an entry field and an answer.
        KvRootContainer root;
        root.SetStateWord(0x93);
        root.SetSize(640, 480);
        std::unique_ptr<KvComponent> screen = named(kUIType_FirstScreen, "MAIN", 0, 0);
        screen->SetSize(640, 480);
        for (int32_t i = 0; i < 2; ++i) {
            std::unique_ptr<KvComponent> image = named(kUIType_Image, "IMAGE", 10 + 120 * i, 10);
            image->SetTextureName(KvWString("panel.kvb"));
            // The second image has a texture width of 0 and a style of 9 with a single frame to
            // pick from, so dividing by the width and choosing a frame are both put to the test.
            image->SetTextureSize(i == 0 ? 16.0f : 0.0f, 16.0f);
            image->AddFrame({0.0f, 0.0f, 8.0f, 8.0f});
            image->AddColorListEntry(i == 0 ? 0 : kUINoColor);
            image->SetStyle(i == 0 ? 0 : 9);
            image->SetAlignment(i == 0 ? 0x100000 : 0xC00000, true);
            static_cast<UIImage&>(*image).SetFlags(true, true, i == 1);
            screen->AddChild(std::move(image));
        }
        std::unique_ptr<KvComponent> box = named(kUIType_TextBox, "ABOUT", 10, 60);
        auto& text = static_cast<UITextBox&>(*box);
        // The text mixes the things a wrapper has to decide on: a hash sign, a tab, quotes, two
        // spaces together and a run of letters too long to break at a space.
        text.SetText(KvWString("A long line of words# to wrap\tand \"cut\"  WWWWWWWWWWWWWWWWWWWWWWWWWWWWWW"));
        text.SetAlignment(0x20000 | 0x30 | 2 | 8, true);
        text.SetMargins(4, 4);
        screen->AddChild(std::move(box));
        for (int32_t i = 0; i < 3; ++i) {
            std::unique_ptr<KvComponent> field = named(kUIType_TextField, "NAME", 150 + 160 * i, 110);
            // The three flags are shared out so that no two of the fields have the same set: the
            // first has the first flag alone, the second the second alone, and the third the first
            // and the last.
            static_cast<UITextField&>(*field).SetFlags(i != 1, i == 1, i == 2);
            static_cast<UITextBox&>(*field).SetText(KvWString("Ann"));
            screen->AddChild(std::move(field));
        }
        screen->AddChild(named(kUIType_EditBox, "CALLSIGN", 150, 200));
        std::unique_ptr<KvComponent> panel = named(kUIType_FramedContainer, "PANEL", 300, 300);
        panel->SetTextureName(KvWString("panel.kvb"));
        panel->SetTextureSize(16.0f, 16.0f);
        panel->AddFrame({0.0f, 0.0f, 4.0f, 4.0f});
        panel->SetHasMesh(true);
        screen->AddChild(std::move(panel));
        root.AddChild(std::move(screen));
        std::unique_ptr<KvComponent> dialog = named(kUIType_DialogBox, "DIALOG", 100, 100);
        dialog->SetStyle(2);
        dialog->SetTextureName(KvWString("panel.kvb"));
        dialog->SetTextureSize(16.0f, 16.0f);
        // The five frames alternate between two places in the texture, with left edges at 0, 4, 0,
        // 4 and 0, each 4 wide.
        for (int32_t i = 0; i < 5; ++i) {
            dialog->AddFrame(
                {4.0f * static_cast<float>(i % 2), 0.0f, 4.0f + 4.0f * static_cast<float>(i % 2), 4.0f});
        }
        dialog->AddColorListEntry(1);
        dialog->AddChild(named(kUIType_TextBox, "TEXT1", 10, 10));
        dialog->AddChild(named(kUIType_TextField, "EDIT", 10, 40));
        dialog->AddChild(named(kUIType_TextButton, "OK", 10, 70));
        root.AddChild(std::move(dialog));
        write("controls", root, palette);
    }
}

// The paragraph box, the picture box, the multi-rectangle image, the header container, the
// skinned texts, the frame panels, the chart, the card and the icon rows: each once with the
// pieces its layout takes and once short of them.
void SeedUISkinFiles() {
    UIColorPalette palette;
    auto colors = std::make_unique<UIColorTable>();
    for (uint32_t argb : {0xFFFFFFFFu, 0xFF808080u, 0xFFFFBF40u, 0xFF303848u}) {
        colors->AddColor(argb);
    }
    palette.AddTable(std::move(colors));
    KvRootContainer root;
    root.SetStateWord(0x93);
    root.SetSize(640, 480);
    std::unique_ptr<KvComponent> screen = UIComponentFactory(kUIType_FirstScreen);
    screen->SetName(KvWString("MAIN"));
    screen->SetSize(640, 480);
    const uint8_t types[] = {kUIType_ParagraphBox,    kUIType_ImageBox,        kUIType_MultiImage,
                             kUIType_HeaderContainer, kUIType_TwoTabFrameText, kUIType_LookImageText,
                             kUIType_LookImageText2,  kUIType_TabFrameText,    kUIType_TabFrameTextMirrored,
                             kUIType_StatePanelText,  kUIType_SlicedBarText,   kUIType_TitledFramePanel,
                             kUIType_FramePanel,      kUIType_PictureCard,     kUIType_StatsChart,
                             kUIType_StateImageText,  kUIType_IconRows,        kUIType_PipRows};
    // The first round gives the short form and the second the whole one. With eighteen types that
    // makes thirty-six components, set out in two rows 200 apart.
    for (int32_t whole = 0; whole < 2; ++whole) {
        for (size_t i = 0; i < std::size(types); ++i) {
            std::unique_ptr<KvComponent> component = UIComponentFactory(types[i]);
            component->SetStateWord(KvComponent::kDefaultState | KvComponent::kFocusable);
            component->SetName(KvWString("SKIN"));
            component->SetRelativePosition(10 + 50 * static_cast<int32_t>(i), 10 + 200 * whole);
            component->SetSize(48, whole ? 60 : 10);
            component->SetAlignment(whole ? 0x100000u : 0x200000u | 0xC00000u, true);
            component->SetTextureName(KvWString(types[i] == kUIType_ImageBox ? "pictures.kvb" : "skin.kvb"));
            component->SetTextureSize(64.0f, 16.0f);
            component->SetHasMesh(true);
            // A whole component gets 17 frames and a short one 1 to 3, depending on its place in
            // the list. The frames are 6 wide and side by side, so frame 2 runs from 12 to 18.
            for (int32_t f = 0; f < (whole ? 17 : 1 + static_cast<int32_t>(i % 3)); ++f) {
                const auto left = static_cast<float>(6 * f);
                component->AddFrame({left, 0.0f, left + 6.0f, 6.0f});
            }
            // The same split holds for the colours: all four of the table for a whole component,
            // and none or one for a short one.
            for (uint32_t c = 0; c < (whole ? 4u : static_cast<uint32_t>(i % 2)); ++c) {
                component->AddColorListEntry(c);
            }
            if (types[i] == kUIType_ParagraphBox) {
                // The text has two marks with names, br and p, one named x, and a last brace that
                // never closes.
                static_cast<UITextBox&>(*component).SetText(KvWString("a{br}b{p}c{x}d{e"));
            }
            screen->AddChild(std::move(component));
        }
    }
    root.AddChild(std::move(screen));
    const std::vector<uint8_t> bytes = KvUIFileBytes(root, palette);
    SeedWrite("ui_file", "skins", std::string(bytes.begin(), bytes.end()));
}

// A glyph file whose count runs past its records.
void SeedGlyphFiles() {
    KvBinaryWriter out;
    FontMgr::WriteGlyphFile(out, {{u'A', 0, 6}, {u'B', 0, 7}});
    std::string bytes(reinterpret_cast<const char*>(out.Data()), out.Size());
    // Two records are written and the count's low byte is then changed to 9, so the count asks for
    // seven more than there are. The bytes are changed after the writing because the writer itself
    // would give the true number.
    bytes[0] = 9;
    SeedWrite("glyph_file", "count-past-records", bytes);
}

// A datagram for the end points: the choice byte, then its bytes. The clock stands at 1000 ms, so
// a reply echoing 1000 answers the query's ping.
void SeedUdpDatagrams() {
    // The addresses are what the announcement carries, one for UDP and two for TCP. They are fixed
    // loopback ones, so making the seed needs no network.
    const KvAddress udp(KvAddress::kUdp, "127.0.0.1", 2348);
    const KvAddress tcp(KvAddress::kTcpIp, "127.0.0.1", 2346);
    const struct {
        const char* name;
        uint8_t choice;
        std::string bytes;
    } seeds[] = {
        {"responder-ping", 0, SeedSignedDatagram(KvPingPacket(1000))},
        {"responder-reply", 0, SeedSignedDatagram(SeedReply(1000, false))},
        {"query-reply", 5, SeedSignedDatagram(SeedReply(1000, true))},
        {"query-stranger-reply", 1, SeedSignedDatagram(SeedReply(1000, true))},
        {"browser-description", 2,
         SeedSignedDatagram(KvLanAnnouncePacket(9, KvString("Hill patrol"), udp, tcp, tcp))},
        {"browser-withdrawal", 2, SeedSignedDatagram(KvLanWithdrawPacket())},
        {"announcer-query", 3, SeedSignedDatagram(KvLanQueryPacket(0))},
        {"announcer-query-other-game", 3, SeedSignedDatagram(KvLanQueryPacket(4))},
    };
    for (const auto& seed : seeds) {
        SeedWrite("udp_datagram", seed.name, std::string(1, static_cast<char>(seed.choice)) + seed.bytes);
    }
}

// Peer messages in the target's own form: u16 id, u8 sender, u8 form, then typed values (form 0:
// u8 count, each u8 type and value) or the parameters as a packet carries them (form 1).
void SeedPeerMessages() {
    // The type codes are the target's own and stand in front of each value. They have to agree
    // with the list the target reads by; a float is code 8, written as a number where it is used.
    enum : uint8_t { kBool = 0, kUChar = 1, kChar = 2, kUShort = 3, kInt = 4, kStr = 9 };
    const auto head = [](KvBinaryWriter& w, uint16_t id, uint8_t sender, uint8_t form) {
        w.WriteU16(id);
        w.WriteU8(sender);
        w.WriteU8(form);
    };
    // The length takes one byte, so a text here can have at most 255 characters. No ending zero is
    // written.
    const auto text = [](KvBinaryWriter& w, const char* chars) {
        w.WriteU8(kStr);
        w.WriteU8(static_cast<uint8_t>(std::strlen(chars)));
        w.WriteBytes(reinterpret_cast<const uint8_t*>(chars), std::strlen(chars));
    };
    {
        KvBinaryWriter w;
        // Messages simply follow one another in a seed, each with its own head and count. This one
        // puts in the password first and then a change of the player limit by another sender.
        head(w, 299, 2, 0);
        w.WriteU8(1);
        text(w, "Sesame");
        head(w, 233, 1, 0);
        w.WriteU8(1);
        w.WriteU8(kUShort);
        w.WriteU16(8);
        SeedWrite("peer_message", "access-then-max-players", w);
    }
    {
        KvBinaryWriter w;
        head(w, 251, 1, 0);
        w.WriteU8(2);
        w.WriteU8(kInt);
        w.WriteI32(2);
        w.WriteU8(kInt);
        w.WriteI32(1);
        SeedWrite("peer_message", "team-colour", w);
    }
    {
        KvBinaryWriter w;
        head(w, 137, 0, 0);
        w.WriteU8(3);
        w.WriteU8(kChar);
        w.WriteU8(1);
        w.WriteU8(kUChar);
        w.WriteU8(1);
        w.WriteU8(kUChar);
        w.WriteU8(1);
        head(w, 307, 0, 0);
        w.WriteU8(1);
        w.WriteU8(kChar);
        w.WriteU8(1);
        SeedWrite("peer_message", "group-enter-then-kick", w);
    }
    {
        KvGameMessage* lock = KvGameMessage::Create(384);
        lock->AddStr("m1.mis");
        lock->AddBool(false);
        KvBinaryWriter w;
        // Form 1 carries the parameters as a real message writes them. The message is built for
        // that alone: its number goes into the head by hand, and WriteParams adds the rest without
        // it.
        head(w, 384, 1, 1);
        lock->WriteParams(w);
        lock->RemoveRef();
        head(w, 260, 0, 0);
        w.WriteU8(1);
        w.WriteU8(kBool);
        w.WriteU8(1);
        SeedWrite("peer_message", "lock-mission-then-auto-start", w);
    }
    {
        // A chat line under another player's slot, then one under its own.
        KvBinaryWriter w;
        for (uint8_t as : {uint8_t{2}, uint8_t{1}}) {
            head(w, 91, 1, 0);
            w.WriteU8(4);
            w.WriteU8(kChar);
            w.WriteU8(as);
            w.WriteU8(kChar);
            w.WriteU8(0);
            w.WriteU8(kStr);
            w.WriteU8(2);
            w.WriteU8('h');
            w.WriteU8('i');
            w.WriteU8(kChar);
            w.WriteU8(0);
        }
        SeedWrite("peer_message", "chat-relay-as-another-then-self", w);
    }
    {
        // The server's 137 with a player record, then a client dropping another slot and its own.
        KvGameMessage* joined = KvGameMessage::Create(137);
        joined->AddChar(3);
        joined->AddUChar(2);
        joined->AddUChar(0);
        // The new player record goes in with its first reference and is not released here. It is
        // the one parameter of the message that is a whole object.
        joined->AddParam(new OruPlayerInfo());
        joined->AddInt(4);
        KvBinaryWriter w;
        head(w, 137, 0, 1);
        joined->WriteParams(w);
        joined->RemoveRef();
        for (uint8_t slot : {uint8_t{3}, uint8_t{1}}) {
            head(w, 81, 1, 0);
            w.WriteU8(1);
            w.WriteU8(kChar);
            w.WriteU8(slot);
        }
        SeedWrite("peer_message", "player-record-then-slot-drops", w);
    }
    {
        // A line to say and a team event, from the server's slot and then from a player's, with
        // a line and a code past their tables.
        KvBinaryWriter w;
        // Two senders, two lines and two event codes give eight messages in one seed. In each pair
        // one number is ordinary and one is past its table, so a refusal in the middle must not
        // keep the later ones from being read.
        for (uint8_t from : {uint8_t{0}, uint8_t{1}}) {
            for (int32_t line : {1019, 45}) {
                head(w, 431, from, 0);
                // The count of 5 is made up of two whole numbers, one float and two more whole
                // numbers. It is written ahead of them, so it has to be changed along with the
                // loops.
                w.WriteU8(5);
                for (int32_t value : {0, line}) {
                    w.WriteU8(kInt);
                    w.WriteI32(value);
                }
                w.WriteU8(8);
                w.WriteF32(0.5f);
                for (int32_t value : {0, 50}) {
                    w.WriteU8(kInt);
                    w.WriteI32(value);
                }
            }
            for (int32_t code : {6, 22}) {
                head(w, 504, from, 0);
                w.WriteU8(4);
                for (int32_t value : {0, 0, 0, code}) {
                    w.WriteU8(kInt);
                    w.WriteI32(value);
                }
            }
        }
        SeedWrite("peer_message", "voice-lines-and-team-events", w);
    }
    {
        // Shots a client's sound hears: a surface hit as its packet carries it, a controller hit
        // and a miss whose direction is not a number, then radio lines past and inside the banks
        // with a negative variant.
        KvGameMessage* surface = KvGameMessage::Create(407);
        surface->AddLong(3);
        surface->AddChar(0);
        // The four vectors differ in x alone, from -40 to 50, and the third is far from unit
        // length, so a receiver that expects a direction there gets something else.
        for (float x : {-40.0f, 1.0f, 50.0f, 0.0f}) {
            surface->AddFloat3(x, 1.0f, 0.0f);
        }
        surface->AddUShort(0);
        surface->AddUShort(0);
        KvBinaryWriter w;
        head(w, 407, 1, 1);
        surface->WriteParams(w);
        surface->RemoveRef();
        KvGameMessage* passing = KvGameMessage::Create(409);
        passing->AddLong(0);
        passing->AddChar(0);
        // The direction's first part is not a number. The same message is written twice, first
        // under 409 and then, after SetId, under 408, so the same parameters reach the reader of a
        // hit, which looks for more than there are.
        passing->AddFloat3(std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f);
        head(w, 409, 0, 1);
        passing->WriteParams(w);
        passing->SetId(408);
        head(w, 408, 1, 1);
        passing->WriteParams(w);
        passing->RemoveRef();
        for (int32_t line : {2034, 1036, 67}) {
            head(w, 431, 0, 0);
            w.WriteU8(5);
            for (int32_t value : {-1, line}) {
                w.WriteU8(kInt);
                w.WriteI32(value);
            }
            w.WriteU8(8);
            w.WriteF32(0.0f);
            for (int32_t value : {0, -7}) {
                w.WriteU8(kInt);
                w.WriteI32(value);
            }
        }
        SeedWrite("peer_message", "shots-and-radio-lines", w);
    }
    // Every id once, without parameters, eight to a seed, from the slot of the lobby's player.
    for (uint16_t first = 0; first < 516; first += 8) {
        KvBinaryWriter w;
        for (uint16_t id = first; id < first + 8 && id < 516; ++id) {
            head(w, id, 1, 0);
            w.WriteU8(0);
        }
        SeedWrite("peer_message", "ids-from-" + std::to_string(first), w);
    }
}

// A save game and a journal as the running game writes them: started with no data in a folder
// of its own, a mission selected, a journal with no save before it, then a named save.
void SeedSavedGames() {
    // Starting the game may change the working folder, so the present one is kept and put back at
    // the end. The seed root is made absolute for the same reason: a relative one would point
    // somewhere else by the time the files are written.
    const std::filesystem::path back = std::filesystem::current_path();
    sSeedRoot = std::filesystem::absolute(sSeedRoot);
    // mkdtemp replaces the X letters in place, so the pattern is an array that can be written to
    // and not a pointer to a literal.
    char pattern[] = "/tmp/tess-seed-game-XXXXXX";
    const char* made = mkdtemp(pattern);
    if (!made) {
        return;
    }
    const std::string folder(made);
    if (FzStartGame(folder)) {
        KvGameMessage* select = KvGameMessage::Create(kMsgID_LoadMission);
        select->AddStr("training_yard.mis");
        select->AddBool(false);
        KvPostToLocalPlayer(select);
        // The journal's name is set before the recording starts, as the start message carries
        // none. The mission is chosen earlier still, so that the game has something to record.
        gOruStateMgr->SetJournalFileName(KvFileName("seed.rpf"));
        KvPostToLocalPlayer(KvGameMessage::Create(kMsgID_StartJournalRecording));
        // The journal is closed before it is read, so that all that was written is in the file.
        gOruStateMgr->CloseJournalOutputStream();
        const std::string journal = FzReadFile(FzGameSavePath(true, "seed.rpf"));
        // The description is given to the state manager beforehand, since the call that saves
        // takes the file name alone.
        gOruStateMgr->SetSaveDescription(KvWString("seed"));
        gOruStateMgr->SaveGame(KvFileName("seed.sav"));
        const std::string save = FzReadFile(FzGameSavePath(false, "seed.sav"));
        // Both files are in memory by now, so the game can be stopped and its folder removed. The
        // seeds are written after that, when nothing of the game is running.
        FzStopGame();
        SeedWrite("save_game", "named-save", save);
        SeedWrite("replay_journal", "before-any-save", journal);
    }
    std::filesystem::current_path(back);
    std::error_code ignored;
    // The folder goes whether or not the game started. The form with an error code is used so that
    // a file that cannot be removed does not end the tool with an exception.
    std::filesystem::remove_all(folder, ignored);
}

// A door node swinging on a TCB track and a rotation track, in each of its three forms.
void SeedAnimatedNode() {
    AnimatedNode node;
    node.mName = "door";
    node.SetLocalPosition({1, 0, 2});
    node.controller.kind = FloatController::kKindPingPong;
    AnimatedNode::KeyList positions;
    // The three keys lie at times 0, 1 and 2 on the points (0, 0), (1, 1) and (2, 4), so the track
    // curves and the tension has something to act on. A plain position key at time 4 follows,
    // which mixes two kinds in one track in rising order of time.
    for (int i = 0; i < 3; ++i) {
        auto key = std::make_unique<TcbPositionKey>();
        key->keyTime = static_cast<float>(i);
        key->position = {static_cast<float>(i), static_cast<float>(i * i), 0};
        key->tension = 0.5f;
        positions.push_back(std::move(key));
    }
    positions.push_back(CreateAnimationKey(AnimationKey::kKindPosition));
    positions.back()->keyTime = 4;
    node.SetPositionKeys(std::move(positions));
    AnimatedNode::KeyList rotations;
    rotations.push_back(CreateAnimationKey(AnimationKey::kKindRotationStep));
    rotations.push_back(CreateAnimationKey(AnimationKey::kKindRotation));
    // The first rotation key keeps its default time and the second is put at 2, after it. The cast
    // is needed because the factory returns the general key, which has no rotation.
    rotations.back()->keyTime = 2;
    static_cast<RotationKey&>(*rotations.back()).rotation = KvQuaternion(0, 0, 1, 0);
    node.SetRotationKeys(std::move(rotations));
    KvBinaryWriter current;
    node.Write(current);
    // The three writings are of one node. The first byte tells the target which form it is: 0 the
    // present one, 1 the placed one with a model's name, 2 the bare animation.
    SeedWrite("animated_node", "current", current, std::string(1, '\0'));
    KvBinaryWriter placed;
    TsWritePlacementLegacy(placed, node, "door.qob");
    SeedWrite("animated_node", "placed", placed, std::string(1, '\1'));
    KvBinaryWriter bare;
    TsWriteAnimationLegacy(bare, node);
    SeedWrite("animated_node", "bare", bare, std::string(1, '\2'));
    // A burning crate: its node carries a particle system and a morphing tarpaulin.
    AnimatedNode crate;
    crate.mName = "crate";
    auto smoke = std::make_unique<ParticleSystem>();
    smoke->mName = "smoke";
    crate.AddChild(std::move(smoke));
    auto tarpaulin = std::make_unique<KvMorphGeometryObject>();
    tarpaulin->mName = "tarpaulin";
    tarpaulin->mRefCount = 1;
    // The child goes in as a raw pointer, so release is used to keep the unique pointer from
    // deleting it too. The cast picks the call that takes a transform object; the sign and the
    // tree below are added in the same way.
    crate.AddChild(static_cast<KvTransformObject*>(tarpaulin.release()));
    KvBinaryWriter burning;
    crate.Write(burning);
    SeedWrite("animated_node", "burning", burning, std::string(1, '\0'));
    // A tree of every record a model file holds besides geometry: a billboard, a level of
    // detail, a particle system, a light and a projector.
    KvNode root;
    root.mName = "yard";
    auto sign = std::make_unique<KvBillboardNode>();
    sign->mName = "sign";
    root.AddChild(static_cast<KvTransformObject*>(sign.release()));
    auto tree = std::make_unique<KvLodNode>();
    tree->mName = "tree";
    root.AddChild(static_cast<KvTransformObject*>(tree.release()));
    auto fire = std::make_unique<ParticleSystem>();
    fire->mName = "fire";
    root.AddChild(std::move(fire));
    auto lamp = std::make_unique<KvLight>();
    lamp->mName = "lamp";
    root.AddChild(std::move(lamp));
    auto torch = std::make_unique<KvProjectorLight>();
    torch->mName = "torch";
    root.AddChild(std::move(torch));
    KvBinaryWriter yard;
    // The tree holds a particle system, which the writer puts out through a function that main
    // installs at its start. Without that step this seed could not carry the fire in its chunk
    // form.
    KvPOBWriter::Write(yard, KvPOBParts{}, root);
    SeedWrite("pob", "every-record", yard);
}

// A clip of the motion cache, uncompressed and compressed, and a bone's two saved lists.
void SeedMotionClip() {
    MotionClip clip(0, 4, 0);
    // The clip has 30 frames for 3 bones, and just two of its keys are changed from their first
    // values: a position at frame 8 and the rotation of bone 2 at frame 12.
    clip.AllocateKeys(30, 3);
    clip.name = "walk";
    clip.displacement = {0, 0.1f, 0};
    clip.SetKeyPosition(8, {0, 1, 0});
    clip.SetKeyRotation(12, 2, {0.5f, 0.5f, 0.5f, 0.5f});
    KvBinaryWriter stored;
    clip.Write(stored);
    SeedWrite("motion_clip", "clip", stored, std::string("\0\0", 2));
    // Both seeds hold the same clip. The second byte asks the target to compress it or not, so the
    // packed form is made from identical input.
    SeedWrite("motion_clip", "clip-packed", stored, std::string("\0\1", 2));

    MotionPlayList plays;
    MotionPlayInfo* playing = plays.AddTail();
    playing->clip = &clip;
    playing->started = 1;
    // The numbers fit together: time 9.5 lies between the keys 8 and 12, one and a half frames
    // into four, and 1.5 / 4 is the fraction 0.375. The play points into the clip above, which
    // therefore has to live until the list is saved.
    playing->time = 9.5f;
    playing->keyA = clip.GetKeyFrame(8);
    playing->keyB = clip.GetKeyFrame(12);
    playing->fraction = 0.375f;
    // A second play is added with the loop flag alone, so the saved list also has an entry that
    // has not started and has no keys.
    plays.AddTail()->loop = 1;
    KvBinaryWriter playBytes;
    plays.Save(playBytes);
    SeedWrite("motion_clip", "plays", playBytes, std::string("\1\0", 2));

    LimbAnchorList anchors;
    LimbAnchor* anchor = anchors.AddTail();
    anchor->active = 1;
    anchor->point = {0.5f, 1.5f, 0};
    anchor->duration = 6;
    KvBinaryWriter anchorBytes;
    anchors.Save(anchorBytes);
    SeedWrite("motion_clip", "anchors", anchorBytes, std::string("\2\0", 2));
}

// A played and anchored root's saved state, and the human skeleton's bone and binding records.
void SeedSkeleton() {
    TsMotionTable motions;
    MotionClip* walk = motions.Add("walk", TsClipBuilder(30, 3).Build("walk"));
    SkeletonBone root;
    // The bone is playing one motion and has a second one waiting behind it when its state is
    // written. The advance of a tenth of a second comes between the two starts, so the first is
    // already under way.
    root.StartMotionNow(walk, true, false, 0, 2, false, 4);
    root.AdvanceChannels(0.1f, nullptr);
    root.StartMotion(walk, false, 6, 0, 3);
    root.SetAnchor({1, 1, 0}, 5);
    KvBinaryWriter state;
    root.WriteState(state);
    SeedWrite("animation_state", "playing", state);

    HumanMotion reloading(nullptr);
    reloading.mPosture = 1;
    reloading.mReloading = 1;
    reloading.mReloadFrames = 50;
    // The reload is 50 frames at sixty a second, which lasts about 0.83 of a second; the timer
    // stands at 0.4, so it is nearly half done.
    reloading.mReloadTimer = 0.4f;
    reloading.mReloadDuration = 50.0f / 60.0f;
    KvBinaryWriter motionRecord;
    reloading.SaveState(motionRecord);
    SeedWrite("human_motion_state", "reloading", motionRecord);
    // The same record with its character walking.
    MotionClip* humanWalk = motions.Add("087_tum_w2", TsClipBuilder(40, 22).Build("087_tum_w2"));
    SkeletonBone walking;
    walking.StartMotionNow(humanWalk, true, false, 0, 0, false, 0);
    walking.AdvanceChannels(0.2f, nullptr);
    walking.SetAnchor({0.3f, 0.2f, 1.1f}, 5);
    KvBinaryWriter walkingRecord;
    // The walking record is put together from two parts. The fixed part, the first
    // kStateRecordBytes, is taken over from the reloading record, and the state of a walking bone
    // is written in place of what followed it there.
    walkingRecord.WriteBytes(motionRecord.Data(), HumanMotion::kStateRecordBytes);
    walking.WriteState(walkingRecord);
    SeedWrite("human_motion_state", "walking", walkingRecord);

    TsSkeleton human;
    TsSkeletonBuilder::Human().Build(human);
    auto model = TsSpreadModel(120);
    // The vertices are dealt out to bones 1 to 21 in turn: vertex 0 goes to bone 1, vertex 20 to
    // bone 21 and vertex 21 to bone 1 again. Number 0 of the name table is passed over. Bind runs
    // after all of them are in.
    for (int32_t v = 0; v < 120; ++v) {
        human.Find(HumanBoneNames[1 + v % 21].Chars())->AddBoundVertex(v, 0, false, 0);
    }
    human.root->Bind(model.get(), 0, false);
    KvBinaryWriter tree;
    human.root->WriteTree(tree);
    // The second byte is the number of vertices the target's model has: 0x78 is 120, as here. The
    // last seed says 0x10, which is 16, so its bindings name vertices that the model does not
    // have.
    SeedWrite("skeleton_records", "human-tree", tree, std::string("\0\x78", 2));
    KvBinaryWriter bindings;
    human.root->WriteBindings(bindings, 0);
    SeedWrite("skeleton_records", "human-bindings", bindings, std::string("\1\x78", 2));
    SeedWrite("skeleton_records", "human-bindings-fewer-vertices", bindings, std::string("\1\x10", 2));
}

// One sample sound of each kind, once through and looping.
void SeedWaveFiles() {
    // The string is used as a set: a description is added to it for each kind taken, and a later
    // file with the same description is found in it and passed over.
    std::string kinds;
    for (const SampleSoundFile& file : SampleSoundFiles()) {
        // 36 bytes are the least that the cut below needs, 20 to skip and 16 to take.
        if (!file.fileName.ends_with(".wav") || file.bytes.size() < 36) {
            continue;
        }
        // In a plain wave file the 16 bytes at offset 20 are the format fields: coding, channels,
        // rate and sample size. Together with the file's size they decide whether two files are
        // the same kind.
        const std::string format = file.bytes.substr(20, 16) + std::to_string(file.bytes.size());
        if (kinds.find(format) != std::string::npos) {
            continue;
        }
        kinds += format;
        SeedWrite("wav", file.fileName, std::string(1, '\x00') + file.bytes);
        SeedWrite("wav", file.fileName + "-looped", std::string(1, '\x01') + file.bytes);
    }
}

// Small movies of each kind the player reads, with and without sound, and the sample movie.
void SeedMovies() {
    struct Kind {
        const char* name;
        bool mpeg;
        bool sound;
        uint8_t flags;
    };
    const Kind kinds[] = {{"colours-avi", false, true, 0x02},
                          {"silent-avi", false, false, 0x04},
                          {"colours-mpg", true, true, 0x03},
                          {"silent-mpg-as-avi", true, false, 0x08}};
    // The movie writer needs a real file. One scratch file in the root, outside the targets'
    // folders, serves all kinds in turn and is removed after the last.
    const std::filesystem::path scratch = sSeedRoot / "movie.tmp";
    for (const Kind& kind : kinds) {
        SampleMovieSpec spec;
        spec.mpeg = kind.mpeg;
        spec.width = 32;
        spec.height = 16;
        // The MPEG kinds use 25 frames and 44100 samples a second and the others 8 and 11025, so
        // each container gets rates of its own. A tone of 0 Hz stands for no sound.
        spec.framesPerSecond = kind.mpeg ? 25 : 8;
        spec.audioRate = kind.mpeg ? 44100 : 11025;
        spec.toneHertz = kind.sound ? 440.0 : 0.0;
        // Three frames of one colour each, red, green and blue, keep the files small and still
        // make every frame differ from the one before.
        for (const uint32_t colour : {0xFF0000u, 0x00FF00u, 0x0000FFu}) {
            spec.frames.push_back(SampleMovieSolid(spec.width, spec.height, colour));
        }
        std::string error;
        // A kind that cannot be written is reported and left out. The scratch file then still
        // holds the movie before it, which is why the loop goes on without reading it.
        if (!WriteSampleMovie(scratch.string(), spec, &error)) {
            std::fprintf(stderr, "tess_fuzz_seeds: movie %s: %s\n", kind.name, error.c_str());
            continue;
        }
        std::ifstream in(scratch, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        SeedWrite("movie", kind.name, std::string(1, static_cast<char>(kind.flags)) + bytes);
    }
    std::filesystem::remove(scratch);
    std::ifstream sample(std::string(TESS_SAMPLE_DATA_DIR) + "/movies/test_pattern.avi", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(sample)), std::istreambuf_iterator<char>());
    SeedWrite("movie", "test_pattern", std::string(1, '\x02') + bytes);
}

// The sample motions: a few binary ones for the binary reader, their text forms for the text one.
void SeedMotionFiles() {
    const std::vector<SampleMotionFile> files = SampleMotionFiles();
    // Three motions are picked by name from the samples. Each gives two binary seeds that differ
    // in the first byte alone, and one seed in text form.
    for (const char* name : {"088_tum_w3", "760_tud_exp_f", "201_tuh_head_f"}) {
        for (const SampleMotionFile& file : files) {
            if (file.fileName == std::string(name) + ".bmf") {
                SeedWrite("bmf", file.fileName, std::string(1, '\x22') + file.bytes);
                SeedWrite("bmf", file.fileName + "-reversed", std::string(1, '\x06') + file.bytes);
            }
        }
        SeedWrite("motion_text", std::string(name) + ".not", std::string(1, '\x12') + SampleMotionText(name));
    }
    // A small text motion made by hand: 3 frames and one bone with a single position key, no
    // rotation keys and one scale key.
    SeedWrite("motion_text", "mot",
              std::string(1, '\x18') +
                  "AnimationSequence seq { 3\n TransformController { Body: PositionKeys { 1\n"
                  " 1 6 0 0 } RotationKeys { 0 } ScaleKeys { 1\n 1 1 1 1 1 0 0 0 } }\n}\n");
}

// Character files: a small CHR file in each mode, and the sample soldiers' text file and caches.
std::string SmallChr() {
    // A node lists the vertices bound to it: Body has 0, SpineRoot01 has 1 and 2, and SpineLow has
    // 3. Together they cover the four vertices of the model below once each.
    TsChrBuilder::Node root{"Body", {0, 0, 0}, {0, 0, 0, 1}, {0}, {}};
    TsChrBuilder::Node hip{"SpineRoot01", {0, 0, 95}, {0, 0, 0, 1}, {1, 2}, {}};
    // The child is added to the hip before the hip is copied into the root's list. Added
    // afterwards, it would change the local copy and not the tree.
    hip.children.push_back({"SpineLow", {0, 0, 10}, {0, 0, 0, 1}, {3}, {}});
    TsChrBuilder::Node other{"Other", {}, {}, {}, {}};
    other.kind = 5;
    root.children = {hip, other};
    const TsBytes chr =
        TsChrBuilder()
            .Model({{0, 0, 0}, {10, 0, 100}, {0, 10, 100}, {0, 0, 110}})
            .Root(root)
            .SkinMesh({{1, {{"SpineRoot01", 0.5f}, {"SpineLow", 0.5f}}}, {3, {{"SpineLow", 1.0f}}}})
            .Build();
    return std::string(chr.Bytes().begin(), chr.Bytes().end());
}

void SeedCharacterFiles() {
    const std::string bytes = SmallChr();
    // One file is used with three first bytes, so the seeds differ in the mode and the slot asked
    // for and not in the bytes behind it.
    SeedWrite("chr", "build", std::string(1, '\0') + bytes);
    SeedWrite("chr", "build-weighted", std::string(1, '\2') + bytes);
    SeedWrite("chr", "find-slot1", std::string(1, '\5') + bytes);
    auto sample = [](const char* name) {
        std::ifstream in(std::filesystem::path(TESS_SAMPLE_DATA_DIR) / "models" / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const std::string text = sample("soldier_woodland.poz");
    SeedWrite("character_text", "soldier", std::string(1, '\5') + text);
    SeedWrite("character_text", "soldier-no-skeleton", std::string(1, '\4') + text);
    // The soldier moved by a mesh transform, his root bound by a matrix of its own.
    std::string moved = text;
    const std::string root = "Node Body { 0 0 0 0 0 0 0 0 1 0 0 0 0 0 0 0 0";
    // The two insertions are made from back to front. The matrix goes in behind the node's line
    // first; had the transform gone in before it, the place found for the node would no longer be
    // right. If the sample does not have that line, this seed is left out.
    if (const size_t at = moved.find(root); at != std::string::npos) {
        moved.insert(at + root.size(), "\n  KvMatrix { 1 0 0 0 1 0 0 0 1 0 0 2 }");
        moved.insert(at, "MeshTransform { 0 100 200 300 0 0 0 0 1 0 1 2 3 4 5 6 7 }\n");
        SeedWrite("character_text", "soldier-moved", std::string(1, '\5') + moved);
    }
    SeedWrite("skeleton_cache", "soldier_light", sample("soldier_woodland_light.skl"));
    const std::string crp = sample("soldier_woodland_light.crp");
    // The geometry cache is read in two ways, chosen by the first byte, so the same sample is
    // written under 0 and 1. The skeleton cache needs no such byte.
    SeedWrite("geometry_cache", "soldier_light", std::string(1, '\0') + crp);
    SeedWrite("geometry_cache", "soldier_light-cached", std::string(1, '\1') + crp);
}

// A soldier's files in the game's folders: the sample soldier's text file (its loads writing the
// caches or not) or the light soldier's caches alone, and the sample motions under their own
// names of the human motion set.
void SeedCharacterFolders() {
    // The head of a record is seven bytes: the kind, the row in two and the length in four, both
    // low byte first. The row matters for the motions; the other files are given 0.
    auto record = [](uint8_t kind, size_t row, const std::string& bytes) {
        std::string out(1, static_cast<char>(kind));
        out.push_back(static_cast<char>(row & 0xFF));
        out.push_back(static_cast<char>(row >> 8));
        for (int i = 0; i < 4; ++i) {
            out.push_back(static_cast<char>((bytes.size() >> (8 * i)) & 0xFF));
        }
        return out + bytes;
    };
    auto sample = [](const char* name) {
        std::ifstream in(std::filesystem::path(TESS_SAMPLE_DATA_DIR) / "models" / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    std::string motions;
    for (const SampleMotionFile& file : SampleMotionFiles()) {
        const size_t dot = file.fileName.rfind('.');
        const std::string name = file.fileName.substr(0, dot);
        // A motion is known by its row in the human motion set, so the name without its ending is
        // looked up there. The first match ends the search, and a sample that is not in the set is
        // not written. Binary motions are kind 3 and the others kind 5.
        for (size_t row = 0; row < kHumanMotionSetSize; ++row) {
            if (name == kHumanMotionSet[row].name) {
                motions += record(file.fileName.ends_with(".bmf") ? 3 : 5, row, file.bytes);
                break;
            }
        }
    }
    const std::string text = record(0, 0, sample("soldier_woodland.poz"));
    // The first byte holds the switches for the run, and the records follow in the order they are
    // to be put in place. The two soldier seeds have the same files and differ in whether loading
    // them also writes the caches.
    SeedWrite("character_files", "soldier", std::string(1, '\x08') + text + motions);
    SeedWrite("character_files", "soldier-writes-caches", std::string(1, '\x0B') + text + motions);
    SeedWrite("character_files", "soldier-light-caches",
              std::string(1, '\x0A') + record(1, 0, sample("soldier_woodland_light.skl")) +
                  record(2, 0, sample("soldier_woodland_light.crp")) + motions);
    // A CHR file alone builds the skeleton; after the soldier's text file it finds his bones.
    const std::string chr = record(6, 0, SmallChr());
    // The same small character file is used on its own and behind a soldier's text file, which
    // leads to two paths: building a skeleton or finding its bones in one that exists.
    SeedWrite("character_files", "chr-alone", std::string(1, '\x10') + chr + motions);
    SeedWrite("character_files", "soldier-and-chr", std::string(1, '\x18') + text + chr);
}

// The player's key file: the sample's, the default mapping.
void SeedKeyMapping() {
    std::ifstream in(std::filesystem::path(TESS_SAMPLE_DATA_DIR) / "player" / "defPlayr.keys",
                     std::ios::binary);
    // The key file is text that its target reads from the first byte, so it is copied as it
    // stands.
    SeedWrite("key_mapping", "defPlayr",
              std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>()));
}

// Communication buffers: the first byte marks the content tagged (1) or not (0).
// Compiled script texts: the sample missions' own and a few the writer makes, whole and cut.
void SeedCompiledScripts() {
    for (const char* mission : {"training_yard.mis", "hill_patrol.mis"}) {
        std::ifstream in(std::filesystem::path(TESS_SAMPLE_DATA_DIR) / "mission" / mission, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The compiled text is cut out from between its two tags, which are searched for without
        // parsing the mission. Where one of them is not found, there is no seed for that mission.
        const size_t begin = text.find("<ScriptCompiled>");
        const size_t end = text.find("</ScriptCompiled>");
        if (begin != std::string::npos && end != std::string::npos) {
            const size_t from = begin + std::string("<ScriptCompiled>").size();
            SeedWrite("compiled_script", mission, text.substr(from, end - from));
        }
    }
    OruCompiledScriptWriter writer;
    writer.AddString(1, "?A localised text");
    // The second text is given for an id that has one already, so the seed also covers a repeated
    // id.
    writer.AddString(1, "a second text for the same id");
    writer.AddBlock(-1, 38, {}, {{1, 1}, {6, 15}, {4, 1}, {6, 17}});
    // A kept block that calls itself: action 0 keeps it, action 3 queues block 1 again.
    writer.AddBlock(3, 33, {}, {{1, 0}, {6, 0}, {1, 1}, {6, 3}, {7, 12}, {0, 5}, {8, 6}});
    // The large numbers are floats in their bit form: 0x40A00000 is 5.0 and 0x3F800000 is 1.0. The
    // writer takes 32-bit words, so a float has to be given in this way.
    writer.AddBlock(-1, 15, {7, 0x40A00000u}, {{2, 0x3F800000u}, {3, 1}, {6, 4}, {6, 5}, {5, 0}});
    writer.AddBlock(5, 16, {1, 2, 3}, {{1, 5}, {6, 1}, {1, 5}, {6, 2}});
    writer.AddBlock(2, 99, {}, {});
    const std::string letters = writer.Letters();
    SeedWrite("compiled_script", "blocks", letters);
    // The cut falls one letter past the middle. The text is encoded as letters, so the end can
    // come inside a value and not just between two.
    SeedWrite("compiled_script", "cut", letters.substr(0, letters.size() / 2 + 1));

    // The script manager's save section: a timer block queued twice and a kept binding.
    OruScriptMgr saved;
    OruCompiledScriptWriter timed;
    timed.AddString(4, "?hi");
    // 0x40000000 is 2.0 as a float, the timer's only parameter. The second block has the parameter
    // 3, the entry of the object table that is set to 30 below.
    timed.AddBlock(-1, 1, {0x40000000u}, {{1, 7}});
    timed.AddBlock(-1, 41, {3}, {{1, 8}});
    saved.LoadCompiledScript(timed.Letters().c_str());
    saved.GetObjectIds()[3] = 30;
    // Both blocks are queued twice, so the section has four runs waiting. The section's reader
    // counts the runs from this queue, which makes a longer queue a better test than a single run.
    for (Block* block : saved.GetBlocks()) {
        saved.QueueBlock(block);
        saved.QueueBlock(block);
    }
    KvBinaryWriter section;
    saved.Write(section);
    SeedWrite("script_save", "queued", std::string(section.Bytes().begin(), section.Bytes().end()));
    // The manager is reset once its section is written, so it is not destroyed with runs still in
    // its queue.
    saved.Reset();
}

void SeedCommBuffers() {
    // The mode byte, 0 or 1, says whether the content is tagged. The buffer's own bytes follow
    // with their full length, zeros included.
    const auto write = [](const char* name, uint8_t mode, const KvCommBuffer& buffer) {
        SeedWrite("comm_buffer", name,
                  std::string(1, static_cast<char>(mode)) +
                      std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Length()));
    };
    KvCommBuffer fields;
    fields.WriteU8(2);
    fields.WriteU16(0x1234);
    fields.WriteU32(0x11223344u);
    fields.WriteString("abc");
    const uint8_t blob[] = {1, 2, 3, 4};
    fields.WriteBlob(blob, sizeof blob);
    write("fields", 0, fields);
    KvAddress typed(KvAddress::kTcpIp, "10.0.0.1", 2349);
    // The address is resolved before it is written, so that the seed holds one with its number
    // worked out, beside an empty one and one that has only been given its text.
    typed.Resolve();
    for (const KvAddress& address :
         {KvAddress(), KvAddress(KvAddress::kUdp, "255.255.255.255", 2348), typed}) {
        KvCommBuffer out;
        address.Write(out);
        write(("address_" + std::to_string(address.GetKind())).c_str(), 0, out);
    }
    // Each value has a tag in front: 04 a 16-bit number, 34 12; 08 a text with the length 2, "hi";
    // 06 a 32-bit number, 1; and 09 a blob with the length 1, holding 2A. That is 3, 5, 5 and 4
    // bytes, 17 in all.
    const uint8_t taggedBytes[] = {0x04, 0x34, 0x12, 0x08, 0x02, 0x00, 0x68, 0x69, 0x06,
                                   1,    0,    0,    0,    0x09, 0x01, 0x00, 0x2A};
    KvCommBuffer tagged;
    tagged.SetData(sizeof taggedBytes, taggedBytes, false);
    write("tagged", 1, tagged);
}

// A data port's receive side: the mode byte, then pieces of a length byte and the bytes, cut from
// what the send buffers frame.
void SeedNetFraming() {
    // Cuts the stream into pieces as a network might deliver it, each with its length in one byte.
    // A cut must therefore be from 1 to 255: a larger one does not fit the byte, and with 0 the
    // loop would not move on.
    const auto pieces = [](const std::string& bytes, size_t cut) {
        std::string out;
        for (size_t at = 0; at < bytes.size(); at += cut) {
            const std::string piece = bytes.substr(at, cut);
            out += static_cast<char>(piece.size());
            out += piece;
        }
        return out;
    };
    const std::vector<uint8_t> packets[] = {{0x0D, 0x00, 0x05}, {0x0E, 0x00}, std::vector<uint8_t>(40, 0x33)};
    KvSendBuffer stream(4096);
    // A keep-alive without a body follows each packet, so the receiver has to pass over frames
    // that carry nothing.
    for (const std::vector<uint8_t>& packet : packets) {
        stream.Queue(kKvFrameDataFlags, packet.data(), static_cast<uint16_t>(packet.size()));
        stream.Queue(kKvFrameKeepAlive, nullptr, 0);
    }
    const std::string streamBytes(reinterpret_cast<const char*>(stream.ReadPointer()), stream.PendingCount());
    // The same framed bytes are cut at 5, 200 and 7. With 5 the 40-byte packet is spread over many
    // pieces, while with 200 one piece can hold several frames.
    SeedWrite("net_framing", "stream", std::string(1, '\0') + pieces(streamBytes, 5));
    SeedWrite("net_framing", "stream_whole_pieces", std::string(1, '\4') + pieces(streamBytes, 200));
    SeedWrite("net_framing", "stream_small", std::string(1, '\2') + pieces(streamBytes, 7));
    std::string datagrams;
    // A datagram holds one packet, so each gets a buffer of its own and is passed on as a single
    // piece. Nothing here is cut in the middle, unlike the stream above.
    for (const std::vector<uint8_t>& packet : packets) {
        KvDatagramSendBuffer datagram(4096);
        datagram.Queue(kKvFrameDataFlags, packet.data(), static_cast<uint16_t>(packet.size()));
        const std::string bytes(reinterpret_cast<const char*>(datagram.ReadPointer()),
                                datagram.PendingCount());
        datagrams += pieces(bytes, bytes.size());
    }
    SeedWrite("net_framing", "datagrams", std::string(1, '\1') + datagrams);
    SeedWrite("net_framing", "datagrams_small", std::string(1, '\7') + datagrams);
}

// Packet payloads: the source byte (a client slot, the server, a datagram; bit 2 tagged), the slot
// byte, then the type and the fields that type reads in the fuzz target: u8, u16, u32, string and
// blob, in an order that starts at the type's place in that list.
void SeedNetPackets() {
    for (uint16_t type = 0; type < 5; ++type) {
        KvCommBuffer payload;
        payload.WriteU16(type);
        for (int field = 0; field < 5; ++field) {
            // The list of fields is turned by the type. Type 2 starts at its third entry and gets
            // the 32-bit number, the text, the blob, the byte and the 16-bit number; type 0 has
            // them in their plain order.
            switch ((type + field) % 5) {
            case 0:
                payload.WriteU8(7);
                break;
            case 1:
                payload.WriteU16(0x1234);
                break;
            case 2:
                payload.WriteU32(0x11223344u);
                break;
            case 3:
                payload.WriteString("Hill patrol");
                break;
            default: {
                const uint8_t blob[] = {1, 2, 3};
                payload.WriteBlob(blob, sizeof blob);
                break;
            }
            }
        }
        const std::string bytes(reinterpret_cast<const char*>(payload.Data()), payload.Length());
        // The source goes round the three senders, so the types 0 to 4 come from 0, 1, 2, 0 and 1.
        const char from = static_cast<char>(type % 3);
        SeedWrite("net_packets", "type_" + std::to_string(type), std::string(1, from) + '\5' + bytes);
    }
    // The library's own packets: from a client slot (0), the server (1) or a datagram (2).
    const KvAddress udp(KvAddress::kUdp, "10.0.0.5", 2348);
    const KvAddress tcp(KvAddress::kTcpIp, "10.0.0.5", 2346);
    // The packets are turned into bytes while the table is built, so the temporary packets need to
    // live no longer than their own row. The source beside each name is the sender the packet
    // normally has.
    const struct {
        const char* name;
        char from;
        std::string bytes;
    } library[] = {
        {"datagram_announce", 2, SeedPacketBytes(KvDatagramAnnouncePacket(5))},
        {"welcome", 1, SeedPacketBytes(KvWelcomePacket(7, true))},
        {"lan_query", 2, SeedPacketBytes(KvLanQueryPacket(9))},
        {"lan_announce", 2, SeedPacketBytes(KvLanAnnouncePacket(9, KvString("Hill patrol"), udp, tcp, tcp))},
        {"lan_withdraw", 2, SeedPacketBytes(KvLanWithdrawPacket())},
        {"version", 0, SeedPacketBytes(KvVersionPacket(KvVersion{1, 5, 'b'}, KvVersion{1, 0, 'a'}))},
        {"server_info", 2, SeedPacketBytes(SeedReply(1000, true))},
        {"ping", 2, SeedPacketBytes(KvPingPacket(1000))},
        {"game_message", 0, SeedPacketBytes(SeedGamePacket<KvGameMessagePacket>(KvSlotBit(0)))},
        {"routed_message", 0,
         SeedPacketBytes(SeedGamePacket<KvRoutedMessagePacket>(KvSlotBit(0) | KvSlotBit(4)))},
        {"client_info", 0, SeedPacketBytes(KvClientInfoPacket(13, KvVersion{1, 5, 'b'}))},
        {"entry", 0, SeedEntryBytes()},
        {"entry_granted", 1, SeedPacketBytes(KvEntryGrantedPacket(4))},
        {"disconnect", 1, SeedPacketBytes(KvDisconnectPacket(200))},
        {"password", 0, SeedPacketBytes(KvPasswordPacket(0, KvString("Sesame")))},
        {"password_request", 1, SeedPacketBytes(KvPasswordRequestPacket(0))},
    };
    for (const auto& seed : library) {
        SeedWrite("net_packets", seed.name, std::string(1, seed.from) + '\5' + seed.bytes);
    }
    // Tagged: a tag byte before the type and before each field.
    const uint8_t tagged[] = {0x04, 0x01, 0x00, 0x04, 0x34, 0x12, 0x06, 0x44, 0x33, 0x22, 0x11,
                              0x08, 0x02, 0x00, 0x68, 0x69, 0x09, 0x01, 0x00, 0x2A, 0x02, 0x07};
    SeedWrite("net_packets", "tagged",
              std::string("\4\3", 2) + std::string(reinterpret_cast<const char*>(tagged), sizeof tagged));
}

// The compact packets, each with a message of its layout, and a batch of two hand-held items.
void SeedCompactPackets() {
    // Each call gives a packet class and a message whose parameters have the types and order of
    // that packet's layout. The message is released here, so the caller must not use it again.
    const auto seed = [](const char* name, KvGamePacket&& packet, KvGameMessage* message) {
        message->SetTime(12.25f);
        packet.SetMessage(message);
        message->RemoveRef();
        SeedWrite("net_packets", name, std::string(1, '\0') + '\5' + SeedPacketBytes(packet));
    };
    const auto vector = [](KvGameMessage* m, float x, float y, float z) { m->AddFloat3(x, y, z); };
    KvGameMessage* state = KvGameMessage::Create(kMsgID_HumanState);
    // The id 300 does not fit in one byte, and the vehicle's 70000 below does not fit in two, so
    // wider forms of an id are reached as well as the short one.
    state->AddLong(300);
    state->AddBool(true);
    vector(state, 1.0f, -2.5f, 3.0f);
    vector(state, 0.5f, 0.0f, -1.0f);
    state->AddFloat(1.0f);
    state->AddFloat(-0.5f);
    state->AddUShort(3);
    state->AddUChar(1);
    state->AddChar(2);
    state->AddFloat(0.7f);
    state->AddUShort(4);
    state->AddUChar(0);
    seed("compact_327", OruMessage327Packet(), state);
    KvGameMessage* vehicle = KvGameMessage::Create(kMsgID_VehicleState);
    vehicle->AddLong(70000);
    vehicle->AddBool(false);
    // The first six numbers run from -300 to 200 in steps of 100, so both signs are covered. The
    // four bytes after them are 0, 60, 120 and 180, the last of which is above the signed range.
    for (int i = 0; i < 6; ++i) {
        vehicle->AddParam(KvShort::CreateWith(static_cast<int16_t>(i * 100 - 300)));
    }
    for (int i = 0; i < 4; ++i) {
        vehicle->AddUChar(static_cast<uint8_t>(i * 60));
    }
    for (int i = 0; i < 3; ++i) {
        vehicle->AddParam(KvShort::CreateWith(static_cast<int16_t>(i)));
    }
    vehicle->AddChar(-1);
    for (int i = 0; i < 3; ++i) {
        vehicle->AddParam(KvShort::CreateWith(static_cast<int16_t>(-i)));
    }
    seed("compact_332", OruMessage332Packet(), vehicle);
    KvGameMessage* report = KvGameMessage::Create(kMsgID_ShotReport);
    report->AddLong(200);
    report->AddChar(1);
    vector(report, 0.0f, 0.6f, -0.8f);
    seed("compact_386", OruMessage386Packet(), report);
    KvGameMessage* begin = KvGameMessage::Create(kMsgID_BeginFiring);
    begin->AddLong(12);
    seed("compact_414", OruMessage414Packet(), begin);
    KvGameMessage* end = KvGameMessage::Create(kMsgID_EndFiring);
    end->AddLong(12);
    seed("compact_415", OruMessage415Packet(), end);
    KvGameMessage* launch = KvGameMessage::Create(kMsgID_ProjectileLaunch);
    launch->AddLong(5);
    launch->AddChar(2);
    vector(launch, 10.0f, 20.0f, 1.5f);
    vector(launch, 0.6f, 0.0f, 0.8f);
    launch->AddFloat(300.0f);
    seed("compact_416", OruMessage416Packet(), launch);
    KvGameMessage* hit = KvGameMessage::Create(kMsgID_ControllerHit);
    hit->AddLong(9);
    hit->AddChar(1);
    vector(hit, 1.0f, 0.0f, 0.0f);
    hit->AddLong(43);
    hit->AddULong(7);
    vector(hit, 2.0f, 2.0f, 2.0f);
    vector(hit, 0.0f, 0.0f, 1.0f);
    seed("compact_408", OruMessage408Packet(), hit);
    KvGameMessage* surface = KvGameMessage::Create(kMsgID_SurfaceHit);
    surface->AddLong(3);
    surface->AddChar(4);
    vector(surface, 1.0f, 1.0f, 1.0f);
    vector(surface, 0.0f, 0.0f, 1.0f);
    vector(surface, -1.0f, 0.0f, 0.0f);
    vector(surface, 0.0f, 0.0f, -1.0f);
    surface->AddUShort(9);
    seed("compact_407", OruMessage407Packet(), surface);
    KvGameMessage* miss = KvGameMessage::Create(kMsgID_ShotMiss);
    miss->AddLong(3);
    miss->AddChar(4);
    vector(miss, 0.0f, -1.0f, 0.0f);
    seed("compact_409", OruMessage409Packet(), miss);
    KvGameMessage* casualty = KvGameMessage::Create(kMsgID_SoldierCasualty);
    casualty->AddLong(8);
    casualty->AddUChar(1);
    casualty->AddUChar(2);
    vector(casualty, 0.0f, 0.0f, 0.5f);
    vector(casualty, 0.0f, 0.0f, 1.0f);
    casualty->AddInt(-7);
    seed("compact_411", OruMessage411Packet(), casualty);
    KvGameMessage* impact = KvGameMessage::Create(kMsgID_ImpactEffect);
    vector(impact, 1.0f, 2.0f, 3.0f);
    vector(impact, 0.0f, 0.0f, 1.0f);
    impact->AddUShort(7);
    seed("compact_410", OruMessage410Packet(), impact);

    KvGameMessage* envelope = KvGameMessage::Create(kMsgID_SynchEnvelope);
    envelope->AddUShort(kMsgID_SynchHandHeldItems);
    envelope->AddUShort(kClassId_HandHeldItemFile);
    for (const char* name : {"a.itm", "b.itm"}) {
        // The items are made with new and go into the envelope with their first reference, so they
        // are not released here. Their message and class numbers stand ahead of them in the
        // envelope and tell the reader what to expect.
        auto* item = new HandHeldItemFile();
        item->mFileName = KvFileName(name);
        item->mWeight = 1.5f;
        envelope->AddParam(item);
    }
    envelope->SetTime(12.25f);
    OruBatchPacket batch;
    batch.SetMessage(envelope);
    envelope->RemoveRef();
    SeedWrite("net_packets", "batch", std::string(1, '\1') + '\5' + SeedPacketBytes(batch));
}

// A client's stream to a server: the choice byte (datagrams, piece size), then framed packets.
void SeedServerSessions() {
    // A frame is the byte 0x42, the payload's length in two bytes with the low one first, and the
    // payload. The short-payloads seed writes the same by hand: 42 01 00 0D is a payload of the
    // one byte 0D.
    const auto framed = [](const KvPacket& packet) {
        const std::string payload = SeedPacketBytes(packet);
        std::string frame{'\x42', static_cast<char>(payload.size() & 0xFF),
                          static_cast<char>(payload.size() >> 8)};
        return frame + payload;
    };
    std::string values;
    for (uint32_t i = 0; i < 5; ++i) {
        values += framed(TsValuePacket(i));
    }
    // The choice byte also sets how the stream is cut into pieces, so the same five packets are
    // used twice to be taken in larger pieces and byte by byte.
    SeedWrite("net_server_session", "values", std::string(1, '\x06') + values);
    SeedWrite("net_server_session", "values-in-bytes", std::string(1, '\x01') + values);
    SeedWrite("net_server_session", "control-packets",
              std::string(1, '\x0B') + framed(KvWelcomePacket(3, true)) +
                  framed(KvDatagramAnnouncePacket(1)) +
                  framed(KvVersionPacket(KvVersion{1, 5, 'b'}, KvVersion{1, 0, 'a'})) + values);
    // Forty bytes of the frame's own first value stand ahead of the good packets. Read as frames
    // they claim a length of 0x4242, far more than the seed holds.
    SeedWrite("net_server_session", "junk", std::string(1, '\x04') + std::string(40, '\x42') + values);
    SeedWrite("net_server_session", "short-payloads",
              std::string(1, '\x0C') + std::string("\x42\x01\x00\x0D", 4) +
                  std::string("\x42\x01\x00\x0D", 4) + values);
}

// One client joining the game's server: opened, its version, the password when asked, an entry
// without a record, then a stall.
void SeedNetHandshake() {
    const std::vector<uint8_t> open = {0, 0, 1, 0, 4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 1, 2, 0, 0, 3, 70};
    SeedWrite("net_handshake", "version-then-entry", std::string(open.begin(), open.end()));
    // The password stands in the list as 2, 0, 'p', 'w': a length of two bytes, low one first, and
    // then the letters.
    const std::vector<uint8_t> password = {1, 0, 1,   0,   4, 0xFF, 0xFF, 0xFF, 0xFF, 1, 2, 5, 0,
                                           2, 0, 'p', 'w', 1, 1,    2,    0,    0,    2, 3, 20};
    SeedWrite("net_handshake", "password-then-close", std::string(password.begin(), password.end()));
}

// A server's slot taken through the handshake's first states, its client's version, then a
// stall; a client left waiting in a state until it times out.
void SeedConnectStates() {
    const std::vector<uint8_t> server = {0, 1, 3,   1, 1,  3, 2, 0, 3, 0, 4, 13,
                                         1, 1, 'A', 3, 70, 2, 3, 0, 0, 3, 20};
    SeedWrite("connect_states", "server-version-then-stall", std::string(server.begin(), server.end()));
    const std::vector<uint8_t> leaving = {0, 1, 4, 1, 1, 4, 2, 1, 4, 7, 3, 61, 3, 2};
    SeedWrite("connect_states", "server-slot-abandoned", std::string(leaving.begin(), leaving.end()));
    const std::vector<uint8_t> client = {1, 1, 0, 1, 1, 0, 2, 0, 0, 5, 1, 3, 1, 0, 6, 3, 12, 3, 12};
    SeedWrite("connect_states", "client-disconnect-times-out", std::string(client.begin(), client.end()));
}

// A client joining a server: welcomed, the server's versions, a password request and its answer,
// the slot given, then the server letting it go; and one that times out waiting.
void SeedNetClientJoin() {
    const std::vector<uint8_t> join = {0, 1, 0, 6, 1, 1, 'A', 1, 0, 'A', 1, 1, 1,
                                       0, 4, 0, 1, 2, 1, 3,   1, 3, 1,   6, 3, 4};
    SeedWrite("net_client_join", "password-join-then-let-go", std::string(join.begin(), join.end()));
    const std::vector<uint8_t> stall = {0, 1, 0, 6, 1, 1, 'A', 1, 0, 'A', 1, 1, 1, 0, 3, 190, 2, 1};
    SeedWrite("net_client_join", "password-asked-then-stall", std::string(stall.begin(), stall.end()));
}

// The records after a journal's body: the start time, two whole messages with falling times
// and a routed one.
// A panel of two triangles and a line list of two segments, each after its choosing byte.
void SeedMapLights() {
    LightData light;
    light.mKind = LightData::kSpot;
    light.mName = "light_3_lamp";
    light.mSwitchKind = 1;
    light.mInnerRadius = 1.0f;
    // One light is written in three versions of the format, all under the choice byte 0. The old
    // form has a writer of its own and the choice byte 1.
    for (uint32_t version : {1u, 5u, 6u}) {
        KvBinaryWriter w;
        light.Write(w, version);
        SeedWrite("map_lights", "light_v" + std::to_string(version), w, std::string(1, '\0'));
    }
    KvBinaryWriter old;
    light.WriteOld(old);
    SeedWrite("map_lights", "light_old", old, std::string(1, '\1'));
    // A node of one group of two instances, the first with two models.
    KvBinaryWriter node;
    WriteKvString(node, KvString("props"));
    // Eighteen floats: three rows of an identity rotation, the origin as the position, and a box
    // from -9 to 9 on each axis. The group below repeats the box as its own bounds.
    for (float f :
         {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, -9.f, -9.f, -9.f, 9.f, 9.f, 9.f}) {
        node.WriteF32(f);
    }
    node.WriteU32(1);
    for (float f : {-9.f, -9.f, -9.f, 9.f, 9.f, 9.f}) {
        node.WriteF32(f);
    }
    node.WriteU32(2);
    // The two instances have the same placement, at (3, 4, 5), and differ in their number of
    // models. The first has near.qob with 20 and far.qob with 60, in rising order; the second has
    // near.qob alone.
    for (uint32_t models : {2u, 1u}) {
        for (float f : {1.f, 0.f, 0.f, 0.f, 1.f, 0.f, 0.f, 0.f, 1.f, 3.f, 4.f, 5.f}) {
            node.WriteF32(f);
        }
        node.WriteU32(models);
        for (uint32_t j = 0; j < models; ++j) {
            WriteKvString(node, KvString(j ? "far.qob" : "near.qob"));
            node.WriteF32(j ? 60.0f : 20.0f);
        }
    }
    SeedWrite("map_lights", "geometry_node", node, std::string(1, '\2'));
}

// The sample map whole, and cut short inside its object list and inside its room geometry.
void SeedMap() {
    std::ifstream in(std::string(TESS_SAMPLE_DATA_DIR) + "/maps/woodland_valley.map", std::ios::binary);
    const std::string map((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Without the sample nothing else in this function is written, as the cut seeds are made from
    // it.
    if (map.empty()) {
        std::fprintf(stderr, "tess_fuzz_seeds: the sample map did not read\n");
        return;
    }
    SeedWrite("map", "woodland_valley", map);
    // The cuts are fractions of the size, three quarters and one eighth, so they follow the sample
    // when it grows. Where they fall inside the map depends on how its parts are laid out.
    SeedWrite("map", "woodland_valley_cut", map.substr(0, map.size() * 3 / 4));
    SeedWrite("map", "woodland_valley_head", map.substr(0, map.size() / 8));
    // An empty map of the version that keeps volumes of fog, with two of them.
    KvMapFile foggy;
    // The first volume has ten different values, so a shift in the reader would show; the second
    // has none given and is written with its defaults.
    foggy.mFogVolumes = {{KvString("mist"), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}}, {KvString("smoke"), {}}};
    KvBinaryWriter fog;
    KvMAPWriter::Write(fog, foggy);
    SeedWrite("map", "fog_volumes", fog);
}

void SeedFlatDrawables() {
    KvColorMesh panel;
    panel.SetVertexCount(4);
    panel.SetTriangleCount(2);
    // The two triangles share the edge from 0 to 2 and together cover the four vertices. The
    // choosing byte is written into the stream itself here, ahead of the object, in place of a
    // prefix.
    panel.SetTriangle(0, 0, 2, 3, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
    panel.SetTriangle(1, 0, 1, 2, KvVector3(0.0f, 0.0f, 1.0f), 0.0f);
    panel.mPrimitiveCount = 2;
    KvBinaryWriter mesh;
    mesh.WriteU8(0);
    panel.Write(mesh);
    SeedWrite("flat_drawables", "panel", mesh);
    KvLineList lines;
    lines.SetVertexCount(3);
    lines.SetSegmentCount(2);
    lines.SetSegment(0, 0, 1);
    lines.SetSegment(1, 1, 2);
    KvBinaryWriter list;
    list.WriteU8(1);
    lines.Write(list);
    SeedWrite("flat_drawables", "lines", list);
    KvPointList rain;
    rain.SetPointCount(3);
    rain.mPoints[1].mSize = 0.5f;
    // Two of the three points are live, so the count of what is drawn is below the count of what
    // is stored. The effect mesh below has one of its two triangles live for the same reason.
    rain.SetLiveCount(2);
    rain.mRadiusMargin = 0.25f;
    KvBinaryWriter points;
    points.WriteU8(2);
    rain.Write(points);
    SeedWrite("flat_drawables", "points", points);
    KvEffectMesh glass;
    glass.SetVertexCount(6);
    glass.SetTriangleCount(2);
    glass.SetTriangle(0, 0, 1, 2);
    glass.SetTriangle(1, 3, 5, 4);
    glass.SetLiveCount(1);
    KvBinaryWriter shards;
    shards.WriteU8(3);
    glass.Write(shards);
    SeedWrite("flat_drawables", "shards", shards);
}

void SeedJournalPlayer() {
    KvBinaryWriter w;
    w.WriteF32(10.0f);
    // The journal starts at 10, and the first message has a later time than the second, 12 and
    // then 11. The number 39 in front marks a whole message, and 40 marks the routed one.
    for (float time : {12.0f, 11.0f}) {
        w.WriteU16(39);
        KvGameMessage* message = KvGameMessage::Create(300);
        message->SetTime(time);
        message->AddInt(7);
        message->Write(w);
        message->RemoveRef();
    }
    w.WriteU16(40);
    KvGameMessage* routed = KvGameMessage::Create(300);
    routed->SetTime(13.0f);
    routed->SetRecipients(3);
    // The recipients are written ahead of the message. The mask 3 has bits 0 and 1 set.
    routed->WriteRecipients(w);
    routed->Write(w);
    routed->RemoveRef();
    SeedWrite("journal_player", "three-records", w);
    KvBinaryWriter start;
    start.WriteF32(10.0f);
    SeedWrite("journal_player", "start-only", start);
    // Compact bodies back to back: a soldier's state (class 63, timed) and a 414 (class 97).
    const std::vector<uint8_t> compact = {0x00, 0x00, 0x20, 0x41, 0x3F, 0x00, 0x0C, 0x00, 0x80, 0x03,
                                          0x2C, 0x01, 0x40, 0x00, 0x60, 0xFF, 0xC0, 0x00, 0x00, 0x01,
                                          0x00, 0x00, 0x00, 0xFE, 0x7F, 0x00, 0x34, 0x12, 0x03, 0xFF,
                                          0xFF, 0x07, 0x00, 0x02, 0x61, 0x00, 0x05, 0x00, 0x00, 0x00};
    SeedWrite("journal_player", "compact-records", std::string(compact.begin(), compact.end()));
}

// The sample models, as the QOB and ROB writers make them; a ROB chunk with three bytes of
// extension besides.
void SeedQob() {
    for (const auto& [name, bytes] : SampleModelFiles()) {
        // The ending of the name is also the target's name, so a .qob file goes to qob and a .rob
        // file to rob, without the ending in the seed's name.
        const std::string kind = name.substr(name.size() - 3);
        SeedWrite(kind, name.substr(0, name.size() - 4), std::string(bytes.begin(), bytes.end()));
    }
    KvGeometryObject box;
    box.BuildBox(0.5f, 0.5f, 0.5f);
    KvQOBParts parts;
    parts.mMaterials = {KvMaterialColors()};
    KvROBChunkParts chunk;
    chunk.mChunkVersion = 1;
    // The chunk is given three bytes of extension, which the sample models do not need to have.
    // They are passed to the writer apart from the shared model parts.
    chunk.mExtension = {1, 2, 3};
    KvBinaryWriter rob;
    KvROBWriter::Write(rob, parts, chunk, box);
    SeedWrite("rob", "extension", std::string(rob.Data(), rob.Data() + rob.Size()));
    // A box whose materials are in the first list version, each naming its texture itself.
    KvQOBParts old;
    old.mShaderListVersion = 1;
    old.mMaterials = {KvMaterialColors(), KvMaterialColors()};
    // There are two materials and two shader records, one for each. The first names a texture and
    // a tint of its own; the second says "none".
    old.mShaderRecords.resize(2);
    old.mShaderRecords[0].mTextureName = KvString("crate.tga");
    old.mShaderRecords[0].mTintLevel = 0.5f;
    old.mShaderRecords[1].mTextureName = KvString("none");
    KvBinaryWriter qob;
    KvQOBWriter::Write(qob, old, box);
    SeedWrite("qob", "first-list-version", std::string(qob.Data(), qob.Data() + qob.Size()));
}

// The sample models, trees, animation and textures as files found by name, each behind the byte
// of the kind that loads it.
void SeedModelFiles() {
    auto sample = [](const char* folder, const char* name) {
        std::ifstream in(std::filesystem::path(TESS_SAMPLE_DATA_DIR) / folder / name, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The number is the kind that picks the loader, so the same sort of file can be listed under
    // different kinds, as the two .kvb textures are. The numbers 4 and 5 are left for the trees
    // and animations added below.
    const std::pair<uint8_t, std::pair<const char*, const char*>> files[] = {
        {0, {"models", "box.qob"}},     {1, {"models", "crate.rob"}},  {2, {"models", "mounts.qob"}},
        {3, {"models", "sky.qob"}},     {6, {"textures", "flag.tga"}}, {7, {"textures", "panel.bmp"}},
        {8, {"textures", "crate.kvb"}}, {9, {"textures", "sky.kvb"}},
    };
    for (const auto& [kind, file] : files) {
        SeedWrite("model_files", std::string(file.second),
                  std::string(1, static_cast<char>(kind)) + sample(file.first, file.second));
    }
    for (const auto& [name, bytes] : SampleObjectFiles()) {
        // The ending decides the kind: 5 for an animation and 4 for a tree.
        const uint8_t kind = name.ends_with(".anm") ? 5 : 4;
        SeedWrite("model_files", name,
                  std::string(1, static_cast<char>(kind)) + std::string(bytes.begin(), bytes.end()));
    }
}

// The sample node trees and their animation, as the POB and ANM writers make them.
void SeedPob() {
    for (const auto& [name, bytes] : SampleObjectFiles()) {
        // Here the name is cut at its first dot, and the ending chooses between the two targets.
        SeedWrite(name.ends_with(".anm") ? "anm" : "pob", name.substr(0, name.find('.')),
                  std::string(bytes.begin(), bytes.end()));
    }
    // The animation of the target's own tree: the lid lifts and the door slides.
    AnimatedNode lid;
    lid.mName = "lid";
    AnimatedNode door;
    door.mName = "door";
    for (AnimatedNode* node : {&lid, &door}) {
        AnimatedNode::KeyList positions;
        for (float t : {0.0f, 0.5f, 1.0f}) {
            auto key = std::make_unique<PositionKey>();
            key->keyTime = t;
            // Over the three keys the lid rises from 0.5 to 1.5 and the door moves from 0 to 1
            // along x. The two nodes are filled in the same loop and told apart by their address.
            key->value = node == &lid ? KvVector3(0.0f, 0.0f, 0.5f + t) : KvVector3(t, 0.0f, 0.0f);
            positions.push_back(std::move(key));
        }
        node->SetPositionKeys(std::move(positions));
    }
    KvBinaryWriter tree;
    KvANMWriter::Write(tree, 1, 0, {&lid, &door}, 1);
    SeedWrite("anm", "lid-and-door", tree);
    // The same animation is also written for the target that loads files by kind, where 5 is the
    // number of an animation.
    SeedWrite("model_files", "lid-and-door.anm", tree, std::string(1, '\5'));
    // The plain "body" named as if animated.
    AnimatedNode body;
    body.mName = "body";
    KvBinaryWriter still;
    KvANMWriter::Write(still, 1, 0, {&body}, 1);
    // The node has no keys, so the file holds an animation that moves nothing, for a node that is
    // an ordinary one in the target's tree.
    SeedWrite("anm", "body-not-animated", still);
}

// A vehicle state from its driver and from the server, boarding and leaving, on a client and a server.
void SeedVehicleMessages() {
    SimVehicleState state;
    state.mPosition = KvVector3(3.0f, 4.0f, 0.0f);
    state.mVelocity = KvVector3(1.0f, 0.0f, 0.0f);
    state.mThrottle = 1;
    state.mWeapon = 0;
    KvGameMessage* update = KvGameMessage::Create(kMsgID_VehicleState);
    update->AddLong(50);
    state.AppendTo(update);
    update->SetTime(2.0f);
    KvGameMessage* enter = KvGameMessage::Create(kMsgID_EnterVehicle);
    enter->AddLong(50);
    enter->AddLong(7);
    enter->AddBool(true);
    KvGameMessage* leave = KvGameMessage::Create(kMsgID_LeaveVehicle);
    leave->AddLong(50);
    leave->AddLong(7);
    const struct {
        const char* name;
        KvGameMessage* message;
        uint8_t kind;
    } seeds[] = {{"state", update, 0}, {"enter", enter, 1}, {"leave", leave, 2}};
    for (const auto& seed : seeds) {
        KvBinaryWriter out;
        seed.message->Write(out);
        // Three messages, three senders and two sides make eighteen seeds. The second byte holds
        // the message's kind with the top bit for the server: leaving, on a server, is 0x82. The
        // bytes of a message are written once and used for all six.
        for (const int32_t slot : {0, 3, 5}) {
            for (const int32_t server : {0, 0x80}) {
                SeedWrite("vehicle_message",
                          std::string(seed.name) + "-from-" + std::to_string(slot) +
                              (server ? "-server" : ""),
                          out, std::string{static_cast<char>(slot), static_cast<char>(seed.kind | server)});
            }
        }
        seed.message->RemoveRef();
    }
}

// The folder is the tool's one argument. Without it nothing is written, and the return value 2
// tells a build script that the call was wrong.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: tess_fuzz_seeds <folder>\n");
        return 2;
    }
    sSeedRoot = argv[1];
    // The trees of the POB seeds carry particle systems in their chunk form.
    KvPOBWriter::SetParticleSystemWriter(&ParticleSystem::WriteRecord);
    // The factory is a local that the global points to while the seeds are made, so that objects
    // inside messages can be written by class. It knows the game message's class; SeedEntryBytes
    // swaps in one of its own for the player record.
    KvObjectFactory factory;
    factory.Initialize();
    factory.Register(kClassId_KvGameMessage, &KvGameMessage::CreateObject);
    gKvObjectFactory = &factory;
    SeedStrings();
    SeedJournalPlayer();
    SeedFlatDrawables();
    SeedMap();
    SeedMapLights();
    SeedObjects(factory);
    SeedMessages();
    SeedClock();
    SeedStringTables();
    SeedRecords();
    SeedObjectSection();
    SeedMapObjectSection();
    SeedCameraScripts();
    SeedRigidBody();
    SeedXml();
    SeedOptions();
    SeedTexts();
    SeedDataRecords();
    SeedSetup();
    SeedDataSync();
    SeedSaveHeader();
    SeedWorldMap();
    SeedCollisionModel();
    SeedPathData();
    SeedPingReplies();
    SeedCampaignState();
    SeedShooterStatistics();
    SeedSoundMessage();
    SeedTextures();
    SeedNodeAnimationState();
    SeedSurfaces();
    SeedUIFiles();
    SeedUISkinFiles();
    SeedGlyphFiles();
    SeedUdpDatagrams();
    SeedPeerMessages();
    SeedAnimatedNode();
    SeedMotionClip();
    SeedMaterials();
    SeedSceneObjects();
    SeedGeometryStream();
    SeedQob();
    SeedPob();
    SeedModelFiles();
    SeedMorphGeometry();
    SeedParticleChunk();
    SeedParticleState();
    SeedEffects();
    SeedGlassCracks();
    SeedLights();
    SeedCamera();
    SeedSkeleton();
    SeedMotionFiles();
    SeedCharacterFolders();
    SeedWaveFiles();
    SeedMovies();
    SeedCharacterFiles();
    SeedCommBuffers();
    SeedCompiledScripts();
    SeedKeyMapping();
    SeedNetFraming();
    SeedNetPackets();
    SeedCompactPackets();
    SeedServerSessions();
    SeedConnectStates();
    SeedNetHandshake();
    SeedNetClientJoin();
    SeedObjectStates();
    SeedSimMgrBlock();
    SeedHumanInput();
    SeedHumanNetState();
    SeedVehicleMessages();
    SeedAISection();
    SeedAISectionTeams();
    SeedAISectionSoldier();
    // The global is cleared before the game starts, as the game sets up its own objects and must
    // not find a pointer to this function's local.
    gKvObjectFactory = nullptr;
    // Last: the game's own managers take over the globals.
    SeedSavedGames();
    return 0;
}
