#pragma once

#include <cstdint>

// What lower layers ask of the display manager about the view.
class IOruDisplayMgr {
public:
    // The width of the display in pixels.
    virtual int32_t GetDisplayWidth() const = 0;
    // tan(default fov / 2) / tan(current fov / 2); 0 while there is no view.
    virtual float GetZoomFactor() const = 0;

protected:
    ~IOruDisplayMgr() = default;
};

// Until a display manager is wired: no display and no view.
class OruDefaultDisplayMgr : public IOruDisplayMgr {
public:
    static OruDefaultDisplayMgr& Instance();

    int32_t GetDisplayWidth() const override { return 0; }
    float GetZoomFactor() const override { return 0.0f; }
};

// Never null: the default until the composition root wires the display manager.
extern IOruDisplayMgr* gIOruDisplayMgr;
