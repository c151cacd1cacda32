/*
 * Writes lines to "memory.log" that pair a text with the address space in use. Two things gate a
 * line: the flag pointer must be set and the flag itself on. The stream is owned by a
 * function-local static, and a plain pointer to it is what the writer uses.
 */
#include "foundation/diagnostics/memory_log.h"

#include <fstream>
#include <memory>

#include "platform/system/system_info.h"

namespace {

bool gMemoryDumpByte = false;
bool* gMemoryDumpFlag = nullptr;
std::ofstream* gMemoryLogStream = nullptr;

std::unique_ptr<std::ofstream>& MemoryLogStorage() {
    // Lives until exit, so lines written by late destructors still land.
    static std::unique_ptr<std::ofstream> storage;
    return storage;
}

} // namespace

void InitMemoryDumpFlag() {
    gMemoryDumpFlag = &gMemoryDumpByte;
}

void SetMemoryDumpFlag(bool on) {
    if (gMemoryDumpFlag) {
        *gMemoryDumpFlag = on;
    }
}

bool IsMemoryDumpOn() {
    return gMemoryDumpFlag && *gMemoryDumpFlag;
}

void InitMemoryLog() {
    std::unique_ptr<std::ofstream>& storage = MemoryLogStorage();
    if (!storage) {
        // A file that cannot be created leaves the stream failed: later lines simply vanish.
        storage = std::make_unique<std::ofstream>("memory.log", std::ios::out | std::ios::trunc);
    }
    gMemoryLogStream = storage.get();
}

void CloseMemoryLog() {
    gMemoryLogStream = nullptr;
    MemoryLogStorage().reset();
    gMemoryDumpByte = false;
    gMemoryDumpFlag = nullptr;
}

void WriteMemoryLogLine(std::string_view text) {
    if (!IsMemoryDumpOn()) {
        return;
    }
    // Read before the stream may be opened below, so the first line's figure leaves out what
    // opening it takes.
    uint64_t inUse = PlatGetVirtualMemoryInUse();
    // Opened on the first line let through, so no file appears before that.
    if (!gMemoryLogStream) {
        InitMemoryLog();
    }
    *gMemoryLogStream << text << " = " << inUse << '\n';
    gMemoryLogStream->flush();
}
