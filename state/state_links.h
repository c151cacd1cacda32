#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// What the state manager asks of managers that sit above it. Each fills its pointer when it is
// created; without one the state manager behaves as on a machine outside any network game,
// with nothing on screen to redraw.

// The simulation manager's part: the voxel performance test it runs after each map load.
class IOruStateSimulationLink {
public:
    virtual void SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart, float outdoorStep,
                              int32_t increments, int32_t lineChecks, bool writeCache) = 0;

protected:
    ~IOruStateSimulationLink() = default;
};

// The network manager's part.
class IOruStateNetworkLink {
public:
    virtual bool IsJournalPlaybackActive() const = 0;
    // The highest occupied player slot, -1 when none is.
    virtual int32_t GetHighestOccupiedSlot() const = 0;
    // The user name of the player in `slot`; false when the slot holds no player.
    virtual bool GetSlotUserName(int32_t slot, KvString& name) const = 0;
    virtual uint16_t GetFirstGamePort() const = 0;
    virtual uint16_t GetSecondGamePort() const = 0;

protected:
    ~IOruStateNetworkLink() = default;
};

// The user interface's part: one complete frame drawn at once, so that the screen shows a new
// state before anything else runs.
class IOruStateUILink {
public:
    virtual void DrawFrameNow() = 0;

protected:
    ~IOruStateUILink() = default;
};

extern IOruStateSimulationLink* gOruStateSimulationLink;
extern IOruStateNetworkLink* gOruStateNetworkLink;
extern IOruStateUILink* gOruStateUILink;
