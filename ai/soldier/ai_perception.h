#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/strings/string.h"

class AISoldier;
class AwarenessList;
class IOruSimController;
class KvBinaryReader;
class KvBinaryWriter;
class SimHuman;
struct AwarenessRecord;

// A sighting a member tells his fire team of, and the object it names when the member found it.
struct AISharedSighting {
    const AwarenessRecord* mEntry = nullptr;
    IOruSimController* mObject = nullptr;
    // Where the team's threat record of the object may be; where it is once the team took the
    // news, else -1.
    int32_t mThreat = -1;
    // The mates the team knew to see the object when it took the news, and the epoch of that
    // knowledge.
    uint8_t mHeardBy = 0;
    uint64_t mHeardEpoch = 0;
};

// The soldier's reaction to what his side's awareness knows: once a frame it walks his human's
// awareness records, reacts to them after a delay that shrinks with his alertness, reports what
// he sees and hears to his fire team, and keeps the contacts he perceives, best first.
class AIPerception {
public:
    static constexpr int32_t kMaxContacts = 6;
    // The delay, the alertness it was drawn for and the contact count; then an id per contact.
    static constexpr size_t kMinRecordSize = 12;
    struct Contact {
        IOruSimController* mObject = nullptr;
        AwarenessRecord* mEntry = nullptr;
    };

    explicit AIPerception(AISoldier* soldier) : mOwner(soldier) {}
    void Update();
    // A count beyond six fails the load; a contact whose object is gone leaves its slot empty.
    void Load(KvBinaryReader& in);
    void Save(KvBinaryWriter& out) const;

    int32_t GetContactCount() const { return mContactCount; }
    // The slot with its entry, which is looked up again each time it is asked for; null when
    // the slot is empty, its entry is not found or the soldier has no human.
    Contact* GetContact(int32_t i);
    // Null past the count.
    IOruSimController* GetContactObject(int32_t i) const;
    // An enemy the soldier may shoot at: a living object of another side still in play.
    bool IsTarget(IOruSimController* object) const;
    // Whether the object is one of this frame's contacts.
    bool Reports(const IOruSimController* object) const;
    // Whether his side sees the object now.
    bool IsSeen(IOruSimController* object) const;
    // The parts of a seen object in view; the chest when the record names none.
    bool GetVisibleParts(IOruSimController* object, bool& head, bool& chest, bool& leftArm, bool& rightArm,
                         bool& leftLeg, bool& rightLeg) const;
    // Kind first; among equal kinds the nearer record; a vehicle goes first for a soldier who
    // holds an anti-armour weapon. A full list drops its last.
    void InsertContact(AwarenessRecord* entry, IOruSimController* object);
    // Bodies of his side seen within 5 m and not counted before.
    int32_t CountNearbyCasualties();

    AISoldier* mOwner;
    int32_t mContactCount = 0;
    Contact mContacts[kMaxContacts];
    float mReactionDelay = -1.0f;
    int32_t mLastAlertness = -1;
    // The names follow the prefix only while the information display is on: nothing else shows
    // them.
    KvString mSeeLabel{""};
    KvString mHearLabel{""};

private:
    struct ScanState;
    AwarenessList* FindList() const;
    // One walk of the sightings at alertness 1 to 3.
    void Scan(int32_t level);
    // InsertContact's work; `exact` is the object when its class is exactly the human's, else null.
    void Insert(AwarenessRecord& entry, IOruSimController& object, SimHuman* exact);
    // `exact` as for Insert.
    void ScanSoldier(ScanState& scan, AwarenessRecord& entry, IOruSimController& object, SimHuman* exact);
    void ScanVehicle(ScanState& scan, AwarenessRecord& entry, IOruSimController& object);
    void ScanThrown(ScanState& scan, AwarenessRecord& entry);
    void ScanExplosive(ScanState& scan, AwarenessRecord& entry);
    // Reports the entry to the fire team. The team takes it at once unless `later`, when it
    // waits for the next thing in the walk that the team's reaction could touch; the team-mates
    // hear of it when the walk ends.
    void Share(const AwarenessRecord& entry, IOruSimController& object, bool later);
    void TakeShared();
    void ShowDebugText(const char* label) const;
    // The first threat of the noise chain old enough to react to: near ones and shots passing
    // make the team come under fire, far ones send it to look.
    void ReactToThreats();

    // One walk's names and news, kept between walks for their buffers.
    bool mNaming = false;
    std::vector<const KvString*> mSeeNames;
    std::vector<const KvString*> mHearNames;
    std::string mLabelText;
    // This walk's sightings, the first mSharedCount of them. Every walk writes them into one
    // buffer that stays in the cache; a walk begun while another is under way uses its own.
    std::vector<AISharedSighting>* mShared = nullptr;
    std::vector<AISharedSighting> mOwnShared;
    size_t mSharedCount = 0;
    size_t mTaken = 0;
};
