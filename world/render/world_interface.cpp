#include "world/render/world_interface.h"

namespace {

class KvNoWorldInterface final : public IKvWorldInterface {
public:
    void DestroyWorldObject(IKvWorldObject*) override {}
    uint32_t GetRoomValue(const KvRenderRoom*) const override { return 0; }
    bool PortalRayTest(const KvRenderPortal*, const KvRay&, KvVector3&, float&) const override {
        return false;
    }
    void UnloadRoom(KvRenderRoom*, uint8_t) override {}
};

KvNoWorldInterface gNoWorldInterface;

} // namespace

IKvWorldInterface* gKvWorldInterface = nullptr;

IKvWorldInterface& GetWorldInterface() {
    return gKvWorldInterface ? *gKvWorldInterface : gNoWorldInterface;
}
