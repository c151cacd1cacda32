#pragma once

#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

// What lower layers ask of the UI manager.
class IOruUIMgr {
public:
    // The text of a key of the UI's text tables.
    virtual KvWString LookUpText(const KvString& key) const = 0;
    // One complete frame drawn at once, so that the screen shows a new state before anything
    // else runs.
    virtual void DrawFrameNow() = 0;
    // After the data sources changed: the screens let go of their graphics, and the text tables
    // are read again from the sources now enabled.
    virtual void ReleaseScreenGraphics() = 0;
    virtual void ReloadStringTables() = 0;
    // 0xAARRGGBB of a colour reference of the UI's palette; opaque white until the UI answers.
    virtual uint32_t GetPaletteColor(uint32_t reference) const {
        (void)reference;
        return 0xFFFFFFFFu;
    }
    // Whether the root container's child of that name is up; none is until the UI answers.
    virtual bool IsRootChildVisible(const char* name) const {
        (void)name;
        return false;
    }

protected:
    ~IOruUIMgr() = default;
};

// Until a UI manager is wired: no texts and nothing to draw.
class OruDefaultUIMgr : public IOruUIMgr {
public:
    static OruDefaultUIMgr& Instance();

    KvWString LookUpText(const KvString& key) const override;
    void DrawFrameNow() override {}
    void ReleaseScreenGraphics() override {}
    void ReloadStringTables() override {}
};

// Never null: the default until the composition root wires the UI manager.
extern IOruUIMgr* gIOruUIMgr;
