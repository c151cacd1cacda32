/*
 * Indexes the folders of one data source so that a bare file name leads to its full path.
 * AddFolder appends a folder to an ordered list and, when scanning is on, enters its names; each
 * name also goes through Remember, which keeps the one winning entry per name for Find. Earlier
 * folders win over later ones, and within a folder the newest entry wins. Names and folder paths
 * are held in lower case, so lookups lower-case their input first.
 */
#include "framework/mods/mod_folder_index.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"

namespace {

std::string_view IndexText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars()) : std::string_view();
}

std::string IndexLower(const KvString& s) {
    return PlatLowerAscii(IndexText(s));
}

bool IndexEndsWith(std::string_view text, std::string_view suffix) {
    // The size test comes first, as the subtraction would wrap round for a text shorter than the
    // suffix.
    return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

std::string IndexFilePart(std::string_view path) {
    size_t slash = path.rfind('\\');
    // A path without a '\' is already a file name and is returned whole.
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

} // namespace

const KvModFileEntry* KvModFolderEntry::FindFile(const KvString& name) const {
    // Back to front, so that of two equal names the newest is returned. Equal names arise when a
    // folder holds "A.xml" and "a.xml", which are both entered as "a.xml".
    for (auto it = mFiles.rbegin(); it != mFiles.rend(); ++it) {
        if (it->mName == name) {
            return &*it;
        }
    }
    return nullptr;
}

void KvModFolderEntry::AddFile(const KvString& name) {
    KvModFileEntry entry;
    entry.mName = name;
    // The full path is built once here. The name must already be in lower case, as both callers in
    // the index make it.
    entry.mPath = KvFileName((GetPath() + "\\" + name));
    mFiles.push_back(std::move(entry));
}

void KvModFolderIndex::Clear() {
    mFolders.Clear();
    mByName.clear();
    // The three containers are emptied together: mByPath points at nodes of mFolders, and a stale
    // hit in mByName would still answer Find.
    mByPath.clear();
}

KvModFolderEntry* KvModFolderIndex::FindFolder(const KvString& path) const {
    // An exact match: the path must be full, in lower case and without a trailing '\', as
    // AddFolder stores it.
    auto it = mByPath.find(std::string(IndexText(path)));
    return it == mByPath.end() ? nullptr : it->second;
}

void KvModFolderIndex::Remember(const KvModFolderEntry& folder, int32_t ordinal, const KvString& name) {
    const KvModFileEntry* file = folder.FindFile(name);
    if (!file) {
        return;
    }
    const std::string key(IndexText(name));
    auto it = mByName.find(key);
    // A later folder never hides an earlier one; within a folder the newest entry wins.
    if (it == mByName.end()) {
        mByName.emplace(key, Hit{ordinal, file->mPath});
    } else if (it->second.mOrdinal >= ordinal) {
        // The same or an earlier folder takes the name over. If folder 3 holds the hit and the
        // file is later added to folder 1, folder 1 wins, just as a walk in order would find it.
        it->second = Hit{ordinal, file->mPath};
    }
}

void KvModFolderIndex::AddFolder(const KvString& path) {
    if (!path.IsAllocated()) {
        return;
    }
    // Lower-cased again after the path is made full, because the current folder put in front may
    // contain capitals.
    const std::string full = PlatLowerAscii(PlatGetFullPath(IndexLower(path)));
    if (full.size() > kMaxFolderPathChars) {
        KvLog("KvModFolderIndex::AddFolder: folder path too long, not indexed [", PlatHostPath(full), "]");
        return;
    }
    KvFileName folderPath(full.c_str());
    if (FindFolder(folderPath)) {
        return;
    }
    auto* folder = new KvModFolderEntry(folderPath);
    // The folder has to be in the list before it is scanned, since ScanFolder takes its ordinal
    // from the list's count.
    mFolders.Append(folder);
    mByPath.emplace(std::string(IndexText(folder->GetPath())), folder);
    if (mScanOnAdd) {
        ScanFolder(*folder);
    }
}

void KvModFolderIndex::ScanFolder(KvModFolderEntry& folder) {
    // Only the names are kept, so the folder is listed without asking about each entry.
    std::vector<std::string> names;
    PlatListFolderNames(IndexText(folder.GetPath()), names);
    std::vector<std::pair<std::string, std::string>> order;
    order.reserve(names.size());
    for (std::string& name : names) {
        if (name != "." && name != "..") {
            // Sorted by lower-case name, with the name as found on disk breaking ties, so the
            // result does not depend on the order in which the system lists the folder.
            order.emplace_back(PlatLowerAscii(name), std::move(name));
        }
    }
    // The order a folder search gives, so that the newest entry stays the same one.
    std::sort(order.begin(), order.end());
    // The folder being scanned is the last one in the list: with three folders its ordinal is 2.
    const int32_t ordinal = mFolders.GetCount() - 1;
    for (const auto& entry : order) {
        KvString name(entry.first.c_str());
        // The entry must be in the folder before Remember is called, because Remember looks it up
        // there.
        folder.AddFile(name);
        Remember(folder, ordinal, name);
    }
}

bool KvModFolderIndex::Find(KvFileName& name) const {
    if (name.IsEmpty()) {
        return false;
    }
    // A path that exists on disk is accepted before the index is asked, and the name stays as it
    // was given.
    if (PlatFindAny(name.Chars())) {
        return true;
    }
    // Only the part after the last '\' is searched for, so "any\folder\shared.xml" can be found in
    // another folder. On failure the name is left unchanged.
    auto it = mByName.find(PlatLowerAscii(IndexFilePart(IndexText(name))));
    if (it == mByName.end()) {
        return false;
    }
    name = it->second.mPath;
    return true;
}

void KvModFolderIndex::ListFiles(KvArray<KvFileName>& result, const KvString& folderSuffix,
                                 const KvString& fileSuffix) const {
    const std::string_view folderEnd = IndexText(folderSuffix);
    const std::string_view fileEnd = IndexText(fileSuffix);
    const KvModFolderEntry* chosen = nullptr;
    for (auto* node = GetFirstFolder(); node && !chosen; node = static_cast<KvModFolderEntry*>(node->mNext)) {
        // A plain text comparison: "missions" also matches a folder called "oldmissions", and an
        // empty suffix matches every folder.
        if (!IndexEndsWith(IndexText(node->GetPath()), folderEnd)) {
            continue;
        }
        for (int32_t i = 0; i < node->GetFileCount(); ++i) {
            // A folder without a matching file is passed over, so a later one can still be chosen.
            if (IndexEndsWith(IndexText(node->GetFile(i).mName), fileEnd)) {
                chosen = node;
                break;
            }
        }
    }
    if (!chosen) {
        return;
    }
    // Entries come newest first, so a scanned folder with a.xml and b.xml yields b.xml before
    // a.xml.
    for (int32_t i = 0; i < chosen->GetFileCount(); ++i) {
        const KvModFileEntry& file = chosen->GetFile(i);
        if (!IndexEndsWith(IndexText(file.mName), fileEnd)) {
            continue;
        }
        bool replaced = false;
        for (KvFileName& existing : result) {
            // Compares file names without their folders, so this source's file takes the place of
            // one that an earlier call put into the result.
            if (existing.GetFileName() == file.mName) {
                existing = file.mPath;
                replaced = true;
                break;
            }
        }
        if (!replaced) {
            result.Add(file.mPath);
        }
    }
}

bool KvModFolderIndex::AddFile(const KvString& file, const KvString& folder) {
    std::string folderText = IndexLower(folder);
    if (!folderText.empty() && folderText.back() == '\\') {
        // One trailing '\' is dropped to match the stored form. The path is not made full here, so
        // the caller must pass a full one.
        folderText.pop_back();
    }
    KvModFolderEntry* entry = FindFolder(KvString(folderText.c_str()));
    if (!entry) {
        return false;
    }
    const KvString name(PlatLowerAscii(IndexFilePart(IndexText(file))).c_str());
    if (entry->FindFile(name)) {
        return false;
    }
    // The disk is not checked: the entry is recorded even if the file does not exist yet.
    entry->AddFile(name);
    int32_t ordinal = 0;
    // Counts the folders before this one, which gives the same ordinal that ScanFolder used for
    // it. Remember needs it to rank the new file against a hit in another folder.
    for (auto* node = mFolders.Begin(); node && node != entry; node = node->mNext) {
        ++ordinal;
    }
    Remember(*entry, ordinal, name);
    return true;
}
