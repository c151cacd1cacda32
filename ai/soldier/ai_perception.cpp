#include "ai/soldier/ai_perception.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <typeinfo>

#include "ai/core/ai_behavior.h"
#include "ai/core/oru_ai_mgr.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "objects/weapons/sim_projectile.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"

namespace {

constexpr uint32_t kAISenseSoldier = 1;
constexpr uint32_t kAISenseVehicle = 2;
constexpr uint32_t kAISenseGunfire = 3;
constexpr uint32_t kAISenseThrown = 4;
constexpr uint32_t kAISenseNamedNoise = 5;
constexpr uint32_t kAISenseShotPassing = 7;
constexpr uint32_t kAISenseDevice = 8;
constexpr uint32_t kAISenseCharge = 9;
constexpr uint32_t kAISenseCertain = 2;
constexpr float kAISenseFarSquared = 400.0f;
constexpr float kAISenseCasualtySquared = 25.0f;
constexpr int32_t kAISenseTypeTeamPath = 45;
constexpr size_t kAISensePrefetch = 12;

// Least and most reaction delay by alertness 0 to 3.
constexpr float kAISenseDelays[4][2] = {{1.0f, 2.5f}, {0.75f, 1.25f}, {0.25f, 0.75f}, {0.1f, 0.25f}};
// Near enough to react to a sensed soldier at once, by alertness 1 to 3.
constexpr float kAISenseNearSquared[4] = {0.0f, 56.25f, 100.0f, 100.0f};
// The visible-part bits of a record: head, chest, left and right arm, left and right leg.
constexpr uint32_t kAISensePartBits[6] = {13, 18, 16, 17, 14, 15};

OruSimController* AISenseFind(int32_t objectId) {
    IOruSimController* found = AIFindController(objectId);
    return found ? found->GetOruSimController() : nullptr;
}

// Nearly every object a soldier's records name is a human. One whose class is exactly the
// human's is asked directly, as that class answers, instead of through the interface: the walk
// asks each of them half a dozen things every frame.
SimHuman* AISenseExactHuman(IOruSimController* object) {
    return typeid(*object) == typeid(SimHuman) ? static_cast<SimHuman*>(object) : nullptr;
}

// The walk's lookup: what AISenseFind finds, and the human himself when the object is exactly
// one, without the two calls through the interfaces on the way.
OruSimController* AISenseFindInWalk(int32_t objectId, SimHuman*& exact) {
    exact = nullptr;
    KvGameObject* object =
        gKvGameObjectMgr && objectId >= 0 ? gKvGameObjectMgr->GetObject(objectId) : nullptr;
    if (!object) {
        return nullptr;
    }
    if (typeid(*object) == typeid(SimHuman)) {
        exact = static_cast<SimHuman*>(object);
        return exact;
    }
    IOruSimController* found = object->AsSimController();
    return found ? found->GetOruSimController() : nullptr;
}

bool AISenseIsThreat(uint32_t state) {
    return state == kAISenseGunfire || state == kAISenseNamedNoise || state == kAISenseShotPassing ||
           state == kAISenseCharge;
}

// A walk meets mostly records it marked before. Their cache lines are only read then, and
// not written back to memory at the end of every soldier's walk.
void AISenseSetCertain(AwarenessRecord& record) {
    const uint32_t status =
        (record.status & ~AwarenessRecord::kLevelMask) | (kAISenseCertain << AwarenessRecord::kLevelShift);
    if (status != record.status) {
        record.status = status;
    }
}

void AISenseMarkHandled(AwarenessRecord& record) {
    if (!(record.status & AwarenessRecord::kHandled)) {
        record.status |= AwarenessRecord::kHandled;
    }
}

bool AISenseOutOfPlay(const IOruSimController& object) {
    return object.IsDead() || object.IsRemoved();
}

float AISenseDistanceSquared(const KvVector3& a, const KvVector3& b) {
    const KvVector3 d = a - b;
    return KvVector3::Dot(d, d);
}

int32_t AISenseTopType(const AIBehaviorStack* stack) {
    const AIBehavior* top = stack ? stack->GetTypedAt(0) : nullptr;
    return top ? top->GetType() : AISoldier::kNoBehavior;
}

// Every soldier's walk hands its sightings over through these: once the team has them they are
// dropped, so one buffer serves every walk and stays in the cache instead of one per soldier.
struct AISenseSightings {
    std::vector<AISharedSighting> mBuffer;
    bool mBusy = false;
};

AISenseSightings& AISenseSharedSightings() {
    static AISenseSightings sightings;
    return sightings;
}

float AISenseNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// A label is "see:" or "hear:" and each name with a dot after it. A soldier in combat names
// every enemy his side sees, each frame: the names are kept as they come and the label is made
// once, at its length.
void AISenseMakeLabel(KvString& label, const std::vector<const KvString*>& names, std::string& text) {
    size_t length = 0;
    for (const KvString* name : names) {
        length += name->Length() + 1;
    }
    text.resize(length);
    char* out = text.data();
    for (const KvString* name : names) {
        const char* from = name->Chars();
        const size_t n = from ? name->Length() : 0;
        // Names are short: a few fixed-size moves, the last one overlapping, copy one without a
        // call.
        if (n >= 8) {
            uint64_t head = 0;
            uint64_t tail = 0;
            for (size_t k = 0; k + 8 < n; k += 8) {
                std::memcpy(&head, from + k, 8);
                std::memcpy(out + k, &head, 8);
            }
            std::memcpy(&tail, from + n - 8, 8);
            std::memcpy(out + n - 8, &tail, 8);
        } else if (n >= 4) {
            uint32_t head = 0;
            uint32_t tail = 0;
            std::memcpy(&head, from, 4);
            std::memcpy(&tail, from + n - 4, 4);
            std::memcpy(out, &head, 4);
            std::memcpy(out + n - 4, &tail, 4);
        } else {
            for (size_t k = 0; k < n; ++k) {
                out[k] = from[k];
            }
        }
        out += n;
        *out++ = '.';
    }
    text.resize(static_cast<size_t>(out - text.data()));
    label += text.c_str();
}

} // namespace

// What one walk of the sightings has found so far.
struct AIPerception::ScanState {
    int32_t mLevel = 0;
    float mNow = 0.0f;
    KvVector3 mOwnPosition;
    AwarenessRecord* mNearest = nullptr;
    float mNearestSquared = 0.0f;
    bool mReacted = false;
    bool mSeen = false;
    bool mHeard = false;
};

AwarenessList* AIPerception::FindList() const {
    IOruSimController* human = mOwner ? mOwner->GetHuman() : nullptr;
    OruSimController* self = human ? human->GetOruSimController() : nullptr;
    AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr();
    return self && awareness ? awareness->GetList(self) : nullptr;
}

IOruSimController* AIPerception::GetContactObject(int32_t i) const {
    return i >= 0 && i < mContactCount ? mContacts[i].mObject : nullptr;
}

AIPerception::Contact* AIPerception::GetContact(int32_t i) {
    if (i < 0 || i >= mContactCount || !mContacts[i].mObject || !mOwner->GetHuman()) {
        return nullptr;
    }
    // Records come and go with the awareness manager's frame: the one kept is never trusted.
    AwarenessList* list = FindList();
    mContacts[i].mEntry = list ? list->Find(mContacts[i].mObject->GetControllerId()) : nullptr;
    return mContacts[i].mEntry ? &mContacts[i] : nullptr;
}

bool AIPerception::IsTarget(IOruSimController* object) const {
    IOruSimController* own = mOwner ? mOwner->GetHuman() : nullptr;
    return object && own && object->GetCompanyIndex() != own->GetCompanyIndex() && !object->IsDead() &&
           !object->IsRemoved() && !object->QueryStateFlag();
}

bool AIPerception::Reports(const IOruSimController* object) const {
    for (int32_t i = 0; object && i < mContactCount; ++i) {
        if (mContacts[i].mObject == object) {
            return true;
        }
    }
    return false;
}

bool AIPerception::IsSeen(IOruSimController* object) const {
    AwarenessList* list = object ? FindList() : nullptr;
    const AwarenessRecord* entry = list ? list->Find(object->GetControllerId()) : nullptr;
    return entry && entry->GetKind() == AwarenessRecord::kSeen;
}

bool AIPerception::GetVisibleParts(IOruSimController* object, bool& head, bool& chest, bool& leftArm,
                                   bool& rightArm, bool& leftLeg, bool& rightLeg) const {
    AwarenessList* list = object ? FindList() : nullptr;
    const AwarenessRecord* entry = list ? list->Find(object->GetControllerId()) : nullptr;
    if (!entry || entry->GetKind() != AwarenessRecord::kSeen) {
        return false;
    }
    bool* parts[6] = {&head, &chest, &leftArm, &rightArm, &leftLeg, &rightLeg};
    bool any = false;
    for (int32_t i = 0; i < 6; ++i) {
        *parts[i] = (entry->status & (1u << kAISensePartBits[i])) != 0;
        any = any || *parts[i];
    }
    if (!any) {
        chest = true;
    }
    return true;
}

static_assert(AIPerception::kMaxContacts == 6, "the front insertion moves five slots");

void AIPerception::InsertContact(AwarenessRecord* entry, IOruSimController* object) {
    if (entry && object) {
        Insert(*entry, *object, AISenseExactHuman(object));
    }
}

[[gnu::always_inline]] inline void AIPerception::Insert(AwarenessRecord& newEntry,
                                                        IOruSimController& newObject, SimHuman* exact) {
    AwarenessRecord* entry = &newEntry;
    IOruSimController* object = &newObject;
    const bool vehicle = exact ? exact->SimHuman::IsVehicle() : object->IsVehicle();
    const bool antiArmour = vehicle && mOwner->HoldsLoadedType5Weapon();
    const uint32_t kind = entry->GetKind();
    // The place the pair goes: before the first slot it beats, else after the last one.
    int32_t place = 0;
    if (!antiArmour) {
        KvVector3 at;
        float ours = 0.0f;
        bool measured = false;
        for (; place < mContactCount; ++place) {
            const AwarenessRecord* theirs = mContacts[place].mEntry;
            const uint32_t theirKind = theirs->GetKind();
            if (kind > theirKind) {
                break;
            }
            if (kind == theirKind && !vehicle) {
                // Equal kinds: the object's distance to the new record against its distance to
                // the one in the slot.
                if (!measured) {
                    at = exact ? exact->SimHuman::GetPosition() : object->GetPosition();
                    ours = AISenseDistanceSquared(at, entry->position);
                    measured = true;
                }
                if (ours < AISenseDistanceSquared(at, theirs->position)) {
                    break;
                }
            }
        }
    }
    if (place >= kMaxContacts) {
        return;
    }
    // The pair moves each later contact one place down and a full list drops its last; the
    // slots past the count are empty, so moving them too changes nothing. A sighting usually
    // goes in front: that shift is five fixed moves.
    if (place == 0) {
        mContacts[5] = mContacts[4];
        mContacts[4] = mContacts[3];
        mContacts[3] = mContacts[2];
        mContacts[2] = mContacts[1];
        mContacts[1] = mContacts[0];
    } else {
        for (int32_t i = kMaxContacts - 1; i > place; --i) {
            mContacts[i] = mContacts[i - 1];
        }
    }
    mContacts[place] = Contact{object, entry};
    mContactCount = std::min(mContactCount + 1, kMaxContacts);
}

int32_t AIPerception::CountNearbyCasualties() {
    AwarenessList* list = FindList();
    IOruSimController* human = mOwner->GetHuman();
    if (!list || !human) {
        return 0;
    }
    const KvVector3 own = human->GetPosition();
    int32_t count = 0;
    for (AwarenessRecord* r = list->GetFriendlyHead(); r; r = r->nextFriendly) {
        if (r->GetKind() != AwarenessRecord::kSeen || (r->status & AwarenessRecord::kHandled)) {
            continue;
        }
        OruSimController* body = AISenseFind(r->key);
        if (body && AISenseOutOfPlay(*body) &&
            AISenseDistanceSquared(body->GetPosition(), own) < kAISenseCasualtySquared) {
            r->status |= AwarenessRecord::kHandled;
            ++count;
        }
    }
    return count;
}

void AIPerception::Update() {
    mContactCount = 0;
    for (Contact& contact : mContacts) {
        contact = Contact();
    }
    IOruSimController* human = mOwner ? mOwner->GetHuman() : nullptr;
    OruSimController* self = human ? human->GetOruSimController() : nullptr;
    if (!self) {
        return;
    }
    const int32_t alertness = self->mAlertLevel;
    if (alertness != mLastAlertness || mReactionDelay < 0.0f) {
        // A team the AI runs by itself is the directed one: its soldiers take a moment to react.
        const bool directed = mOwner->mFireTeam && mOwner->mFireTeam->mAutonomous;
        mReactionDelay = 0.0f;
        if (directed && alertness >= 0 && alertness <= 3) {
            mReactionDelay =
                GetGlobalRandom().RangeFloat(kAISenseDelays[alertness][0], kAISenseDelays[alertness][1]);
        }
        mLastAlertness = alertness;
    }
    if (alertness == 0) {
        ShowDebugText("(asleep)");
    } else if (alertness >= 1 && alertness <= 3) {
        Scan(alertness);
    }
    ReactToThreats();
}

void AIPerception::ShowDebugText(const char* label) const {
    if (!gOruAIMgr || !gOruAIMgr->IsInfoDisplayOn()) {
        return;
    }
    IOruSimController* human = mOwner->GetHuman();
    OruSimController* self = human ? human->GetOruSimController() : nullptr;
    if (self) {
        KvString text(self->GetControllerName());
        text += label;
        self->SetSecondaryName(text);
    }
}

void AIPerception::Scan(int32_t level) {
    mSeeLabel = "see:";
    mHearLabel = "hear:";
    // The names are read from every object the walk meets, a cache miss each, for a text only
    // the information display shows.
    mNaming = gOruAIMgr && gOruAIMgr->IsInfoDisplayOn();
    AwarenessList* list = FindList();
    IOruSimController* human = mOwner->GetHuman();
    AIFireTeam* team = mOwner->mFireTeam;
    if (!list || !human || !team) {
        return;
    }
    ScanState scan;
    scan.mLevel = level;
    scan.mNow = AISenseNow();
    scan.mOwnPosition = human->GetPosition();
    const int32_t ownSide = human->GetCompanyIndex();
    mSeeNames.clear();
    mHearNames.clear();
    AISenseSightings& sightings = AISenseSharedSightings();
    const bool nested = sightings.mBusy;
    sightings.mBusy = true;
    mShared = nested ? &mOwnShared : &sightings.mBuffer;
    mSharedCount = 0;
    mTaken = 0;
    const AwarenessList::PerceivedSlot* perceived = list->GetPerceived();
    const size_t count = list->GetPerceivedCount();
    for (size_t i = 0; i < count; ++i) {
        AwarenessRecord* r = perceived[i].mRecord;
        // A record's turn takes longer than the processor looks ahead: the one a few turns on
        // is asked for now, so it has arrived when its turn comes.
        if (i + kAISensePrefetch < count) {
            __builtin_prefetch(perceived[i + kAISensePrefetch].mRecord);
        }
        const uint32_t state = r->GetStimulusType();
        if (state == kAISenseThrown && level >= 2) {
            TakeShared();
            ScanThrown(scan, *r);
            continue;
        }
        if (state == kAISenseDevice) {
            TakeShared();
            ScanExplosive(scan, *r);
            continue;
        }
        if (state != kAISenseSoldier && state != kAISenseVehicle) {
            continue;
        }
        // Too fresh to react to: the record alone says so, without a lookup.
        if (!(r->status & AwarenessRecord::kHandled) && !(scan.mNow - r->acquiredTime > mReactionDelay)) {
            continue;
        }
        SimHuman* exact = nullptr;
        OruSimController* object = AISenseFindInWalk(r->key, exact);
        // Below combat the record must name the kind of object it is about.
        if (!object ||
            (level < 3 && (state == kAISenseSoldier ? !object->IsHuman() : !object->IsVehicle()))) {
            continue;
        }
        if (exact ? exact->SimHuman::GetCompanyIndex() == ownSide || exact->SimHuman::IsDead() ||
                        exact->SimHuman::IsRemoved() || exact->SimHuman::QueryStateFlag() ||
                        (state == kAISenseVehicle && !exact->SimHuman::HasTurret())
                  : object->GetCompanyIndex() == ownSide || AISenseOutOfPlay(*object) ||
                        object->QueryStateFlag() || (state == kAISenseVehicle && !object->HasTurret())) {
            continue;
        }
        if (state == kAISenseSoldier) {
            ScanSoldier(scan, *r, *object, exact);
        } else {
            TakeShared();
            ScanVehicle(scan, *r, *object);
        }
    }
    TakeShared();
    // What the walk shared reaches the team-mates now: nothing in the walk reads their records.
    team->PassOnStimuli(mOwner, mShared->data(), mSharedCount);
    mShared = nullptr;
    sightings.mBusy = nested;
    if (mNaming) {
        AISenseMakeLabel(mSeeLabel, mSeeNames, mLabelText);
        AISenseMakeLabel(mHearLabel, mHearNames, mLabelText);
    }
    const int32_t bodies = CountNearbyCasualties();
    if (bodies > 0) {
        mOwner->SetAlertLevel(3);
        if (team->mAutonomous) {
            mOwner->AddStress(bodies);
        }
    }
    if (scan.mReacted && scan.mNearest) {
        mOwner->LookToward(scan.mNearest->position - human->GetSightPoint(), 1, 1);
    } else if (!scan.mSeen && scan.mNearest) {
        if (level == 1) {
            if (OruSimController* source = AISenseFind(scan.mNearest->sourceId)) {
                team->RequestInvestigation(source->GetSightPoint(), static_cast<uint32_t>(source->GetId()),
                                           false);
            }
        } else {
            team->RequestInvestigation(scan.mNearest->position,
                                       static_cast<uint32_t>(scan.mNearest->sourceId), false);
        }
    }
    if (scan.mSeen) {
        ShowDebugText(mSeeLabel.Chars());
    } else if (scan.mHeard) {
        ShowDebugText(mHearLabel.Chars());
    }
}

[[gnu::always_inline]] inline void AIPerception::ScanSoldier(ScanState& scan, AwarenessRecord& entry,
                                                             IOruSimController& object, SimHuman* exact) {
    AIFireTeam* team = mOwner->mFireTeam;
    if (scan.mLevel >= 2) {
        AISenseMarkHandled(entry);
    }
    if (entry.GetKind() == AwarenessRecord::kSensed) {
        // Below combat a sensed soldier is measured where he stands now, not where he was sensed.
        const KvVector3 at = scan.mLevel < 3 ? object.GetPosition() : entry.position;
        const float d2 = AISenseDistanceSquared(at, scan.mOwnPosition);
        if (d2 < kAISenseNearSquared[scan.mLevel]) {
            AISenseSetCertain(entry);
            Share(entry, object, false);
            mOwner->SetAlertLevel(3);
            scan.mSeen = true;
            scan.mReacted = true;
        } else {
            if (mNaming) {
                mHearNames.push_back(&object.GetControllerName());
            }
            scan.mHeard = true;
        }
        if (!scan.mNearest || d2 < scan.mNearestSquared) {
            scan.mNearest = &entry;
            scan.mNearestSquared = d2;
        }
        AISenseMarkHandled(entry);
        return;
    }
    // On a patrol path only a certain sighting brings the soldier to combat; in combat it is not asked.
    const bool certain = scan.mLevel < 3 && (entry.GetLevel() == kAISenseCertain ||
                                             AISenseTopType(team->GetBehaviors()) != kAISenseTypeTeamPath);
    if (scan.mLevel == 3) {
        if (!team->mAutonomous) {
            AISenseSetCertain(entry);
        }
        Insert(entry, object, exact);
    }
    if (mNaming) {
        mSeeNames.push_back(exact ? &exact->SimHuman::GetControllerName() : &object.GetControllerName());
    }
    scan.mSeen = true;
    // In combat nothing else here reaches the team or the soldier's alertness, so the team takes
    // a run of such sightings in one go.
    Share(entry, object, scan.mLevel == 3);
    if (scan.mLevel == 1) {
        mOwner->SetAlertLevel(certain ? 3 : 2);
    } else if (scan.mLevel == 2 && certain) {
        mOwner->SetAlertLevel(3);
    }
    AISenseMarkHandled(entry);
}

void AIPerception::ScanVehicle(ScanState& scan, AwarenessRecord& entry, IOruSimController& object) {
    AIFireTeam* team = mOwner->mFireTeam;
    if (scan.mLevel < 3) {
        Share(entry, object, false);
        mOwner->SetAlertLevel(3);
    } else {
        InsertContact(&entry, &object);
        team->AddOrUpdateThreat(static_cast<uint32_t>(object.GetControllerId()), true);
        mOwner->SuppressFully();
    }
    entry.status |= AwarenessRecord::kHandled;
}

[[gnu::always_inline]] inline void AIPerception::Share(const AwarenessRecord& entry,
                                                       IOruSimController& object, bool later) {
    // The object the walk found is the one the team would look up when the entry names it twice.
    // Soldiers are updated team by team, and mates mostly meet their enemies in the same order:
    // the place where the walk before kept the threat record of the sighting at this place is
    // left for the team to try first, which checks it before it trusts it.
    const size_t i = mSharedCount++;
    std::vector<AISharedSighting>& shared = *mShared;
    AISharedSighting& sighting = i < shared.size() ? shared[i] : shared.emplace_back();
    sighting.mEntry = &entry;
    sighting.mObject = entry.sourceId == entry.key ? &object : nullptr;
    sighting.mHeardBy = 0;
    sighting.mHeardEpoch = 0;
    if (!later) {
        TakeShared();
    }
}

void AIPerception::TakeShared() {
    if (mTaken < mSharedCount) {
        mOwner->mFireTeam->TakeStimuli(mOwner, mShared->data() + mTaken, mSharedCount - mTaken);
        mTaken = mSharedCount;
    }
}

void AIPerception::ScanThrown(ScanState& scan, AwarenessRecord& entry) {
    auto* thrown = dynamic_cast<SimProjectile*>(AISenseFind(entry.sourceId));
    OruSimController* thrower = thrown ? AISenseFind(thrown->mLauncherId) : nullptr;
    IOruSimController* human = mOwner->GetHuman();
    if (!thrower || !human || thrower->GetCompanyIndex() == human->GetCompanyIndex()) {
        return;
    }
    if (scan.mLevel == 3 && !thrower->IsHuman()) {
        return;
    }
    // Left unhandled: the team hears of it again each frame while it flies.
    mOwner->mFireTeam->AddOrUpdateThreat(static_cast<uint32_t>(thrower->GetId()), true);
    mOwner->Glance(thrown->GetSightPoint(), 1, 1);
}

void AIPerception::ScanExplosive(ScanState& scan, AwarenessRecord& entry) {
    if (entry.status & AwarenessRecord::kHandled) {
        return;
    }
    if (scan.mLevel == 1) {
        mOwner->SetAlertLevel(2);
    } else if (mContactCount == 0) {
        if (OruSimController* device = AISenseFind(entry.sourceId)) {
            InsertContact(&entry, device);
        }
    }
    entry.status |= AwarenessRecord::kHandled;
}

void AIPerception::ReactToThreats() {
    IOruSimController* human = mOwner->GetHuman();
    OruSimController* self = human->GetOruSimController();
    AIFireTeam* team = mOwner->mFireTeam;
    AwarenessList* list = FindList();
    if (!list || !team) {
        return;
    }
    const float now = AISenseNow();
    const auto ready = [&](const AwarenessRecord* r) {
        return !(r->status & AwarenessRecord::kHandled) && now - r->acquiredTime > mReactionDelay;
    };
    AwarenessRecord* threat = list->GetNoiseHead();
    while (threat && !(ready(threat) && AISenseIsThreat(threat->GetStimulusType()))) {
        threat = threat->nextNoise;
    }
    if (threat) {
        const uint32_t state = threat->GetStimulusType();
        OruSimController* source = AISenseFind(threat->sourceId);
        if (self->mAlertLevel <= 1) {
            mOwner->SetAlertLevel(2);
        }
        if (state == kAISenseCharge) {
            team->OnEvidenceFound(mOwner, *threat);
        } else {
            if (source) {
                mOwner->LookToward(source->GetSightPoint() - human->GetSightPoint(), 1, 0);
            }
            const KvVector3 d = threat->position - human->GetPosition();
            if (state != kAISenseShotPassing && KvVector3::Dot(d, d) >= kAISenseFarSquared) {
                if (state == kAISenseGunfire) {
                    team->OnNoiseHeard(mOwner, *threat);
                } else {
                    team->OnSoundSourceHeard(mOwner, *threat);
                    mOwner->OnGunfireHeard();
                }
            } else {
                team->OnUnderFire(mOwner, threat->sourceId, threat->position);
                mOwner->OnNearMiss();
            }
        }
        threat->status |= AwarenessRecord::kHandled;
        return;
    }
    if (team->mAutonomous) {
        return;
    }
    AwarenessRecord* news = list->GetNoiseHead();
    while (news && !(ready(news) && news->GetStimulusType() == kAISenseSoldier)) {
        news = news->nextNoise;
    }
    OruSimController* object = news ? AISenseFind(news->sourceId) : nullptr;
    if (!object) {
        return;
    }
    if (object->GetCompanyIndex() != self->GetCompanyIndex() && !object->IsDead() && !object->IsRemoved() &&
        !object->QueryStateFlag()) {
        AISenseSetCertain(*news);
        mOwner->LookToward(object->GetSightPoint() - human->GetSightPoint(), 1, 0);
        team->OnStimulusShared(mOwner, *news);
    }
    news->status |= AwarenessRecord::kHandled;
}

void AIPerception::Save(KvBinaryWriter& out) const {
    out.WriteF32(mReactionDelay);
    out.WriteI32(mLastAlertness);
    out.WriteI32(mContactCount);
    for (int32_t i = 0; i < mContactCount; ++i) {
        out.WriteI32(mContacts[i].mObject ? mContacts[i].mObject->GetControllerId() : -1);
    }
}

void AIPerception::Load(KvBinaryReader& in) {
    mReactionDelay = in.ReadF32();
    mLastAlertness = in.ReadI32();
    // The count is written whatever the simulation holds, so it is read whatever it holds.
    const int32_t count = in.ReadI32();
    mContactCount = 0;
    for (Contact& contact : mContacts) {
        contact = Contact();
    }
    if (!in.Ok()) {
        return;
    }
    if (count < 0 || count > kMaxContacts) {
        in.ReportDamage("AIPerception contact count");
        return;
    }
    for (int32_t i = 0; i < count; ++i) {
        const int32_t id = in.ReadI32();
        // The entries are found again when a behaviour asks for the contact.
        mContacts[i].mObject = in.Ok() ? AISenseFind(id) : nullptr;
    }
    mContactCount = in.Ok() ? count : 0;
}
