#pragma once

#include <cstdint>

#include "foundation/strings/string.h"

// A model the inventory views show; only the display manager looks inside.
class OruInventoryModel;

// What lower layers ask of the display manager.
class IOruDisplayMgr {
public:
    // The model of an inventory entry, or null (logged) when it cannot be loaded. Each handle
    // handed out is given back once with ReleaseInventoryModel.
    virtual OruInventoryModel* CreateInventoryModel(const KvString& fileName, uint8_t flag,
                                                    uint8_t option) = 0;
    // Null is ignored.
    virtual void ReleaseInventoryModel(OruInventoryModel* model) = 0;

protected:
    ~IOruDisplayMgr() = default;
};

// Until a display manager is wired: there is nothing to show a model on, so none is made.
class OruDefaultDisplayMgr : public IOruDisplayMgr {
public:
    static OruDefaultDisplayMgr& Instance();

    OruInventoryModel* CreateInventoryModel(const KvString& fileName, uint8_t flag, uint8_t option) override;
    void ReleaseInventoryModel(OruInventoryModel* model) override { (void)model; }
};

// Never null: the default until a display manager exists.
extern IOruDisplayMgr* gIOruDisplayMgr;
