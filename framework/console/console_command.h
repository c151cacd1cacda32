#pragma once

#include <cstdint>

class KvConsoleVariable;

// Called with the variable record (types) or null (commands), the argument count and the
// arguments; argument 0 is the name as typed. The arguments live only for the call.
using KvConsoleHandler = uint8_t (*)(KvConsoleVariable* variable, int32_t argc, const char** argv);

// Static registration record of a console command or variable type, defined at file scope so the
// console knows it before main runs. The console keeps a pointer to it: it must live for the whole
// process and is never copied.
class KvConsoleCommand {
public:
    KvConsoleCommand(const char* name, KvConsoleHandler handler, uint32_t accessFlags, bool isType);
    KvConsoleCommand(const KvConsoleCommand&) = delete;
    KvConsoleCommand& operator=(const KvConsoleCommand&) = delete;

    const char* GetName() const { return mName; }
    KvConsoleHandler GetHandler() const { return mHandler; }
    uint32_t GetAccessFlags() const { return mAccessFlags; }

private:
    const char* mName;
    KvConsoleHandler mHandler;
    uint32_t mAccessFlags;
};
