#pragma once

#include <cstdint>
#include <vector>

class KvBinaryWriter;
class KvComponent;
class KvRootContainer;
class UIColorPalette;

// Writes UI files, the inverse of their readers: the project's tools make the sample interface
// with it, and the tests and fuzz seeds their files. Each class writes its own record
// (KvComponent::WriteRecord); these put the records together.

// A child record: the child's UI type byte, then its record.
void KvWriteUIChild(KvBinaryWriter& out, const KvComponent& child);
// A whole file: the palette block of the palette's tables from `firstTable` on, the root's
// focus-tracker count, its root byte and its record (which carries no type byte).
void KvWriteUIFile(KvBinaryWriter& out, const KvRootContainer& root, const UIColorPalette& palette,
                   uint32_t firstTable = 0);
std::vector<uint8_t> KvUIFileBytes(const KvRootContainer& root, const UIColorPalette& palette,
                                   uint32_t firstTable = 0);
