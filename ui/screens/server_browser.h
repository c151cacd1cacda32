#pragma once

#include <array>
#include <cstdint>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

class KvComponent;
class KvContainer;
class KvGameInfo;

// The table of servers of the multiplayer menu: twelve rows of eight columns in "SERVERBOX"
// ("SERVERS0" to "SERVERS11", then "PINGS", "GAMETYPES", "PLAYERS", "PWRD", "PWRDICON", "STATUS"
// and "MOD"), each row filled from one server's answer. An answer comes from whoever answers a
// query on the network: every text of it is cut to the room it has and shows no control
// character before it reaches a cell.
class UIServerBrowser {
public:
    static constexpr int32_t kRows = 12;
    enum Column : uint8_t {
        kServers,
        kPings,
        kGameTypes,
        kPlayers,
        kPasswords,
        kPasswordIcons,
        kStatus,
        kMods,
        kColumns
    };
    static constexpr const char* kColumnNames[kColumns] = {"SERVERS", "PINGS",    "GAMETYPES", "PLAYERS",
                                                           "PWRD",    "PWRDICON", "STATUS",    "MOD"};
    // What the texts of an answer may fill.
    static constexpr int32_t kServerNameLength = 32;
    static constexpr int32_t kModTextLength = 16;
    static constexpr int32_t kModListLength = 256;
    static constexpr int32_t kMessageOfTheDayLength = 128;
    static constexpr int32_t kMapNameLength = 32;
    static constexpr int32_t kGameTypeLength = 32;
    static constexpr int32_t kPlayerNameLength = 15;
    // Palette references of the lock icon: on other rows, and on the selected one.
    static constexpr uint32_t kIconColor = 3;
    static constexpr uint32_t kSelectedIconColor = 4;
    // Table 38: the first lobby mode's name, and the statuses 1 to 4 and of any other.
    static constexpr uint32_t kTextModes = 300;
    static constexpr uint32_t kTextStatusFirst = 510;
    static constexpr uint32_t kTextStatusOther = 514;
    // The information panel's labels.
    static constexpr uint32_t kTextMap = 239;
    static constexpr uint32_t kTextGameType = 241;
    static constexpr uint32_t kTextElapsed = 308;
    static constexpr uint32_t kTextRemaining = 309;

    // The cells of the box; a layout with fewer rows has fewer.
    void Find(KvContainer* serverBox);
    KvComponent* Cell(Column column, int32_t row) const;
    // How many rows the layout has: rows up to the first without a server cell.
    int32_t RowCount() const;
    // The row of a cell of the table, -1 for any other control.
    int32_t RowOf(const KvComponent& control) const;

    // The rows [from, to) emptied and their cells enabled or not; their icons hidden.
    void ClearRows(int32_t from, int32_t to, bool enabled);
    // The row's cells from an answer; `address` (null for none) names the server in its name cell
    // while it has not answered.
    void FillRow(int32_t row, const KvGameInfo* record, const KvString* address);
    // The row's text cells lit and its icon in the chosen colour; every other row's not.
    void LightRow(int32_t row);
    void UnlightRow(int32_t row);

    // A peer's text for the screen: at most `length` characters, each control character a '?'.
    static KvWString PeerText(const KvString& text, int32_t length);
    // The mod names of a list of paths: what follows each "\mods\" up to the next ';', joined by
    // ", ", the whole cut to 16 characters.
    static KvWString ModNames(const KvString& paths);
    // Whole seconds of a peer's time; nothing that is no time counts as 0.
    static int32_t WholeSeconds(float seconds);
    // "--:--:--" for none, else "%d:%02d:%02d" with hours, "%02d:%02d" without.
    static KvWString ElapsedText(int32_t seconds);
    static KvWString RemainingText(int32_t limit, int32_t elapsed);
    static KvWString Text(uint32_t entry);

private:
    std::array<std::array<KvComponent*, kRows>, kColumns> mCells{};
};
