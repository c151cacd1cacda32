/*
 * Represents one data source: reads its description file on construction, maps "\data" paths into
 * its own folder and finds files through an index of its folder tree. The index does not exist
 * until BuildIndex has run; before that FindFile and AddFile fail. BuildIndex takes the folder
 * list in "\data" terms, maps each folder and indexes those that exist. FindFile may rewrite the
 * name it is given, and a caller that goes on to another source passes on the rewritten name.
 */
#include "framework/mods/mod_container.h"

#include <sstream>
#include <string>
#include <string_view>
#include <strings.h>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/text/parser.h"
#include "foundation/text/stream_tokenizer.h"
#include "platform/files/file_search.h"
#include "platform/files/path.h"
#include "platform/files/read_file.h"

namespace {

// An unset string has null characters, from which a string_view must not be built, so it becomes
// an empty view.
std::string_view ContText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars()) : std::string_view();
}

KvString ContCut(const char* text, size_t max) {
    return KvString(std::string(text).substr(0, max).c_str());
}

// The first "\data" that is a whole folder name.
size_t ContFindDataFolder(std::string_view path) {
    // In "\database\data" the hit at 0 is followed by 'b' and skipped; the next one, at 9, ends
    // the path and is returned.
    for (size_t at = path.find("\\data"); at != std::string_view::npos; at = path.find("\\data", at + 1)) {
        const size_t end = at + 5;
        if (end == path.size() || path[end] == '\\') {
            return at;
        }
    }
    return std::string_view::npos;
}

} // namespace

KvModContainer::KvModContainer(const KvString& folderPath, const KvString&, int32_t order, bool permanent)
    : mDataFolder("\\data"), mFolderPath(folderPath), mPermanent(permanent ? 1 : 0), mOrder(order) {
    // A missing description is no error here: the container is still usable, with empty fields and
    // multiplayer mode 0.
    ReadContainerFile();
}

KvModContainer::~KvModContainer() = default;

const KvString& KvModContainer::GetName(bool full) {
    if (full) {
        return mFolderPath;
    }
    // 6 is the length of "\mods\": "\mods\tanks" has 11 characters and gives "tanks", while
    // "\data" has 5 and gives "". The result lives in mShortName, so the next short call
    // overwrites what an earlier reference shows.
    mShortName = mFolderPath.IsAllocated() && mFolderPath.Length() >= 6
                     ? mFolderPath.Mid(6, mFolderPath.Length() - 6)
                     : KvString("");
    return mShortName;
}

bool KvModContainer::ReadContainerFile() {
    KvFileName path(mFolderPath + "\\" + "ModsCont.txt");
    std::string_view relative = ContText(path);
    if (!relative.empty() && relative[0] == '\\') {
        // Without the leading '\' the path is relative: "\mods\tanks\..." becomes
        // "mods\tanks\...".
        relative.remove_prefix(1);
    }
    std::string text;
    const PlatReadOpen outcome = PlatReadFileText(relative, kPlatMaxTextFileBytes, text);
    if (outcome != PlatReadOpen::kOpened) {
        // The description is optional, so only a file that is there but cannot be read is logged.
        if (outcome != PlatReadOpen::kMissing) {
            KvLog("KvModContainer: ", PlatHostPath(relative), " ", PlatReadOpenText(outcome));
        }
        return false;
    }
    std::istringstream in(std::move(text));
    try {
        KvStreamTokenizer tok(&in);
        while (tok.NextToken()) {
            // Each test sees the token the tests before it left, so a value can itself be a key.
            auto take = [&](const char* key) { return strcasecmp(tok.Token(), key) == 0 && tok.NextToken(); };
            // For "NAME AUTHOR Bob" this test steps to "AUTHOR" and stores it as the name; the
            // AUTHOR test below then matches that same token and stores "Bob". The order of the
            // tests therefore matters. A key at the end of the text has no next token and leaves
            // its field alone.
            if (take("NAME")) {
                mName = ContCut(tok.Token(), 63);
            }
            if (take("AUTHOR")) {
                mAuthor = ContCut(tok.Token(), 63);
            }
            if (take("SUPPORT")) {
                mSupport = ContCut(tok.Token(), 255);
            }
            if (take("VERSION")) {
                mVersion = ContCut(tok.Token(), 63);
            }
            if (take("MULTIPLAYER")) {
                mMultiplayer = ContCut(tok.Token(), 63);
                // Upper case first, so that "Client-Side" also compares equal and gives mode 2.
                mMultiplayer.MakeUpper();
                mMultiplayerMode = mMultiplayer == "SERVER-SIDE" ? 1 : mMultiplayer == "CLIENT-SIDE" ? 2 : 0;
            }
        }
    } catch (const KvParser::ReadException&) {
        // Fields stored before the error keep their values, and the result is still true.
        KvLog("KvModContainer: Could not parse ", PlatHostPath(relative));
    }
    return true;
}

void KvModContainer::MapDataPath(KvString& out, const KvString& path) const {
    std::string_view text = ContText(path);
    // With the folder "\mods\tanks", "\game\data\maps" is cut at 5 and becomes "\game" +
    // "\mods\tanks" + "\maps". For the "\data" source itself the mapping changes nothing.
    const size_t at = mFolderPath.IsAllocated() ? ContFindDataFolder(text) : std::string_view::npos;
    if (at == std::string_view::npos) {
        out = path;
        return;
    }
    std::string mapped(text.substr(0, at));
    mapped += ContText(mFolderPath);
    mapped += text.substr(at + 5);
    out = mapped.c_str();
}

void KvModContainer::BuildIndex(const KvArray<KvString>& folders) {
    if (mIndex) {
        // The index object is reused, so a pointer from GetIndex stays valid across a rebuild.
        mIndex->Clear();
    } else {
        mIndex = std::make_unique<KvModFolderIndex>();
    }
    // Must come before the first AddFolder, which lists a folder's files only when this is set.
    mIndex->SetScanOnAdd(true);
    for (const KvString& folder : folders) {
        KvString mapped;
        MapDataPath(mapped, folder);
        if (!mapped.IsEmpty() && PlatFindAny(mapped.Chars())) {
            mIndex->AddFolder(mapped);
        }
    }
}

bool KvModContainer::FindFile(KvFileName& name) {
    // This check has to come before the index is asked, because Find accepts any path that exists
    // on disk as it stands.
    if (!PlatIsPathContained(ContText(name))) {
        KvLog("KvModContainer::FindFile: refused a path that leaves the data source [", ContText(name), "]");
        return false;
    }
    if (!mIndex) {
        return false;
    }
    if (mIndex->Find(name)) {
        return true;
    }
    const KvString file = name.GetFileName();
    if (!file.Contains(".bmp")) {
        return false;
    }
    // Textures ship converted: ask for the ".kvb" of the same name, here and in later sources.
    std::string kvb(ContText(file));
    kvb.replace(kvb.size() - 4, 4, ".kvb");
    // The caller's name changes even when the search below fails, and loses its folder:
    // "tex\lost.bmp" comes back as "lost.kvb".
    name = KvFileName(kvb.c_str());
    return mIndex->Find(name);
}

bool KvModContainer::AddFile(const KvString& file, const KvString& folder) {
    return mIndex && mIndex->AddFile(file, folder);
}
