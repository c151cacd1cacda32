#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "foundation/containers/array.h"
#include "foundation/files/data_source.h"
#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"

class KvFileData;
class KvModContainer;

// The ordered data sources the file registry resolves from: "\data" (0), the built-in mod, then
// every folder under "mods", enabled and ordered by "ModsSet.txt". The last source wins.
class KvModsSystem : public IKvDataSources {
public:
    static constexpr const char* kDataFolder = "\\data";
    static constexpr const char* kModPrefix = "\\mods\\";
    static constexpr const char* kModsFolder = "mods";
    static constexpr const char* kModsSetFile = "ModsSet.txt";
    static constexpr const char* kModsSetHeader = "// MODS SETTINGS - LIST OF MODS ACTIVE ON THIS SYSTEM";
    // Room of the path buffers the sources are named in, terminator included.
    static constexpr size_t kPathBufferBytes = 264;

    static KvModsSystem* Create();
    static void Destroy();

    ~KvModsSystem() override;
    KvModsSystem(const KvModsSystem&) = delete;
    KvModsSystem& operator=(const KvModsSystem&) = delete;

    int32_t GetModCount() const { return mSources.GetCount(); }
    KvString GetModName(int32_t index, bool full) const;
    KvString GetModDisplayName(int32_t index) const;
    KvString GetModAuthor(int32_t index) const;
    KvString GetModSupport(int32_t index) const;
    bool IsModEnabled(int32_t index) const;
    int32_t GetModOrder(int32_t index) const;
    int32_t FindMod(const KvString& folderPath) const;
    int32_t GetLastPermanentIndex() const;
    const KvString& GetActiveModsText();
    void ListFiles(KvArray<KvFileName>& result, const KvString& folderSuffix,
                   const KvString& fileSuffix) const;
    static bool GetModPathFromFilename(const KvString& path, KvString& modPath);
    // One folder directly under "mods": a name with no separator, drive or parent in it.
    static bool IsModFolderName(const KvString& name);

    void EnableMod(int32_t index);
    void DisableMod(int32_t index);
    void SetModOrder(int32_t index, int32_t order);
    void EnableModByName(const KvString& name);
    void SetModOrderByName(const KvString& name, int32_t order);
    int32_t AddMod(const KvString& name, bool permanent);
    void SetCurrentMod(const KvString& name);
    bool AddFileToCurrentMod(const KvString& file, const KvString& folder);

    void SortByOrder();
    void ScanMods();
    void IndexSources();
    void IndexSource(int32_t index, const KvArray<KvString>& folders);
    void LoadModsSettings(const char* file);
    bool ReadModsSet(const KvFileName& file);
    bool WriteModsSet(const KvFileName& file);
    bool SaveModsSettings();

    KvModContainer* GetMod(int32_t index) const;
    KvFileData* GetFileData() const { return mFileData.get(); }

    int32_t GetSourceCount() const override { return GetModCount(); }
    IKvDataSource* GetSource(int32_t index) const override;
    int32_t GetCurrentSourceIndex() const override { return mCurrentIndex; }

private:
    // A walk of one source's folders ends at these, with a log line: a wrong link or a huge tree
    // must not hold start-up.
    static constexpr int32_t kMaxFolderDepth = 32;
    static constexpr int32_t kMaxSourceFolders = 4096;

    struct FolderWalk;

    KvModsSystem();
    static KvString WithModPrefix(const KvString& name);
    void CollectFolders(const KvString& path, KvArray<KvString>& list);
    void CollectFolders(const std::string& base, const std::string& realBase, int32_t depth, FolderWalk& walk,
                        KvArray<KvString>& list);

    int32_t mCurrentIndex = -1;
    KvString mActiveModsText;
    KvArray<KvModContainer*> mSources{1};
    std::unique_ptr<KvFileData> mFileData;
};

// The mods system, or null before KvModsSystem::Create.
KvModsSystem* GetModsSystem();
