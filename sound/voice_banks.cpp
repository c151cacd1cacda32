/*
 * Spells out the .wav name of every spoken line from short patterns and finds one by voice type,
 * line and variant. The constructor expands the patterns once into ten banks, and after that they
 * are only read. A line's number is its place in its bank, so the order of the pattern lists is
 * part of the interface. The hush is a separate flag shared by the whole program: the console
 * command flips it, but GetLine does not look at it, so whoever picks the voice type has to apply
 * it.
 */
#include "sound/voice_banks.h"

#include <string>

#include "framework/console/console.h"
#include "framework/console/console_command.h"

namespace {

bool gVoiceHushed = false;

// The bank each voice type speaks from: the squad's first six in their own order, then the
// enemies in theirs.
constexpr int32_t kVoiceBankOfType[VoiceBanks::kBankCount] = {2, 0, 1, 5, 3, 4, 6, 7, 8, 9};
// Indexed by bank, not by voice type: type 0 speaks from bank 2 and so gets "tf1".
const char* const kVoiceSpeakerCodes[VoiceBanks::kBankCount] = {"tm1", "tm2", "tf1", "tg1", "tg2",
                                                                "td1", "em1", "em2", "em3", "em4"};

// One line's variants as written: plain names, or "name#a-b" for every number from a to b.
using VoiceVariants = std::vector<std::string>;

// Appends the names in the order written, which fixes the variant numbers. For "tm1",
// "path_end#1-4" becomes tm1_path_end1.wav to tm1_path_end4.wav, both ends included.
void VoiceAddVariants(const char* code, VoiceBanks::LineEntry& entry, const VoiceVariants& variants) {
    for (const std::string& variant : variants) {
        const size_t hash = variant.find('#');
        if (hash == std::string::npos) {
            entry.mVariants.emplace_back((std::string(code) + "_" + variant + ".wav").c_str());
            continue;
        }
        const std::string stem = variant.substr(0, hash);
        // The search starts at the hash so that a dash in the stem is not taken for the one of the
        // range.
        const size_t dash = variant.find('-', hash);
        // A range needs both numbers: std::stoi throws on text that does not begin with one.
        const int first = std::stoi(variant.substr(hash + 1, dash - hash - 1));
        const int last = std::stoi(variant.substr(dash + 1));
        for (int n = first; n <= last; ++n) {
            entry.mVariants.emplace_back(
                (std::string(code) + "_" + stem + std::to_string(n) + ".wav").c_str());
        }
    }
}

std::vector<VoiceVariants> VoiceSquadLines(int32_t bank) {
    std::vector<VoiceVariants> lines = {
        {"orders_generic1", "orders_generic5"},
        {"blocked_water"},
        {"path_end#1-4"},
        {"support_red1"},
        {"support_blue1"},
        {"support_green1"},
        {"roe_hold1", "me_hold2", "roe_hold3", "me_hold4"},
        {"path_new#1-2"},
        {"roe_move1"},
        {"roe_recon1", "roe_recon3", "roe_recon5"},
        {"roe_suppress#1-4"},
        {"roe_spread#1-3"},
        {"roe_close#1-3"},
        {"order_clear#1-3"},
        {"order_open#1-3"},
        {"order_frag#1-2"},
        {"order_flash#1-3"},
        {"response_clear"},
        {"response_grenade"},
        {"order_fail"},
        {"detect_telltale#1-2"},
        {"detect_generic#1-4", "detect_generic#10-13"},
        {"detect_objective1"},
        {"objective_location1"},
        {"objective_generic1"},
        {"objective_demo1"},
        {"expl_first"},
        {"expl_second"},
        {"expl_third"},
        {"detected#1-3"},
        {"underfire_light#1-3"},
        {"underfire_heavy2"},
        {"grenade#1-2"},
        {"suppressed1", "suppressed2", "suppressed10"},
        {"wounded_self#1-3", "wounded_self10"},
        {"wounded_team2", "wounded_team10"},
        {"killed_self#1-3", "killed_self10"},
        {"killed_team#1-6"},
        bank == 0 ? VoiceVariants{"ff_generic1", "ff_generic#3-5"} : VoiceVariants{"ff_generic#1-5"},
        {"ff_friend#1-2"},
        {"ff_neutral1"},
        {"enemy_killed_generic#1-7", "enemy_killed_generic#10-22"},
        {"enemy_killed_all1"},
        {"detect_host#1-3"},
        {"objective_hostage#1-2"},
        {"extr_only#1-2"},
        {"mp_zonecap#1-3"},
        {"mp_basecap#1-3"},
    };
    // These ten pairs stand at 48 to 57 only for the moment; the names have a dash but no hash, so
    // they are later taken as they are.
    for (int k = 1; k <= 10; ++k) {
        lines.push_back({"start" + std::to_string(k) + "-1", "start" + std::to_string(k) + "-2"});
    }
    // Lines 48 to 65 are the first nine starts' halves one by one; 66 keeps its pair together.
    std::vector<VoiceVariants> split(lines.begin(), lines.begin() + 48);
    for (int k = 0; k < 9; ++k) {
        split.push_back({lines[static_cast<size_t>(48 + k)][0]});
        split.push_back({lines[static_cast<size_t>(48 + k)][1]});
    }
    split.push_back(lines[57]);
    split.push_back({});
    split.push_back({"start11-1"});
    split.push_back({"start11-2"});
    return split;
}

// `enemy` counts from 0 for the first enemy bank and indexes the four-entry tables below
// unchecked, so it must be 0 to 3.
std::vector<VoiceVariants> VoiceEnemyLines(int32_t enemy) {
    std::vector<VoiceVariants> lines;
    for (int n = 1; n <= 16; ++n) {
        lines.push_back({"conversation" + std::to_string(n)});
    }
    const char* const coughs[] = {"cough#1-4", "cough#1-9", "cough#1-6", nullptr};
    // The null stands for the fourth enemy, whose coughs skip number 4 and so need two ranges: 3
    // and 6 names, 9 variants in all.
    lines.push_back(coughs[enemy] ? VoiceVariants{coughs[enemy]} : VoiceVariants{"cough#1-3", "cough#5-10"});
    const char* const curses[] = {"curse#1-4", "curse#1-5", "curse#1-3", "curse#1-3"};
    lines.push_back({curses[enemy]});
    lines.push_back({"detect_generic#1-5"});
    lines.push_back({"detect_guard#1-4"});
    lines.push_back({"detect_telltale#1-4"});
    lines.push_back({"grenade#1-4"});
    const char* const hums[] = {"humming#1-5", "humming#1-6", "humming#1-6", "humming#1-9"};
    lines.push_back({hums[enemy]});
    lines.push_back({"killed#1-6"});
    const char* const mutters[] = {"mutter#1-3", "mutter1", "mutter#1-8", "mutter#1-3"};
    lines.push_back({mutters[enemy]});
    const char* const sneezes[] = {"sneeze#1-2", "sneeze#1-2", "sneeze#1-3", "sneeze1"};
    lines.push_back({sneezes[enemy]});
    lines.push_back({"surrender#1-4"});
    lines.push_back({"taunt#1-6"});
    lines.push_back({"whistling#1-5"});
    lines.push_back({"wounded#1-4"});
    return lines;
}

// Ignores its arguments: each call flips the hush, and the result is the state after the flip.
uint8_t VoiceHushCommand(KvConsoleVariable* variable, int32_t argc, const char** argv) {
    (void)variable, (void)argc, (void)argv;
    VoiceBanksSetHushed(!VoiceBanksIsHushed());
    return VoiceBanksIsHushed() ? 1 : 0;
}

} // namespace

VoiceBanks::VoiceBanks() {
    for (int32_t bank = 0; bank < kBankCount; ++bank) {
        const bool enemy = bank >= kFirstEnemyVoice;
        const std::vector<VoiceVariants> lines =
            enemy ? VoiceEnemyLines(bank - kFirstEnemyVoice) : VoiceSquadLines(bank);
        std::vector<LineEntry>& entries = mBanks[static_cast<size_t>(bank)];
        entries.resize(lines.size());
        for (size_t line = 0; line < lines.size(); ++line) {
            VoiceAddVariants(kVoiceSpeakerCodes[bank], entries[line], lines[line]);
            // The squad lines heard where the speaker stands are blocked_water, grenade,
            // wounded_self and killed_self.
            const bool positional =
                enemy || line == 1 || line == 32 || line == kWoundedLine || line == kKilledLine;
            entries[line].mFlat = positional ? 0 : 1;
        }
    }
}

// `flat` is written for every enemy voice, even when the answer is null, and for a squad voice
// once its line number is in range. Otherwise the caller's value stays.
const char* VoiceBanks::GetLine(int32_t line, int32_t voiceType, uint8_t& flat, int32_t variant) const {
    if (voiceType < 0 || voiceType >= kBankCount) {
        return nullptr;
    }
    if (voiceType >= kFirstEnemyVoice) {
        flat = 0;
        // The translation must come before the range check: 34 and 36 lie past an enemy's 30 lines
        // and would be refused.
        if (line == kWoundedLine) {
            line = 29;
        } else if (line == kKilledLine) {
            line = 23;
        }
        if (line < 0 || line >= kEnemyLines) {
            return nullptr;
        }
    } else if (line < 0 || line >= kSquadLines) {
        return nullptr;
    }
    // The table sends squad types to squad banks and enemy types to enemy banks, so the line limit
    // checked by type above also fits the bank.
    const LineEntry& entry =
        mBanks[static_cast<size_t>(kVoiceBankOfType[voiceType])][static_cast<size_t>(line)];
    if (voiceType < kFirstEnemyVoice) {
        flat = entry.mFlat;
    }
    const auto count = static_cast<int32_t>(entry.mVariants.size());
    // Must precede the remainder below, which would divide by zero for an empty line.
    if (count == 0) {
        return nullptr;
    }
    // In C++ a remainder takes the sign of the dividend, hence the second step: of four entries,
    // variant -1 gives -1, then 3, the last one. Variant 7 of two gives 1.
    const int32_t index = ((variant % count) + count) % count;
    // The text belongs to the bank; the caller must not free it or keep it longer than this
    // object.
    return entry.mVariants[static_cast<size_t>(index)].Chars();
}

int32_t VoiceBanks::GetNameCount() const {
    int32_t count = 0;
    for (const std::vector<LineEntry>& bank : mBanks) {
        for (const LineEntry& entry : bank) {
            count += static_cast<int32_t>(entry.mVariants.size());
        }
    }
    return count;
}

bool VoiceBanksIsHushed() {
    return gVoiceHushed;
}

void VoiceBanksSetHushed(bool hushed) {
    gVoiceHushed = hushed;
}

void VoiceBanksRegisterCommand() {
    static bool registered = false;
    if (registered) {
        return;
    }
    // Later calls do nothing at all, not even rebuild the maps of a console created since.
    registered = true;
    // Static, so that the command outlives this call and can still be run from the console.
    static KvConsoleCommand hush("TheHushOfAllVarnels", VoiceHushCommand, 0, false);
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}
