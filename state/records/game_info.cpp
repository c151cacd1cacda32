/*
 * Streams, resets, copies and prints the record of a multiplayer game, in a base part and an
 * extended part. The stream carries no field names, so Read and Write must keep the same fields in
 * the same order and width. The extended part follows the base and opens with a version text that
 * decides whether the rest is read. Player names live in the base while companies and flags live
 * in the extension, joined by index under mNumPlayers. The version and three of the ports come
 * from one shared environment, which has to be filled before records are reset, read or written.
 */
#include <ostream>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "state/records/game_records.h"

namespace {

const char* const kGameInfoUnnamedPlayer = "[unnamed player]";
const char* const kGameInfoUnnamedObserver = "[unnamed observer]";

// Reads a list count and its names. A count over the list size is refused before anything is
// stored, so a hostile record cannot write past the 36 names.
bool ReadGameInfoNameList(KvBinaryReader& in, uint32_t& count, KvString* names, const char* record) {
    uint32_t stored = in.ReadU32();
    // A failed read gives no usable count, so the list is marked empty before the count is looked
    // at.
    if (in.Failed()) {
        count = 0;
        return false;
    }
    // Each name takes at least its 4-byte capacity.
    if (!in.CheckCount(stored, 4, kMaxListedPlayers)) {
        in.ReportDamage(record);
        count = 0;
        return false;
    }
    // The count is stored before the names, so a stream that fails midway leaves the announced
    // count in place; the false result tells the caller.
    count = stored;
    for (uint32_t i = 0; i < stored; ++i) {
        ReadKvString(in, names[i]);
    }
    return in.Ok();
}

// Writes the layout ReadGameInfoNameList expects: a 32-bit count, then that many names.
void WriteGameInfoNameList(KvBinaryWriter& out, uint32_t count, const KvString* names) {
    // The record never holds more; a count set past the list by hand is written as the list.
    if (count > kMaxListedPlayers) {
        count = kMaxListedPlayers;
    }
    out.WriteU32(count);
    for (uint32_t i = 0; i < count; ++i) {
        WriteKvString(out, names[i]);
    }
}

// The counts are public fields, so loops over the lists bound them first: 12 stays 12, 40 becomes
// 36.
uint32_t ListedCount(uint32_t count) {
    return count > kMaxListedPlayers ? kMaxListedPlayers : count;
}

} // namespace

KvGameInfo::KvGameInfo() {
    // The class gives the two name arrays no initial text, so the placeholders that ResetBase
    // restores are first set here.
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        mPlayerName[i] = kGameInfoUnnamedPlayer;
        mObserverName[i] = kGameInfoUnnamedObserver;
    }
}

void KvGameInfo::Read(KvBinaryReader& in) {
    ReadBase(in);
}

// Fills the fields in the order Write puts them down. mVersion, mRequiredVersion, mReserved and
// mPingTime are not part of the stream and keep their values.
void KvGameInfo::ReadBase(KvBinaryReader& in) {
    ReadKvString(in, mGameName);
    ReadKvString(in, mMapName);
    ReadKvString(in, mMissionName);
    ReadKvString(in, mMultiplayerGameType);
    mInGame = in.ReadBool();
    mPlayerPasswordRequired = in.ReadBool();
    mMaxPlayers = in.ReadU32();
    // A refused list ends the read, leaving the observer fields and the ports as they were.
    // Nothing is returned, so OruGameInfo::Read learns of it from the reader's Failed().
    if (!ReadGameInfoNameList(in, mNumPlayers, mPlayerName, "KvGameInfo player list")) {
        return;
    }
    mObserverPasswordRequired = in.ReadBool();
    mMaxObservers = in.ReadU32();
    if (!ReadGameInfoNameList(in, mNumObservers, mObserverName, "KvGameInfo observer list")) {
        return;
    }
    for (uint16_t& port : mPorts) {
        port = in.ReadU16();
    }
}

void KvGameInfo::Write(KvBinaryWriter& out) const {
    WriteKvString(out, mGameName);
    WriteKvString(out, mMapName);
    WriteKvString(out, mMissionName);
    WriteKvString(out, mMultiplayerGameType);
    out.WriteBool(mInGame);
    out.WriteBool(mPlayerPasswordRequired);
    out.WriteU32(mMaxPlayers);
    WriteGameInfoNameList(out, mNumPlayers, mPlayerName);
    out.WriteBool(mObserverPasswordRequired);
    out.WriteU32(mMaxObservers);
    WriteGameInfoNameList(out, mNumObservers, mObserverName);
    for (uint16_t port : mPorts) {
        out.WriteU16(port);
    }
}

// Prints the counts as stored but lists names only up to the array size, so a count set too high
// is visible without the loop leaving the array. The ports are not printed.
void KvGameInfo::Dump(std::ostream& out) const {
    out << "[ KvGameInfo: "
        << " mGameName = " << mGameName << " mVersion = " << mVersion
        << " mRequiredVersion = " << mRequiredVersion << " mPingTime = " << mPingTime
        << " mMapName = " << mMapName << " mMissionName = " << mMissionName
        << " mMultiplayerGameType = " << mMultiplayerGameType << " mInGame = " << (mInGame ? 1 : 0)
        << " mPlayerPasswordRequired = " << (mPlayerPasswordRequired ? 1 : 0)
        << " mMaxPlayers = " << mMaxPlayers << " mNumPlayers = " << mNumPlayers;
    for (uint32_t i = 0; i < ListedCount(mNumPlayers); ++i) {
        out << "mPlayerName[" << i << "] = " << mPlayerName[i];
    }
    out << " mObserverPasswordRequired = " << (mObserverPasswordRequired ? 1 : 0)
        << " mMaxObservers = " << mMaxObservers << " mNumObservers = " << mNumObservers;
    for (uint32_t i = 0; i < ListedCount(mNumObservers); ++i) {
        out << "mObserverName[" << i << "] = " << mObserverName[i];
    }
    out << "  ]" << '\n';
}

void KvGameInfo::Reset() {
    ResetBase();
}

// Called by both Reset methods; OruGameInfo::Reset uses it directly and then adds its own fields.
void KvGameInfo::ResetBase() {
    mReserved = 0;
    mPingTime = 0;
    mInGame = false;
    mGameName = "[unnamed game]";
    mMapName = "[unnamed map]";
    mMissionName = "[unnamed mission]";
    mMultiplayerGameType = "[unnamed type]";
    mPlayerPasswordRequired = false;
    mMaxPlayers = 16;
    ClearPlayers();
    mObserverPasswordRequired = false;
    mMaxObservers = 0;
    mNumObservers = 0;
    // All 36 entries get the placeholder, not just the listed ones, so no earlier name is left
    // behind the count.
    for (KvString& name : mObserverName) {
        name = kGameInfoUnnamedObserver;
    }
}

// Copies every base field, including the version texts, the reserved byte and the ping time that
// the stream leaves out.
void KvGameInfo::CopyFrom(const KvGameInfo& other) {
    if (&other == this) {
        return;
    }
    mVersion = other.mVersion;
    mRequiredVersion = other.mRequiredVersion;
    mReserved = other.mReserved;
    mPingTime = other.mPingTime;
    mInGame = other.mInGame;
    mGameName = other.mGameName;
    mMapName = other.mMapName;
    mMissionName = other.mMissionName;
    mMultiplayerGameType = other.mMultiplayerGameType;
    mPlayerPasswordRequired = other.mPlayerPasswordRequired;
    mMaxPlayers = other.mMaxPlayers;
    mNumPlayers = other.mNumPlayers;
    mObserverPasswordRequired = other.mObserverPasswordRequired;
    mMaxObservers = other.mMaxObservers;
    mNumObservers = other.mNumObservers;
    // The whole arrays are copied, so entries beyond the counts match the source too.
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        mPlayerName[i] = other.mPlayerName[i];
        mObserverName[i] = other.mObserverName[i];
    }
    for (int i = 0; i < 4; ++i) {
        mPorts[i] = other.mPorts[i];
    }
}

// The limit is the array size, not mMaxPlayers. With 35 names listed, the new one goes to index 35
// and the count becomes 36; the next call is refused.
bool KvGameInfo::AddPlayer(const KvString& name) {
    if (mNumPlayers >= kMaxListedPlayers) {
        return false;
    }
    mPlayerName[mNumPlayers++] = name;
    return true;
}

// Touches only what the base holds. Companies and flags stay, so an OruGameInfo is emptied through
// ResetPlayerExtras instead.
void KvGameInfo::ClearPlayers() {
    mNumPlayers = 0;
    for (KvString& name : mPlayerName) {
        name = kGameInfoUnnamedPlayer;
    }
}

// One object for the whole process, built on the first call and returned by reference so that its
// values can be set. Changing the version here changes both the text Write emits and the text Read
// accepts.
OruGameInfoEnvironment& OruGameInfo::Environment() {
    static OruGameInfoEnvironment environment;
    return environment;
}

KvString OruGameInfo::BuildVersionText(uint8_t major, uint8_t minor, char letter) {
    // Two 8-bit numbers in base 2, a dot and a letter: at most 8 + 1 + 8 + 1 characters.
    char text[20];
    int n = 0;
    // Appends a value in base 2 without leading zeros. top walks down from bit 7 to the highest
    // set bit: 6 stops at bit 2 and gives "110". The top > 0 test stops the walk at bit 0, so 0
    // still gives one digit, "0".
    auto appendBinary = [&](uint8_t value) {
        int top = 7;
        while (top > 0 && ((value >> top) & 1) == 0) {
            --top;
        }
        for (int bit = top; bit >= 0; --bit) {
            text[n++] = static_cast<char>('0' + ((value >> bit) & 1));
        }
    };
    appendBinary(major);
    text[n++] = '.';
    appendBinary(minor);
    // A zero letter means none, so 1 and 2 without a letter give "1.10".
    if (letter != '\0') {
        text[n++] = letter;
    }
    text[n] = '\0';
    return KvString(text);
}

KvString OruGameInfo::CurrentVersionText() {
    const OruGameInfoEnvironment& env = Environment();
    return BuildVersionText(env.mVersionMajor, env.mVersionMinor, env.mVersionLetter);
}

OruGameInfo::OruGameInfo() = default;

// Nothing of this record goes into the new one; a caller that wants the contents follows with
// CopyFrom.
KvGameInfo* OruGameInfo::Clone() const {
    return new OruGameInfo();
}

// A caller has two things to check afterwards: the reader's state and mVersionCompatible. This
// method only clears that flag and never sets it, so a record used again needs a Reset first.
void OruGameInfo::Read(KvBinaryReader& in) {
    ReadBase(in);
    KvString version;
    ReadKvString(in, version);
    // Also catches a failure inside ReadBase, which has no result of its own.
    if (in.Failed()) {
        return;
    }
    // During a saved-game load any version text passes, and the rest is read in this build's
    // layout. On a mismatch the base fields are already filled, while the extended ones keep their
    // earlier values.
    if (version.NotEqualsString(CurrentVersionText()) && !Environment().mLoadingSavedGame) {
        mVersionCompatible = false;
        return;
    }
    ReadKvString(in, mActiveMod);
    mDedicatedServer = in.ReadBool();
    mElapsedGameTime = in.ReadF32();
    mServerStatus = in.ReadI32();
    mLobbyConfig = in.ReadI32();
    ReadKvString(in, mHostMessage);
    mRespawnType = in.ReadI32();
    mGameTimeLimit = in.ReadF32();
    // The per-player values repeat the count; a writer of this record always repeats the same.
    uint32_t count = in.ReadU32();
    if (in.Failed()) {
        return;
    }
    // Company and flag i belong to name i, so this count must equal the one ReadBase stored. The 5
    // is the size of one entry, a flag byte and four company bytes: 16 players take 80 bytes.
    // Fields read before this point stay filled when the check fails.
    if (count != mNumPlayers || !in.CheckCount(count, 5, kMaxListedPlayers)) {
        in.ReportDamage("OruGameInfo player values");
        return;
    }
    mPlayerVoting = in.ReadBool();
    for (uint32_t i = 0; i < count; ++i) {
        mPlayerFlags[i] = in.ReadU8();
        mPlayerCompany[i] = in.ReadU32();
    }
    for (int p = 0; p < 5; ++p) {
        mPlatoonCompany[p] = in.ReadI32();
        mPlatoonValue[p] = in.ReadI32();
    }
    mAutoStart = in.ReadBool();
    mSetupTime = in.ReadF32();
    mAfterActionTime = in.ReadF32();
    mDifficulty = in.ReadI32();
    mRespawnCount = in.ReadI32();
    mRandomZones = in.ReadBool();
    mAllowObservers = in.ReadBool();
    mAllowAutoTarget = in.ReadBool();
    mHeartbeatOn = in.ReadBool();
    mArcadeMode = in.ReadBool();
    mAIBackup = in.ReadBool();
    mRandomTeams = in.ReadBool();
    mSetupTimeRemaining = in.ReadF32();
    mIFF = in.ReadI8();
    mThreatIndicator = in.ReadBool();
    mMissionId = in.ReadU16();
    mGameTypeId = in.ReadU16();
    mServerAccessPasswordRequired = in.ReadBool();
    ReadKvString(in, mKitRestriction);
    mServerAccessHolder = in.ReadI8();
    mMapScriptMods[0] = in.ReadI32();
    mMapScriptMods[1] = in.ReadI32();
    mVoteKickActive = in.ReadBool();
    mVoteKickTarget = in.ReadI8();
    mMapNameId = in.ReadI32();
    mMissionNameId = in.ReadI32();
    mGameTypeNameId = in.ReadI32();
    mStartCountdownActive = in.ReadBool();
}

// The version text is the running build's, not the record's mVersion, whatever build the record
// was read from.
void OruGameInfo::Write(KvBinaryWriter& out) const {
    KvGameInfo::Write(out);
    WriteKvString(out, CurrentVersionText());
    WriteKvString(out, mActiveMod);
    out.WriteBool(mDedicatedServer);
    out.WriteF32(mElapsedGameTime);
    out.WriteI32(mServerStatus);
    out.WriteI32(mLobbyConfig);
    WriteKvString(out, mHostMessage);
    out.WriteI32(mRespawnType);
    out.WriteF32(mGameTimeLimit);
    // Bounded the same way as the name list, so both counts in the stream agree, as Read demands:
    // a count of 40 goes out as 36 both times.
    const uint32_t count = ListedCount(mNumPlayers);
    out.WriteU32(count);
    // This flag sits between the count and the entries it counts; Read takes it at the same place.
    out.WriteBool(mPlayerVoting);
    for (uint32_t i = 0; i < count; ++i) {
        out.WriteU8(mPlayerFlags[i]);
        out.WriteU32(mPlayerCompany[i]);
    }
    for (int p = 0; p < 5; ++p) {
        out.WriteI32(mPlatoonCompany[p]);
        out.WriteI32(mPlatoonValue[p]);
    }
    // A field added, removed or resized here needs the same change in Read, or every later value
    // shifts. A changed version text is what makes a reader with the other layout stop before
    // these fields.
    out.WriteBool(mAutoStart);
    out.WriteF32(mSetupTime);
    out.WriteF32(mAfterActionTime);
    out.WriteI32(mDifficulty);
    out.WriteI32(mRespawnCount);
    out.WriteBool(mRandomZones);
    out.WriteBool(mAllowObservers);
    out.WriteBool(mAllowAutoTarget);
    out.WriteBool(mHeartbeatOn);
    out.WriteBool(mArcadeMode);
    out.WriteBool(mAIBackup);
    out.WriteBool(mRandomTeams);
    out.WriteF32(mSetupTimeRemaining);
    // mIFF has 32 bits in memory but one byte in the stream, and Read takes it as signed: -1 goes
    // out as 0xFF and comes back as -1. Only values from -128 to 127 survive the trip.
    out.WriteU8(static_cast<uint8_t>(mIFF & 0xFF));
    out.WriteBool(mThreatIndicator);
    out.WriteU16(mMissionId);
    out.WriteU16(mGameTypeId);
    out.WriteBool(mServerAccessPasswordRequired);
    WriteKvString(out, mKitRestriction);
    out.WriteI8(mServerAccessHolder);
    out.WriteI32(mMapScriptMods[0]);
    out.WriteI32(mMapScriptMods[1]);
    out.WriteBool(mVoteKickActive);
    out.WriteI8(mVoteKickTarget);
    out.WriteI32(mMapNameId);
    out.WriteI32(mMissionNameId);
    out.WriteI32(mGameTypeNameId);
    out.WriteBool(mStartCountdownActive);
}

// Neither helper touches the ports, so they are set here. With the environment's defaults, entries
// 0, 2 and 3 become 2346, 2348 and 2347, and entry 1 keeps its value.
void OruGameInfo::Reset() {
    ResetBase();
    ResetOwn();
    const OruGameInfoEnvironment& env = Environment();
    // The second port is the state manager's to set when it creates the record.
    mPorts[0] = env.mOptionsFirstPort;
    mPorts[2] = env.mNetworkFirstPort;
    mPorts[3] = env.mOptionsSecondPort;
}

// Repeats the initial values given in the class definition, so a reset record matches a new one; a
// default changed in one place must change in the other.
void OruGameInfo::ResetOwn() {
    mDedicatedServer = false;
    mElapsedGameTime = 0.0f;
    mGameTimeLimit = 900.0f;
    mHostMessage.Free();
    mRespawnType = 0;
    mActiveMod.Free();
    mLobbyConfig = 4;
    mServerStatus = 0;
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        mPlayerCompany[i] = 0;
        mPlayerFlags[i] = 0;
    }
    const int32_t platoonCompanies[5] = {5, 2, 4, 5, 5};
    for (int p = 0; p < 5; ++p) {
        mPlatoonCompany[p] = platoonCompanies[p];
    }
    mAutoStart = false;
    mSetupTime = 0.0f;
    mSetupTimeRemaining = 0.0f;
    mAfterActionTime = 0.0f;
    mDifficulty = 1;
    mRespawnCount = 1;
    mRandomZones = false;
    mAllowObservers = true;
    mAllowAutoTarget = false;
    mHeartbeatOn = false;
    mArcadeMode = false;
    mAIBackup = false;
    mRandomTeams = false;
    mPlayerVoting = false;
    mKitRestriction = "no_restrictions.kil";
    mGameTypeId = 0xFFFF;
    mMissionId = 0xFFFF;
    mIFF = 1;
    mThreatIndicator = true;
    mServerAccessPasswordRequired = false;
    mVoteKickActive = false;
    mVoteKickTarget = -1;
    mServerAccessHolder = -1;
    mMapScriptMods[0] = 0;
    mMapScriptMods[1] = 1;
    mMapNameId = -1;
    mMissionNameId = -1;
    mGameTypeNameId = -1;
    mStartCountdownActive = false;
    mVersionCompatible = true;
}

void OruGameInfo::CopyFrom(const KvGameInfo& other) {
    KvGameInfo::CopyFrom(other);
    // The base part is copied from any game record, the rest only when the source really is an
    // OruGameInfo. From another class, the extended fields here stay as they were.
    const auto* source = dynamic_cast<const OruGameInfo*>(&other);
    if (!source || source == this) {
        return;
    }
    mDedicatedServer = source->mDedicatedServer;
    mElapsedGameTime = source->mElapsedGameTime;
    mGameTimeLimit = source->mGameTimeLimit;
    mHostMessage = source->mHostMessage;
    mRespawnType = source->mRespawnType;
    mActiveMod = source->mActiveMod;
    mLobbyConfig = source->mLobbyConfig;
    mServerStatus = source->mServerStatus;
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        mPlayerCompany[i] = source->mPlayerCompany[i];
        mPlayerFlags[i] = source->mPlayerFlags[i];
    }
    for (int p = 0; p < 5; ++p) {
        mPlatoonCompany[p] = source->mPlatoonCompany[p];
    }
    mAutoStart = source->mAutoStart;
    mSetupTime = source->mSetupTime;
    mSetupTimeRemaining = source->mSetupTimeRemaining;
    mAfterActionTime = source->mAfterActionTime;
    mDifficulty = source->mDifficulty;
    mRespawnCount = source->mRespawnCount;
    mRandomZones = source->mRandomZones;
    mAllowObservers = source->mAllowObservers;
    mAllowAutoTarget = source->mAllowAutoTarget;
    mHeartbeatOn = source->mHeartbeatOn;
    mArcadeMode = source->mArcadeMode;
    mAIBackup = source->mAIBackup;
    mRandomTeams = source->mRandomTeams;
    mPlayerVoting = source->mPlayerVoting;
    mKitRestriction = source->mKitRestriction;
    mGameTypeId = source->mGameTypeId;
    mMissionId = source->mMissionId;
    mIFF = source->mIFF;
    mThreatIndicator = source->mThreatIndicator;
    mServerAccessPasswordRequired = source->mServerAccessPasswordRequired;
    mVoteKickActive = source->mVoteKickActive;
    mVoteKickTarget = source->mVoteKickTarget;
    mServerAccessHolder = source->mServerAccessHolder;
    mMapScriptMods[0] = source->mMapScriptMods[0];
    mMapScriptMods[1] = source->mMapScriptMods[1];
    mMapNameId = source->mMapNameId;
    mMissionNameId = source->mMissionNameId;
    mGameTypeNameId = source->mGameTypeNameId;
    mStartCountdownActive = source->mStartCountdownActive;
    // Goes along so that a copy of a record whose read stopped at the version text is still marked
    // incompatible.
    mVersionCompatible = source->mVersionCompatible;
}

// Hides the one-argument AddPlayer of the base, which leaves company and flag untouched. The full
// test is repeated here because the two arrays are written before the base gets to make its own.
bool OruGameInfo::AddPlayer(const KvString& name, uint32_t company, uint8_t flag) {
    if (mNumPlayers >= kMaxListedPlayers) {
        return false;
    }
    // Must come before the base call, which raises mNumPlayers. With 3 players listed, company,
    // flag and name all go to index 3; written afterwards, the first two would land at index 4.
    mPlayerCompany[mNumPlayers] = company;
    mPlayerFlags[mNumPlayers] = flag;
    return KvGameInfo::AddPlayer(name);
}

void OruGameInfo::ResetPlayerExtras() {
    ClearPlayers();
    // Clears all 36 entries, so a player added later through the base's AddPlayer starts with
    // company and flag 0.
    for (uint32_t i = 0; i < kMaxListedPlayers; ++i) {
        mPlayerCompany[i] = 0;
        mPlayerFlags[i] = 0;
    }
}
