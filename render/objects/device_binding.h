#pragma once

#include <cstdint>
#include <vector>

class IKvDrawDevice;

// The device one class of drawables makes its buffers on. Each class keeps one, defined at file
// scope; the renderer rewrites every binding when it makes its device and after every reset, so
// no class holds on to a device that is gone.
class KvDeviceBinding {
public:
    explicit KvDeviceBinding(const char* className);
    ~KvDeviceBinding();
    KvDeviceBinding(const KvDeviceBinding&) = delete;
    KvDeviceBinding& operator=(const KvDeviceBinding&) = delete;

    IKvDrawDevice* Get() const { return mDevice; }
    const char* GetClassName() const { return mClassName; }

    // Every binding of the process, in no particular order.
    static const std::vector<KvDeviceBinding*>& All();
    static void BindAll(IKvDrawDevice* device);

private:
    const char* mClassName;
    IKvDrawDevice* mDevice = nullptr;
};
