// Noises to the soldiers of the other sides, and the observed soldier as the sound listener.
#include "framework/objects/game_object_mgr.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/simulation_mgr.h"

namespace {

// Passes noises to the awareness manager and answers sound queries from where the viewed
// controller stands. Both ReportNoise forms end in PropagateNamedSound, and the room comes from
// the source while the position comes from the caller. The two listener queries build a new
// KvSoundListener per call, so a change of viewed controller counts at the next call. With nobody
// viewed, the listener keeps its default values and the room graph is still asked.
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

void OruSimulationMgr::ReportNoise(int32_t objectId, const KvString& sound, const KvVector3& position) {
    OruSimController* source =
        gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId)) : nullptr;
    if (source) {
        ReportNoise(source, sound, position);
    }
}

void OruSimulationMgr::ReportNoise(OruSimController* source, const KvString& sound,
                                   const KvVector3& position) {
    if (source && mAwarenessMgr) {
        mAwarenessMgr->PropagateNamedSound(position, source->mRoom, sound, source);
    }
}

void OruSimulationMgr::UpdateSoundOcclusion(IOruSoundObject& sound, bool checkOutdoor) {
    if (mAwarenessMgr) {
        mAwarenessMgr->GetRoomGraph().UpdateSoundOcclusion(sound, checkOutdoor,
                                                           NoiseListener(GetViewedController()));
    }
}

bool OruSimulationMgr::GetListenerEnvironment(KvListenerEnvironment& out) {
    // Without an awareness manager the answer is false and out stays as the caller left it.
    return mAwarenessMgr &&
           mAwarenessMgr->GetRoomGraph().GetListenerEnvironment(out, NoiseListener(GetViewedController()));
}
