// What enters the awareness lists from outside the soldiers' own eyes: noises, team-mates'
// news, and objects that appear, go or change their id.
#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/memory/class_ids.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "state/rules/rules_mgr.h"

namespace {

// Seconds a noise stays queued, counted from the game time stamped on it: at 1.5 it is still
// there, at 2.1 the next ageing has taken it out.
constexpr float kReportNoiseLifetime = 2.0f;
constexpr uint32_t kGunfireType = 3;
constexpr uint32_t kFlaggedGunfireType = 9;
constexpr uint32_t kShotPassingType = 7;
constexpr uint32_t kNamedSoundType = 5;
// The explosive device's class id, which lives above this layer.
constexpr uint16_t kReportExplosiveClass = 85;

// Without a clock the time reads 0, so records can still be stamped.
float ReportNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

} // namespace

// Each call makes a record of its own, even for the same maker at the same spot. Noise keys count
// down from -1 while sightings are keyed by object id, so a noise does not land on a sighting. Who
// made it is kept in sourceId alone.
void AwarenessMgr::AddNoise(OruSimController* listener, OruSimController* maker, const KvVector3& position,
                            uint32_t stimulusType, float value) {
    if (!listener || !maker) {
        return;
    }
    // A noise in the very first frame of a mission must not be lost for want of lists.
    EnsureIndexed();
    AwarenessList* list = GetList(listener);
    if (!list) {
        return;
    }
    const float now = ReportNow();
    // The counter steps after use: with it at -1 this noise gets key -1 and the next one -2.
    AwarenessRecord* record = list->Add(mPool, mNextNoiseKey--);
    record->acquiredTime = now;
    record->status &= ~AwarenessRecord::kHandled;
    record->sourceId = maker->GetId();
    record->position = position;
    record->time = now;
    record->SetKind(AwarenessRecord::kSensed);
    record->SetStimulusType(stimulusType);
    record->RaiseLevel(1);
    record->value = value;
    record->status |= AwarenessRecord::kUpdated;
    // Add puts the newest record at the head of the main chain, while the noise chain grows at its
    // tail and so runs oldest first.
    list->AppendNoise(record);
}

// Goes straight to AddNoise, past the company, awareness and shadow tests of ReportNoise, so a
// shot by a team-mate is queued as well.
void AwarenessMgr::ReportGunfire(OruSimController* listener, OruSimController* shooter,
                                 const KvVector3& position, bool flagged) {
    AddNoise(listener, shooter, position, flagged ? kFlaggedGunfireType : kGunfireType, kNoiseValue);
}

void AwarenessMgr::ReportShotPassing(OruSimController* listener, OruSimController* shooter,
                                     const KvVector3& origin) {
    AddNoise(listener, shooter, origin, kShotPassingType, kNoiseValue);
}

// Drops noises made within the listener's own company, and those of makers that are out of
// awareness or shadowed. What remains is queued by AddNoise.
void AwarenessMgr::ReportNoise(OruSimController* listener, OruSimController* maker, const KvVector3& position,
                               uint32_t stimulusType, float value) {
    if (!listener || !maker || listener->GetCompanyIndex() == maker->GetCompanyIndex() ||
        !maker->mInAwareness || IsShadowed(maker)) {
        return;
    }
    AddNoise(listener, maker, position, stimulusType, value);
}

void AwarenessMgr::ReportNamedSound(const KvString& sound, OruSimController* maker) {
    if (maker) {
        // A maker not yet placed by its eyes is heard from the room it stands in.
        PropagateNamedSound(maker->GetSightPoint(), maker->mEyeRoom ? maker->mEyeRoom : maker->mRoom, sound,
                            maker);
    }
}

// Looks up how far the sound carries, then works out for each listening controller of another
// company how loud it arrives through the rooms. Those that hear it are told the level and get a
// noise record with that level as its value.
void AwarenessMgr::PropagateNamedSound(const KvVector3& position, KvSimRoom* room, const KvString& sound,
                                       OruSimController* maker) {
    if (!maker || !gOruSimulationMgr || !sound.Chars() || sound.Length() == 0) {
        return;
    }
    // The volume table knows its sounds by their bare file names.
    const SoundVolEntry& volume = gIOruDataMgr->GetSoundVolume(KvFileName(sound).GetFileName());
    // A maximum distance of 0 means the sound is not heard at all, so the walk over the
    // controllers is spared.
    if (!(volume.mMaxDistance != 0.0f)) {
        return;
    }
    KvEffectParams params;
    params.mReferenceDistance = volume.mMinDistance;
    params.mMaxDistance = volume.mMaxDistance;
    const int32_t side = maker->GetCompanyIndex();
    OruSimController* tail = gOruSimulationMgr->GetControllerListTail();
    // Head and tail only mark the ends of the list; the walk starts behind the one and stops
    // before the other.
    for (OruSimController* c = gOruSimulationMgr->GetControllerListHead()->mNext; c && c != tail;
         c = c->mNext) {
        if (c == maker || !c->IsListening() || c->GetCompanyIndex() == side) {
            continue;
        }
        float level = 0.0f;
        // A true result rules the listener out whatever the level says. A level equal to the
        // threshold still counts as heard.
        if (mRoomGraph.HearingLevel(room, position, c->mRoom, c->GetWorldPosition(), params, level) ||
            level < c->mHearingThreshold) {
            continue;
        }
        // Comes before ReportNoise, which may still refuse the record: a shadowed maker leaves no
        // record, yet the listener receives the level.
        c->ReceiveNoise(level);
        ReportNoise(c, maker, position, kNamedSoundType, level);
    }
}

void AwarenessMgr::ReportStimulus(OruSimController* listener, const AwarenessRecord& news) {
    if (AwarenessList* list = GetList(listener)) {
        ReportStimulus(*list, news);
    }
}

void AwarenessMgr::KeepReport(AwarenessList& list, AwarenessRecord* record, const AwarenessRecord& news) {
    if (record) {
        list.Rekey(record, news.key);
    } else {
        record = list.Add(mPool, news.key);
    }
    const float now = ReportNow();
    // Taken before the record is written, so news cannot lower what is known: a record at level 2
    // given news of level 1 stays at 2.
    const uint32_t level = std::max(record->GetLevel(), news.GetLevel());
    record->acquiredTime = now;
    record->status &= ~AwarenessRecord::kHandled;
    record->position = news.position;
    record->time = now;
    record->SetKind(AwarenessRecord::kReported);
    record->SetStimulusType(news.GetStimulusType());
    record->RaiseLevel(level);
    record->value = news.value;
    record->sourceId = news.sourceId;
    record->status |= AwarenessRecord::kUpdated;
}

void AwarenessMgr::OnGlassBroken(OruSimController* glass) {
    if (mListsBuilt && glass) {
        ScheduleDoorOpening(glass);
    }
}

void AwarenessMgr::AgeNoises(float now) {
    for (auto& list : mLists) {
        list->AgeNoises(mPool, now, kReportNoiseLifetime);
    }
}

void AwarenessMgr::HandleObjectCreated(KvGameMessage* message) {
    KvObject* param = message ? message->GetParam(0) : nullptr;
    auto* device = dynamic_cast<OruSimController*>(param);
    // Only charges that arrive once the lists stand need their own; the build numbers the rest.
    if (!mListsBuilt || !device || device->GetClassId() != kReportExplosiveClass || !device->IsExplosive() ||
        !device->IsItemType1() || GetList(device)) {
        return;
    }
    // The index must be read before the push: with 12 lists the device gets 12, which is where its
    // new list then lands.
    device->mAwarenessIndex = static_cast<int32_t>(mLists.size());
    mLists.push_back(std::make_unique<AwarenessList>());
}

void AwarenessMgr::HandleObjectDeleted(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong}, "AwarenessMgr::HandleObjectDeleted")) {
        return;
    }
    const int32_t id = message->GetParam(0)->GetLong();
    // Both cursors go together, since the object about to vanish may be the one the friend pass
    // would go on from.
    if (mFriendCursor && gKvGameObjectMgr && gKvGameObjectMgr->GetObject(id) == mFriendCursor) {
        mFriendCursor = mFriendResume = nullptr;
    }
    // A list can hold several records under one key, so the search repeats until Find comes back
    // empty. Noises the object made have keys of their own and stay until they age out.
    for (auto& list : mLists) {
        // Out of all four chains: a record back in the pool must not stay reachable anywhere.
        while (AwarenessRecord* record = list->Find(id)) {
            list->Remove(mPool, record);
        }
    }
}

void AwarenessMgr::HandleObjectRenumbered(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong}, "AwarenessMgr::HandleObjectRenumbered")) {
        return;
    }
    const int32_t oldId = message->GetParam(0)->GetLong();
    const int32_t newId = message->GetParam(1)->GetLong();
    if (oldId == newId) {
        return;
    }
    for (auto& list : mLists) {
        list->UnlinkPerceived(newId);
        for (AwarenessRecord* r = list->GetMainHead(); r; r = r->next) {
            // Applies to noises too: one with key -1 from maker 11 keeps its key and now names
            // maker 31.
            if (r->sourceId == oldId) {
                r->sourceId = newId;
            }
            if (r->key != oldId) {
                continue;
            }
            // What was known of the old body is a lost sight of the new one.
            if (r->inPerceived) {
                // Has to come before Rekey, because the unlinking looks for the old id.
                list->UnlinkPerceived(oldId);
            }
            list->Rekey(r, newId);
            r->sourceId = newId;
            r->SetKind(AwarenessRecord::kLost);
            // Only the visible bits are cleared, so the level and stimulus type known of the old
            // id carry over.
            r->status = (r->status & ~AwarenessRecord::kVisibleMask) | AwarenessRecord::kUpdated;
            r->value = 0.0f;
        }
    }
}
