#pragma once

#include "simulation/oru_sim_controller.h"

class IOruSoundObject;
class KvCollisionFace;

// How an object class reads the collision property lines of its model's nodes.
struct SimCollisionRules {
    // Every shape a node names gives a box part, not only "box".
    bool mAnyShapeMakesPart = false;
    // Children the world passes over are left out of the box parts.
    bool mSkipPassedOver = false;
    // Handed to the mesh collection of a polygon 3D shape.
    bool mForcedMeshes = false;
};

// The box, cylinders, box parts and meshes of the object's 2D and 3D collision kinds, from its
// scene node; an object without a node or geometry gets an empty box.
void BuildSimCollisionShapes(OruSimController& object, const SimCollisionRules& rules);

// ORs the struck face's material id into bits 8-15 of a hit code; a face without one adds nothing.
void PackMaterialHitBits(const KvCollisionFace* face, uint32_t& code);

// Gives the sound emitter back to the sound manager.
void ReleaseSimSound(IOruSoundObject*& sound);
// Detaches and destroys the world object, then hands the scene node back to the display.
void ReleaseSimModel(OruSimController& object);
