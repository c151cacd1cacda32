#pragma once

#include "framework/messages/game_message_mgr.h"

// The game's message manager: room for every message id the game uses, 0 to 515.
class OruMessageMgr final : public KvGameMessageMgr {
public:
    static constexpr uint16_t kGameMaxId = 515;

    OruMessageMgr() { SetMaxId(kGameMaxId); }
    ~OruMessageMgr() override;

    const char* GetClassName() const override { return "Messaging"; }
    // What reaches the manager as a receiver is posted.
    void ProcessMessage(KvGameMessage* message) override { Post(message, 0); }
};

extern OruMessageMgr* gOruMessageMgr;
