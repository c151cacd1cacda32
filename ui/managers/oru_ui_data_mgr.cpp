/*
 * Keeps the menus' 3D material: two lists of scenes loaded from map files, the menu soldiers and
 * one scene view. Both lists go through AcquireEntry and ReleaseEntry, so a name is loaded on its
 * first request and its scene is destroyed with its last reference. Soldiers and the view refer
 * into those scenes without owning them, so they are cut loose before a scene goes, in
 * ReleaseEntry and in the destructor alike. Rooms and points are looked up with both names in
 * lower case.
 */
#include "ui/managers/oru_ui_data_mgr.h"

#include <algorithm>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_name.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "render/images/color.h"
#include "render/objects/geometry_object.h"
#include "scene/files/map_loader.h"
#include "scene/objects/node.h"
#include "scene/world/world_camera.h"
#include "scene/world/world_object.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "ui/managers/ui_human.h"
#include "ui/managers/ui_scene_view.h"

OruUIDataMgr* gOruUIDataMgr = nullptr;

namespace {

constexpr uint32_t kMenuGameMode = 3;

uint32_t GameModeOf(uint32_t word) {
    // The mode is bits 16 to 23 of the state word: 0x00030000 gives 3, whatever the other bits
    // hold.
    return (word >> 16) & 0xFFu;
}

template <typename T> auto FindHeld(std::vector<std::unique_ptr<T>>& held, const T* wanted) {
    // Only addresses are compared, so a pointer that is not held can be looked up without being
    // read through.
    return std::find_if(held.begin(), held.end(),
                        [wanted](const std::unique_ptr<T>& each) { return each.get() == wanted; });
}

} // namespace

OruUIDataMgr::OruUIDataMgr() = default;

OruUIDataMgr::~OruUIDataMgr() {
    // The soldiers stand in the cached scenes' rooms: they leave them before the scenes go.
    mHumans.clear();
    // The view's mScene may still point at one of the scenes cleared next.
    mSceneView.reset();
    mShellScenes.clear();
    mModelCache.clear();
}

int32_t OruUIDataMgr::Startup() {
    const int32_t code = KvManager::Initialize();
    KvMemoryLog("OruUIDataMgr::Startup: motion hash table created");
    mSceneView = std::make_unique<UISceneView>();
    // The display manager has to exist before this runs, as its camera is taken here.
    mSceneView->mCamera = gIOruDisplayMgr->GetWorldCamera();
    mSceneView->mFieldOfView = 0.7853982f;
    SetInitialized(true);
    return code;
}

void OruUIDataMgr::OnGameStateChanged(KvGameMessage* message) {
    if (!message || message->GetParamCount() < 2) {
        return;
    }
    const uint32_t now = message->GetParam(0)->GetULong();
    const uint32_t before = message->GetParam(1)->GetULong();
    // Parameter 0 is the new state and parameter 1 the one before it. 0x00030000 followed by
    // 0x00040000 shuts the soldiers down; a change in other bits with the mode still 3 does not.
    if (GameModeOf(before) == kMenuGameMode && GameModeOf(now) != kMenuGameMode) {
        for (const std::unique_ptr<UIHuman>& human : mHumans) {
            human->Shutdown();
        }
    }
}

namespace {

// A map file loaded into a scene of its own, lit once; null when it is missing or does not load.
std::unique_ptr<UIModelEntry> LoadSceneEntry(const KvString& name, const char* origin) {
    KvFileName file;
    file.FindNamed(name);
    if (file.IsEmpty() || !file.IsFound()) {
        return nullptr;
    }
    KvMappedFile mapped;
    // The reader works on the memory that `mapped` holds, so the mapping has to stay open until
    // LoadScene has returned.
    const uint8_t* data = mapped.Open(file.Chars(), false);
    if (!data) {
        KvLog(origin, ": could not open ", file);
        return nullptr;
    }
    KvBinaryReader in(data, mapped.GetSize(), file.Chars());
    MAPLoader loader;
    std::unique_ptr<KvWorldScene> scene = loader.LoadScene(file, in, 0);
    if (!scene) {
        KvLog(origin, ": could not load ", file);
        return nullptr;
    }
    // Made in the shell, where no mission's world exists, it would stand as the world, and the next
    // mission would take it for its own and delete it.
    if (gKvWorldScene == scene.get()) {
        gKvWorldScene = nullptr;
    }
    scene->UpdateAllLighting(KvColor(0.0f, 0.0f, 0.0f, 1.0f), 1);
    auto entry = std::make_unique<UIModelEntry>(name, std::move(scene));
    // This first reference belongs to the caller that caused the load, so AcquireEntry does not
    // count a new entry again.
    entry->mRefCount = 1;
    return entry;
}

UIModelEntry* AcquireEntry(std::vector<std::unique_ptr<UIModelEntry>>& held, const KvString& name,
                           const char* origin) {
    for (const std::unique_ptr<UIModelEntry>& entry : held) {
        if (entry->mName == name) {
            ++entry->mRefCount;
            return entry.get();
        }
    }
    std::unique_ptr<UIModelEntry> entry = LoadSceneEntry(name, origin);
    if (!entry) {
        return nullptr;
    }
    held.push_back(std::move(entry));
    // The list holds the entries by pointer, so the address handed out stays good when the vector
    // grows.
    return held.back().get();
}

// Maps keep their names in lower case, the screens spell theirs as the layout does.
bool SameName(const KvString& a, const KvString& lowerB) {
    // MakeLower changes the string in place, so it works on a copy. Only the first name is lowered
    // here; the second must already be.
    KvString lowerA = a;
    lowerA.MakeLower();
    return lowerA == lowerB;
}

// Position and rotation are written only on a match, and as the mount point stores them: no
// transform of the nodes above is applied.
bool FindPointOf(const KvGeometryObject& geometry, const KvString& lowerName, KvVector3& position,
                 KvQuaternion& rotation) {
    for (const KvMountPoint& point : geometry.mMountPoints) {
        if (SameName(point.mName, lowerName)) {
            position = point.mPosition;
            rotation = point.mRotation;
            return true;
        }
    }
    return false;
}

// Searches depth first, in child order, and stops at the first match. The name must come in lower
// case, as it goes to SameName unchanged.
bool FindPointInNode(const KvNode& node, const KvString& name, KvVector3& position, KvQuaternion& rotation) {
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            if (FindPointOf(*geometry, name, position, rotation)) {
                return true;
            }
        } else if (auto* sub = dynamic_cast<KvNode*>(child);
                   sub && FindPointInNode(*sub, name, position, rotation)) {
            return true;
        }
    }
    return false;
}

} // namespace

UIModelEntry* OruUIDataMgr::AcquireModel(const KvString& name) {
    return AcquireEntry(mModelCache, name, "OruUIDataMgr::AcquireModel");
}

void OruUIDataMgr::ReleaseModel(UIModelEntry* entry) {
    ReleaseEntry(mModelCache, entry);
}

UIModelEntry* OruUIDataMgr::LoadShellScene(const KvString& mapFile) {
    return AcquireEntry(mShellScenes, mapFile, "OruUIDataMgr::LoadShellScene");
}

void OruUIDataMgr::ReleaseShellScene(UIModelEntry* scene) {
    ReleaseEntry(mShellScenes, scene);
}

KvWorldRoom* OruUIDataMgr::FindShellRoom(const UIModelEntry& scene, const KvString& name) {
    if (!scene.mScene) {
        return nullptr;
    }
    KvString lower = name;
    lower.MakeLower();
    for (KvWorldRoom* room : scene.mScene->mRooms) {
        if (room && SameName(room->GetName(), lower)) {
            return room;
        }
    }
    return nullptr;
}

bool OruUIDataMgr::FindShellPoint(const UIModelEntry& scene, const KvString& name, KvVector3& position,
                                  KvQuaternion& rotation) {
    // An empty name is refused, as it would otherwise match a point that has no name.
    if (!scene.mScene || name.IsEmpty()) {
        return false;
    }
    KvString lower = name;
    lower.MakeLower();
    // The first match ends the search, so of two points with one name the one in the earlier room
    // is returned.
    for (KvWorldRoom* room : scene.mScene->mRooms) {
        if (!room) {
            continue;
        }
        if (room->mGeometry && FindPointOf(*room->mGeometry, lower, position, rotation)) {
            return true;
        }
        if (FindPointInNode(room->mNode, lower, position, rotation)) {
            return true;
        }
        for (KvWorldObject* object : room->mObjects) {
            if (object && object->mNode && FindPointInNode(*object->mNode, lower, position, rotation)) {
                return true;
            }
        }
    }
    return false;
}

void OruUIDataMgr::ReleaseEntry(std::vector<std::unique_ptr<UIModelEntry>>& held, UIModelEntry* entry) {
    // The entry is looked up before it is read, so null or a pointer already released ends here.
    const auto it = FindHeld(held, entry);
    if (it == held.end()) {
        return;
    }
    if (entry->mRefCount > 0) {
        --entry->mRefCount;
    }
    // With two references the first release stops here at 1; the second reaches 0 and goes on to
    // remove the entry.
    if (entry->mRefCount > 0) {
        return;
    }
    // Nothing may still stand in or look into a scene that goes.
    KvWorldScene* scene = entry->mScene.get();
    for (const std::unique_ptr<UIHuman>& human : mHumans) {
        KvWorldObject* character = human->GetCharacter();
        if (character && character->GetRoom() && character->GetRoom()->mScene == scene) {
            // This has to happen while the scene still exists, as the test above reads the room to
            // find its scene.
            character->SetRoom(nullptr);
        }
    }
    if (mSceneView && mSceneView->mScene == scene) {
        mSceneView->mScene = nullptr;
        mSceneView->mSceneHandle = nullptr;
    }
    // Erasing deletes the entry and its scene with it, so the caller's pointer is dead from here
    // on.
    held.erase(it);
}

UIHuman* OruUIDataMgr::FindHuman(const KvString& name) const {
    for (const std::unique_ptr<UIHuman>& human : mHumans) {
        if (human->GetName() == name) {
            return human.get();
        }
    }
    return nullptr;
}

// Names already listed are not checked: a second soldier of one name goes behind the first, and
// FindHuman goes on returning the first.
UIHuman* OruUIDataMgr::CreateHuman(const KvString& name) {
    auto human = std::make_unique<UIHuman>();
    human->SetName(name);
    mHumans.push_back(std::move(human));
    return mHumans.back().get();
}

void OruUIDataMgr::DestroyHuman(UIHuman* human) {
    const auto it = FindHeld(mHumans, human);
    if (it != mHumans.end()) {
        // The soldiers behind this one move down by one, so an index kept for GetHuman may now
        // name another.
        mHumans.erase(it);
    }
}
