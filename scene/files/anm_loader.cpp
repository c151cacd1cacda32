/*
 * Loads animation records from a mapped file into the nodes of an existing tree. Load finds and
 * maps the file, and Parse checks the header, then matches each record's tag to a node and lets
 * that node read the body. Records are applied as they are read, so the first one that fails ends
 * the load without undoing earlier ones.
 */
#include "scene/files/anm_loader.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "render/models/chunk.h"
#include "scene/objects/node.h"

namespace {

const char* AnmText(const KvString& s) {
    return s.Chars() ? s.Chars() : "";
}

} // namespace

bool ANMLoader::Load(const KvFileName& fileName, KvNode* node) {
    KvFileName path(fileName);
    path.Find();
    if (!path.IsFound() || !path.Exists()) {
        return false;
    }
    KvMappedFile file;
    const uint8_t* data = file.Open(path.Chars(), false);
    if (!data) {
        return false;
    }
    const std::string source(AnmText(path));
    KvBinaryReader in(data, file.GetSize(), source);
    const bool loaded = Parse(in, path, node);
    // Closed only after Parse has returned, because the reader works on the mapped bytes.
    file.Close();
    if (KvFileData* registry = GetFileData()) {
        registry->CloseByName(fileName.GetFileName());
    }
    return loaded;
}

bool ANMLoader::Parse(KvBinaryReader& in, const KvString& path, KvNode* node) {
    KvString text;
    ReadKvString(in, text);
    mHeaderValue1 = in.ReadU32();
    mHeaderValue2 = in.ReadU32();
    // Both header values are already stored by now, so a rejected file overwrites them too.
    if (!in.Ok() || !text.Contains("BeginANM")) {
        KvLog("ANMLoader: file [", AnmText(path), "] is not a valid ANM.");
        return false;
    }
    if (!node) {
        return false;
    }
    const uint32_t count = in.ReadU32();
    // A record is at least a chunk header: id, size and an empty tag.
    if (!in.CheckCount(count, 12, kMaxRecords)) {
        in.ReportDamage("ANMLoader record count");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t size = 0;
        uint32_t id = 0;
        uint32_t version = 0;
        KvString tag;
        // Taken before the header is read, so that the logged offset points at the start of the
        // record.
        const size_t at = in.Position();
        if (!ReadChunkHeader(in, size, id, tag, version)) {
            in.ReportDamage("ANMLoader record");
            return false;
        }
        KvNode* target = node->FindNodeByName(tag);
        if (!target) {
            KvLog("ANMLoader: Couldn't find animation node [", AnmText(tag), "]");
            return false;
        }
        // A node that is not animated has no reader of the body, and the body no length.
        if (!target->ReadAnimationRecord(in, version)) {
            // The reader's state tells the two failures apart: still good means the node refused
            // the record, otherwise the data itself was damaged.
            if (in.Ok()) {
                KvLog("ANMLoader: node [", AnmText(target->mName), "] is not animated, in [", AnmText(path),
                      "] at offset ", at);
            } else {
                in.ReportDamage("ANMLoader animation");
            }
            return false;
        }
    }
    node->UpdateWorld();
    return true;
}
