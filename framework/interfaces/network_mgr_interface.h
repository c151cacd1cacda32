#pragma once

#include <cstdint>
#include <set>
#include <string>

#include "foundation/strings/string.h"

class KvPlayerInfo;
class OruPlayerInfo;

// What lower layers ask of the network manager: its player-slot table, its ports and its journal.
class IOruNetworkMgr {
public:
    // True while the game runs locally without network play.
    virtual bool IsLocalGame() const = 0;
    // The highest position in use, -1 when none is; callers loop from 0 to it inclusive.
    virtual int32_t GetHighestPosition() const = 0;
    // Null for an empty position.
    virtual OruPlayerInfo* GetPlayerAt(int32_t position) const = 0;
    // Null when no player has the slot.
    virtual OruPlayerInfo* GetPlayerBySlot(int8_t slot) const = 0;

    virtual bool IsJournalPlaybackActive() const = 0;
    virtual bool IsJournalRecordingActive() const = 0;
    // The highest occupied player slot, -1 when none is.
    virtual int32_t GetHighestOccupiedSlot() const = 0;
    // The user name of the player in `slot`; false when the slot holds no player.
    virtual bool GetSlotUserName(int32_t slot, KvString& name) const = 0;
    // Whether a player holds the slot, and how many slots are held.
    virtual bool IsSlotOccupied(int32_t slot) const = 0;
    virtual int32_t GetOccupiedSlotCount() const = 0;
    virtual uint16_t GetFirstGamePort() const = 0;
    virtual uint16_t GetSecondGamePort() const = 0;
    // True while the connections are being closed: owners and names are then set locally, and
    // bullets stop at the first object they strike.
    virtual bool IsClosingConnections() const { return false; }
    // True while another machine simulates this game: this machine's objects are then not under
    // its own authority and its AI does not run.
    virtual bool IsSimulationRemote() const { return false; }
    // The reason the last connection ended, kept for the menus until cleared or until the same
    // slot connects again: 0xFFFF and false while there is none.
    virtual void ClearDisconnectReason() {}
    virtual bool HasDisconnectReason() const { return false; }
    virtual uint16_t GetDisconnectReason() const { return 0xFFFF; }
    // Re-reads the multiplayer options; only while no network game runs.
    virtual void UpdateNetworkSettings() {}
    // The dotted IPv4 address of each interface of this machine, in `addresses` (emptied first),
    // and how many there are; none without a network manager.
    virtual int32_t GetLocalAddresses(std::set<KvString>& addresses) const {
        addresses.clear();
        return 0;
    }
    // True while a game over the network runs: never in single play.
    virtual bool IsNetworkGame() const { return false; }
    // True while the local player's own connection to the game is open; message 51 closes it.
    virtual bool HasLocalConnection() const { return false; }
    // The player record of the slot (0 to 63), and the record of the player whose slot id is
    // `id`, whatever class of record it is; null for none, and always without a network manager.
    virtual KvPlayerInfo* GetSlotPlayerInfo(int32_t slot) const {
        (void)slot;
        return nullptr;
    }
    virtual KvPlayerInfo* FindPlayerInfo(int8_t id) const {
        (void)id;
        return nullptr;
    }
    // The first of the slot's status values, 0 while its player is active.
    virtual uint8_t GetSlotStatus(int32_t slot) const {
        (void)slot;
        return 0;
    }
    // The line a server logs once it is ready; empty without a network manager, which has no
    // server to describe.
    virtual std::string DescribeServer() const { return std::string(); }

protected:
    ~IOruNetworkMgr() = default;
};

// Until a network manager is wired: no players, no journal and the game's standard ports. It is
// not taken for a local game, so that a message whose sender must be the server is still checked.
class OruDefaultNetworkMgr : public IOruNetworkMgr {
public:
    static constexpr uint16_t kDefaultFirstGamePort = 2348;
    static constexpr uint16_t kDefaultSecondGamePort = 2349;

    static OruDefaultNetworkMgr& Instance();

    bool IsLocalGame() const override { return false; }
    int32_t GetHighestPosition() const override { return -1; }
    OruPlayerInfo* GetPlayerAt(int32_t position) const override;
    OruPlayerInfo* GetPlayerBySlot(int8_t slot) const override;
    bool IsJournalPlaybackActive() const override { return false; }
    bool IsJournalRecordingActive() const override { return false; }
    int32_t GetHighestOccupiedSlot() const override { return -1; }
    bool GetSlotUserName(int32_t slot, KvString& name) const override;
    // Both from the player records of the slots up to the highest occupied one.
    bool IsSlotOccupied(int32_t slot) const override;
    int32_t GetOccupiedSlotCount() const override;
    uint16_t GetFirstGamePort() const override { return kDefaultFirstGamePort; }
    uint16_t GetSecondGamePort() const override { return kDefaultSecondGamePort; }
    // No connection has ended, and there are no settings to read.
    void ClearDisconnectReason() override {}
    bool HasDisconnectReason() const override { return false; }
    uint16_t GetDisconnectReason() const override { return 0xFFFF; }
    void UpdateNetworkSettings() override {}
};

// Never null: the default until the composition root wires the network manager.
extern IOruNetworkMgr* gIOruNetworkMgr;
