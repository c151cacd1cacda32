/*
 * Stores, loads, resets and copies the records that describe a player. The base record carries a
 * system id and a user name; the derived one calls the base step first, then handles its own team,
 * kit and vote fields. Read and Write must list the fields in the same order, since the stream
 * carries no field names. A version text between the two parts guards the derived fields.
 */
#include <ostream>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "state/records/game_records.h"

void KvPlayerInfo::Read(KvBinaryReader& in) {
    mSystemId = in.ReadI8();
    ReadKvString(in, mUserName);
}

void KvPlayerInfo::Write(KvBinaryWriter& out) const {
    out.WriteI8(mSystemId);
    WriteKvString(out, mUserName);
}

void KvPlayerInfo::Dump(std::ostream& out) const {
    // Without the cast the stream would print the int8_t id as a character.
    out << "[ KvPlayerInfo: "
        << " username: " << mUserName << " systemID: " << static_cast<int>(mSystemId) << " ]" << '\n';
}

void KvPlayerInfo::Reset() {
    mSystemId = -1;
    mUserName = "[unnamed player]";
}

void KvPlayerInfo::CopyFrom(const KvPlayerInfo& other) {
    if (&other == this) {
        return;
    }
    mSystemId = other.mSystemId;
    mUserName = other.mUserName;
}

OruPlayerInfo::OruPlayerInfo() : mActorFile("mp_plt1_male.atr") {}

void OruPlayerInfo::Read(KvBinaryReader& in) {
    KvPlayerInfo::Read(in);
    KvString version;
    ReadKvString(in, version);
    // Checked before the comparison, so a stream that ends early is not reported as a wrong
    // version.
    if (in.Failed()) {
        return;
    }
    // On a mismatch the base fields are already replaced, while the derived fields keep their
    // former values; the failed reader tells the caller.
    if (version.NotEqualsChars(kVersionText)) {
        KvLog("OruPlayerInfo::ReadBin() - wrong development version ", version);
        in.SetFailed();
        return;
    }
    mPlatoon = in.ReadI32();
    mFireTeam = in.ReadI32();
    mPosition = in.ReadI32();
    mAssigned = in.ReadBool();
    ReadKvString(in, mKitFile);
    ReadKvString(in, mActorFile);
    // Stored widened to 32 bits; the record keeps the signed low byte.
    mPlatoonLeaderVote = static_cast<int8_t>(in.ReadI32() & 0xFF);
    mObserver = in.ReadBool();
    mReady = in.ReadBool();
    mEligible = in.ReadBool();
    mVote = in.ReadI32();
}

void OruPlayerInfo::Write(KvBinaryWriter& out) const {
    KvPlayerInfo::Write(out);
    WriteKvString(out, KvString(kVersionText));
    out.WriteI32(mPlatoon);
    out.WriteI32(mFireTeam);
    out.WriteI32(mPosition);
    out.WriteBool(mAssigned);
    WriteKvString(out, mKitFile);
    WriteKvString(out, mActorFile);
    out.WriteI32(mPlatoonLeaderVote);
    out.WriteBool(mObserver);
    out.WriteBool(mReady);
    out.WriteBool(mEligible);
    out.WriteI32(mVote);
}

void OruPlayerInfo::Reset() {
    KvPlayerInfo::Reset();
    mPlatoon = 0;
    mFireTeam = 0;
    mPosition = 0;
    mAssigned = false;
    mObserver = false;
    mPlatoonLeaderVote = -1;
    mReady = false;
    mKitFile = "multi_01.kit";
    // The same actor file the constructor sets; change both together.
    mActorFile = "mp_plt1_male.atr";
    mEligible = false;
    mVote = 2;
}

void OruPlayerInfo::CopyFrom(const KvPlayerInfo& other) {
    KvPlayerInfo::CopyFrom(other);
    // Given a plain KvPlayerInfo the cast yields null: only the base fields are copied and the
    // rest of this record stays as it was.
    const auto* source = dynamic_cast<const OruPlayerInfo*>(&other);
    if (!source || source == this) {
        return;
    }
    mPlatoon = source->mPlatoon;
    mFireTeam = source->mFireTeam;
    mPosition = source->mPosition;
    mAssigned = source->mAssigned;
    mObserver = source->mObserver;
    mPlatoonLeaderVote = source->mPlatoonLeaderVote;
    mReady = source->mReady;
    mKitFile = source->mKitFile;
    mActorFile = source->mActorFile;
    mEligible = source->mEligible;
    mVote = source->mVote;
}
