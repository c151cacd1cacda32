#pragma once

#include <cstdint>
#include <memory>

#include "foundation/containers/array.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "framework/mods/mod_folder_index.h"

// One data source: the game's "\data" folder or one mod folder under "\mods\", with the
// description its author wrote in "ModsCont.txt" and the index of its folder tree.
class KvModContainer : public IKvDataSource {
public:
    // The container starts disabled and reads its "ModsCont.txt" at once; `name` is not used.
    KvModContainer(const KvString& folderPath, const KvString& name, int32_t order, bool permanent);
    KvModContainer(const KvModContainer&) = delete;
    KvModContainer& operator=(const KvModContainer&) = delete;
    ~KvModContainer() override;

    // Full: the folder path; short: without "\mods\" (empty for an unset path).
    const KvString& GetName(bool full);
    bool IsEnabled() const override { return mEnabled != 0; }
    void Enable() { mEnabled = 1; }
    void Disable() { mEnabled = 0; }
    bool IsPermanent() const { return mPermanent != 0; }
    int32_t GetOrder() const { return mOrder; }
    void SetOrder(int32_t order) { mOrder = order; }
    const KvString& GetDisplayName() const { return mName; }
    const KvString& GetAuthor() const { return mAuthor; }
    const KvString& GetSupport() const { return mSupport; }
    const KvString& GetVersion() const { return mVersion; }
    const KvString& GetMultiplayer() const { return mMultiplayer; }
    // 1 server-side, 2 client-side, else 0.
    int32_t GetMultiplayerMode() const { return mMultiplayerMode; }

    void BuildIndex(const KvArray<KvString>& folders);
    bool FindFile(KvFileName& name) override;
    void MapDataPath(KvString& out, const KvString& path) const override;
    bool AddFile(const KvString& file, const KvString& folder);
    KvModFolderIndex* GetIndex() const { return mIndex.get(); }

private:
    bool ReadContainerFile();

    KvString mDataFolder;
    KvString mFolderPath;
    KvString mShortName;
    uint8_t mEnabled = 0;
    uint8_t mPermanent = 0;
    int32_t mOrder = -1;
    std::unique_ptr<KvModFolderIndex> mIndex;
    KvString mName;
    KvString mAuthor;
    KvString mSupport;
    KvString mVersion;
    KvString mMultiplayer;
    int32_t mMultiplayerMode = 0;
};
