#pragma once

#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"

// The state manager as the lobby's screens read it: the player's options and the game record,
// which a test fills as the server's would arrive.
class TsLobbyStateMgr : public OruDefaultStateMgr {
public:
    TsLobbyStateMgr() : mOptions(KvMachineClass{1200, 512ull * 1024 * 1024}), mInfo(new OruGameInfo()) {}
    ~TsLobbyStateMgr() override { mInfo->RemoveRef(); }
    TsLobbyStateMgr(const TsLobbyStateMgr&) = delete;
    TsLobbyStateMgr& operator=(const TsLobbyStateMgr&) = delete;
    OruOptions* GetOruOptions() const override { return &mOptions; }
    OruGameInfo* GetOruGameInfo() const override { return mInfo; }

    mutable OruOptions mOptions;
    OruGameInfo* mInfo;
};
