/*
 * Holds a multiplayer organisation as a tree: a company owns platoons, a platoon owns fire teams,
 * and a team holds its slots by value. Read and Write walk the tree from the top in the same field
 * order, so a change to one needs the same change in the other. Each list count is checked before
 * memory is sized by it, and damage stops the read at every level above. Later changes enter
 * mostly through the company, which finds the platoon or team by index and leaves the remaining
 * range checks to it.
 */
#include "state/records/mp_organisation.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

namespace {

// Far above any mission's organisation; a count past it is damage, not data.
constexpr uint64_t kMaxOrganisationChildren = 1024;

// Smallest stream form of each element, for bounding counts by the bytes left.
constexpr size_t kMinPlatoonBytes = 4 + 4 + 1 + 4 + 4 + 4;
// An unnamed team without slots still takes a name capacity and a slot count.
constexpr size_t kMinTeamBytes = 4 + 4;
constexpr size_t kTeamSlotBytes = 6;
constexpr size_t kCompanyEntryBytes = 5;

// A stored count: negative reads nothing; over the bytes left or the cap is damage (-1).
int32_t ReadOrganisationCount(KvBinaryReader& in, size_t minElementBytes, const char* record) {
    // Counts are written unsigned but read signed, so 0xFFFFFFFF arrives as -1 and is taken as an
    // empty list. Callers must stop on a result of -1 and may go on with 0.
    const int32_t count = in.ReadI32();
    if (in.Failed()) {
        return -1;
    }
    if (count <= 0) {
        return 0;
    }
    // For team slots of 6 bytes, a count of 100 needs 600 more bytes in the stream. Checking this
    // first keeps a damaged count from causing a huge allocation.
    if (!in.CheckCount(static_cast<uint64_t>(count), minElementBytes, kMaxOrganisationChildren)) {
        in.ReportDamage(record);
        return -1;
    }
    return count;
}

bool IsPlatoonMaskIndex(int32_t k) {
    return k >= 0 && k < kPlatoonMaskCount;
}

// A mask has 64 bits, and shifting a 64-bit value by 64 or more, or by a negative amount, is
// undefined in C++. Both mask methods therefore ask here first.
bool IsPlayerSlotBit(int32_t slot) {
    return slot >= 0 && slot < 64;
}

} // namespace

// ---- fire team ----

MPTeamRecord::MPTeamRecord() = default;

MPTeamRecord::MPTeamRecord(const KvString& name) : mName(name) {}

void MPTeamRecord::Read(KvBinaryReader& in) {
    ReadKvString(in, mName);
    const int32_t count = ReadOrganisationCount(in, kTeamSlotBytes, "MPTeamRecord");
    if (count < 0) {
        return;
    }
    if (!mSlots.SetSize(count)) {
        in.ReportDamage("MPTeamRecord");
        mSlots.SetSize(0);
        return;
    }
    for (MPTeamSlot& slot : mSlots) {
        slot = MPTeamSlot{};
    }
    // No check for failure is needed inside the loop: each slot takes exactly the 6 bytes that the
    // count was measured against.
    for (MPTeamSlot& slot : mSlots) {
        slot.mObjectId = in.ReadI32();
        slot.mActive = in.ReadU8();
        slot.mMarked = in.ReadU8();
    }
}

void MPTeamRecord::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mName);
    out.WriteU32(static_cast<uint32_t>(mSlots.GetCount()));
    for (const MPTeamSlot& slot : mSlots) {
        out.WriteI32(slot.mObjectId);
        out.WriteU8(slot.mActive);
        out.WriteU8(slot.mMarked);
    }
}

void MPTeamRecord::AppendSlot(int32_t objectId) {
    mSlots.Add(MPTeamSlot{objectId, 1, 0});
}

// Replaces the whole slot, so the new object starts active and unmarked whatever the previous one
// had. An index outside the list is ignored.
void MPTeamRecord::SetSlot(int32_t index, int32_t objectId) {
    if (index < 0 || index >= mSlots.GetCount()) {
        return;
    }
    mSlots[index] = MPTeamSlot{objectId, 1, 0};
}

// Returns true only for a real change. With object 42 active in the slot, setting 0 for object 42
// gives true, repeating it gives false, and naming object 43 gives false because the slot belongs
// to another object.
bool MPTeamRecord::SetSlotActive(int32_t index, int32_t objectId, uint8_t value) {
    if (index < 0 || index >= mSlots.GetCount()) {
        return false;
    }
    MPTeamSlot& slot = mSlots[index];
    if (slot.mObjectId != objectId || slot.mActive == value) {
        return false;
    }
    slot.mActive = value;
    return true;
}

bool MPTeamRecord::SetSlotMarked(int32_t index, int32_t objectId, uint8_t value) {
    if (index < 0 || index >= mSlots.GetCount()) {
        return false;
    }
    MPTeamSlot& slot = mSlots[index];
    if (slot.mObjectId != objectId || slot.mMarked == value) {
        return false;
    }
    slot.mMarked = value;
    return true;
}

// ---- platoon ----

MPPlatoonRecord::MPPlatoonRecord() = default;

MPPlatoonRecord::MPPlatoonRecord(const KvString& name) : mName(name) {}

MPPlatoonRecord::~MPPlatoonRecord() {
    for (MPTeamRecord* team : mTeams) {
        delete team;
    }
}

// Teams are added to those already held; the company always passes in a newly built platoon. A
// failed read keeps what was read up to that point.
void MPPlatoonRecord::Read(KvBinaryReader& in) {
    ReadKvString(in, mName);
    const int32_t count = ReadOrganisationCount(in, kMinTeamBytes, "MPPlatoonRecord");
    if (count < 0) {
        return;
    }
    for (int32_t i = 0; i < count && in.Ok(); ++i) {
        auto* team = new MPTeamRecord();
        team->Read(in);
        // A team is added even if its own read failed, so the platoon owns it and deletes it
        // later. Only when the list refuses it does it have to be deleted here.
        if (mTeams.Add(team) < 0) {
            delete team;
            in.ReportDamage("MPPlatoonRecord");
            return;
        }
    }
    const uint8_t maskCount = in.ReadU8();
    if (in.Failed()) {
        return;
    }
    // Only six masks exist; more would be masks of someone else's layout.
    if (maskCount > kPlatoonMaskCount) {
        in.ReportDamage("MPPlatoonRecord masks");
        return;
    }
    // Fewer masks than six are accepted: with a count of 4, masks 0 to 3 are read and the last two
    // stay as they were.
    for (int k = 0; k < maskCount; ++k) {
        mMasks[k] = in.ReadU64();
    }
    // The leader takes four bytes in the stream but one in memory. A stored -1 is 0xFFFFFFFF, its
    // low byte is 0xFF, and the cast makes that -1 again.
    mLeader = static_cast<int8_t>(in.ReadI32() & 0xFF);
    mValueB = in.ReadI32();
    mValueA = in.ReadI32();
}

void MPPlatoonRecord::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mName);
    out.WriteU32(static_cast<uint32_t>(mTeams.GetCount()));
    for (const MPTeamRecord* team : mTeams) {
        team->Write(out);
    }
    // All six masks are written, so an unnamed platoon without teams takes 21 + 48 = 69 bytes. The
    // minimum used for checking counts is only 21, because a reader also accepts a mask count of
    // 0.
    out.WriteU8(kPlatoonMaskCount);
    for (uint64_t mask : mMasks) {
        out.WriteU64(mask);
    }
    out.WriteI32(mLeader);
    out.WriteI32(mValueB);
    out.WriteI32(mValueA);
}

void MPPlatoonRecord::AddTeam(const KvString& name) {
    auto* team = new MPTeamRecord(name);
    if (mTeams.Add(team) < 0) {
        delete team;
    }
}

// The platoon keeps ownership of the returned team. Callers have to expect null for an index
// outside the list.
MPTeamRecord* MPPlatoonRecord::GetTeam(int32_t index) const {
    if (index < 0 || index >= mTeams.GetCount()) {
        return nullptr;
    }
    return mTeams[index];
}

// Player slot 5 sets the bit with value 32. A slot or mask index out of range changes nothing.
void MPPlatoonRecord::AddToMask(int32_t slot, int32_t k) {
    if (IsPlatoonMaskIndex(k) && IsPlayerSlotBit(slot)) {
        mMasks[k] |= uint64_t{1} << slot;
    }
}

void MPPlatoonRecord::RemoveFromMask(int32_t slot, int32_t k) {
    if (IsPlatoonMaskIndex(k) && IsPlayerSlotBit(slot)) {
        mMasks[k] &= ~(uint64_t{1} << slot);
    }
}

// ---- company ----

MPCompanyRecord::~MPCompanyRecord() {
    // Deleting a platoon also deletes its teams, so this frees the whole tree.
    for (MPPlatoonRecord* platoon : mPlatoons) {
        delete platoon;
    }
}

void MPCompanyRecord::Read(KvBinaryReader& in) {
    ReadKvString(in, mName);
    mFlag = in.ReadU8();
    mValueA = in.ReadU32();
    mPendingEntries = in.ReadU32();
    const int32_t platoons = ReadOrganisationCount(in, kMinPlatoonBytes, "MPCompanyRecord");
    if (platoons < 0) {
        return;
    }
    for (int32_t i = 0; i < platoons && in.Ok(); ++i) {
        auto* platoon = new MPPlatoonRecord();
        platoon->Read(in);
        if (mPlatoons.Add(platoon) < 0) {
            delete platoon;
            in.ReportDamage("MPCompanyRecord");
            return;
        }
    }
    // If a platoon failed above, the loop ended early and this count comes back as -1, so the
    // entries are left untouched.
    const int32_t entries = ReadOrganisationCount(in, kCompanyEntryBytes, "MPCompanyRecord entries");
    if (entries < 0) {
        return;
    }
    if (!mEntries.SetSize(entries)) {
        in.ReportDamage("MPCompanyRecord entries");
        mEntries.SetSize(0);
        return;
    }
    for (MPCompanyEntry& entry : mEntries) {
        entry.mObjectId = in.ReadU32();
        entry.mFlag = in.ReadU8();
    }
    mValueB = in.ReadU32();
    mValueC = in.ReadU32();
}

void MPCompanyRecord::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mName);
    out.WriteU8(mFlag);
    out.WriteU32(mValueA);
    // The pending number is stored as its own field. It cannot be worked out from the entry count,
    // because SetEntryFlag lowers it while the entries stay.
    out.WriteU32(mPendingEntries);
    out.WriteU32(static_cast<uint32_t>(mPlatoons.GetCount()));
    for (const MPPlatoonRecord* platoon : mPlatoons) {
        platoon->Write(out);
    }
    out.WriteU32(static_cast<uint32_t>(mEntries.GetCount()));
    for (const MPCompanyEntry& entry : mEntries) {
        out.WriteU32(entry.mObjectId);
        out.WriteU8(entry.mFlag);
    }
    out.WriteU32(mValueB);
    out.WriteU32(mValueC);
}

void MPCompanyRecord::AddPlatoon(const KvString& name) {
    auto* platoon = new MPPlatoonRecord(name);
    if (mPlatoons.Add(platoon) < 0) {
        delete platoon;
    }
}

MPPlatoonRecord* MPCompanyRecord::GetPlatoon(int32_t index) const {
    if (index < 0 || index >= mPlatoons.GetCount()) {
        return nullptr;
    }
    return mPlatoons[index];
}

// Applies one description in steps from platoon to team to slot, stopping at the first level that
// does not exist. What was already set further up, such as the leader, stays set.
void MPCompanyRecord::SetTeamSlot(const MPTeamSlotDescription& d, bool useIndex) {
    if (d.mPlatoon >= static_cast<uint32_t>(mPlatoons.GetCount())) {
        return;
    }
    MPPlatoonRecord* platoon = mPlatoons[static_cast<int32_t>(d.mPlatoon)];
    if (!platoon) {
        return;
    }
    if (d.mSetLeader) {
        platoon->mLeader = static_cast<int8_t>(d.mPlayerSlot);
    }
    // The platoon's masks take the player even when its fire team is not known here yet.
    if (d.mAddToMasks) {
        platoon->AddToMask(d.mPlayerSlot, 1);
        platoon->AddToMask(d.mPlayerSlot, 3);
    }
    // The comparison is made unsigned before the cast, so a very large team number gives no team
    // and cannot turn into a negative index.
    MPTeamRecord* team = d.mFireTeam < static_cast<uint32_t>(platoon->GetTeamCount())
                             ? platoon->GetTeam(static_cast<int32_t>(d.mFireTeam))
                             : nullptr;
    if (!team) {
        return;
    }
    const auto objectId = static_cast<int32_t>(d.mObjectId);
    if (useIndex) {
        // Past the end there is no slot to fill.
        if (d.mSlot < static_cast<uint32_t>(team->mSlots.GetCount())) {
            team->SetSlot(static_cast<int32_t>(d.mSlot), objectId);
        }
    } else {
        // Without useIndex the slot number in the description is not looked at; the object goes to
        // the end of the team.
        team->AppendSlot(objectId);
    }
}

// False can mean a missing platoon, team or slot, another object in the slot, or a value that was
// already set.
bool MPCompanyRecord::SetSlotActive(int32_t platoon, int32_t team, int32_t index, int32_t objectId,
                                    uint8_t value) {
    MPPlatoonRecord* p = GetPlatoon(platoon);
    MPTeamRecord* t = p ? p->GetTeam(team) : nullptr;
    return t ? t->SetSlotActive(index, objectId, value) : false;
}

// A new entry starts with flag 1 and counts as pending, but only if the list took it, so the
// number is not raised for an entry that does not exist.
void MPCompanyRecord::AddEntry(uint32_t objectId) {
    if (mEntries.Add(MPCompanyEntry{objectId, 1}) >= 0) {
        ++mPendingEntries;
    }
}

bool MPCompanyRecord::SetEntryFlag(int32_t index, uint32_t objectId, uint8_t value) {
    if (index < 0 || index >= mEntries.GetCount()) {
        return false;
    }
    MPCompanyEntry& entry = mEntries[index];
    // Both checks come before the counter is touched, so the same change arriving twice lowers the
    // pending number once.
    if (entry.mObjectId != objectId || entry.mFlag == value) {
        return false;
    }
    entry.mFlag = value;
    --mPendingEntries;
    return true;
}

// A player's bit is set if any platoon has it: masks of 1 and 32 combine to 33. An unknown mask
// index gives 0.
uint64_t MPCompanyRecord::GetCombinedMask(int32_t k) const {
    if (!IsPlatoonMaskIndex(k)) {
        return 0;
    }
    uint64_t mask = 0;
    for (const MPPlatoonRecord* platoon : mPlatoons) {
        mask |= platoon->mMasks[k];
    }
    return mask;
}

// A result of 0 can mean an empty mask as well as an unknown platoon or mask index.
uint64_t MPCompanyRecord::GetPlatoonMask(int32_t p, int32_t k) const {
    const MPPlatoonRecord* platoon = GetPlatoon(p);
    return platoon && IsPlatoonMaskIndex(k) ? platoon->mMasks[k] : 0;
}

void MPCompanyRecord::AddToPlatoonMask(int32_t slot, int32_t p, int32_t k) {
    if (MPPlatoonRecord* platoon = GetPlatoon(p)) {
        platoon->AddToMask(slot, k);
    }
}

void MPCompanyRecord::RemoveFromPlatoonMask(int32_t slot, int32_t p, int32_t k) {
    if (MPPlatoonRecord* platoon = GetPlatoon(p)) {
        platoon->RemoveFromMask(slot, k);
    }
}

void MPCompanyRecord::AddToAllPlatoonMasks(int32_t slot, int32_t k) {
    for (MPPlatoonRecord* platoon : mPlatoons) {
        platoon->AddToMask(slot, k);
    }
}

// Clears the player everywhere, so the caller need not know which platoon held the bit; platoons
// without it are unchanged.
void MPCompanyRecord::RemoveFromAllPlatoonMasks(int32_t slot, int32_t k) {
    for (MPPlatoonRecord* platoon : mPlatoons) {
        platoon->RemoveFromMask(slot, k);
    }
}
