#pragma once

#include <cstdint>

#include "framework/managers/manager.h"

// The game-object manager: owns the game objects under their object ids and routes their
// messages. For now it only takes part in start-up and shut-down; the game-object work grows it
// here.
class OruObjectMgr : public KvManager {
public:
    static constexpr uint16_t kClassId = 37;

    // Makes the one instance when there is none and fills gOruObjectMgr.
    static void Create();
    ~OruObjectMgr() override;

    KvManager* AsManager() { return this; }
    const char* GetClassName() const override { return "Object Manager"; }
    uint16_t GetClassId() const override { return kClassId; }
};

extern OruObjectMgr* gOruObjectMgr;
