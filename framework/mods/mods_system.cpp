/*
 * Keeps the list of folders the game takes its files from and decides which are in use and which
 * outranks which. A scan adds a source for each usable folder under "mods", lets the set file turn
 * sources on and number them, sorts the list by those numbers, then walks each source's folders
 * and hands it their paths to index. Permanent sources have to be added before the scan, because
 * the numbers given to listed mods start just behind the last permanent one. Look-ups by name give
 * an index or -1, and the calls that take an index ignore one that is out of range.
 */
#include "framework/mods/mods_system.h"

#include <sstream>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/text/parser.h"
#include "foundation/text/stream_tokenizer.h"
#include "framework/mods/mod_container.h"
#include "platform/files/atomic_file.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "platform/files/read_file.h"

namespace {

// Owned by Create and Destroy; null before the first and after the second.
KvModsSystem* gModsSystem = nullptr;

// The view points into the string's own characters, so it must not outlive that string. A
// temporary such as the result of GetName may be passed only where the view is used up within the
// same expression.
std::string_view ModsText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars()) : std::string_view();
}

// The list file keeps its spelling when it is written anew.
KvFileName ModsSetName(const char* name) {
    KvFileName file;
    file.SetPath(KvString(name));
    return file;
}

// Both paths are resolved to real host paths before they are compared, so the link's target counts
// and not where the link lies. If either cannot be resolved to a non-empty path, the answer is no.
bool ModsLinkStaysInGame(const std::string& gamePath) {
    const std::string game = PlatGetRealHostPath(PlatGetCurrentFolder());
    const std::string real = PlatGetRealHostPath(gamePath);
    return !game.empty() && !real.empty() && PlatIsHostPathWithin(real, game);
}

} // namespace

KvModsSystem* GetModsSystem() {
    return gModsSystem;
}

// A second call gives back the same object, sources and all; a fresh one needs Destroy first.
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

// Source 0 is made here: the data folder, permanent, enabled and with order 0. FindMod relies on
// that place when it answers 0 for a string without storage.
KvModsSystem::KvModsSystem() : mFileData(std::make_unique<KvFileData>()) {
    mFileData->SetDataSources(this);
    auto* data = new KvModContainer(KvString(kDataFolder), KvString(kDataFolder), 0, true);
    data->Enable();
    // Add answers with a negative value when the array did not take the pointer; the container
    // then has no owner and is deleted here.
    if (mSources.Add(data) < 0) {
        delete data;
    }
}

KvModsSystem::~KvModsSystem() {
    // The file data was given this object as its list of sources, so it goes while the containers
    // still exist. Left to the member's own destruction, it would outlive them, since the loop
    // below runs first.
    mFileData.reset();
    for (KvModContainer* source : mSources) {
        delete source;
    }
}

// The one bounds check for the calls that take an index: a -1 from FindMod ends up as null here,
// which makes enabling or ordering an unknown mod do nothing.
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

// Compares full names such as "\mods\tanks" exactly, case included. ScanMods adds folders in lower
// case, so "\mods\Tanks" gives -1 even if the folder on disk is spelled that way.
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

// Searches from the end, so the result is the highest permanent index. LoadModsSettings switches
// off what lies behind it, and ReadModsSet numbers listed mods from the next value up.
int32_t KvModsSystem::GetLastPermanentIndex() const {
    for (int32_t i = mSources.GetCount() - 1; i >= 0; --i) {
        if (mSources[i] && mSources[i]->IsPermanent()) {
            return i;
        }
    }
    return 0;
}

// The reference is to a member that the next call overwrites; copy the text to keep it. Each name
// is followed by a semicolon, the last one too, as in "\mods\extra;\mods\tanks;".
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

// Keeps the text up to the end of the folder name behind the first "\mods\". In
// "c:\game\mods\tanks\missions\m01.xml" the prefix is found at 7, the name starts at 13 and the
// next separator is at 18, which leaves "c:\game\mods\tanks". On failure modPath is emptied, so no
// earlier value survives.
bool KvModsSystem::GetModPathFromFilename(const KvString& path, KvString& modPath) {
    std::string_view text = ModsText(path);
    // The limit counts the terminator, so 263 characters is the longest text accepted.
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
    // 6 is the length of "\mods\". With no separator after the name, find gives npos and substr
    // keeps the whole text, so "\mods\tanks" comes back unchanged.
    const size_t cut = text.find('\\', at + 6);
    modPath = std::string(text.substr(0, cut)).c_str();
    return true;
}

bool KvModsSystem::IsModFolderName(const KvString& name) {
    const std::string_view text = ModsText(name);
    return !text.empty() && text != "." && text != ".." &&
           text.find_first_of("\\/:") == std::string_view::npos;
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

// Lets callers and set files use either "tanks" or "\mods\tanks"; a name that has the prefix
// already is left alone.
KvString KvModsSystem::WithModPrefix(const KvString& name) {
    return name.StartsWith(kModPrefix) ? name : KvString(kModPrefix) + name;
}

void KvModsSystem::EnableModByName(const KvString& name) {
    EnableMod(FindMod(WithModPrefix(name)));
}

void KvModsSystem::SetModOrderByName(const KvString& name, int32_t order) {
    SetModOrder(FindMod(WithModPrefix(name)), order);
}

// The new source starts with its own index as its order and is not enabled here. Duplicates are
// not checked for, which is why ScanMods asks FindMod first.
int32_t KvModsSystem::AddMod(const KvString& name, bool permanent) {
    auto* mod = new KvModContainer(WithModPrefix(name), name, mSources.GetCount(), permanent);
    if (mSources.Add(mod) < 0) {
        delete mod;
    }
    return mSources.GetCount() - 1;
}

// Stores a position and not the container, so it holds only while that mod keeps its place in the
// list. An unknown name stores -1, and AddFileToCurrentMod then returns false.
void KvModsSystem::SetCurrentMod(const KvString& name) {
    mCurrentIndex = FindMod(WithModPrefix(name));
}

bool KvModsSystem::AddFileToCurrentMod(const KvString& file, const KvString& folder) {
    KvModContainer* mod = GetMod(mCurrentIndex);
    return mod && mod->AddFile(file, folder);
}

// Swaps neighbours until a pass changes nothing. Equal orders keep their place, and a permanent
// source is not moved back behind its successor. With extra at order 3 followed by tanks at order
// 2, the first pass swaps them and the second finds nothing to do.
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
    // Runs even if nothing moved, so a caller that has only enabled or disabled a mod calls this
    // method too, to have later look-ups follow the change.
    mFileData->ResetFound();
}

// May be called again: a folder that is already a source is not added twice. No source is removed
// or disabled here, so mods turned on earlier stay on.
void KvModsSystem::ScanMods() {
    // Indexing the sources asks about every folder on the way to each of them again and again;
    // within one scan the answers are taken from each folder's first listing.
    struct Snapshot {
        // Tied to the scope, so the snapshot ends however the method is left and still covers
        // IndexSources, the last call.
        Snapshot() { PlatBeginFileSnapshot(); }
        ~Snapshot() { PlatEndFileSnapshot(); }
    } snapshot;
    PlatFileSearch search;
    PlatFindData entry;
    for (bool ok = search.First(std::string(kModsFolder) + "\\*.*", entry); ok; ok = search.Next(entry)) {
        // FindMod compares exactly, so sources get the lower-case name. The spelling on disk is
        // kept in entry.mName for the link check and the log.
        const std::string lower = PlatLowerAscii(entry.mName);
        if (lower.empty() || lower.back() == '.' || !entry.mInfo.mIsFolder) {
            continue;
        }
        if (entry.mInfo.mIsLink && !ModsLinkStaysInGame(std::string(kModsFolder) + "\\" + entry.mName)) {
            KvLog("KvModsSystem::ScanMods: mod folder links outside the game's folder, not used [",
                  PlatHostPath(std::string(kModsFolder) + "\\" + entry.mName), "]");
            continue;
        }
        const KvString name(lower.c_str());
        // A folder name may hold what the game reads as a separator: such a source would lie
        // outside the mods folder.
        if (!IsModFolderName(name)) {
            KvLog("KvModsSystem::ScanMods: mod folder name is not a plain folder name, not used [",
                  PlatHostPath(std::string(kModsFolder) + "\\" + entry.mName), "]");
            continue;
        }
        if (FindMod(WithModPrefix(name)) == -1) {
            AddMod(name, false);
        }
    }
    // The set file is read only after the folders have been added, as a name without a source is
    // skipped. Sorting then uses the orders just read.
    ReadModsSet(ModsSetName(kModsSetFile));
    SortByOrder();
    IndexSources();
}

// Links are followed only into the game's folder, and never back into the folder being walked:
// a mod holding a link to "/" or to its own parent is not walked through.
struct KvModsSystem::FolderWalk {
    std::string mGameFolder;
    std::string mRoot;
    // Starts with the paths already in the caller's list, so a folder is neither listed nor walked
    // twice.
    std::unordered_set<std::string> mListed;
    int32_t mCount = 0;
    // Set once the folder limit is reached. Each level of the recursion tests it, so the whole
    // walk ends and the limit is logged once.
    bool mCut = false;
};

// Adds the folders below path, but not path itself.
void KvModsSystem::CollectFolders(const KvString& path, KvArray<KvString>& list) {
    FolderWalk walk;
    walk.mGameFolder = PlatGetRealHostPath(PlatGetCurrentFolder());
    walk.mRoot = PlatHostPath(ModsText(path));
    for (const KvString& known : list) {
        walk.mListed.emplace(ModsText(known));
    }
    // The source's own folder is the game's to name, wherever it leads.
    CollectFolders(std::string(ModsText(path)), PlatGetRealHostPath(ModsText(path)), 0, walk, list);
}

// path is the game's spelling, which goes into the list; realPath is the same folder on the host
// with links resolved. Both are carried down together because a loop can only be seen in the real
// paths. A parent is listed before its children.
void KvModsSystem::CollectFolders(const std::string& path, const std::string& realPath, int32_t depth,
                                  FolderWalk& walk, KvArray<KvString>& list) {
    std::string base(path);
    if (base.empty() || base.back() != '\\') {
        base += '\\';
    }
    std::vector<PlatFindData> folders;
    bool cut = false;
    PlatListSubfolders(base, folders, cut);
    for (const PlatFindData& entry : folders) {
        if (walk.mCut) {
            break;
        }
        const std::string child = base + entry.mName;
        if (child.back() == '.') {
            continue;
        }
        if (child.size() > KvModFolderIndex::kMaxFolderPathChars) {
            KvLog("KvModsSystem::CollectFolders: folder path too long, not indexed [", PlatHostPath(child),
                  "]");
            continue;
        }
        // An ordinary folder's real path is its parent's plus its name, so only links need to be
        // resolved on the disk.
        std::string realChild = realPath + "/" + entry.mName;
        if (entry.mInfo.mIsLink) {
            realChild = PlatGetRealHostPath(child);
            if (realChild.empty() || walk.mGameFolder.empty() ||
                !PlatIsHostPathWithin(realChild, walk.mGameFolder)) {
                KvLog("KvModsSystem::CollectFolders: folder links outside the game's folder, not indexed [",
                      PlatHostPath(child), "]");
                continue;
            }
            // True if the link leads to the current folder or one above it. A link in
            // Tanks/Missions to ".." resolves to Tanks, which contains Missions, so following it
            // would never end.
            if (PlatIsHostPathWithin(realPath, realChild)) {
                KvLog("KvModsSystem::CollectFolders: folder links back into itself, not indexed [",
                      PlatHostPath(child), "]");
                continue;
            }
        }
        // The source's own folder has depth 0, so folders up to 32 levels below it are listed and
        // a 33rd level is refused.
        if (depth >= kMaxFolderDepth) {
            KvLog("KvModsSystem::CollectFolders: folder nested too deep, not indexed [", PlatHostPath(child),
                  "]");
            continue;
        }
        if (walk.mCount >= kMaxSourceFolders) {
            KvLog("KvModsSystem::CollectFolders: more than ", kMaxSourceFolders, " folders under ",
                  walk.mRoot, ", the rest are not indexed");
            walk.mCut = true;
            return;
        }
        if (!walk.mListed.insert(child).second) {
            continue;
        }
        list.Add(KvString(child.c_str()));
        ++walk.mCount;
        CollectFolders(child, realChild, depth + 1, walk, list);
    }
    // Tells of one folder's listing being cut short; unlike walk.mCut it does not stop the walk
    // elsewhere.
    if (cut) {
        KvLog("KvModsSystem::CollectFolders: more than ", PlatFileSearch::kMaxMatches, " entries in ",
              PlatHostPath(base), ", the rest are not indexed");
    }
}

void KvModsSystem::IndexSources() {
    std::string cwd = PlatGetCurrentFolder();
    if (cwd.size() > KvModFolderIndex::kMaxFolderPathChars) {
        KvLog("KvModsSystem::IndexSources: current folder path too long, no source indexed [",
              PlatHostPath(cwd), "]");
        return;
    }
    // Full source names begin with a separator, so a trailing one is dropped: "c:\" and "\data"
    // join to "c:\data".
    if (!cwd.empty() && cwd.back() == '\\') {
        cwd.pop_back();
    }
    KvArray<KvString> folders(128);
    // Disabled sources are indexed too, which lets LoadModsSettings turn mods on later without
    // another walk.
    for (int32_t i = 0; i < mSources.GetCount(); ++i) {
        KvModContainer* mod = mSources[i];
        if (!mod) {
            continue;
        }
        // The array is shared by the sources; without this, one mod would be indexed with the
        // folders of those before it.
        folders.SetSize(0);
        CollectFolders(KvString((cwd + std::string(ModsText(mod->GetName(true)))).c_str()), folders);
        IndexSource(i, folders);
    }
}

// A negative index gives the same folder list to each source; an index past the end does nothing.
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

// ReadModsSet only turns mods on, so those behind the last permanent source are turned off first.
// If the file is missing they stay off. A null name means the usual set file.
void KvModsSystem::LoadModsSettings(const char* file) {
    for (int32_t i = GetLastPermanentIndex() + 1; i < mSources.GetCount(); ++i) {
        DisableMod(i);
    }
    ReadModsSet(ModsSetName(file ? file : kModsSetFile));
    SortByOrder();
}

// Returns false only if the file was not opened, and a missing file is not logged. If a name is
// listed twice, its later place decides the order.
bool KvModsSystem::ReadModsSet(const KvFileName& file) {
    std::string text;
    const PlatReadOpen outcome = PlatReadFileText(ModsText(file), kPlatMaxTextFileBytes, text);
    if (outcome != PlatReadOpen::kOpened) {
        if (outcome != PlatReadOpen::kMissing) {
            KvLog("KvModsSystem::ReadModsSet: ", PlatHostPath(ModsText(file)), " ",
                  PlatReadOpenText(outcome));
        }
        return false;
    }
    std::istringstream in(std::move(text));
    try {
        KvStreamTokenizer tok(&in);
        // A name's place in the file becomes its order. With the last permanent index at 1, the
        // first name gets 2 and the next 3; an unknown name uses up its number as well.
        int32_t order = GetLastPermanentIndex() + 1;
        while (tok.NextToken()) {
            const KvString name(tok.Token());
            if (FindMod(WithModPrefix(name)) == -1) {
                KvLog("KvModsSystem::ReadModsSet: ", PlatHostPath(ModsText(file)), " names the mod ", name,
                      ", which is not in the mods folder; skipped");
                ++order;
                continue;
            }
            EnableModByName(name);
            SetModOrderByName(name, order);
            ++order;
        }
    } catch (const KvParser::ReadException&) {
        // Mods named before the error keep what they were given, and the result is still true.
        KvLog("KvModsSystem::ReadModsSet: Could not parse ", PlatHostPath(ModsText(file)));
    }
    return true;
}

// Lines are written in list order and ReadModsSet takes the order from the line's place, so sort
// first if orders have changed.
bool KvModsSystem::WriteModsSet(const KvFileName& file) {
    std::string text(kModsSetHeader);
    text += "\r\n";
    for (KvModContainer* mod : mSources) {
        if (mod && mod->IsEnabled() && !mod->IsPermanent()) {
            text += '"';
            text += ModsText(mod->GetName(true));
            text += "\"\r\n";
        }
    }
    // The old list stays until the new one is whole on the disk.
    PlatAtomicFile out;
    if (!out.Open(ModsText(file))) {
        KvLog("KvModsSYSTEM: Could not open output file ", PlatHostPath(ModsText(file)));
        return false;
    }
    if (!out.Write(text.data(), text.size()) || !out.Commit()) {
        KvLog("KvModsSYSTEM: Could not write ", PlatHostPath(ModsText(file)), "; the old file is kept");
        return false;
    }
    return true;
}

bool KvModsSystem::SaveModsSettings() {
    return WriteModsSet(ModsSetName(kModsSetFile));
}
