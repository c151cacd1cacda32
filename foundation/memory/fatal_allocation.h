#pragma once

// The end of the program when a small structural allocation fails (a list node, a shared
// layer): going on would leave a half-linked structure behind. Logs "<origin>: out of memory"
// and aborts, which writes the crash report.
[[noreturn]] void KvFatalOutOfMemory(const char* origin);
