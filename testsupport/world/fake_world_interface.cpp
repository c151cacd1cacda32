/*
 * Answers the render-world calls of the simulation from tables that a test fills by hand. The Add
 * methods fill the tables first; LoadMap then replays them through the callbacks registered by
 * that time. The opaque render pointers given out are addresses of the fake's own records cast to
 * render types, so they mean something only to this object: lookups either search the tables for
 * the address or cast it straight back. Rooms, models and world objects sit behind unique_ptr,
 * which keeps their addresses fixed while the vectors grow.
 */
#include "testsupport/world/fake_world_interface.h"

#include "foundation/files/file_name.h"
#include "foundation/streams/binary_reader.h"

// Instances nest like a stack: each puts back the interface it found, so they must be destroyed in
// the reverse order of their construction.
TsFakeWorldInterface::TsFakeWorldInterface() : mPrevious(gKvWorldInterface) {
    gKvWorldInterface = this;
}

TsFakeWorldInterface::~TsFakeWorldInterface() {
    gKvWorldInterface = mPrevious;
}

int32_t TsFakeWorldInterface::AddRoom(std::unique_ptr<KvMapRoomGeometry> geometry) {
    auto room = std::make_unique<Room>();
    room->mGeometry = std::move(geometry);
    // FindModel later matches this address to reach the room's helper nodes. It stays good because
    // the Room is on the heap and does not move when mRooms grows. The geometry must not be null.
    room->mGeometry->mRoomModel = reinterpret_cast<const KvRenderModel*>(&room->mModel);
    mRooms.push_back(std::move(room));
    return static_cast<int32_t>(mRooms.size()) - 1;
}

void TsFakeWorldInterface::AddHelperNode(int32_t room, const std::string& name, const KvVector3& position) {
    GetRoom(room).mModel.mNodes.push_back({name, position});
}

int32_t TsFakeWorldInterface::AddModel(std::unique_ptr<KvCollisionGeometry> geometry) {
    auto model = std::make_unique<Model>();
    model->mGeometry = std::move(geometry);
    mModels.push_back(std::move(model));
    return static_cast<int32_t>(mModels.size()) - 1;
}

void TsFakeWorldInterface::AddForestInstance(int32_t room, uint16_t kind, int32_t model,
                                             const KvVector3& position, float scale) {
    Room& target = GetRoom(room);
    target.mHasForest = true;
    // Kinds may come in any order, and gaps become empty kinds: kind 2 on a fresh forest resizes
    // to 3, leaving 0 and 1 without instances.
    if (target.mForest.mKinds.size() <= kind) {
        target.mForest.mKinds.resize(static_cast<size_t>(kind) + 1);
    }
    KvForestInstance instance;
    instance.mPosition = position;
    instance.mScale = scale;
    instance.mModel = reinterpret_cast<KvRenderModel*>(mModels[static_cast<size_t>(model)].get());
    target.mForest.mKinds[kind].push_back(instance);
}

void TsFakeWorldInterface::AddPortal(const std::string& name) {
    mPortals.push_back(name);
}

void TsFakeWorldInterface::AddPortalLink(const std::string& name, int32_t first, int32_t second,
                                         std::vector<KvVector3> outline) {
    mLinks.push_back({name, first, second, std::move(outline)});
}

KvRenderRoom* TsFakeWorldInterface::RenderRoom(int32_t index) const {
    return reinterpret_cast<KvRenderRoom*>(mRooms[static_cast<size_t>(index)].get());
}

// The handle is the address of the string inside mPortals itself, so unlike a room handle it holds
// only until the next AddPortal, which may move the strings.
KvRenderPortal* TsFakeWorldInterface::RenderPortal(int32_t index) const {
    return reinterpret_cast<KvRenderPortal*>(const_cast<std::string*>(&mPortals[static_cast<size_t>(index)]));
}

void TsFakeWorldInterface::SetRoomCallback(KvRoomCallback callback) {
    mCalls.push_back("SetRoomCallback");
    mRoomCallback = callback;
}

void TsFakeWorldInterface::SetPortalCallback(KvPortalCallback callback) {
    mCalls.push_back("SetPortalCallback");
    mPortalCallback = callback;
}

void TsFakeWorldInterface::SetPortalLinkCallback(KvPortalLinkCallback callback) {
    mCalls.push_back("SetPortalLinkCallback");
    mPortalLinkCallback = callback;
}

bool TsFakeWorldInterface::LoadMap(const KvFileName& fileName, KvBinaryReader& map, uint32_t& mapHandle,
                                   int32_t flags) {
    mCalls.push_back(std::string("LoadMap ") + (fileName.Chars() ? fileName.Chars() : "") + " " +
                     std::to_string(flags));
    // Skipped before the result is looked at, so a refused load also leaves the reader past the
    // render part. On refusal no callback runs and mapHandle keeps the caller's value.
    map.Skip(mRenderPartSize);
    if (!mLoadResult) {
        return false;
    }
    // Rooms are reported first because the links name rooms by index. Without a room callback each
    // mSimRoom is reset to null.
    for (size_t r = 0; r < mRooms.size(); ++r) {
        Room& room = *mRooms[r];
        room.mSimRoom = mRoomCallback
                            ? mRoomCallback(room.mGeometry.get(), RenderRoom(static_cast<int32_t>(r)))
                            : nullptr;
    }
    for (size_t p = 0; p < mPortals.size() && mPortalCallback; ++p) {
        mPortalCallback(KvString(mPortals[p].c_str()), RenderPortal(static_cast<int32_t>(p)));
    }
    for (const PortalLink& link : mLinks) {
        if (mPortalLinkCallback) {
            mPortalLinkCallback(KvString(link.mName.c_str()), link.mFirst, link.mSecond, link.mOutline.data(),
                                static_cast<int32_t>(link.mOutline.size()));
        }
    }
    mapHandle = mMapHandle;
    return true;
}

// Compares addresses and never reads through the argument, so null or an unknown pointer simply
// gives null.
const TsFakeWorldInterface::Model* TsFakeWorldInterface::FindModel(const KvRenderModel* model) const {
    for (const auto& room : mRooms) {
        if (reinterpret_cast<const KvRenderModel*>(&room->mModel) == model) {
            return &room->mModel;
        }
    }
    for (const auto& known : mModels) {
        if (reinterpret_cast<const KvRenderModel*>(known.get()) == model) {
            return known.get();
        }
    }
    return nullptr;
}

// Null for a room's model too: AddRoom keeps the geometry on the Room and leaves the one in its
// mModel empty.
const KvCollisionGeometry* TsFakeWorldInterface::GetModelGeometry(const KvRenderModel* model) const {
    const Model* found = FindModel(model);
    return found ? found->mGeometry.get() : nullptr;
}

int32_t TsFakeWorldInterface::GetHelperNodeCount(const KvRenderModel* model) const {
    const Model* found = FindModel(model);
    return found ? static_cast<int32_t>(found->mNodes.size()) : 0;
}

void TsFakeWorldInterface::GetHelperNode(const KvRenderModel* model, int32_t index, KvVector3& position,
                                         KvString& name) const {
    const Model* found = FindModel(model);
    // A bad model or index leaves both outputs as the caller had them.
    if (!found || index < 0 || static_cast<size_t>(index) >= found->mNodes.size()) {
        return;
    }
    const HelperNode& node = found->mNodes[static_cast<size_t>(index)];
    position = node.mPosition;
    name = node.mName.c_str();
}

bool TsFakeWorldInterface::FindHelperNode(const KvRenderModel* model, const KvString& name,
                                          KvVector3& position) const {
    const Model* found = FindModel(model);
    if (!found) {
        return false;
    }
    // Where nodes share a name, the first one added wins.
    for (const HelperNode& node : found->mNodes) {
        if (name.EqualsChars(node.mName.c_str())) {
            position = node.mPosition;
            return true;
        }
    }
    return false;
}

// Null until the room has been given its first instance, even if the room itself is known.
KvForest* TsFakeWorldInterface::GetForestObject(const KvRenderRoom* room) const {
    for (const auto& known : mRooms) {
        if (reinterpret_cast<const KvRenderRoom*>(known.get()) == room && known->mHasForest) {
            return reinterpret_cast<KvForest*>(&known->mForest);
        }
    }
    return nullptr;
}

// The forest is cast back without a search, so it must be null or come from GetForestObject.
uint16_t TsFakeWorldInterface::GetForestKindCount(const KvForest* forest) const {
    const auto* found = reinterpret_cast<const Forest*>(forest);
    return found ? static_cast<uint16_t>(found->mKinds.size()) : 0;
}

uint16_t TsFakeWorldInterface::GetForestInstanceCount(const KvForest* forest, uint16_t kind) const {
    const auto* found = reinterpret_cast<const Forest*>(forest);
    return found && kind < found->mKinds.size() ? static_cast<uint16_t>(found->mKinds[kind].size()) : 0;
}

KvForestInstance* TsFakeWorldInterface::GetForestInstance(KvForest* forest, uint16_t kind,
                                                          uint16_t index) const {
    auto* found = reinterpret_cast<Forest*>(forest);
    if (!found || kind >= found->mKinds.size() || index >= found->mKinds[kind].size()) {
        return nullptr;
    }
    // Points into the stored vector: writes through it change the fake's own instance, and adding
    // another of the same kind may move it.
    return &found->mKinds[kind][index];
}

IKvWorldObject* TsFakeWorldInterface::CreateWorldObject() {
    if (mNoWorldObjects) {
        return nullptr;
    }
    mWorldObjects.push_back(std::make_unique<WorldObject>());
    return mWorldObjects.back().get();
}

// Only marks the object, which stays readable; a pointer not made by CreateWorldObject is ignored.
void TsFakeWorldInterface::DestroyWorldObject(IKvWorldObject* object) {
    if (WorldObject* found = FindWorldObject(object)) {
        found->mDestroyed = true;
    }
}

TsFakeWorldInterface::WorldObject* TsFakeWorldInterface::FindWorldObject(const IKvWorldObject* object) const {
    for (const auto& made : mWorldObjects) {
        if (made.get() == object) {
            return made.get();
        }
    }
    return nullptr;
}

// Makes a new object on each call, even for a repeated room name. These are kept apart from
// mWorldObjects, so FindWorldObject does not find them.
void TsFakeWorldInterface::AddMapModelNode(const std::string& roomName, IKvNode* node) {
    mMapRoomObjects.push_back(std::make_unique<WorldObject>());
    mMapRoomObjects.back()->mName = roomName;
    mMapModelNodes.push_back({mMapRoomObjects.back().get(), node});
}

void TsFakeWorldInterface::GetMapModelNodes(KvArray<MapModelNode>& out) const {
    for (const MapModelNode& entry : mMapModelNodes) {
        out.Add(entry);
    }
}

// Appends the meshes registered for exactly this node, in the order added; child nodes are not
// visited whatever the flag says.
void TsFakeWorldInterface::GetNodeMeshes(IKvNode* node, KvArray<KvCollisionModel*>& out,
                                         bool recursive) const {
    (void)recursive;
    for (const auto& [owner, mesh] : mNodeMeshes) {
        if (owner == node) {
            out.Add(mesh);
        }
    }
}
