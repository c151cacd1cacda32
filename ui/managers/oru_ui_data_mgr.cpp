#include "ui/managers/oru_ui_data_mgr.h"

#include <algorithm>

#include "display/oru_display_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_name.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "framework/messages/game_message.h"
#include "render/images/color.h"
#include "scene/files/map_loader.h"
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
    return (word >> 16) & 0xFFu;
}

template <typename T> auto FindHeld(std::vector<std::unique_ptr<T>>& held, const T* wanted) {
    return std::find_if(held.begin(), held.end(),
                        [wanted](const std::unique_ptr<T>& each) { return each.get() == wanted; });
}

} // namespace

OruUIDataMgr::OruUIDataMgr() = default;

OruUIDataMgr::~OruUIDataMgr() {
    // The soldiers stand in the cached scenes' rooms: they leave them before the scenes go.
    mHumans.clear();
    mSceneView.reset();
    mModelCache.clear();
}

int32_t OruUIDataMgr::Startup() {
    const int32_t code = KvManager::Initialize();
    KvMemoryLog("OruUIDataMgr::Startup: motion hash table created");
    mSceneView = std::make_unique<UISceneView>();
    mSceneView->mCamera = gOruDisplayMgr ? gOruDisplayMgr->GetWorldCamera() : nullptr;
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
    if (GameModeOf(before) == kMenuGameMode && GameModeOf(now) != kMenuGameMode) {
        for (const std::unique_ptr<UIHuman>& human : mHumans) {
            human->Shutdown();
        }
    }
}

UIModelEntry* OruUIDataMgr::AcquireModel(const KvString& name) {
    for (const std::unique_ptr<UIModelEntry>& entry : mModelCache) {
        if (entry->mName == name) {
            ++entry->mRefCount;
            return entry.get();
        }
    }
    KvFileName file;
    file.FindNamed(name);
    if (file.IsEmpty() || !file.IsFound()) {
        return nullptr;
    }
    KvMappedFile mapped;
    const uint8_t* data = mapped.Open(file.Chars(), false);
    if (!data) {
        KvLog("OruUIDataMgr::AcquireModel: could not open ", file);
        return nullptr;
    }
    KvBinaryReader in(data, mapped.GetSize(), file.Chars());
    MAPLoader loader;
    std::unique_ptr<KvWorldScene> scene = loader.LoadScene(file, in, 0);
    if (!scene) {
        KvLog("OruUIDataMgr::AcquireModel: could not load ", file);
        return nullptr;
    }
    scene->UpdateAllLighting(KvColor(0.0f, 0.0f, 0.0f, 1.0f), 1);
    auto entry = std::make_unique<UIModelEntry>(name, std::move(scene));
    entry->mRefCount = 1;
    mModelCache.push_back(std::move(entry));
    return mModelCache.back().get();
}

void OruUIDataMgr::ReleaseModel(UIModelEntry* entry) {
    const auto it = FindHeld(mModelCache, entry);
    if (it == mModelCache.end()) {
        return;
    }
    if (entry->mRefCount > 0) {
        --entry->mRefCount;
    }
    if (entry->mRefCount > 0) {
        return;
    }
    // Nothing may still stand in or look into a scene that goes.
    KvWorldScene* scene = entry->mScene.get();
    for (const std::unique_ptr<UIHuman>& human : mHumans) {
        KvWorldObject* character = human->GetCharacter();
        if (character && character->GetRoom() && character->GetRoom()->mScene == scene) {
            character->SetRoom(nullptr);
        }
    }
    if (mSceneView && mSceneView->mScene == scene) {
        mSceneView->mScene = nullptr;
        mSceneView->mSceneHandle = nullptr;
    }
    mModelCache.erase(it);
}

UIHuman* OruUIDataMgr::FindHuman(const KvString& name) const {
    for (const std::unique_ptr<UIHuman>& human : mHumans) {
        if (human->GetName() == name) {
            return human.get();
        }
    }
    return nullptr;
}

UIHuman* OruUIDataMgr::CreateHuman(const KvString& name) {
    auto human = std::make_unique<UIHuman>();
    human->SetName(name);
    mHumans.push_back(std::move(human));
    return mHumans.back().get();
}

void OruUIDataMgr::DestroyHuman(UIHuman* human) {
    const auto it = FindHeld(mHumans, human);
    if (it != mHumans.end()) {
        mHumans.erase(it);
    }
}
