/*
 * Turns the soldiers of the simulation and their shooting records into an HTML table and puts it
 * on disk in place of the previous report. WriteReportAt opens the atomic file, takes the next
 * report number, gathers soldiers and records in two lists that share an index, and hands them to
 * ReportText. ReportText formats rows through the small line and cell helpers, while HtmlText
 * turns the names and status texts into escaped UTF-8. Nothing replaces the old report until the
 * finished text has been written and committed.
 */
#include <cstdio>
#include <ctime>
#include <sstream>
#include <string>
#include <vector>

#include "data/mission/mission_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "platform/files/atomic_file.h"
#include "simulation/oru_sim_controller.h"
#include "state/rules/rules_mgr.h"
#include "ui/screens/mission_stats.h"

namespace {

constexpr const char* kReportEnd = "\r\n";

// Encodes one UTF-16 unit outside the surrogate range, so three bytes are enough. 0xE9 becomes C3
// A9 and 0x20AC becomes E2 82 AC; HtmlText builds the four-byte forms itself.
void ReportUtf8(std::string& out, uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

// Dead wins over wounded, so a soldier with both flags set reads as dead. Without a string table
// the text stays empty and the cell is still written, which keeps the columns aligned.
std::string ReportStatus(const MPPCMissionStats::Soldier& soldier) {
    KvWString text;
    if (const KvStrMgr* strings = GetStrMgr()) {
        strings->GetString(text, soldier.mDead      ? MPPCMissionStats::kStatusDead
                                 : soldier.mWounded ? MPPCMissionStats::kStatusWounded
                                                    : MPPCMissionStats::kStatusUnhurt);
    }
    return MPPCMissionStats::HtmlText(text);
}

// The stream's default form: six significant digits, no trailing zeros.
std::string ReportPercent(uint16_t hits, uint16_t shots) {
    // No shots gives 0 instead of a division by zero. The value is not capped as on the screen: 5
    // hits of 4 shots give 125 here, and 1 of 3 gives 33.3333.
    const float percent = shots > 0 ? static_cast<float>(hits) * 100.0f / static_cast<float>(shots) : 0.0f;
    std::ostringstream out;
    out << percent;
    return out.str();
}

void ReportLine(std::string& out, const std::string& line) {
    out += line;
    out += kReportEnd;
}

void ReportCell(std::string& out, const std::string& value) {
    ReportLine(out, "<TD>" + value + "</TD>");
}

} // namespace

std::string MPPCMissionStats::HtmlText(const KvWString& text) {
    std::string out;
    const char16_t* units = text.Units();
    // A null unit pointer gives an empty result, and the loop ends at the terminating zero.
    for (size_t i = 0; units && units[i] != 0; ++i) {
        const char16_t unit = units[i];
        switch (unit) {
        case u'<':
            out += "&lt;";
            break;
        case u'>':
            out += "&gt;";
            break;
        case u'&':
            out += "&amp;";
            break;
        case u'"':
            out += "&quot;";
            break;
        case u'\'':
            out += "&#39;";
            break;
        default:
            if (unit >= 0xD800 && unit <= 0xDFFF) {
                // Looking one unit ahead stays inside the string: for a high half at the very end
                // this reads the terminator, which fails the range test below and gives a question
                // mark.
                const char16_t next = units[i + 1];
                if (unit < 0xDC00 && next >= 0xDC00 && next <= 0xDFFF) {
                    // Joins ten bits from each half above 0x10000. D83D DE00 gives 0x10000 +
                    // 0xF400 + 0x200 = 0x1F600, written as F0 9F 98 80.
                    const uint32_t code =
                        0x10000u + ((uint32_t{unit} - 0xD800u) << 10) + (uint32_t{next} - 0xDC00u);
                    out += static_cast<char>(0xF0 | (code >> 18));
                    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
                    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
                    out += static_cast<char>(0x80 | (code & 0x3F));
                    // The low half is already used; without this step it would come round again
                    // and add a question mark.
                    ++i;
                } else {
                    // Half a pair names no character.
                    out += '?';
                }
            } else {
                ReportUtf8(out, unit);
            }
            break;
        }
    }
    return out;
}

std::string MPPCMissionStats::ReportDate(std::time_t now) {
    std::tm local{};
    if (!localtime_r(&now, &local)) {
        return "Thu Jan  1 00:00:00 1970\n";
    }
    char text[64];
    // The day is padded with a space, not a zero, which holds the text at 24 characters before the
    // line break. Both failure paths return a fixed date of the same shape.
    if (std::strftime(text, sizeof text, "%a %b %e %H:%M:%S %Y\n", &local) == 0) {
        return "Thu Jan  1 00:00:00 1970\n";
    }
    return text;
}

// Copies the facts out of the live object, so ReportText can run on plain values without a
// simulation.
MPPCMissionStats::Soldier MPPCMissionStats::Describe(ISimHuman& human) {
    Soldier soldier;
    soldier.mObjectId = human.GetControllerId();
    soldier.mHasActorData = human.GetActorData() != nullptr;
    soldier.mName = human.GetDisplayName();
    soldier.mCompany = human.GetCompanyIndex();
    soldier.mDead = human.IsDead();
    soldier.mWounded = human.IsWounded();
    soldier.mDeaths = human.GetDeathCount();
    return soldier;
}

std::string MPPCMissionStats::ReportText(const std::vector<Soldier>& soldiers,
                                         const std::vector<ShooterRecord>& shooting, int32_t reportNumber,
                                         const KvWString& mapName, const std::string& date) {
    std::string out;
    ReportLine(out, "<HTML>");
    ReportLine(out, "<BODY BGCOLOR=\"#BBBBBB\">");
    std::string columns;
    // Fifteen entries, one for each heading and for each cell of a soldier's row; a new column has
    // to be added in all three places.
    for (int i = 0; i < 15; ++i) {
        columns += i == 0 ? "L20" : " L20";
    }
    ReportLine(out, "<TABLE COLSPEC=\"" + columns + "\" BORDER=4 CELLSPACING=2>");
    // The date brings its own line break, so the caption closes on the next line.
    std::string dated = date;
    if (!dated.empty() && dated.back() == '\n') {
        dated.pop_back();
        dated += kReportEnd;
    }
    ReportLine(out, "<CAPTION ALIGN=top>Mission Stats (" + dated + ")</CAPTION>");
    ReportLine(out, "<TR>");
    ReportLine(out, "<TD>Name</TD><TD>Team</TD><TD>Status</TD><TD>Shot Kills</TD><TD>Exp Kills</TD>"
                    "<TD>Gunshots</TD><TD>Exp Shots</TD><TD>Shot Hits</TD><TD>Exp Hits</TD>"
                    "<TD>Shot Hit %</TD><TD>Exp Hit %</TD><TD>Friendly Kills</TD><TD>Deaths</TD>"
                    "<TD>Map #</TD><TD>Map Name</TD>");
    const std::string map = HtmlText(mapName);
    for (size_t i = 0; i < soldiers.size(); ++i) {
        const Soldier& soldier = soldiers[i];
        // Skipping here still advances the index, so the soldiers after this one keep their own
        // shooting records.
        if (!soldier.mHasActorData) {
            continue;
        }
        // A shooting list shorter than the soldier list gives the remaining soldiers empty counts.
        const ShooterRecord record = i < shooting.size() ? shooting[i] : ShooterRecord();
        const OruShooterCounts& gun = record.mGunfire;
        const OruShooterCounts& explosives = record.mExplosives;
        ReportLine(out, "<TR>");
        // The empty line belongs to the row's fixed layout, which the report test compares byte
        // for byte.
        ReportLine(out, "");
        ReportCell(out, HtmlText(soldier.mName));
        ReportCell(out, std::to_string(static_cast<uint32_t>(soldier.mCompany)));
        ReportCell(out, ReportStatus(soldier));
        ReportCell(out, std::to_string(gun.mKills));
        ReportCell(out, std::to_string(explosives.mKills));
        ReportCell(out, std::to_string(gun.mShots));
        ReportCell(out, std::to_string(explosives.mShots));
        ReportCell(out, std::to_string(gun.mHits));
        ReportCell(out, std::to_string(explosives.mHits));
        ReportCell(out, ReportPercent(gun.mHits, gun.mShots));
        ReportCell(out, ReportPercent(explosives.mHits, explosives.mShots));
        ReportCell(out, std::to_string(gun.mFriendlyKills + explosives.mFriendlyKills));
        // The death count leaves out the death a soldier is lying in now: two earlier deaths and
        // dead at the end give 3.
        ReportCell(out, std::to_string(soldier.mDeaths + (soldier.mDead ? 1 : 0)));
        ReportCell(out, std::to_string(reportNumber));
        ReportCell(out, map);
        ReportLine(out, "</TR>");
    }
    ReportLine(out, "</TABLE>");
    ReportLine(out, "</BODY>");
    ReportLine(out, "</HTML>");
    return out;
}

void MPPCMissionStats::WriteReport() {
    WriteReportAt(std::time(nullptr));
}

void MPPCMissionStats::WriteReportAt(std::time_t now) {
    // The file-name class spells the report in lower case.
    const KvFileName fileName(kReportFile);
    PlatAtomicFile file;
    if (!file.Open(fileName.Chars())) {
        KvLog("MPPCMissionStats::WriteReport: could not open ", fileName, ", no report written");
        return;
    }
    // Raised before the text is built because the report carries its own number, so the first one
    // is 1. A write that fails later has still used up its number.
    ++sReportCount;
    KvWString mapName;
    if (MissionFile* mission = gIOruDataMgr->GetCurrentMission()) {
        mapName = gOruRulesMgr && gOruRulesMgr->HasGameType() ? mission->GetMapName() : mission->GetName();
    }
    std::vector<ISimHuman*> humans;
    gIOruSimulationMgr->GetHumans(humans);
    std::vector<Soldier> soldiers;
    std::vector<ShooterRecord> shooting;
    for (ISimHuman* human : humans) {
        soldiers.push_back(Describe(*human));
        ShooterRecord record;
        // A failed lookup resets the record, so the soldier gets zeros and the two lists stay
        // equally long.
        if (!gIOruDataMgr->GetShooterStatistics(soldiers.back().mObjectId, record)) {
            record = ShooterRecord();
        }
        shooting.push_back(record);
    }
    const std::string text = ReportText(soldiers, shooting, sReportCount, mapName, ReportDate(now));
    // A failed write skips the commit, and either failure abandons the new file.
    if (!file.Write(text.data(), text.size()) || !file.Commit()) {
        file.Abandon();
        KvLog("MPPCMissionStats::WriteReport: could not write ", fileName, ", the previous report is kept");
    }
}
