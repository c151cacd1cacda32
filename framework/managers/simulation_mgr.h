#pragma once

#include <cstdint>
#include <memory>

#include "framework/managers/manager.h"

class KvGameObjectMgr;
class KvSimDataMgr;

// The framework part of the simulation manager: it brings up the game object manager and the
// simulation data manager as its two children, runs them every frame, resets the objects for a
// mission and answers the map check of a joining machine.
class KvSimulationMgr : public KvManager {
public:
    KvSimulationMgr();
    ~KvSimulationMgr() override;

    // The game object manager and the simulation data manager in use, each made here when none
    // exists yet; then both become children. The first failing code is returned.
    int32_t Initialize() override;
    KvManager* AsManager() { return this; }
    KvManager* GetManager() override { return this; }
    // The game object manager's objects-active flag.
    virtual bool AreObjectsActive() const;
    // Message 148 {KvULong map check value}: in a networked game a machine whose map differs
    // from ours is told so (149 {KvShort 8} to it and to us, 81 {KvChar its slot} to us).
    void HandleMapCheck(KvGameMessage* message);
    // The value a joining machine's map must match; the engine's manager takes it from its scene.
    virtual uint32_t GetMapCheckValue() const { return 0; }

    // Quick keeps the game objects; otherwise the game object manager terminates, deleting them.
    virtual void ResetMission(bool quick);
    // Runs the game object manager, then the simulation data manager.
    void Update() override { KvManager::Update(); }
    int32_t RegisterBaseHandlers() override;

    // Only the game object manager's section, when there is one.
    void Read(KvBinaryReader& in) override;
    void Write(KvBinaryWriter& out) const override;

    uint16_t GetClassId() const override { return kClassId_KvSimulationMgr; }
    const char* GetClassName() const override { return "Simulation"; }

    KvGameObjectMgr* GetGameObjectMgr() const { return mGameObjectMgr; }
    KvSimDataMgr* GetSimDataMgr() const { return mSimDataMgr; }

private:
    // In the game the game manager owns both children; these keep only what this manager made.
    std::unique_ptr<KvGameObjectMgr> mOwnedGameObjectMgr;
    std::unique_ptr<KvSimDataMgr> mOwnedSimDataMgr;
    KvGameObjectMgr* mGameObjectMgr = nullptr;
    KvSimDataMgr* mSimDataMgr = nullptr;
};

// Filled by the composition root's wiring; null until then.
extern KvSimulationMgr* gKvSimulationMgr;
