#pragma once

#include <cstdint>

class AISoldier;
class IOruSimController;
class KvBinaryReader;
class KvBinaryWriter;
struct AwarenessRecord;

// The soldier's reaction to what its side's awareness knows: once a frame it walks its human's
// awareness records, reacts to the threats among them after a delay that shrinks with its
// alertness, and keeps the contacts it perceives, best first. The scans of the sightings and the
// contact list join it later; for now it reacts to the threats alone and saves nothing.
class AIPerception {
public:
    static constexpr int32_t kMaxContacts = 6;
    struct Contact {
        IOruSimController* mObject = nullptr;
        AwarenessRecord* mEntry = nullptr;
    };

    explicit AIPerception(AISoldier* soldier) : mOwner(soldier) {}
    void Update();
    void Load(KvBinaryReader& in) { (void)in; }
    void Save(KvBinaryWriter& out) const { (void)out; }

    int32_t GetContactCount() const { return mContactCount; }
    // Null past the count.
    IOruSimController* GetContactObject(int32_t i) const;
    // An enemy the soldier may shoot at: a living object of another side still in play.
    bool IsTarget(IOruSimController* object) const;

    AISoldier* mOwner;
    int32_t mContactCount = 0;
    Contact mContacts[kMaxContacts];
    float mReactionDelay = -1.0f;
    int32_t mLastAlertness = -1;

private:
    // The first threat of the noise chain old enough to react to: near ones and shots passing
    // make the team come under fire, far ones send it to look.
    void ReactToThreats();
};
