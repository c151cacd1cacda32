/*
 * Records a console variable and registers it with the console, looking up its type at once only
 * if a console already exists.
 */
#include "framework/console/console_variable.h"

#include "framework/console/console.h"

KvConsoleVariable::KvConsoleVariable(const char* name, void* address, const char* typeName,
                                     uint32_t accessFlags)
    : mName(name), mTypeName(typeName), mAddress(address), mAccessFlags(accessFlags) {
    if (KvConsole* console = KvConsole::Get()) {
        mType = console->FindType(typeName);
    }
    KvConsole::AddVariable(this);
}
