// What building the listener is in, and where rain falls on the roofs.
#include <cfloat>

#include "framework/interfaces/sound_mgr_interface.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/sim_portal.h"
#include "world/scene/sim_scene.h"
#include "world/sound/portal_controller_info.h"
#include "world/sound/room_graph.h"

namespace {

constexpr uint32_t kOpeningEntrance = 0;
constexpr uint32_t kOpeningGround = 1;
constexpr uint32_t kOpeningUpper = 2;

// A portal without a controller is a plain opening; a door is open when it says so, glass when
// it is broken, and anything else closes it.
bool ListenerOpeningIsOpen(const KvSimPortal& portal) {
    // Just the first controller decides; further ones in the same portal are not asked.
    if (portal.mControllers.GetCount() == 0) {
        return true;
    }
    const KvSimController* first = portal.mControllers[0];
    if (gIKvPortalControllerInfo->IsDoor(first)) {
        return gIKvPortalControllerInfo->IsDoorOpen(first);
    }
    if (gIKvPortalControllerInfo->IsGlass(first)) {
        return gIKvPortalControllerInfo->IsGlassBroken(first);
    }
    return false;
}

// One outdoor side is enough, and a side without a room counts as not outdoor.
bool ListenerOpeningIsOutdoor(const KvSimPortal& portal) {
    return (portal.mRoomA && portal.mRoomA->IsOutdoor()) || (portal.mRoomB && portal.mRoomB->IsOutdoor());
}

// Counts the structure's openings of one kind: those that are open, and those of the room.
void ListenerCountOpenings(const KvSimStructure& structure, uint32_t kind, const KvSimRoom* room,
                           const KvVector3& listener, int32_t& open, int32_t* ofRoom,
                           KvListenerEnvironment& out) {
    const int32_t count = structure.GetOpeningCount(kind);
    for (int32_t i = 0; i < count; ++i) {
        const KvSimPortal* portal = structure.GetOpening(kind, i);
        if (!portal) {
            continue;
        }
        // Asked before the opening is tested, so a closed door to the outside sets the flag as
        // well.
        if (ListenerOpeningIsOutdoor(*portal)) {
            out.mOutdoorSide = 1;
        }
        // Openings of the listener's room count whether open or closed. A null ofRoom leaves this
        // count out.
        if (ofRoom && (portal->mRoomA == room || portal->mRoomB == room)) {
            ++*ofRoom;
        }
        if (ListenerOpeningIsOpen(*portal)) {
            ++open;
            // Squared lengths order the same as lengths, so no root is needed. The smallest value
            // carries over from one call to the next, because entrances and ground openings share
            // the same out.
            const float squared = (portal->mCentre - listener).LengthSquared();
            if (squared < out.mNearestOpenSquared) {
                out.mNearestOpenSquared = squared;
            }
        }
    }
}

} // namespace

// Returns false when there is nothing to describe. A detached or incomplete listener leaves out
// untouched, but an indoor room without a structure is noticed after out has been reset and given
// its position.
bool KvRoomGraph::GetListenerEnvironment(KvListenerEnvironment& out, const KvSoundListener& observed) const {
    if (gIOruSoundMgr->IsListenerDetached() || !observed.mController || !observed.mRoom) {
        return false;
    }
    KvSimRoom* room = observed.mRoom;
    // The counts below are added up in place, so a reused out must start from its defaults.
    out = KvListenerEnvironment();
    out.mPosition = observed.mPosition;
    out.mOutdoor = room->IsOutdoor() ? 1 : 0;
    if (out.mOutdoor) {
        if (observed.mHasOutdoorEnvironment) {
            out.mOutdoorEnvironment = observed.mOutdoorEnvironment;
        }
        return true;
    }
    // Outdoor rooms have returned by now, so a structure is needed just for indoor ones.
    const KvSimStructure* structure = gKvSimScene ? gKvSimScene->FindStructureOfRoom(room->mId) : nullptr;
    if (!structure) {
        return false;
    }
    bool ground = true;
    // A building of one room sets both flags, keeps the default roof material and is counted as
    // ground.
    if (structure->mRooms.GetCount() == 1) {
        out.mFlagA = 1;
        out.mFlagB = 1;
    } else {
        out.mRoofMaterial = GetRoofMaterial(structure->mIndex);
        out.mSeveralLevels = room->mLevels.GetCount() > 1 ? 1 : 0;
        // A listener on none of the room's levels is on the ground. Exactly one of the two flags
        // is then set.
        ground = room->FindLevelAt(observed.mPosition) == nullptr;
        out.mFlagA = ground ? 1 : 0;
        out.mFlagB = ground ? 0 : 1;
    }
    if (ground) {
        // Entrances pass no room counter, so they do not add to mRoomOpenings. A portal listed
        // both as entrance and as ground opening raises both open counts.
        ListenerCountOpenings(*structure, kOpeningEntrance, room, observed.mPosition, out.mOpenEntrances,
                              nullptr, out);
        ListenerCountOpenings(*structure, kOpeningGround, room, observed.mPosition, out.mOpenOpenings,
                              &out.mRoomOpenings, out);
    } else {
        // Off the ground the entrances are not looked at, and mOpenEntrances keeps its default.
        ListenerCountOpenings(*structure, kOpeningUpper, room, observed.mPosition, out.mOpenOpenings,
                              &out.mRoomOpenings, out);
    }
    return true;
}

uint32_t KvRoomGraph::GetRoofMaterial(uint32_t structureIndex) const {
    return structureIndex < mRoofMaterials.size() ? mRoofMaterials[structureIndex] : 0;
}

// Fills the materials by position in mStructures, while GetListenerEnvironment reads them by the
// structure's mIndex, so the two must agree. A structure that is skipped keeps 0.
void KvRoomGraph::ProbeStructureRoofs(KvSimScene& scene) {
    mRoofMaterials.assign(static_cast<size_t>(scene.mStructures.GetCount()), 0);
    for (int32_t s = 0; s < scene.mStructures.GetCount(); ++s) {
        KvSimStructure* structure = scene.mStructures[s];
        if (!structure) {
            continue;
        }
        // The roof lies over the upper rooms, so a ground room is probed just when there are none.
        KvSimRoom* room =
            structure->mUpperRooms.GetCount() > 0 ? structure->GetUpperRoom(0) : structure->GetGroundRoom(0);
        if (!room) {
            continue;
        }
        const KvVector3 centre = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
        KvRayHitInfo hit;
        uint32_t& material = mRoofMaterials[static_cast<size_t>(s)];
        // Nothing hit within the probe length means open sky, and the rain is placed at the middle
        // of the room's box, where the ray began.
        if (!room->CastRay(KvRay(centre, KvVector3(0.0f, 0.0f, 1.0f)), hit, kRoofProbeLength, nullptr,
                           kRoofProbeMode, 0, 0)) {
            material = kRoofMaterialOpenSky;
            gIOruSoundMgr->AddRainSurface(centre, kRoofMaterialOpenSky);
            continue;
        }
        const KvMaterialRecord* record = hit.mFace ? hit.mFace->GetMaterial() : nullptr;
        if (!record) {
            continue;
        }
        material = record->mMaterialId;
        // A silent roof is still recorded as the material, but gets no rain point.
        if (material != kRoofMaterialSilent) {
            gIOruSoundMgr->AddRainSurface(hit.mWorldPoint + KvVector3(0.0f, 0.0f, kRoofPointLift), material);
        }
    }
}
