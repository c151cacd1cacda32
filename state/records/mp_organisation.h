#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/strings/string.h"
#include "state/records/game_records.h"

class KvBinaryReader;
class KvBinaryWriter;

// The rules manager's copy of a mission's organisation in a multiplayer game: companies hold
// platoons, platoons hold fire teams, fire teams hold member slots. Saved with the rules
// manager's state, so the binary forms are fixed.

// Bit n of a platoon mask is player slot n.
inline constexpr int kPlatoonMaskCount = 6;

struct MPTeamSlot {
    int32_t mObjectId = -1;
    uint8_t mActive = 1; // cleared when the member becomes a casualty
    uint8_t mMarked = 0; // set when the member flees
};

class MPTeamRecord {
public:
    MPTeamRecord();
    explicit MPTeamRecord(const KvString& name);
    MPTeamRecord(const MPTeamRecord&) = delete;
    MPTeamRecord& operator=(const MPTeamRecord&) = delete;
    virtual ~MPTeamRecord() = default;

    // A damaged stream leaves the record as far as it was read and the reader failed.
    virtual void Read(KvBinaryReader& in);
    virtual void Write(KvBinaryWriter& out) const;

    void AppendSlot(int32_t objectId);
    // The caller guarantees index < count.
    void SetSlot(int32_t index, int32_t objectId);
    // True when the slot exists, holds the object and the flag changes.
    bool SetSlotActive(int32_t index, int32_t objectId, uint8_t value);
    bool SetSlotMarked(int32_t index, int32_t objectId, uint8_t value);

    KvString mName{"Uninitialized"};
    KvArray<MPTeamSlot> mSlots{2};
};

class MPPlatoonRecord {
public:
    MPPlatoonRecord();
    explicit MPPlatoonRecord(const KvString& name);
    MPPlatoonRecord(const MPPlatoonRecord&) = delete;
    MPPlatoonRecord& operator=(const MPPlatoonRecord&) = delete;
    virtual ~MPPlatoonRecord();

    // Teams read are appended behind the ones the record holds.
    virtual void Read(KvBinaryReader& in);
    virtual void Write(KvBinaryWriter& out) const;

    void AddTeam(const KvString& name);
    int32_t GetTeamCount() const { return mTeams.GetCount(); }
    // Null past the end.
    MPTeamRecord* GetTeam(int32_t index) const;

    void AddToMask(int32_t slot, int32_t k);
    void RemoveFromMask(int32_t slot, int32_t k);

    KvString mName{"Uninitialized"};
    KvArray<MPTeamRecord*> mTeams{2}; // owned
    uint64_t mMasks[kPlatoonMaskCount] = {};
    int8_t mLeader = -1;  // player slot of the platoon leader
    int32_t mValueA = -1; // the leader's object id
    int32_t mValueB = 0;  // the company the platoon plays for
};

struct MPCompanyEntry {
    uint32_t mObjectId = 0;
    uint8_t mFlag = 1;
};

// A member slot to fill, as the organisation messages describe it.
struct MPTeamSlotDescription {
    uint32_t mPlatoon = 0;
    uint32_t mFireTeam = 0;
    uint32_t mSlot = 0;
    uint32_t mObjectId = 0;
    uint8_t mPlayerSlot = 0;
    uint8_t mAddToMasks = 0;
    uint8_t mSetLeader = 0;
};

class MPCompanyRecord {
public:
    MPCompanyRecord() = default;
    MPCompanyRecord(const MPCompanyRecord&) = delete;
    MPCompanyRecord& operator=(const MPCompanyRecord&) = delete;
    virtual ~MPCompanyRecord();

    // Platoons read are appended behind the ones the record holds.
    virtual void Read(KvBinaryReader& in);
    virtual void Write(KvBinaryWriter& out) const;

    void AddPlatoon(const KvString& name);
    int32_t GetPlatoonCount() const { return mPlatoons.GetCount(); }
    // Null past the end.
    MPPlatoonRecord* GetPlatoon(int32_t index) const;

    void SetTeamSlot(const MPTeamSlotDescription& d, bool useIndex);
    bool SetSlotActive(int32_t platoon, int32_t team, int32_t index, int32_t objectId, uint8_t value);
    void AddEntry(uint32_t objectId);
    bool SetEntryFlag(int32_t index, uint32_t objectId, uint8_t value);

    uint64_t GetCombinedMask(int32_t k) const;
    uint64_t GetPlatoonMask(int32_t p, int32_t k) const;
    void AddToPlatoonMask(int32_t slot, int32_t p, int32_t k);
    void RemoveFromPlatoonMask(int32_t slot, int32_t p, int32_t k);
    void AddToAllPlatoonMasks(int32_t slot, int32_t k);
    void RemoveFromAllPlatoonMasks(int32_t slot, int32_t k);

    KvString mName{"Uninitialized"};
    uint8_t mFlag = 0;
    KvArray<MPPlatoonRecord*> mPlatoons{2}; // owned
    KvArray<MPCompanyEntry> mEntries{1};
    uint32_t mValueA = 0;
    uint32_t mPendingEntries = 0; // entries added minus flag changes
    uint32_t mValueB = 0;
    uint32_t mValueC = 5; // the company setting; 5 is none
    // Respawns the company's soldiers have used in this mission; not part of the stored form.
    int32_t mRespawnsUsed = 0;
    // The company's score and its team in a team game (0 for none); not part of the stored form.
    int32_t mScore = 0;
    int32_t mTeamNumber = 0;
};

struct MPFireTeamMember {
    uint8_t mOccupied = 0;
    uint16_t mFirstValue = 0;
    uint32_t mSecondValue = 0;
    uint16_t mThirdValue = 0xFFFF;
    uint32_t mObject = 0xFFFFFFFF;
};

// The rules manager's record of one player: a slot record (player id, machine slot, local index)
// with five members and a text. Neither saved nor sent.
class MPFireTeamInfo : public KvSlotRecord {
public:
    static constexpr int kMemberCount = 5;

    MPFireTeamInfo() = default;

    uint16_t GetClassId() const override { return kClassId_MPFireTeamInfo; }

    void Reset() override;
    // Messages 377 (member values) and 378 (text); the rest go to the slot record.
    void HandleMessage(KvGameMessage* message) override;

    const MPFireTeamMember& GetMember(int index) const { return mMembers[index]; }
    const KvString& GetText() const { return mText; }

private:
    MPFireTeamMember mMembers[kMemberCount];
    KvString mText;
};
