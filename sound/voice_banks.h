#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "foundation/strings/string.h"

// The file names of every spoken line: ten banks, one per speaker, each a fixed run of lines
// whose variants a sender picks by number. Squad voices (types 0 to 5) have 70 lines, most of
// them heard inside the listener's head; enemy voices (6 to 9) 30, all heard where the speaker
// stands.
class VoiceBanks {
public:
    static constexpr int32_t kBankCount = 10;
    static constexpr int32_t kSquadLines = 70;
    static constexpr int32_t kEnemyLines = 30;
    static constexpr int32_t kFirstEnemyVoice = 6;
    // Squad lines an enemy says in his own words.
    static constexpr int32_t kWoundedLine = 34;
    static constexpr int32_t kKilledLine = 36;

    struct LineEntry {
        std::vector<KvString> mVariants;
        uint8_t mFlat = 1;
    };

    VoiceBanks();

    // The file of variant `variant` of the line in the bank of the voice type, null when the
    // bank has no such line. `flat` tells whether it is heard inside the listener's head. Any
    // variant number, negative ones too, folds onto the line's entries.
    const char* GetLine(int32_t line, int32_t voiceType, uint8_t& flat, int32_t variant) const;

    // Every name the banks hold.
    int32_t GetNameCount() const;
    const std::vector<LineEntry>& GetBank(int32_t bank) const { return mBanks[static_cast<size_t>(bank)]; }

private:
    std::array<std::vector<LineEntry>, kBankCount> mBanks;
};

// The console's hush: the first three squad voices give way to the other three.
bool VoiceBanksIsHushed();
void VoiceBanksSetHushed(bool hushed);
// Registers "TheHushOfAllVarnels" with the console once.
void VoiceBanksRegisterCommand();
