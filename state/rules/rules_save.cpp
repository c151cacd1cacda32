/*
 * Stores the rules manager's mission state as one flat run of fields and restores it from the same
 * order. The fields written here carry no tags, so Write and Read must change together. Read
 * collects into locals, tests every count before looping on it, and replaces the members only
 * after the last field was read well. The time limit crosses as elapsed time, not as a clock
 * value, because the clock of the loading game need not match that of the saved one.
 */
#include <cmath>
#include <memory>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/objects/clock.h"
#include "state/rules/rules_mgr.h"

namespace {

// Far above any mission; a count past these is damage, not data.
constexpr uint64_t kSaveMaxCompanies = 1024;
constexpr uint64_t kSaveMaxObjectives = 4096;
constexpr uint64_t kSaveMaxTriples = 65536;

// The smallest stored company: name, flag, two words, two counts, two words.
constexpr size_t kSaveMinCompanyBytes = 4 + 1 + 4 + 4 + 4 + 4 + 4 + 4;
// An objective is two 32-bit words. A triple also counts as two, because its third value sits in a
// separate run at the end of the longer layout and gets its own count check.
constexpr size_t kSaveObjectiveBytes = 8;
constexpr size_t kSaveTripleBytes = 8;
constexpr size_t kSaveTripleValueBytes = 4;

// Takes 16 bytes: the flag, three zeros and three words. SaveReadTeamRef must skip the same three
// bytes.
void SaveWriteTeamRef(KvBinaryWriter& out, const OruRulesMgr::FireTeamRef& ref) {
    out.WriteU8(ref.mValid);
    out.WriteZeros(3); // slack of the stored record: always defined
    out.WriteU32(ref.mCompany);
    out.WriteU32(ref.mPlatoon);
    out.WriteU32(ref.mFireTeam);
}

// Leaves the failure test to Read, which checks the reader once after the last field.
OruRulesMgr::FireTeamRef SaveReadTeamRef(KvBinaryReader& in) {
    OruRulesMgr::FireTeamRef ref;
    ref.mValid = in.ReadU8();
    in.Skip(3);
    ref.mCompany = in.ReadU32();
    ref.mPlatoon = in.ReadU32();
    ref.mFireTeam = in.ReadU32();
    return ref;
}

// A count checked against the bytes left and the cap; false (reported) when it cannot be.
bool SaveReadCount(KvBinaryReader& in, size_t elementBytes, uint64_t cap, const char* record,
                   uint32_t* count) {
    *count = in.ReadU32();
    // A damaged count must not drive a loop or an allocation. With 8-byte elements and 100 bytes
    // left, 12 passes and 13 does not.
    if (in.Failed() || !in.CheckCount(*count, elementBytes, cap)) {
        in.ReportDamage(record);
        return false;
    }
    return true;
}

} // namespace

void OruRulesMgr::Write(KvBinaryWriter& out) const {
    // The third value of a triple has no place in the plain layout; only a state that needs it
    // takes the longer one, so other saves stay readable by older builds.
    bool tripleValues = false;
    // One non-zero mC anywhere switches the whole save to the longer layout.
    for (const OruTriple& triple : mWorkingTriples) {
        tripleValues = tripleValues || triple.mC != 0;
    }
    out.WriteU8(mTimeLimitExpired);
    out.WriteU32(tripleValues ? kSavedStateLayoutTripleValues : kSavedStateLayoutPlain);
    out.WriteI32(mSavedValueB);
    out.WriteU32(static_cast<uint32_t>(mCompanies.GetCount()));
    for (const MPCompanyRecord* company : mCompanies) {
        company->Write(out);
    }
    out.WriteU8(mMissionResultSet);
    out.WriteI32(mMissionResult.mCode);
    out.WriteI32(mMissionResult.mValue);
    // The order is the contract with Read, which takes these back by index from flags[0] to
    // flags[5].
    for (uint8_t flag : {mShadow, mTeamShadow, mSuperman, mTeamSuperman, mInvulnerable, mUnlimitedAmmo}) {
        out.WriteU8(flag);
    }
    out.WriteU32(static_cast<uint32_t>(mDifficultyLevel));
    SaveWriteTeamRef(out, mAlphaTeam);
    SaveWriteTeamRef(out, mBravoTeam);
    SaveWriteTeamRef(out, mCharlieTeam);
    out.WriteU32(static_cast<uint32_t>(mObjectives.GetCount()));
    for (const OruObjective& objective : mObjectives) {
        out.WriteI32(objective.mId);
        out.WriteI32(objective.mState);
    }
    out.WriteU32(static_cast<uint32_t>(mWorkingTriples.GetCount()));
    for (const OruTriple& triple : mWorkingTriples) {
        out.WriteI32(triple.mA);
        out.WriteI32(triple.mB);
    }
    WriteKvString(out, mScriptFileName);
    // At game time 130 with a start of 100, 30 is stored. Without a clock the time counts as 0,
    // and a negative result is taken as 0 by Read.
    out.WriteF32((gKvClock ? gKvClock->GetGameTime() : 0.0f) - mTimeLimitStart);
    // One value per triple, zeros included, so that position alone pairs them: (1,2,0) and (3,4,5)
    // add 0 and 5 here.
    if (tripleValues) {
        for (const OruTriple& triple : mWorkingTriples) {
            out.WriteI32(triple.mC);
        }
    }
}

// Works in two phases: down to the test of the elapsed time it fills only locals, and from
// ClearOrganisation on it only assigns. A new field needs its read in the first phase, at the
// place Write gives it, and its assignment in the second.
void OruRulesMgr::Read(KvBinaryReader& in) {
    // Everything is read aside first and taken only when the whole state was good: a damaged
    // save must not leave half a mission behind.
    struct CompanyDeleter {
        void operator()(MPCompanyRecord* c) const { delete c; }
    };
    // Owns the records until the manager takes them, so each early return frees what was parsed so
    // far.
    std::vector<std::unique_ptr<MPCompanyRecord, CompanyDeleter>> companies;

    const uint8_t expired = in.ReadU8();
    const uint32_t layout = in.ReadU32();
    const int32_t savedB = in.ReadI32();
    // A reader that has already failed gives no meaningful layout, so that case is left to the
    // count check below, which reports it.
    if (in.Ok() && layout != kSavedStateLayoutPlain && layout != kSavedStateLayoutTripleValues) {
        KvLog("OruRulesMgr::Read - unknown saved-state layout ", layout);
        in.SetFailed();
        in.ReportDamage("OruRulesMgr");
        return;
    }
    uint32_t companyCount = 0;
    if (!SaveReadCount(in, kSaveMinCompanyBytes, kSaveMaxCompanies, "OruRulesMgr companies", &companyCount)) {
        KvLog("OruRulesMgr::Read - saved state damaged, nothing taken");
        return;
    }
    // The count check used only the 29-byte minimum, and a longer record can still run out of
    // bytes, so the loop also stops when the reader fails.
    for (uint32_t i = 0; i < companyCount && in.Ok(); ++i) {
        companies.emplace_back(new MPCompanyRecord());
        companies.back()->Read(in);
    }
    const uint8_t resultSet = in.ReadU8();
    const int32_t resultCode = in.ReadI32();
    const int32_t resultValue = in.ReadI32();
    uint8_t flags[6];
    for (uint8_t& flag : flags) {
        flag = in.ReadU8();
    }
    const int32_t difficulty = static_cast<int32_t>(in.ReadU32());
    const FireTeamRef alpha = SaveReadTeamRef(in);
    const FireTeamRef bravo = SaveReadTeamRef(in);
    const FireTeamRef charlie = SaveReadTeamRef(in);

    std::vector<OruObjective> objectives;
    uint32_t objectiveCount = 0;
    if (!SaveReadCount(in, kSaveObjectiveBytes, kSaveMaxObjectives, "OruRulesMgr objectives",
                       &objectiveCount)) {
        KvLog("OruRulesMgr::Read - saved state damaged, nothing taken");
        return;
    }
    // No test per round: the elements have a fixed size, so the count check has already covered
    // all their bytes.
    for (uint32_t i = 0; i < objectiveCount; ++i) {
        OruObjective objective;
        objective.mId = in.ReadI32();
        objective.mState = in.ReadI32();
        objectives.push_back(objective);
    }
    std::vector<OruTriple> triples;
    uint32_t tripleCount = 0;
    if (!SaveReadCount(in, kSaveTripleBytes, kSaveMaxTriples, "OruRulesMgr triples", &tripleCount)) {
        KvLog("OruRulesMgr::Read - saved state damaged, nothing taken");
        return;
    }
    for (uint32_t i = 0; i < tripleCount; ++i) {
        OruTriple triple;
        triple.mA = in.ReadI32();
        triple.mB = in.ReadI32();
        triples.push_back(triple);
    }
    KvString scriptFileName;
    ReadKvString(in, scriptFileName);
    float elapsed = in.ReadF32();
    if (layout == kSavedStateLayoutTripleValues) {
        // The tail needs 4 more bytes per triple, so 10 triples need 40. The loop still runs after
        // a failed check, and the Failed test below decides.
        if (in.Ok() && !in.CheckCount(tripleCount, kSaveTripleValueBytes, kSaveMaxTriples)) {
            in.ReportDamage("OruRulesMgr triple values");
        }
        for (OruTriple& triple : triples) {
            triple.mC = in.ReadI32();
        }
    }
    // The one test for all the single fields above that were read without a check of their own.
    if (in.Failed()) {
        in.ReportDamage("OruRulesMgr");
        KvLog("OruRulesMgr::Read - saved state damaged, nothing taken");
        return;
    }
    // A bad time is corrected rather than refused: NaN, infinity and -5 all become 0, and the rest
    // of the state is still taken.
    if (!std::isfinite(elapsed) || elapsed < 0.0f) {
        KvLog("OruRulesMgr::Read - elapsed time ", elapsed, " is no time, taken as 0");
        elapsed = 0.0f;
    }

    // The members change from here on, so no step below may give up and return.
    ClearOrganisation();
    for (auto& company : companies) {
        // A negative result means the list did not take the record; it then stays with its
        // unique_ptr and is deleted on return. Releasing only after success keeps exactly one
        // owner.
        if (mCompanies.Add(company.get()) >= 0) {
            company.release();
        }
    }
    mTimeLimitExpired = expired;
    // Not part of the stream, so it is reset instead of keeping the previous mission's value.
    mSavedValueA = 0;
    mSavedValueB = savedB;
    mMissionResultSet = resultSet;
    mMissionResult.mCode = resultCode;
    mMissionResult.mValue = resultValue;
    mShadow = flags[0];
    mTeamShadow = flags[1];
    mSuperman = flags[2];
    mTeamSuperman = flags[3];
    mInvulnerable = flags[4];
    mUnlimitedAmmo = flags[5];
    mDifficultyLevel = difficulty;
    mAlphaTeam = alpha;
    mBravoTeam = bravo;
    mCharlieTeam = charlie;
    // Emptied first, or the loaded objectives would be appended to those of the mission before.
    mObjectives.SetSize(0);
    for (const OruObjective& objective : objectives) {
        mObjectives.Add(objective);
    }
    mWorkingTriples.SetSize(0);
    for (const OruTriple& triple : triples) {
        mWorkingTriples.Add(triple);
    }
    static_cast<KvString&>(mScriptFileName) = scriptFileName;
    // Goes into the offset; mTimeLimitStart is not touched here.
    mTimeLimitOffset = elapsed;
}
