#pragma once

// The rules manager's tests give the state manager's answers in two parts: the world's (the mode
// flags, the settings record, the threat option) and the session's (mission playing,
// the game mode, time limit, local player, options, game-state steps). Each part's double fills its
// place here for its lifetime, and the one state manager the rules see passes every question to
// the part that answers it; the data manager likewise, in the world's records and the session's
// mission.

#include <cstdint>

#include "framework/interfaces/data_mgr_interface.h"
#include "state/default_state_mgr.h"

class TsRulesStateRouter final : public OruDefaultStateMgr {
public:
    static TsRulesStateRouter& Get() {
        static TsRulesStateRouter router;
        return router;
    }

    // Installs `part` in its place (null leaves it) and the router as the state manager.
    void Attach(IOruStateMgr** place, IOruStateMgr* part) {
        *place = part;
        gIOruStateMgr =
            mWorld || mSession ? static_cast<IOruStateMgr*>(this) : &OruDefaultStateMgr::Instance();
    }

    IOruStateMgr* mWorld = nullptr;
    IOruStateMgr* mSession = nullptr;

    // ---- the world's part ----
    bool IsModeFlagSet(uint32_t bits) const override { return World().IsModeFlagSet(bits); }
    OruGameInfo* GetOruGameInfo() const override { return World().GetOruGameInfo(); }
    bool IsThreatIndicatorOptionOn() const override { return World().IsThreatIndicatorOptionOn(); }

    // ---- the session's part ----
    bool IsMissionPlaying() const override { return Session().IsMissionPlaying(); }
    bool IsMultiplayer() const override { return Session().IsMultiplayer(); }
    float GetGameTimeLimit() const override { return Session().GetGameTimeLimit(); }
    bool IsGameMode1() const override { return Session().IsGameMode1(); }
    bool IsGameMode2() const override { return Session().IsGameMode2(); }
    OruPlayerInfo* GetOruPlayerInfo() const override { return Session().GetOruPlayerInfo(); }
    OruOptions* GetOruOptions() const override { return Session().GetOruOptions(); }
    uint32_t GetControlledObjectId() const override { return Session().GetControlledObjectId(); }
    void BecomeObserver() override { Session().BecomeObserver(); }
    uint32_t GetState() const override { return Session().GetState(); }
    void PushState() override { Session().PushState(); }
    void SendStateToGroup(uint32_t group, bool level3, bool level2, bool level1, bool level0) override {
        Session().SendStateToGroup(group, level3, level2, level1, level0);
    }

private:
    IOruStateMgr& World() const { return mWorld ? *mWorld : OruDefaultStateMgr::Instance(); }
    IOruStateMgr& Session() const { return mSession ? *mSession : OruDefaultStateMgr::Instance(); }
};

class TsRulesDataRouter final : public OruDefaultDataMgr {
public:
    static TsRulesDataRouter& Get() {
        static TsRulesDataRouter router;
        return router;
    }

    void Attach(IOruDataMgr** place, IOruDataMgr* part) {
        *place = part;
        gIOruDataMgr = mWorld || mSession ? static_cast<IOruDataMgr*>(this) : &OruDefaultDataMgr::Instance();
    }

    IOruDataMgr* mWorld = nullptr;
    IOruDataMgr* mSession = nullptr;

    // ---- the world's records ----
    const IOruRulesKitRestriction* FindKitRestriction(const KvString& fileName) const override {
        return World().FindKitRestriction(fileName);
    }
    int16_t GetMissionId(const KvString& fileName) const override { return World().GetMissionId(fileName); }
    int16_t GetGameTypeId(const KvString& fileName) const override { return World().GetGameTypeId(fileName); }
    bool GetMissionNames(int16_t id, OruRulesShownName* name, OruRulesShownName* mapName) const override {
        return World().GetMissionNames(id, name, mapName);
    }
    bool GetGameTypeName(int16_t id, OruRulesShownName* name) const override {
        return World().GetGameTypeName(id, name);
    }

    // ---- the session's mission ----
    int32_t GetObjectiveDefinitionCount() const override { return Session().GetObjectiveDefinitionCount(); }
    const OruObjectiveDefinition* GetObjectiveDefinition(int32_t index) const override {
        return Session().GetObjectiveDefinition(index);
    }
    bool GetMissionSettings(OruRulesMissionSettings* out) const override {
        return Session().GetMissionSettings(out);
    }
    KvWString GetSoldierName(int32_t objectId) const override { return Session().GetSoldierName(objectId); }

private:
    IOruDataMgr& World() const { return mWorld ? *mWorld : OruDefaultDataMgr::Instance(); }
    IOruDataMgr& Session() const { return mSession ? *mSession : OruDefaultDataMgr::Instance(); }
};
