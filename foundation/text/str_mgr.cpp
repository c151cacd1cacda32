/*
 * Holds the game's texts in two stores: tables reached by a packed number, and a map reached by
 * key. Binary files are parsed into temporary containers and moved into the stores after the whole
 * file has read well, while text files go line by line straight into the map. Lookups fill the
 * caller's string and return it, with a placeholder when the text is missing. The manager owns its
 * tables through raw pointers, so the destructor and ReloadBinary delete them by hand.
 */
#include "foundation/text/str_mgr.h"

#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/string_table.h"
#include "foundation/text/wide_string_tokenizer.h"
#include "platform/files/path.h"
#include "platform/files/read_file.h"

namespace {

KvStrMgr* gStrMgr = nullptr;

void StrLogCannotOpen(const char* fileName) {
    KvLog("ERROR: cannot open ", PlatHostPath(fileName), " for read.");
}

} // namespace

KvStrMgr* GetStrMgr() {
    return gStrMgr;
}

// Calling this again keeps the existing manager and the texts it has loaded.
void CreateStrMgr() {
    if (!gStrMgr) {
        gStrMgr = new KvStrMgr;
    }
}

void DestroyStrMgr() {
    delete gStrMgr;
    gStrMgr = nullptr;
}

KvStrMgr::~KvStrMgr() {
    for (KvStringTable* table : mTables) {
        delete table;
    }
    mTables.SetSize(0);
}

int32_t KvStrMgr::Initialize() {
    mInitialized = 1;
    return 0;
}

KvStringTable* KvStrMgr::GetTable(int32_t i) const {
    return i >= 0 && i < mTables.GetCount() ? mTables[i] : nullptr;
}

KvWString& KvStrMgr::GetString(KvWString& out, uint32_t id) const {
    // The top 12 bits pick the table, so the index is at most 4095 and the cast cannot turn
    // negative. Id 0x00100002 is table 1, entry 2. The whole id is passed on, and the table takes
    // its own entry bits.
    if (KvStringTable* table = GetTable(static_cast<int32_t>(id >> 20))) {
        return table->GetString(out, id);
    }
    out = KvWString("NULL table=") + KvWString::FromInt(static_cast<int32_t>(id >> 20)) +
          ", idx=" + KvWString::FromInt(static_cast<int32_t>(id & KvStringTable::kEntryMask));
    return out;
}

KvWString& KvStrMgr::FormatString(KvWString& out, uint32_t id, const char16_t* a0, const char16_t* a1,
                                  const char16_t* a2, const char16_t* a3, const char16_t* a4,
                                  const char16_t* a5, const char16_t* a6, const char16_t* a7,
                                  const char16_t* a8, const char16_t* a9) const {
    const char16_t* const args[10] = {a0, a1, a2, a3, a4, a5, a6, a7, a8, a9};
    if (KvStringTable* table = GetTable(static_cast<int32_t>(id >> 20))) {
        return table->FormatString(out, id, args);
    }
    // There is no table here, so this call gives the same "NULL table=" placeholder as a plain
    // lookup.
    return GetString(out, id);
}

bool KvStrMgr::HasString(uint32_t id) const {
    KvStringTable* table = GetTable(static_cast<int32_t>(id >> 20));
    return table && table->HasEntry(id);
}

KvWString& KvStrMgr::FindKey(KvWString& out, const char* key) const {
    // A null key is looked up as the empty text.
    const KvWString packed(key ? key : "");
    auto it = mKeys.find(packed);
    if (it != mKeys.end()) {
        out = it->second;
    } else {
        out = KvWString("!find key [") + packed + "]";
    }
    return out;
}

bool KvStrMgr::HasKey(const char* key) const {
    return mKeys.count(KvWString(key ? key : "")) != 0;
}

// On failure the two output containers may already hold part of the file. The callers drop them in
// that case, and the unique pointers free the tables read so far.
bool KvStrMgr::ParseBinary(const char* fileName, std::vector<std::unique_ptr<KvStringTable>>& tables,
                           std::vector<std::pair<KvWString, KvWString>>& keys) {
    KvMappedFile file;
    if (!fileName || !file.Open(fileName, false)) {
        StrLogCannotOpen(fileName ? fileName : "");
        return false;
    }
    KvBinaryReader in(file.GetView(), file.GetSize(), fileName);
    const int32_t tableCount = in.ReadI32();
    // A table takes at least its two counts.
    if (tableCount < 0 || !in.CheckCount(static_cast<uint64_t>(tableCount), 8, kMaxTables)) {
        in.SetFailed();
    }
    // The loop goes by the reader's state instead of the result of Read, so a failure inside a
    // table ends it at the next test.
    for (int32_t t = 0; in.Ok() && t < tableCount; ++t) {
        tables.push_back(std::make_unique<KvStringTable>());
        tables.back()->Read(in);
    }
    const int32_t keyCount = in.Ok() ? in.ReadI32() : 0;
    // A key and its text take at least their two 4-byte lengths, hence 8.
    if (in.Ok() && (keyCount < 0 || !in.CheckCount(static_cast<uint64_t>(keyCount), 8, kMaxKeys))) {
        in.SetFailed();
    }
    for (int32_t k = 0; in.Ok() && k < keyCount; ++k) {
        KvWString key, text;
        ReadKvWString(in, key);
        ReadKvWString(in, text);
        keys.emplace_back(key, text);
    }
    if (in.Failed()) {
        in.ReportDamage("string table file");
        return false;
    }
    return true;
}

bool KvStrMgr::LoadBinary(const char* fileName) {
    // Parsed whole before anything is kept, so a damaged file leaves the texts as they were.
    std::vector<std::unique_ptr<KvStringTable>> tables;
    std::vector<std::pair<KvWString, KvWString>> keys;
    if (!ParseBinary(fileName, tables, keys)) {
        return false;
    }
    // Tables are appended, so their ids depend on load order: with two tables held, the new file's
    // first table gets index 2.
    for (auto& table : tables) {
        mTables.Add(table.release());
    }
    for (auto& [key, text] : keys) {
        // emplace leaves an existing key alone, so the first text wins, both within a file and
        // across loads.
        mKeys.emplace(key, text);
    }
    return true;
}

bool KvStrMgr::ReloadBinary(const char* fileName) {
    std::vector<std::unique_ptr<KvStringTable>> tables;
    std::vector<std::pair<KvWString, KvWString>> keys;
    if (!ParseBinary(fileName, tables, keys)) {
        return false;
    }
    // The new file has parsed by now, so the old texts can go. Pointers obtained earlier from
    // GetTable dangle from here on, table indexes restart at 0, and keys that came from LoadText
    // are dropped as well.
    for (KvStringTable* table : mTables) {
        delete table;
    }
    mTables.SetSize(0);
    mKeys.clear();
    for (auto& table : tables) {
        mTables.Add(table.release());
    }
    for (auto& [key, text] : keys) {
        mKeys.emplace(key, text);
    }
    return true;
}

// The order of fields has to match ParseBinary and the table's own Read. Repeated keys are written
// as given; it is the loader that keeps the first.
void KvStrMgr::WriteBinary(KvBinaryWriter& out, const std::vector<TableSource>& tables,
                           const std::vector<std::pair<KvWString, KvWString>>& keys) {
    out.WriteI32(static_cast<int32_t>(tables.size()));
    for (const TableSource& table : tables) {
        out.WriteI32(static_cast<int32_t>(table.mEntries.size()));
        for (const auto& [text, value] : table.mEntries) {
            WriteKvWString(out, text);
            out.WriteU16(value);
        }
        out.WriteI32(static_cast<int32_t>(table.mExtraStrings.size()));
        for (const KvWString& extra : table.mExtraStrings) {
            WriteKvWString(out, extra);
        }
    }
    out.WriteI32(static_cast<int32_t>(keys.size()));
    for (const auto& [key, text] : keys) {
        WriteKvWString(out, key);
        WriteKvWString(out, text);
    }
}

bool KvStrMgr::LoadText(const char* fileName) {
    std::string contents;
    // A null name counts as missing, which keeps it away from the log call below that uses
    // fileName directly.
    const PlatReadOpen outcome =
        fileName ? PlatReadFileText(fileName, kPlatMaxTextFileBytes, contents) : PlatReadOpen::kMissing;
    if (outcome != PlatReadOpen::kOpened) {
        if (outcome != PlatReadOpen::kMissing) {
            KvLog("KvStrMgr: ", PlatHostPath(fileName), " ", PlatReadOpenText(outcome));
        }
        StrLogCannotOpen(fileName ? fileName : "");
        return false;
    }
    std::istringstream in(std::move(contents));
    char line[2048];
    for (;;) {
        // A last line without a newline sets the end flag but does not fail, so it is still
        // handled and the eof test below ends the loop. An empty remainder fails at once.
        in.getline(line, sizeof line);
        // A line too long for the buffer fails the stream: the reading stops there.
        if (in.fail()) {
            break;
        }
        KvWStringTokenizer tok = KvWStringTokenizer::KvWStringTokenizerDefault(KvWString(line));
        if (tok.HasMoreTokens()) {
            KvWString key, text;
            tok.NextToken(key);
            // Units may give null, so the pointer is tested first. The comment test looks at the
            // first word, so "//HIDDEN text" is skipped too.
            const char16_t* k = key.Units();
            const bool comment = k && k[0] == u'/' && k[1] == u'/';
            if (!comment && tok.HasMoreTokens()) {
                tok.NextToken(text);
                // Unlike the binary load, a later text replaces the earlier one, including one
                // that came from a binary file.
                mKeys.insert_or_assign(key, text);
            }
        }
        if (in.eof()) {
            break;
        }
    }
    // Reaching this point counts as success even if an overlong line cut the reading short; the
    // lines before it are kept.
    return true;
}
