/*
 * Puts the records that the classes write themselves into file order, all through one writer,
 * whose bytes KvUIFileBytes then takes out and returns.
 */
#include "ui/framework/ui_file_writer.h"

#include "foundation/streams/binary_writer.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"

void KvWriteUIChild(KvBinaryWriter& out, const KvComponent& child) {
    out.WriteU8(child.GetUIType());
    child.WriteRecord(out);
}

void KvWriteUIFile(KvBinaryWriter& out, const KvRootContainer& root, const UIColorPalette& palette,
                   uint32_t firstTable) {
    // The order of these four writes is the file's format: moving one would shift what a reader
    // finds behind it.
    palette.WriteBlock(out, firstTable);
    out.WriteU32(root.GetFocusTrackerCount());
    out.WriteU8(root.GetRootByte());
    root.WriteRecord(out);
}

std::vector<uint8_t> KvUIFileBytes(const KvRootContainer& root, const UIColorPalette& palette,
                                   uint32_t firstTable) {
    KvBinaryWriter out;
    KvWriteUIFile(out, root, palette, firstTable);
    return out.Take();
}
