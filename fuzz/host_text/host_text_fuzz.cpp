// A host text as a player types it, the command line gives it ("-client") or the options file
// keeps it: split into host and port, then listed, found, selected and removed in a fresh game
// information manager. The host is the text before the first colon; a port is taken only as a
// decimal number from 1 to 65535; a listed host's stored text reads back to the same host and
// game port. The text stops at an embedded zero byte, as a C string does.
#include <cstdlib>
#include <cstring>
#include <string>

#include "fuzz/fuzz_support.h"
#include "net/game/game_info_mgr.h"

namespace {

std::string FzHostText(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

bool FzHostAllDigits(const char* text) {
    if (!*text) {
        return false;
    }
    for (; *text; ++text) {
        if (*text < '0' || *text > '9') {
            return false;
        }
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    const std::string input(FzText(data, size));
    const char* text = input.c_str();
    KvString host;
    uint16_t port = 0;
    const bool parsed = KvGameInfoMgr::ParseHostText(text, host, port);
    const char* colon = std::strchr(text, ':');
    FzCheck(FzHostText(host) ==
                (colon ? std::string(text, static_cast<size_t>(colon - text)) : std::string(text)),
            "the host is the text before the first colon");
    if (!colon) {
        FzCheck(parsed && port == KvGameInfoMgr::kNoPort, "a text without a colon names no port");
    } else {
        const char* digits = colon + 1;
        // Leading zeros still spell a port; the value is what counts.
        const bool number = FzHostAllDigits(digits);
        const char* significant = digits;
        while (*significant == '0') {
            ++significant;
        }
        const unsigned long value =
            number && std::strlen(significant) <= 5 ? std::strtoul(significant, nullptr, 10) : 0;
        const bool valid = value >= 1 && value <= 65535;
        FzCheck(parsed == valid, "a port is a decimal number from 1 to 65535");
        FzCheck(parsed ? port == value : port == KvGameInfoMgr::kNoPort, "a refused port is no port");
    }

    KvGameInfoMgr info;
    const int32_t index = info.AddManualHost(text, KvString("typed"));
    if (host.IsEmpty()) {
        FzCheck(index == -1 && info.GetHostCount(true) == 0, "a text without a host lists nothing");
        FzCheck(!info.SelectHost(text), "a text without a host selects nothing");
        return 0;
    }
    FzCheck(index == 0 && info.GetHostCount(true) == 1, "a host is listed");
    const uint16_t gamePort = port == KvGameInfoMgr::kNoPort ? KvGameInfoMgr::kDefaultGamePort : port;
    FzCheck(info.GetHost(0, true)->mAddresses.mGameAddress.GetPort() == gamePort, "the listed game port");
    const KvString stored = info.GetManualHostText(0);
    KvString storedHost;
    uint16_t storedPort = 0;
    FzCheck(KvGameInfoMgr::ParseHostText(stored.Chars(), storedHost, storedPort),
            "a stored host text parses");
    FzCheck(FzHostText(storedHost) == FzHostText(host), "a stored host text keeps its host");
    FzCheck((storedPort == KvGameInfoMgr::kNoPort ? KvGameInfoMgr::kDefaultGamePort : storedPort) == gamePort,
            "a stored host text keeps its game port");
    int32_t found = -1;
    FzCheck(info.FindHost(text, found, true) && found == 0, "a listed host is found by its text");
    FzCheck(info.SelectHost(text), "a listed host is selected");
    FzCheck(info.GetLastHost().mGameAddress.GetPort() == gamePort, "the selected game port");
    FzCheck(info.RemoveManualHost(text) == 0 && info.GetHostCount(true) == 0, "a listed host is removed");
    return 0;
}
