#pragma once

#include <cstdint>

// Bits of the state manager's mode flags. The command line sets them once at start-up; any
// subsystem may read them, and a few clear them again once they have acted on them.
inline constexpr uint32_t kStateFlag_Mission = 0x1;
inline constexpr uint32_t kStateFlag_TOE = 0x2;
inline constexpr uint32_t kStateFlag_Replay = 0x4;
inline constexpr uint32_t kStateFlag_VoxelTest = 0x8;
inline constexpr uint32_t kStateFlag_Stencil = 0x10;
inline constexpr uint32_t kStateFlag_AutoServe = 0x20;
inline constexpr uint32_t kStateFlag_ModSet = 0x40;
inline constexpr uint32_t kStateFlag_Server = 0x80;
inline constexpr uint32_t kStateFlag_Client = 0x100;
inline constexpr uint32_t kStateFlag_BuildBinary = 0x800;
inline constexpr uint32_t kStateFlag_ServerScript = 0x1000;
