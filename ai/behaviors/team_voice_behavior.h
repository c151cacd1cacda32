#pragma once

#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/files/file_name.h"

// A fire team's timed wait that carries the voice file a plan names for it; the file is only
// kept, saved and loaded.
class TeamVoiceBehavior final : public AIBehaviorOf<131, 47, 0> {
public:
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    float mDuration = 20.0f;
    float mStartTime = -1.0f;
    KvFileName mSoundFile;
};
