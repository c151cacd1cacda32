#pragma once

#include <cstddef>
#include <cstdint>

#include "ai/core/ai_behavior.h"
#include "foundation/strings/string.h"

class KvSimPortal;

// A fire team has one soldier operate one door of a portal and waits until he has; a locked door
// is told to the local player and not tried. The work is laid out again when a soldier stops
// being able, when every soldier has gone idle, or when the opener is lost.
class TeamHandleOpeningDoorBehavior final : public AIBehaviorOf<178, 51, 0> {
public:
    // Fields after the base, with an empty portal name.
    static constexpr size_t kMinRecordSize = 1 + 4 + 4 + 4 + 4 + 4;
    static constexpr int32_t kTagOpen = 1;
    static constexpr int32_t kVoiceOpening = 14;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;
    void SetPortal(KvSimPortal* portal);

    bool mStarted = false;
    int32_t mDoorId = -1;
    // Handed to the opener's door behaviour; an open order also has the team call it out.
    int32_t mDoorTag = -1;
    int32_t mAbleAtStart = 6;
    // Not saved: found again by object id and by name.
    AISoldier* mOpener = nullptr;
    int32_t mOpenerId = -1;
    KvSimPortal* mPortal = nullptr;
    KvString mPortalName;
};
