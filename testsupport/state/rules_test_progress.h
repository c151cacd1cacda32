/*
 * Answers the session's questions from plain public fields, so a test sets a field and the next
 * question gets the new value. The constructor puts the object into both routers, then writes and
 * loads a string file; the destructor takes it out again and destroys the string manager. Calls
 * that would act on the session only leave entries in mCalls, in the order they came, and
 * BecomeObserver also counts. The two narrowing functions turn wide texts into plain strings for
 * comparison.
 */
#pragma once

// Stand-ins for the state manager and the data manager's mission, as the rules manager asks them
// about the start, progress and end of a mission; for the rules manager's tests only. A
// TsRulesProgress is the session's part of both managers for its lifetime and gives the game
// string table 38 the texts "S<entry>" (some entries carry placeholders).

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "foundation/streams/binary_writer.h"
#include "foundation/strings/wide_string.h"
#include "foundation/text/str_mgr.h"
#include "framework/options/options.h"
#include "state/records/game_records.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/state/rules_test_state.h"

class TsRulesProgress final : public OruDefaultStateMgr, public OruDefaultDataMgr {
public:
    static constexpr uint32_t kStringTable = 38;
    // Id does not check its entry against this, so only entries 0 to 479 have a text. Entry 350
    // has the id (38 << 20) + 350, which is 0x0260015E.
    static constexpr uint32_t kEntries = 480;

    TsRulesProgress() {
        // Each place holds one part, so a second object would replace this one and its destructor
        // would empty the place for both. Keep one alive at a time.
        TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mSession, this);
        TsRulesDataRouter::Get().Attach(&TsRulesDataRouter::Get().mSession, this);
        KvBinaryWriter w;
        // Tables are numbered from 0, so reaching table 38 takes 39 of them. The 38 before it are
        // empty, each written as two zeros.
        w.WriteI32(static_cast<int32_t>(kStringTable + 1));
        for (uint32_t t = 0; t < kStringTable; ++t) {
            w.WriteI32(0);
            w.WriteI32(0);
        }
        w.WriteI32(static_cast<int32_t>(kEntries));
        for (uint32_t e = 0; e < kEntries; ++e) {
            std::string text = "S" + std::to_string(e);
            // Entry 350 becomes "S350[%0|%1]", which shows a test which value went into which
            // placeholder, while entry 349 stays "S349".
            if (e == 350 || e == 322) {
                text += "[%0|%1]";
            }
            WriteKvWString(w, KvWString(text.c_str()));
            w.WriteU16(0);
        }
        // The first zero is table 38's second number, which in an empty table follows directly on
        // the first.
        w.WriteI32(0);
        w.WriteI32(0);
        mDir.Write("strings.res", std::string(w.Bytes().begin(), w.Bytes().end()));
        CreateStrMgr();
        GetStrMgr()->LoadBinary(mDir.File("strings.res").c_str());
        mLocal.mSystemId = 0;
        mLocal.mUserName = "Local";
    }
    ~TsRulesProgress() override {
        // The default manager returns only when the world's place is empty too, so the two doubles
        // can be destroyed in either order.
        TsRulesStateRouter::Get().Attach(&TsRulesStateRouter::Get().mSession, nullptr);
        TsRulesDataRouter::Get().Attach(&TsRulesDataRouter::Get().mSession, nullptr);
        DestroyStrMgr();
    }
    TsRulesProgress(const TsRulesProgress&) = delete;
    TsRulesProgress& operator=(const TsRulesProgress&) = delete;

    // ---- the state manager ----
    bool IsMissionPlaying() const override { return (mGameState >> 24) == 6; }
    bool IsMultiplayer() const override { return mGameMode == 2 || mGameMode == 3; }
    bool IsGameMode1() const override { return mGameMode == 1; }
    bool IsGameMode2() const override { return mGameMode == 2; }
    float GetGameTimeLimit() const override { return mTimeLimit; }
    OruPlayerInfo* GetOruPlayerInfo() const override { return &mLocal; }
    OruOptions* GetOruOptions() const override { return mOptions.get(); }
    // The starting value -1 goes out as 0xFFFFFFFF.
    uint32_t GetControlledObjectId() const override { return static_cast<uint32_t>(mControlled); }
    void BecomeObserver() override {
        ++mObserverCalls;
        mCalls.push_back("BecomeObserver");
    }
    uint32_t GetState() const override { return mGameState; }
    void PushState() override { mCalls.push_back("PushGameState"); }
    // The flags are logged as 1 or 0 in argument order: group 6 with only b set gives "Broadcast 6
    // 0 1 0 0".
    void SendStateToGroup(uint32_t group, bool a, bool b, bool c, bool d) override {
        mCalls.push_back("Broadcast " + std::to_string(group) + " " + std::to_string(a) + " " +
                         std::to_string(b) + " " + std::to_string(c) + " " + std::to_string(d));
    }

    // ---- the mission ----
    int32_t GetObjectiveDefinitionCount() const override { return static_cast<int32_t>(mObjectives.size()); }
    const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const override {
        return index >= 0 && index < GetObjectiveDefinitionCount() ? &mObjectives[index] : nullptr;
    }
    bool GetMissionSettings(OruRulesMissionSettings* out) const override {
        // Without settings the caller's record is left as it was.
        if (!mHasMissionSettings) {
            return false;
        }
        *out = mMissionSettings;
        return true;
    }
    KvWString GetSoldierName(int32_t objectId) const override {
        auto it = mNames.find(objectId);
        return it == mNames.end() ? KvWString() : KvWString(it->second.c_str());
    }

    // The reference points into mObjectives, so a later call may move the objective and leave it
    // dangling. Finish with one objective before adding the next; pointers from
    // GetObjectiveDefinition have the same limit.
    OruObjectiveDefinition& AddObjective(int32_t scriptId, const char* text, int32_t stringId, bool pregame) {
        OruObjectiveDefinition d;
        d.mScriptId = scriptId;
        d.mText = text;
        d.mStringId = stringId;
        d.mDescription = (std::string(text) + " in full").c_str();
        d.mDescriptionId = -1;
        d.mAddPregame = pregame ? 1 : 0;
        mObjectives.push_back(d);
        return mObjectives.back();
    }

    // A string id of the test table.
    static uint32_t Id(uint32_t entry) { return (kStringTable << 20) + entry; }

    // 1 alone, 2 hosting, 3 a client.
    uint8_t mGameMode = 2;
    float mTimeLimit = 900.0f;
    // Mutable because GetOruPlayerInfo is const but hands out a pointer the caller can write
    // through.
    mutable OruPlayerInfo mLocal;
    std::unique_ptr<OruOptions> mOptions = std::make_unique<OruOptions>(KvMachineClass{});
    int32_t mControlled = -1;
    int mObserverCalls = 0;
    // IsMissionPlaying looks at the top byte alone: 0x06000000 >> 24 is 6, so a mission is playing
    // unless a test changes this.
    uint32_t mGameState = 0x06000000;
    std::vector<std::string> mCalls;
    std::vector<OruObjectiveDefinition> mObjectives;
    bool mHasMissionSettings = false;
    OruRulesMissionSettings mMissionSettings;
    std::map<int32_t, std::string> mNames;

private:
    TsTempDir mDir;
};

// A wide text as UTF-8 for comparisons (the tests' texts are ASCII).
inline std::string TsRulesNarrow(const KvWString& text) {
    std::string out;
    if (const char16_t* u = text.Units()) {
        for (; *u; ++u) {
            out.push_back(static_cast<char>(*u));
        }
    }
    return out;
}

inline std::string TsRulesNarrow(const char16_t* units) {
    std::string out;
    for (; units && *units; ++units) {
        out.push_back(static_cast<char>(*units));
    }
    return out;
}
