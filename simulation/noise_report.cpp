// Noises to the soldiers of the other sides, and the observed soldier as the sound listener.
#include "foundation/files/file_name.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/awareness_mgr.h"
#include "simulation/simulation_mgr.h"

namespace {

// Handed to the awareness with each noise reported from here, whatever the sound.
constexpr uint32_t kNamedSoundType = 5;

// With nobody observed the listener stays as constructed, with no controller set. The outdoor flag
// is the answer of GetOutdoorEnvironment itself, so the value beside it counts only when the flag
// is true.
KvSoundListener NoiseListener(OruSimController* observed) {
    KvSoundListener listener;
    if (observed) {
        listener.mRoom = observed->mRoom;
        listener.mPosition = observed->GetWorldPosition();
        listener.mController = observed;
        listener.mHasOutdoorEnvironment = observed->GetOutdoorEnvironment(listener.mOutdoorEnvironment);
    }
    return listener;
}

} // namespace

// An id that finds no object, or an object of another kind, is dropped without a word.
void OruSimulationMgr::ReportNoise(int32_t objectId, const KvString& sound, const KvVector3& position) {
    OruSimController* source =
        gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId)) : nullptr;
    if (source) {
        ReportNoise(source, sound, position);
    }
}

void OruSimulationMgr::ReportNoise(OruSimController* source, const KvString& sound,
                                   const KvVector3& position) {
    if (!source || !mAwarenessMgr || !sound.Chars() || sound.Length() == 0) {
        return;
    }
    // The volume table knows its sounds by their bare file names.
    const SoundVolEntry& volume = gIOruDataMgr->GetSoundVolume(KvFileName(sound).GetFileName());
    // A sound whose maximum distance is 0 reaches nobody, which spares the walk over the list.
    if (!(volume.mMaxDistance != 0.0f)) {
        return;
    }
    KvEffectParams params;
    params.mReferenceDistance = volume.mMinDistance;
    params.mMaxDistance = volume.mMaxDistance;
    KvRoomGraph& graph = mAwarenessMgr->GetRoomGraph();
    const int32_t side = source->GetCompanyIndex();
    // The tail is a marker that closes the list, so the walk stops before asking it anything.
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        // Sides are compared by number alone, so two objects that both have side -1 do not hear
        // each other.
        if (c == source || !c->IsListening() || c->GetCompanyIndex() == side) {
            continue;
        }
        float level = 0.0f;
        // A true result here means the noise is not heard. A level equal to the threshold is
        // heard: with a threshold of 20, 20 passes and 19 does not.
        if (graph.HearingLevel(source->mRoom, position, c->mRoom, c->GetWorldPosition(), params, level) ||
            level < c->mHearingThreshold) {
            continue;
        }
        c->ReceiveNoise(level);
        mAwarenessMgr->ReportNoise(c, source, position, kNamedSoundType, level);
    }
}

void OruSimulationMgr::UpdateSoundOcclusion(IOruSoundObject& sound, bool checkOutdoor) {
    if (mAwarenessMgr) {
        mAwarenessMgr->GetRoomGraph().UpdateSoundOcclusion(sound, checkOutdoor,
                                                           NoiseListener(GetViewedController()));
    }
}

bool OruSimulationMgr::GetListenerEnvironment(KvListenerEnvironment& out) {
    // Without the awareness manager the answer is false and `out` is left as it came.
    return mAwarenessMgr &&
           mAwarenessMgr->GetRoomGraph().GetListenerEnvironment(out, NoiseListener(GetViewedController()));
}
