/*
 * Takes a backslash-separated path apart, rebuilds it from changed parts, and passes look-ups and
 * opens on to the global registry. Opens and Find hand over just the last part of the text; the
 * folder counts only in directory searches. A look-up replaces the text with what the registry
 * returns and attaches a record if none is attached yet. That record then stays, while IsFound,
 * GetId and Close go by the current text. Without a registry nothing is resolved and opens return
 * null.
 */
#include "foundation/files/file_name.h"

#include <string>
#include <string_view>

#include "foundation/files/file_data.h"
#include "platform/files/file_search.h"

namespace {

// Turns a null buffer into an empty view, since a string_view must not be built from a null
// pointer. The view borrows the string's characters and is void once that string changes or dies.
std::string_view NameText(const KvString& s) {
    return s.Chars() ? std::string_view(s.Chars()) : std::string_view();
}

// The detour through std::string adds the closing zero that a slice of a longer path lacks.
KvString NameMake(std::string_view text) {
    return KvString(std::string(text).c_str());
}

} // namespace

KvFileName::KvFileName(const char* text) : KvString(text) {
    MakeLower();
}

KvFileName::KvFileName(const KvString& text) : KvString(text) {
    MakeLower();
}

// The copy refers to the same record as the original.
KvFileName::KvFileName(const KvFileName& other) : KvString(other), mRecord(other.mRecord) {}

KvFileName& KvFileName::operator=(const KvFileName& other) {
    if (this != &other) {
        AssignString(other);
        mRecord = other.mRecord;
    }
    return *this;
}

KvFileName::~KvFileName() = default;

void KvFileName::SetLowered(const KvString& text) {
    AssignString(text);
    MakeLower();
}

// Keeps the colon, so that drive, directory and file name joined together give the path back.
KvString KvFileName::GetDrive() const {
    std::string_view t = NameText(*this);
    size_t colon = t.find(':');
    return colon == std::string_view::npos ? NameMake("") : NameMake(t.substr(0, colon + 1));
}

// Includes the last backslash but not the drive. In c:\a\b.txt the colon is at 1 and the last
// backslash at 4, so three characters from position 2 are returned: the folder "a" with a
// backslash on either side.
KvString KvFileName::GetDirectory() const {
    std::string_view t = NameText(*this);
    size_t slash = t.rfind('\\');
    if (slash == std::string_view::npos) {
        return NameMake("");
    }
    size_t colon = t.find(':');
    // Only a colon ahead of the last backslash ends a drive; one behind it belongs to the file
    // name.
    size_t start = colon != std::string_view::npos && colon < slash ? colon + 1 : 0;
    return NameMake(t.substr(start, slash + 1 - start));
}

KvString KvFileName::GetFileName() const {
    std::string_view t = NameText(*this);
    size_t slash = t.rfind('\\');
    return NameMake(slash == std::string_view::npos ? t : t.substr(slash + 1));
}

KvString KvFileName::GetBaseName() const {
    std::string_view t = NameText(*this);
    size_t dot = t.rfind('.');
    std::string_view stem = dot == std::string_view::npos ? t : t.substr(0, dot);
    size_t slash = stem.rfind('\\');
    return NameMake(slash == std::string_view::npos ? stem : stem.substr(slash + 1));
}

// Returned without the dot, in the form SetExtension takes.
KvString KvFileName::GetExtension() const {
    std::string_view t = NameText(*this);
    size_t dot = t.rfind('.');
    return NameMake(dot == std::string_view::npos ? std::string_view() : t.substr(dot + 1));
}

// Unlike the setters below, this takes the text as given and does not lower it. Like them, it
// ignores an empty argument.
void KvFileName::SetPath(const KvString& path) {
    if (!path.IsEmpty()) {
        AssignString(path);
    }
}

// The drive must bring its colon, because it is put straight in front of the folder.
void KvFileName::SetDrive(const KvString& drive) {
    if (!drive.IsEmpty()) {
        SetLowered(drive + GetDirectory() + GetFileName());
    }
}

void KvFileName::SetDirectory(const KvString& folder) {
    std::string_view f = NameText(folder);
    if (f.empty()) {
        return;
    }
    KvString drive;
    if (f.size() >= 2 && f[1] == ':') {
        drive = NameMake(f.substr(0, 2));
        f.remove_prefix(2);
    } else {
        drive = GetDrive();
    }
    // A bare "d:" changes nothing. Going on would put the file in the root of that drive and lose
    // its folder.
    if (f.empty()) {
        return;
    }
    // Assembled in a string of its own, because f still views the caller's folder, which must stay
    // intact until the new text is complete.
    std::string text(NameText(drive));
    text += f;
    if (text.back() != '\\') {
        text += '\\';
    }
    text += NameText(GetFileName());
    SetLowered(NameMake(text));
}

void KvFileName::SetFileName(const KvString& name) {
    if (!name.IsEmpty()) {
        SetLowered(GetDrive() + GetDirectory() + name);
    }
}

void KvFileName::SetExtension(const KvString& ext) {
    if (!ext.IsEmpty()) {
        SetLowered(GetDrive() + GetDirectory() + GetBaseName() + "." + ext);
    }
}

// Asks the file system about the text as it stands, without going through the data sources.
bool KvFileName::Exists() const {
    return !IsEmpty() && PlatFindAny(Chars());
}

// False also when either file is missing or the times are equal, so a false answer does not mean
// that this file is newer.
bool KvFileName::IsOlderThan(const KvString& other) const {
    PlatFindData mine, theirs;
    if (IsEmpty() || other.IsEmpty() || !PlatFindAny(Chars(), &mine) ||
        !PlatFindAny(other.Chars(), &theirs)) {
        return false;
    }
    return mine.mInfo.mWriteTime < theirs.mInfo.mWriteTime;
}

// Fills an empty mRecord and never replaces one. FindId does not register anything, so this has to
// come after the registry call that made the record.
void KvFileName::AttachRecord(const KvString& name) {
    KvFileData* registry = GetFileData();
    if (!mRecord && registry) {
        int32_t id = registry->FindId(name);
        if (registry->IsValidId(id)) {
            mRecord = registry->GetRecord(id);
        }
    }
}

KvFileName& KvFileName::Find() {
    if (KvFileData* registry = GetFileData()) {
        // Taken before the text is overwritten, as the record is looked up under the name that was
        // asked for.
        const KvString name = GetFileName();
        AssignString(registry->FindFileByName(name));
        AttachRecord(name);
    }
    return *this;
}

KvFileName& KvFileName::FindNamed(const KvString& name) {
    SetFileName(name);
    return Find();
}

KvFileName& KvFileName::FindInDirectory() {
    if (KvFileData* registry = GetFileData()) {
        const KvString name = GetFileName();
        AssignString(registry->FindInDirectory(name, GetDrive() + GetDirectory()));
        AttachRecord(name);
    }
    return *this;
}

KvFileName& KvFileName::FindInDirectoryNamed(const KvString& name, const KvString& folder) {
    SetDirectory(folder);
    SetFileName(name);
    return FindInDirectory();
}

// Reads the pattern from the object's own text: \data\missions\*.xml searches that folder for
// "*.xml".
bool KvFileName::FindFirst() {
    return FindFirstIn(GetFileName(), GetDrive() + GetDirectory());
}

bool KvFileName::FindFirstIn(const KvString& pattern, const KvString& folder) {
    KvFileData* registry = GetFileData();
    if (!registry) {
        return false;
    }
    AssignString(registry->FindFirst(pattern, folder));
    // The pattern itself is the registered name, so the state of the search lives in a record
    // found under, say, "*.xml".
    AttachRecord(pattern);
    return mRecord && mRecord->mFound;
}

bool KvFileName::FindNext() {
    KvFileData* registry = GetFileData();
    if (!registry || !mRecord) {
        return false;
    }
    // The text is assigned whether or not there was another match; only the returned flag tells
    // the two apart.
    AssignString(registry->FindNext(mRecord->mId));
    return mRecord->mFound;
}

void KvFileName::FindClose() {
    if (KvFileData* registry = GetFileData(); registry && mRecord) {
        registry->FindClose(mRecord->mId);
    }
}

std::istream* KvFileName::OpenInput(std::ios::openmode mode) {
    KvFileData* registry = GetFileData();
    return registry ? registry->OpenInputByName(GetFileName(), mode) : nullptr;
}

std::istream* KvFileName::OpenInputBinary() {
    KvFileData* registry = GetFileData();
    return registry ? registry->OpenInputBinaryByName(GetFileName()) : nullptr;
}

std::istream* KvFileName::OpenInputText() {
    KvFileData* registry = GetFileData();
    return registry ? registry->OpenInputTextByName(GetFileName()) : nullptr;
}

// The stream is held by the registry's record, so callers end with Close and do not delete it.
std::ofstream* KvFileName::OpenOutput(std::ios::openmode mode) {
    KvFileData* registry = GetFileData();
    return registry ? registry->OpenOutputByName(GetFileName(), mode) : nullptr;
}

std::ofstream* KvFileName::OpenOutputBinary() {
    KvFileData* registry = GetFileData();
    return registry ? registry->OpenOutputBinaryByName(GetFileName()) : nullptr;
}

std::ofstream* KvFileName::OpenOutputText() {
    KvFileData* registry = GetFileData();
    return registry ? registry->OpenOutputTextByName(GetFileName()) : nullptr;
}

// Shared course of the Named opens. The name goes into the text first, because the open callbacks
// take no name and read it from there through GetFileName.
template <typename Stream, typename Open> Stream* KvFileName::OpenNamedVia(const KvString& name, Open open) {
    if (!GetFileData()) {
        return nullptr;
    }
    SetFileName(name);
    Stream* stream = open();
    // Comes after the open, which is what registers a name not seen before; earlier, FindId would
    // have found nothing to attach.
    AttachRecord(name);
    // The text follows the name just opened, also when an older record stays attached.
    if (const KvFileName* path = GetFileData()->GetPathByName(name)) {
        AssignString(*path);
    }
    return stream;
}

std::istream* KvFileName::OpenInputNamed(const KvString& name, std::ios::openmode mode) {
    return OpenNamedVia<std::istream>(name, [&] { return OpenInput(mode); });
}

std::istream* KvFileName::OpenInputBinaryNamed(const KvString& name) {
    return OpenNamedVia<std::istream>(name, [&] { return OpenInputBinary(); });
}

std::istream* KvFileName::OpenInputTextNamed(const KvString& name) {
    return OpenNamedVia<std::istream>(name, [&] { return OpenInputText(); });
}

std::ofstream* KvFileName::OpenOutputNamed(const KvString& name, std::ios::openmode mode) {
    return OpenNamedVia<std::ofstream>(name, [&] { return OpenOutput(mode); });
}

std::ofstream* KvFileName::OpenOutputBinaryNamed(const KvString& name) {
    return OpenNamedVia<std::ofstream>(name, [&] { return OpenOutputBinary(); });
}

std::ofstream* KvFileName::OpenOutputTextNamed(const KvString& name) {
    return OpenNamedVia<std::ofstream>(name, [&] { return OpenOutputText(); });
}

// Closes the file the text names now, which need not be the one whose record is attached.
void KvFileName::Close() {
    if (KvFileData* registry = GetFileData()) {
        registry->CloseByName(GetFileName());
    }
}

bool KvFileName::IsFound() {
    KvFileData* registry = GetFileData();
    return registry && registry->IsResolvedByName(GetFileName());
}

// Gives -1 both without a registry and for a name that was never registered.
int32_t KvFileName::GetId() {
    KvFileData* registry = GetFileData();
    return registry ? registry->FindId(GetFileName()) : -1;
}
