#pragma once

#include <cstdint>

#include "foundation/containers/array.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"

// A data source that the server uses and this machine lacks, with the texts the screens show.
struct MissingMod {
    KvString mName;
    KvString mAuthor;
    KvString mSupport;
};

// What the data manager keeps for the multiplayer exchange of its tables and for the platoons
// of multiplayer soldiers.
struct OruDataSyncState {
    static constexpr int32_t kPlatoonCount = 4;
    static constexpr int32_t kPlatoonListSize = 20;
    static constexpr int32_t kPlatoonGrowthStep = 10;
    // Record bytes in one envelope, and name bytes in one list of actor file names.
    static constexpr uint32_t kSizeLimit = 1000;
    // A current mission larger than this is not sent.
    static constexpr uint32_t kMaxCurrentMissionSize = 0x4000;

    OruDataSyncState();

    // True on a client between the begin and the end of an exchange.
    bool mReceiving = false;
    // True once an exchange has ended.
    bool mSynchronised = false;
    KvArray<MissingMod> mMissingMods{1};
    // List 0 belongs to no platoon; lists 1 to 4 hold the actor ids of the platoons, used up to
    // their counts (count i - 1 for list i).
    KvArray<uint16_t> mPlatoonLists[kPlatoonCount + 1];
    int32_t mPlatoonCounts[kPlatoonCount] = {0, 0, 0, 0};
};

// The class id of the records that may arrive as the message id; 0 for an id that carries none.
uint16_t OruSynchRecordClass(uint16_t messageId);

// A name a peer sends for a file of ours: no folders, no drive, no way up.
bool OruIsBareFileName(const char* name);
