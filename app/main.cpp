#include "foundation/diagnostics/log_stream.h"

int main() {
    CreateLogStream();
    GetLogStream()->OpenFile("Game.log");
    KvLog("Tessaryne: started");
    KvLog("Tessaryne: stopped");
    DestroyLogStream();
    return 0;
}
