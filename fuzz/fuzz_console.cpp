/*
 * Binds five console variables to four file-scope values, and each call rebuilds the console
 * singleton and resets those values, so settings left by earlier lines do not carry over.
 */
#include "fuzz/fuzz_console.h"

#include "foundation/strings/string.h"
#include "framework/console/console_variable.h"

namespace {

int32_t sFzInt = 0;
float sFzFloat = 0.0f;
bool sFzBool = false;
KvString sFzName;
KvConsoleVariable sFzIntVariable("FzInt", &sFzInt, "int", 0);
KvConsoleVariable sFzFloatVariable("FzFloat", &sFzFloat, "float", 0);
KvConsoleVariable sFzBoolVariable("FzBool", &sFzBool, "bool", 0);
KvConsoleVariable sFzNameVariable("FzName", &sFzName, "KvConsoleString", 0);
// Shares its storage with FzInt, so resetting sFzInt covers both names.
KvConsoleVariable sFzLockedVariable("FzLocked", &sFzInt, "int", 1);

} // namespace

KvConsole* FzFreshConsole() {
    KvConsole::Destroy();
    KvConsole::Create();
    KvConsole* console = KvConsole::Get();
    console->BuildMaps();
    console->SetAccessMask(1);
    sFzInt = 0;
    sFzFloat = 0.0f;
    sFzBool = false;
    sFzName = KvString();
    return console;
}
