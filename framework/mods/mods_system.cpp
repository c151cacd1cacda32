#include "framework/mods/mods_system.h"

#include <fstream>
#include <string>
#include <string_view>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/text/parser.h"
#include "foundation/text/stream_tokenizer.h"
#include "framework/mods/mod_container.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"

namespace {

KvModsSystem* gModsSystem = nullptr;

std::string_view ModsText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars()) : std::string_view();
}

// The list file keeps its spelling when it is written anew.
KvFileName ModsSetName(const char* name) {
    KvFileName file;
    file.SetPath(KvString(name));
    return file;
}

} // namespace

KvModsSystem* GetModsSystem() {
    return gModsSystem;
}

KvModsSystem* KvModsSystem::Create() {
    if (!gModsSystem) {
        gModsSystem = new KvModsSystem;
    }
    return gModsSystem;
}

void KvModsSystem::Destroy() {
    delete gModsSystem;
    gModsSystem = nullptr;
}

KvModsSystem::KvModsSystem() : mFileData(std::make_unique<KvFileData>()) {
    mFileData->SetDataSources(this);
    auto* data = new KvModContainer(KvString(kDataFolder), KvString(kDataFolder), 0, true);
    data->Enable();
    if (mSources.Add(data) < 0) {
        delete data;
    }
}

KvModsSystem::~KvModsSystem() {
    mFileData.reset();
    for (KvModContainer* source : mSources) {
        delete source;
    }
}

KvModContainer* KvModsSystem::GetMod(int32_t index) const {
    return index >= 0 && index < mSources.GetCount() ? mSources[index] : nullptr;
}

IKvDataSource* KvModsSystem::GetSource(int32_t index) const {
    return GetMod(index);
}

KvString KvModsSystem::GetModName(int32_t index, bool full) const {
    KvModContainer* mod = GetMod(index);
    return mod ? mod->GetName(full) : KvString();
}

KvString KvModsSystem::GetModDisplayName(int32_t index) const {
    KvModContainer* mod = GetMod(index);
    return mod ? mod->GetDisplayName() : KvString();
}

KvString KvModsSystem::GetModAuthor(int32_t index) const {
    KvModContainer* mod = GetMod(index);
    return mod ? mod->GetAuthor() : KvString();
}

KvString KvModsSystem::GetModSupport(int32_t index) const {
    KvModContainer* mod = GetMod(index);
    return mod ? mod->GetSupport() : KvString();
}

bool KvModsSystem::IsModEnabled(int32_t index) const {
    KvModContainer* mod = GetMod(index);
    return mod && mod->IsEnabled();
}

int32_t KvModsSystem::GetModOrder(int32_t index) const {
    KvModContainer* mod = GetMod(index);
    return mod ? mod->GetOrder() : -1;
}

int32_t KvModsSystem::FindMod(const KvString& folderPath) const {
    if (!folderPath.IsAllocated()) {
        return 0;
    }
    for (int32_t i = 0; i < mSources.GetCount(); ++i) {
        if (mSources[i] && mSources[i]->GetName(true) == folderPath) {
            return i;
        }
    }
    return -1;
}

int32_t KvModsSystem::GetLastPermanentIndex() const {
    for (int32_t i = mSources.GetCount() - 1; i >= 0; --i) {
        if (mSources[i] && mSources[i]->IsPermanent()) {
            return i;
        }
    }
    return 0;
}

const KvString& KvModsSystem::GetActiveModsText() {
    std::string text;
    for (KvModContainer* mod : mSources) {
        if (mod && mod->IsEnabled() && !mod->IsPermanent()) {
            text += ModsText(mod->GetName(true));
            text += ';';
        }
    }
    mActiveModsText = text.c_str();
    return mActiveModsText;
}

void KvModsSystem::ListFiles(KvArray<KvFileName>& result, const KvString& folderSuffix,
                             const KvString& fileSuffix) const {
    result.SetSize(0);
    for (KvModContainer* mod : mSources) {
        if (mod && mod->IsEnabled() && mod->GetIndex()) {
            mod->GetIndex()->ListFiles(result, folderSuffix, fileSuffix);
        }
    }
}

bool KvModsSystem::GetModPathFromFilename(const KvString& path, KvString& modPath) {
    std::string_view text = ModsText(path);
    if (text.size() >= kPathBufferBytes) {
        KvLog("KvModsSystem::GetModPathFromFilename: path too long [", text, "]");
        modPath = "";
        return false;
    }
    const size_t at = text.find(kModPrefix);
    if (at == std::string_view::npos) {
        KvLog("KvModsSystem::GetModPathFromFilename: Could not find \\mods\\ in ", text);
        modPath = "";
        return false;
    }
    const size_t cut = text.find('\\', at + 6);
    modPath = std::string(text.substr(0, cut)).c_str();
    return true;
}

void KvModsSystem::EnableMod(int32_t index) {
    if (KvModContainer* mod = GetMod(index)) {
        mod->Enable();
    }
}

void KvModsSystem::DisableMod(int32_t index) {
    if (KvModContainer* mod = GetMod(index)) {
        mod->Disable();
    }
}

void KvModsSystem::SetModOrder(int32_t index, int32_t order) {
    if (KvModContainer* mod = GetMod(index)) {
        mod->SetOrder(order);
    }
}

KvString KvModsSystem::WithModPrefix(const KvString& name) {
    return name.StartsWith(kModPrefix) ? name : KvString(kModPrefix) + name;
}

void KvModsSystem::EnableModByName(const KvString& name) {
    EnableMod(FindMod(WithModPrefix(name)));
}

void KvModsSystem::SetModOrderByName(const KvString& name, int32_t order) {
    SetModOrder(FindMod(WithModPrefix(name)), order);
}

int32_t KvModsSystem::AddMod(const KvString& name, bool permanent) {
    auto* mod = new KvModContainer(WithModPrefix(name), name, mSources.GetCount(), permanent);
    if (mSources.Add(mod) < 0) {
        delete mod;
    }
    return mSources.GetCount() - 1;
}

void KvModsSystem::SetCurrentMod(const KvString& name) {
    mCurrentIndex = FindMod(WithModPrefix(name));
}

bool KvModsSystem::AddFileToCurrentMod(const KvString& file, const KvString& folder) {
    KvModContainer* mod = GetMod(mCurrentIndex);
    return mod && mod->AddFile(file, folder);
}

void KvModsSystem::SortByOrder() {
    for (bool swapped = true; swapped;) {
        swapped = false;
        for (int32_t i = 0; i + 1 < mSources.GetCount(); ++i) {
            KvModContainer* a = mSources[i];
            KvModContainer* b = mSources[i + 1];
            if (a && b && !a->IsPermanent() && b->GetOrder() < a->GetOrder()) {
                mSources[i] = b;
                mSources[i + 1] = a;
                swapped = true;
            }
        }
    }
    mFileData->ResetFound();
}

void KvModsSystem::ScanMods() {
    PlatFileSearch search;
    PlatFindData entry;
    for (bool ok = search.First(std::string(kModsFolder) + "\\*.*", entry); ok; ok = search.Next(entry)) {
        const std::string lower = PlatLowerAscii(entry.mName);
        if (lower.empty() || lower.back() == '.' || !entry.mInfo.mIsFolder) {
            continue;
        }
        const KvString name(lower.c_str());
        if (FindMod(WithModPrefix(name)) == -1) {
            AddMod(name, false);
        }
    }
    ReadModsSet(ModsSetName(kModsSetFile));
    SortByOrder();
    IndexSources();
}

void KvModsSystem::CollectFolders(const KvString& path, KvArray<KvString>& list) {
    std::string base(ModsText(path));
    if (base.empty() || base.back() != '\\') {
        base += '\\';
    }
    PlatFileSearch search;
    PlatFindData entry;
    for (bool ok = search.First(base + "*.*", entry); ok; ok = search.Next(entry)) {
        const std::string child = base + entry.mName;
        if (child.back() == '.' || !entry.mInfo.mIsFolder) {
            continue;
        }
        // Also what ends a folder that links back to its own parent.
        if (child.size() > KvModFolderIndex::kMaxFolderPathChars) {
            KvLog("KvModsSystem::CollectFolders: folder path too long, not indexed [", PlatHostPath(child),
                  "]");
            continue;
        }
        const KvString childPath(child.c_str());
        bool listed = false;
        for (const KvString& known : list) {
            if (known == childPath) {
                listed = true;
                break;
            }
        }
        if (!listed) {
            list.Add(childPath);
        }
        CollectFolders(childPath, list);
    }
}

void KvModsSystem::IndexSources() {
    std::string cwd = PlatGetCurrentFolder();
    if (cwd.size() > KvModFolderIndex::kMaxFolderPathChars) {
        KvLog("KvModsSystem::IndexSources: current folder path too long, no source indexed [",
              PlatHostPath(cwd), "]");
        return;
    }
    if (!cwd.empty() && cwd.back() == '\\') {
        cwd.pop_back();
    }
    KvArray<KvString> folders(128);
    for (int32_t i = 0; i < mSources.GetCount(); ++i) {
        KvModContainer* mod = mSources[i];
        if (!mod) {
            continue;
        }
        folders.SetSize(0);
        CollectFolders(KvString((cwd + std::string(ModsText(mod->GetName(true)))).c_str()), folders);
        IndexSource(i, folders);
    }
}

void KvModsSystem::IndexSource(int32_t index, const KvArray<KvString>& folders) {
    if (index < 0) {
        for (KvModContainer* mod : mSources) {
            if (mod) {
                mod->BuildIndex(folders);
            }
        }
    } else if (KvModContainer* mod = GetMod(index)) {
        mod->BuildIndex(folders);
    }
}

void KvModsSystem::LoadModsSettings(const char* file) {
    for (int32_t i = GetLastPermanentIndex() + 1; i < mSources.GetCount(); ++i) {
        DisableMod(i);
    }
    ReadModsSet(ModsSetName(file ? file : kModsSetFile));
    SortByOrder();
}

bool KvModsSystem::ReadModsSet(const KvFileName& file) {
    std::ifstream in(PlatHostPath(ModsText(file)));
    if (!in.is_open()) {
        return false;
    }
    try {
        KvStreamTokenizer tok(&in);
        int32_t order = GetLastPermanentIndex() + 1;
        while (tok.NextToken()) {
            const KvString name(tok.Token());
            EnableModByName(name);
            SetModOrderByName(name, order);
            ++order;
        }
    } catch (const KvParser::ReadException&) {
        KvLog("KvModsSystem::ReadModsSet: Could not parse ", PlatHostPath(ModsText(file)));
    }
    return true;
}

bool KvModsSystem::WriteModsSet(const KvFileName& file) {
    std::ofstream out(PlatHostPath(ModsText(file)), std::ios::out | std::ios::trunc | std::ios::binary);
    if (!out.is_open()) {
        KvLog("KvModsSYSTEM: Could not open output file ", PlatHostPath(ModsText(file)));
        return false;
    }
    out << kModsSetHeader << "\r\n";
    for (KvModContainer* mod : mSources) {
        if (mod && mod->IsEnabled() && !mod->IsPermanent()) {
            out << '"' << ModsText(mod->GetName(true)) << "\"\r\n";
        }
    }
    out.close();
    return !out.fail();
}

bool KvModsSystem::SaveModsSettings() {
    return WriteModsSet(ModsSetName(kModsSetFile));
}
