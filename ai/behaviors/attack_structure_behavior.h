#pragma once

#include <cstdint>
#include <vector>

#include "ai/core/ai_behavior.h"

class KvSimRoom;
class KvSimStructure;

// A fire team outdoors storms the building its enemy was last seen in: to where he was seen, then
// room after room, nearest uncleared room first by the room graph, until every room has been
// reached. One team move at a time, in its own sub-stack.
class AttackStructureBehavior final : public AIBehaviorOf<155, 40, 0> {
public:
    // Rooms a stream may name, far beyond any building of a map.
    static constexpr uint32_t kMaxRooms = 4096;

    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;
    void UpdateFireTeam(AIFireTeam* team, uint8_t* done, AIBehavior** push) override;

    bool StartAttack(AIFireTeam* team);
    bool NextRoom(AIFireTeam* team);
    // Depth first from the room: its uncleared neighbours first, in its neighbour order, then
    // from each neighbour not yet searched this round. Rooms outside the structure are passed by.
    KvSimRoom* FindUnclearedRoom(KvSimRoom* room);
    // The room's place in the structure's list, -1 when it is not one of its rooms.
    int32_t RoomNumber(const KvSimRoom* room) const;

    bool mStarted = false;
    // Not owned; saved as its index in the scene.
    KvSimStructure* mStructure = nullptr;
    // One entry per room of the structure.
    std::vector<uint8_t> mCleared;
    std::vector<int32_t> mVisitMark;
    int32_t mSearchRound = 0;
    int32_t mRoomsLeft = 0;
};
