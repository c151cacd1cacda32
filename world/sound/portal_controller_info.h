#pragma once

class KvSimController;

// What the room graph asks of the controller that stands in a portal. Doors and glass are game
// objects, far above the world, so they answer through this seam.
class IKvPortalControllerInfo {
public:
    virtual bool IsDoor(const KvSimController* controller) const = 0;
    virtual bool IsDoorOpen(const KvSimController* controller) const = 0;
    virtual bool IsGlass(const KvSimController* controller) const = 0;
    virtual bool IsGlassBroken(const KvSimController* controller) const = 0;

protected:
    ~IKvPortalControllerInfo() = default;
};

// Until the game objects are wired: no controller is a door or glass, so every portal counts
// as an opening.
class KvDefaultPortalControllerInfo : public IKvPortalControllerInfo {
public:
    static KvDefaultPortalControllerInfo& Instance();

    bool IsDoor(const KvSimController*) const override { return false; }
    bool IsDoorOpen(const KvSimController*) const override { return false; }
    bool IsGlass(const KvSimController*) const override { return false; }
    bool IsGlassBroken(const KvSimController*) const override { return false; }
};

// Never null.
extern IKvPortalControllerInfo* gIKvPortalControllerInfo;
