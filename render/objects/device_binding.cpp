#include "render/objects/device_binding.h"

#include <algorithm>

namespace {

// Built on first use: bindings are defined at file scope in other translation units.
std::vector<KvDeviceBinding*>& Registry() {
    static std::vector<KvDeviceBinding*> registry;
    return registry;
}

} // namespace

KvDeviceBinding::KvDeviceBinding(const char* className) : mClassName(className) {
    Registry().push_back(this);
}

KvDeviceBinding::~KvDeviceBinding() {
    auto& registry = Registry();
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
}

const std::vector<KvDeviceBinding*>& KvDeviceBinding::All() {
    return Registry();
}

void KvDeviceBinding::BindAll(IKvDrawDevice* device) {
    for (KvDeviceBinding* binding : Registry()) {
        binding->mDevice = device;
    }
}
