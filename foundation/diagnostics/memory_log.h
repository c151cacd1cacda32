#pragma once

#include <sstream>
#include <string_view>

// "memory.log": with "memdump" on the command line, start-up steps and pool growths each write
// one line, "text = bytes", with the bytes of address space the process uses at that moment.
// Without it nothing is written and the file is never created.

// Makes the memory-dump flag reachable; start-up calls it when it meets "memdump" and then turns
// the flag on with SetMemoryDumpFlag.
void InitMemoryDumpFlag();
void SetMemoryDumpFlag(bool on);
// True once the flag is reachable and on.
bool IsMemoryDumpOn();

// Opens "memory.log" in the current folder on the first call (truncating it); every call points
// the log at that stream.
void InitMemoryLog();

// Ends memory logging: closes the file and turns the flag off. A later InitMemoryLog starts a
// new file.
void CloseMemoryLog();

// Writes one line: the text, " = ", the bytes in use, a newline, and flushes. Does nothing
// while the flag is off.
void WriteMemoryLogLine(std::string_view text);

// The parts are joined into the line's text; nothing is built while the flag is off.
template <typename... Parts> void KvMemoryLog(const Parts&... parts) {
    if (!IsMemoryDumpOn()) {
        return;
    }
    std::ostringstream text;
    (text << ... << parts);
    WriteMemoryLogLine(text.view());
}
