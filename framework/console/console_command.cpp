/*
 * Constructing a record registers it at once, and isType alone decides whether it joins the types
 * or the commands.
 */
#include "framework/console/console_command.h"

#include "framework/console/console.h"

KvConsoleCommand::KvConsoleCommand(const char* name, KvConsoleHandler handler, uint32_t accessFlags,
                                   bool isType)
    : mName(name), mHandler(handler), mAccessFlags(accessFlags) {
    if (isType) {
        KvConsole::AddType(this);
    } else {
        KvConsole::AddCommand(this);
    }
}
