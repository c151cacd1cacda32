#pragma once

#include <cstdint>
#include <memory>

#include "foundation/strings/string.h"

class IMotionManager;
class KvGeometryObject;

// A model file as a soldier wears or holds it, ready to hang below one of his nodes: a node-tree
// model shared through the renderer's model cache, or a character file (".kvm") standing at rest
// on a character of its own, which `character` receives; the caller keeps that character as long
// as anything shows the model. The model is shared and shows its own colours; a node that shows
// it lets it go with RemoveChild, since a node whose drawables go gives their cache references
// back, and neither a cached model's nor a character's is the node's. Null, with no line (the
// caller says who asked), when the file does not load.
KvGeometryObject* LoadPartModel(const KvString& fileName, std::unique_ptr<IMotionManager>& character);

// One model of the inventory items, shared by every item that shows it; the display manager's
// cache hands it out and takes it back.
class OruInventoryModel {
public:
    // Loads the file; GetModel() is null when it does not load.
    explicit OruInventoryModel(const KvString& fileName);
    ~OruInventoryModel();
    OruInventoryModel(const OruInventoryModel&) = delete;
    OruInventoryModel& operator=(const OruInventoryModel&) = delete;

    const KvString& GetFileName() const { return mFileName; }
    int32_t GetUserCount() const { return mUsers; }
    KvGeometryObject* GetModel() const { return mModel; }
    // The last request's value and draw pass; a second request of the model overwrites both.
    uint8_t GetItemValue() const { return mItemValue; }
    uint32_t GetDrawPass() const { return mDrawPass; }
    void SetRequest(uint8_t value, uint32_t drawPass) {
        mItemValue = value;
        mDrawPass = drawPass;
    }

private:
    friend class OruInventoryModelCache;

    KvString mFileName;
    int32_t mUsers = 0;
    KvGeometryObject* mModel = nullptr;
    std::unique_ptr<IMotionManager> mCharacter;
    uint8_t mItemValue = 0;
    uint32_t mDrawPass = 0;
};
