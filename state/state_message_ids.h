#pragma once

#include <cstdint>

// Message ids the game-state classes send or hear.

// Admission and player data.
inline constexpr uint16_t kMsgID_AddPlayerRequest = 127;  // {KvChar machine slot, KvUChar index, data...}
inline constexpr uint16_t kMsgID_PlayerAdded = 128;       // {KvUShort id, KvChar machine slot, KvUChar index}
inline constexpr uint16_t kMsgID_RemovePlayer = 131;      // {KvUShort id}
inline constexpr uint16_t kMsgID_PlayerDataRequest = 132; // {KvUShort id, data...}
inline constexpr uint16_t kMsgID_PlayerData = 133;        // {KvUShort id, data...}

// Player data carried by 127, 132 and 133, applied to a slot record.
inline constexpr uint16_t kMsgID_SlotFirstText = 134;  // {KvStr}
inline constexpr uint16_t kMsgID_SlotSecondText = 135; // {KvStr}
inline constexpr uint16_t kMsgID_SlotPosition = 136;   // {KvFloat3}

// Group membership.
inline constexpr uint16_t kMsgID_JoinGroup = 137;    // {KvChar slot, KvUChar group, KvUChar role}
inline constexpr uint16_t kMsgID_LeaveGroup = 138;   // {KvChar slot, KvUChar group, KvUChar role}
inline constexpr uint16_t kMsgID_PlayerJoined = 139; // {KvChar slot, KvShort value}
inline constexpr uint16_t kMsgID_PlayerLeft = 140;   // {KvChar slot, KvShort value}

// Member values and text of a player record.
inline constexpr uint16_t kMsgID_FireTeamMember = 377; // {KvChar index, KvUShort, KvUShort, KvULong object}
inline constexpr uint16_t kMsgID_FireTeamText = 378;   // {KvStr}
