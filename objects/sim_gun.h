#pragma once

#include <cstdint>

#include "simulation/oru_sim_controller.h"

inline constexpr uint16_t kClassId_SimGun = 83;

// A mounted gun that a soldier mans. Stand-in: what the soldier asks of it, with the answers of a
// gun that nobody can man.
class SimGun : public OruSimController {
public:
    SimGun() : OruSimController(KvString("")) {}

    uint16_t GetClassId() const override { return kClassId_SimGun; }
    bool IsGun() const override { return true; }

    // Unmanned, and the soldier within the manning distance and angles.
    bool CanBeMannedBy(const OruSimController* soldier) const override {
        (void)soldier;
        return false;
    }
    virtual OruSimController* GetManner() const { return nullptr; }
    virtual void SetManner(OruSimController* soldier) { (void)soldier; }
    virtual void ReleaseManner() {}
    // The soldier who now mans it tells it so.
    virtual void OnManned(OruSimController* soldier) { (void)soldier; }
    virtual void SetAimYaw(float yaw) { (void)yaw; }
    virtual void SetAimPitch(float pitch) { (void)pitch; }
    // The frame step of a manned gun, run by its manner.
    virtual void StepManned() {}
    virtual void TriggerPressed() {}
    virtual void TriggerHeld() {}
    virtual void TriggerReleased() {}
    // Set while it fires.
    virtual bool IsFiring() const { return false; }
    // The world point of its "CameraPoint" helper.
    virtual KvVector3 GetCameraPoint() { return GetPosition(); }
    virtual KvVector3 GetManningPosition() { return GetPosition(); }
    virtual KvVector3 GetManningFacing() { return {1.0f, 0.0f, 0.0f}; }
    virtual void GetBrassEjection(KvVector3& point, KvVector3& direction) {
        point = {};
        direction = {};
    }
};
