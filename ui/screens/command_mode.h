#pragma once

#include <cstdint>

#include "ui/screens/framed_screen.h"

class KvGameMessage;

// A fire team by its company, platoon and team indices.
struct UIFireTeamRef {
    int32_t mCompany = -1;
    int32_t mPlatoon = -1;
    int32_t mTeam = -1;
    bool operator==(const UIFireTeamRef& other) const = default;
};

// What the team orders read of the mission. Game() answers from the running managers; a test
// answers for them.
class UICommandWorld {
public:
    virtual ~UICommandWorld() = default;
    static UICommandWorld& Game();

    // The fire team of the soldier the player observes; false when he observes nobody.
    virtual bool GetObservedTeam(UIFireTeamRef& team, bool& outOfAction) const;
    // The player's own fire team; false when the rules give him none.
    virtual bool GetLocalFireTeam(UIFireTeamRef& team) const;
    // The fire team's standing orders as its AI holds them; false without that AI.
    virtual bool GetOrders(const UIFireTeamRef& team, int32_t& formation, int32_t& movement,
                           int32_t& combat) const;
    // The local player leads the platoon.
    virtual bool IsPlatoonCommander(int32_t company, int32_t platoon) const;
    // The object the observed soldier looks at within the range (scaled by his zoom); -1 for none.
    virtual int32_t PickViewedObject(float range) const;
    // The players of the company who hear its orders.
    virtual uint64_t GetCompanyRecipients(int32_t company) const;
};

// The team orders panel (UI type 40, "COMMAND_MODE"), docked at the foot of the display over the
// mission: the observed soldier's fire team's formation, movement and combat orders, two choices
// each, and a door order aimed at what he looks at. Orders go to the server and the company's
// players; the echo of each, heard here too, moves the highlight. The three toggle keys are
// served whether the panel is up or not.
class UICommandMode : public UIFramedScreen {
public:
    static constexpr uint8_t kUIType = 40;
    // A door order looks this far, in metres, before the zoom.
    static constexpr float kDoorPickRange = 10.0f;
    // The panel's foot above the display's, and where the pointer waits while it is up.
    static constexpr int32_t kDockGap = 4;
    static constexpr int32_t kCursorX = 185;
    static constexpr int32_t kCursorRise = 110;

    UICommandMode() = default;
    ~UICommandMode() override;

    // Shown only over a soldier still in action: the menus' controls, the orders read from the
    // player's fire team's AI once per mission, the panel docked and its choices marked. Hidden,
    // the mission's controls back.
    void SetVisible(bool show) override;
    // 180 by the control's name, 510 to 512 on press, 122 forgets the orders read.
    void ProcessMessage(KvGameMessage* message) override;
    // The order echoes and the keys, unless this is a dedicated server.
    void RegisterHandlers() override;
    void UnregisterHandlers() override;

    // The echoes: 464, 417, 418 {KvULong company, platoon, team, KvInt value}.
    void OnFormationOrder(KvGameMessage* message);
    void OnMovementOrder(KvGameMessage* message);
    void OnCombatOrder(KvGameMessage* message);

    // Nothing without an observed soldier.
    void SendFormationToggle();
    void SendMovementToggle();
    void SendCombatToggle();
    // 0 clear, 1 open, 2 open and clear, 3 frag, 4 flash; only to a platoon the player leads.
    void SendDoorOrder(int32_t action);

    bool IsFormationS() const { return mFormationS != 0; }
    bool IsMovementH() const { return mMovementH != 0; }
    bool IsCombatR() const { return mCombatR != 0; }
    bool AreOrdersKnown() const { return mOrdersKnown != 0; }
    void SetWorld(const UICommandWorld* world) { mWorld = world ? world : &UICommandWorld::Game(); }

private:
    void ReadOrders();
    void MarkFormation();
    void MarkAll();
    void SendToggle(uint16_t id, int32_t value);
    // The echo's value when it names the observed soldier's fire team; false otherwise.
    bool EchoForObservedTeam(KvGameMessage* message, const char* handler, int32_t& value, bool& matched);

    const UICommandWorld* mWorld = &UICommandWorld::Game();
    uint8_t mFormationS = 0;
    uint8_t mMovementH = 0;
    uint8_t mCombatR = 0;
    uint8_t mOrdersKnown = 0;
    uint8_t mRegistered = 0;
};
