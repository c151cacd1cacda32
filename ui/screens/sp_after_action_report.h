#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"
#include "framework/interfaces/data_records.h"

// One soldier as the single-player report lists him.
struct SPReportSoldier {
    KvString mName;
    int32_t mCompany = 0;
    KvWString mStatus;
    ShooterRecord mShooting;
};

// The page the debriefing leaves in the game's folder for the player: every soldier of the
// mission with his side, his state and his shooting. Nothing reads it back, so it is built whole
// in memory and put in place in one step; lines end in carriage return and line feed, texts are
// UTF-8 with the characters HTML gives a meaning escaped.
class SPAfterActionReport {
public:
    static constexpr const char* kFileName = "spmissionstats.htm";

    static std::string Text(const std::vector<SPReportSoldier>& soldiers, const KvWString& missionName,
                            const std::string& date);
    // The calendar line of the local time, weekday first, with its own line break.
    static std::string Date(std::time_t now);
    // Six significant digits, no trailing zeros: 1 of 3 is "33.3333", none of none "0".
    static std::string HitPercent(uint16_t hits, uint16_t shots);
    static std::string Html(const KvWString& text);
    // A byte text: UTF-8 stays as it is, any other byte above 127 is taken as Latin-1.
    static std::string Html(const KvString& text);
    // Replaces the report in the folder (a game path); false, with one log line, when the file
    // cannot be written, and the report there before stays.
    static bool Write(const std::string& folder, const std::string& text);
};
