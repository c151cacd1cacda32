#pragma once

#include <cstdint>

class KvConsoleCommand;

// Static registration record of a console variable: the console reads and sets the variable at
// `address` through the handler of the type named `typeName` ("int", "float", "bool",
// "KvConsoleString" or a type registered elsewhere). Lives for the whole process.
class KvConsoleVariable {
public:
    KvConsoleVariable(const char* name, void* address, const char* typeName, uint32_t accessFlags);
    KvConsoleVariable(const KvConsoleVariable&) = delete;
    KvConsoleVariable& operator=(const KvConsoleVariable&) = delete;

    const char* GetName() const { return mName; }
    const char* GetTypeName() const { return mTypeName; }
    void* GetAddress() const { return mAddress; }
    uint32_t GetAccessFlags() const { return mAccessFlags; }
    // Null until the type has been found; types register in any order, so this resolves late.
    const KvConsoleCommand* GetType() const { return mType; }
    void SetType(const KvConsoleCommand* type) { mType = type; }

private:
    const char* mName;
    const char* mTypeName;
    void* mAddress;
    uint32_t mAccessFlags;
    const KvConsoleCommand* mType = nullptr;
};
