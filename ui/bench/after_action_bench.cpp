// A showing of the single-player debriefing after a mission of 12 soldiers: its evaluation, the
// result panel, the fire team's three rows and the report put in place in the game's folder. The
// report goes through the atomic file, which flushes it to the disk before it takes the old
// one's place, so that a crash or a full disk keeps the previous page; that flush alone costs a
// hundred times the page's text. The yardstick therefore writes the same bytes the same way: the
// page formatted plainly into memory, then put in place through the same atomic file. Both are
// timed on the wall clock, as the flush waits for the disk and uses little of the processor.
//   BM_ShowDebriefingOf12 / BM_PlainReportWrittenOf12   the target, within 2
// Beside them, to tell where the time of a showing goes: the plain text alone in memory, the
// report's own text alone, and the atomic write alone. The game's folder is made under TMPDIR: on
// a disk the flush's wait swamps both sides of the ratio; TMPDIR=/dev/shm, a folder in memory,
// leaves the work of the showing and of the yardstick to compare.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "data/mission/mission_file.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "platform/files/atomic_file.h"
#include "platform/files/path.h"
#include "state/game_state_mgr.h"
#include "state/rules/rules_mgr.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/ui/after_action_soldier.h"
#include "tools/sample_ui/sample_ui.h"
#include "ui/framework/color_palette.h"
#include "ui/framework/root_container.h"
#include "ui/screens/sp_after_action.h"
#include "ui/screens/sp_after_action_report.h"

namespace {

constexpr int32_t kSoldiers = 12;

class BenchAfterActionData final : public OruDefaultDataMgr {
public:
    MissionFile* GetCurrentMission() override { return &mMission; }
    bool GetShooterStatistics(int32_t objectId, ShooterRecord& out) const override {
        if (objectId < 0 || objectId >= kSoldiers) {
            return false;
        }
        out = mShooting[objectId];
        return true;
    }
    MissionFile mMission;
    ShooterRecord mShooting[kSoldiers];
};

class BenchAfterActionSim final : public OruDefaultSimulationMgr {
public:
    void GetHumans(std::vector<ISimHuman*>& out) const override {
        for (const auto& soldier : mSoldiers) {
            out.push_back(soldier.get());
        }
    }
    ISimHuman* GetHuman(int32_t objectId) const override {
        return objectId >= 0 && objectId < kSoldiers ? mSoldiers[objectId].get() : nullptr;
    }
    IOruRulesSoldier* GetSimHumanOrVehicle(int32_t objectId) const override {
        return objectId >= 0 && objectId < kSoldiers ? &mSoldiers[objectId]->mPlace : nullptr;
    }
    std::vector<std::unique_ptr<TsAfterActionSoldier>> mSoldiers;
};

// Twelve soldiers, each with his own shooting, the first three the player's fire team; the
// sample debriefing with the sample texts; the game's folders in a folder of their own.
struct BenchDebriefing {
    BenchDebriefing() {
        gIOruDataMgr = &data;
        gIOruSimulationMgr = &sim;
        gOruRulesMgr = &rules;
        gKvGameStateMgr = &state;
        state.CreateDirectories();
        state.GetDirectories()->SetRoot(KvString(PlatGamePath(folder.Path()).c_str()));
        data.mMission.mName = "Training Yard";
        std::vector<int32_t> team;
        for (int32_t i = 0; i < kSoldiers; ++i) {
            sim.mSoldiers.push_back(
                std::make_unique<TsAfterActionSoldier>(i, ("Soldier " + std::to_string(i)).c_str()));
            sim.mSoldiers.back()->mWounded = i % 4 == 1;
            sim.mSoldiers.back()->mDead = i % 5 == 2;
            data.mShooting[i].mGunfire = {static_cast<uint16_t>(10 + 7 * i), static_cast<uint16_t>(3 + i),
                                          static_cast<uint16_t>(i % 3), 0};
            data.mShooting[i].mExplosives = {static_cast<uint16_t>(i % 2), static_cast<uint16_t>(i % 2), 0,
                                             0};
            if (i < 3) {
                team.push_back(i);
            }
        }
        placed = TsPlaceLocalFireTeam(rules, team);
        for (const auto& [name, bytes] : SampleStringFiles()) {
            if (name == "strings.res") {
                folder.Write(name, std::string(bytes.begin(), bytes.end()));
            }
        }
        CreateStrMgr();
        GetStrMgr()->LoadBinary(folder.File("strings.res").c_str());
        root.SetStateWord(0x93);
        root.SetName(KvWString("ROOT"));
        root.SetSize(640, 480);
        root.CreateFocusTrackers(1);
        SampleAfterActionScreen(root, palette);
        screen = dynamic_cast<SPAfterAction*>(root.FindChildA("AFTER_ACTION"));
        if (screen) {
            screen->Initialize();
            root.Initialize();
            screen->CreateGraphics();
        }
        for (int32_t i = 0; i < kSoldiers; ++i) {
            SPReportSoldier soldier;
            soldier.mName = sim.mSoldiers[i]->GetControllerName();
            soldier.mCompany = sim.mSoldiers[i]->GetCompanyIndex();
            soldier.mStatus = KvWString("Ready");
            soldier.mShooting = data.mShooting[i];
            report.push_back(soldier);
        }
    }
    ~BenchDebriefing() {
        DestroyStrMgr();
        gKvGameStateMgr = nullptr;
        gOruRulesMgr = nullptr;
        gIOruSimulationMgr = &OruDefaultSimulationMgr::Instance();
        gIOruDataMgr = &OruDefaultDataMgr::Instance();
    }

    TsTempDir folder;
    BenchAfterActionData data;
    BenchAfterActionSim sim;
    OruRulesMgr rules;
    KvGameStateMgr state;
    UIColorPalette palette;
    KvRootContainer root;
    SPAfterAction* screen = nullptr;
    bool placed = false;
    std::vector<SPReportSoldier> report;
};

BenchDebriefing& Debriefing() {
    static BenchDebriefing debriefing;
    return debriefing;
}

void BM_ShowDebriefingOf12(benchmark::State& state) {
    BenchDebriefing& d = Debriefing();
    if (!d.screen || !d.placed) {
        state.SkipWithError("the debriefing is not set up");
        return;
    }
    KvGameMessage* ended = KvGameMessage::Create(kMsgID_MissionResult);
    for (auto _ : state) {
        d.screen->OnMissionResult(ended);
        d.screen->SetVisible(true);
        d.screen->SetVisible(false);
    }
    ended->RemoveRef();
    if (d.folder.Read(SPAfterActionReport::kFileName).find("Soldier 11") == std::string::npos) {
        state.SkipWithError("the report does not list the twelfth soldier");
    }
}
BENCHMARK(BM_ShowDebriefingOf12)->UseRealTime();

// The same page's text for the same twelve soldiers, formatted plainly into `out`.
void PlainReportText(const BenchDebriefing& d, std::string& out) {
    out.clear();
    out += "<HTML>\r\n<BODY BGCOLOR=\"#BBBBBB\">\r\n<TABLE COLSPEC=\"L20 L20 L20 L20 L20 L20 L20 L20 L20 "
           "L20 L20 L20 L20\" BORDER=4 CELLSPACING=2>\r\n<CAPTION ALIGN=top>Mission Stats (";
    out += SPAfterActionReport::Date(std::time(nullptr));
    out += ") (Training Yard)</CAPTION>\r\n<TR>\r\n<TD>Name</TD><TD>Team</TD><TD>Status</TD><TD>Shot "
           "Kills</TD><TD>Exp Kills</TD><TD>Gunshots</TD><TD>Exp Shots</TD><TD>Shot Hits</TD><TD>Exp "
           "Hits</TD><TD>Shot Hit %</TD><TD>Exp Hit %</TD><TD>Friendly Kills</TD>\r\n";
    for (const SPReportSoldier& s : d.report) {
        const OruShooterCounts& g = s.mShooting.mGunfire;
        const OruShooterCounts& e = s.mShooting.mExplosives;
        char row[512];
        std::snprintf(
            row, sizeof row,
            "<TR>\r\n\r\n<TD>%s</TD>\r\n<TD>%d</TD>\r\n<TD>Ready</TD>\r\n<TD>%u</TD>\r\n<TD>%u</TD>\r\n"
            "<TD>%u</TD>\r\n<TD>%u</TD>\r\n<TD>%u</TD>\r\n<TD>%u</TD>\r\n<TD>%g</TD>\r\n<TD>%g</TD>\r\n"
            "<TD>%u</TD>\r\n\r\n</TR>\r\n",
            s.mName.Chars(), s.mCompany, g.mKills, e.mKills, g.mShots, e.mShots, g.mHits, e.mHits,
            g.mShots ? g.mHits * 100.0 / g.mShots : 0.0, e.mShots ? e.mHits * 100.0 / e.mShots : 0.0,
            g.mFriendlyKills + e.mFriendlyKills);
        out += row;
    }
    out += "</TABLE>\r\n</BODY>\r\n</HTML>\r\n";
}

// The yardstick: the plain page put in place as the report is, beside it in the same folder.
void BM_PlainReportWrittenOf12(benchmark::State& state) {
    BenchDebriefing& d = Debriefing();
    const std::string path = PlatGamePath(d.folder.Path()) + "\\plain.htm";
    std::string out;
    for (auto _ : state) {
        PlainReportText(d, out);
        PlatAtomicFile file;
        if (!file.Open(path) || !file.Write(out.data(), out.size()) || !file.Commit()) {
            state.SkipWithError("the plain page could not be written");
            break;
        }
    }
}
BENCHMARK(BM_PlainReportWrittenOf12)->UseRealTime();

// The plain page into memory alone, with no write.
void BM_PlainReportTextOf12(benchmark::State& state) {
    BenchDebriefing& d = Debriefing();
    std::string out;
    for (auto _ : state) {
        PlainReportText(d, out);
        benchmark::DoNotOptimize(out.data());
    }
}
BENCHMARK(BM_PlainReportTextOf12);

void BM_ReportTextOf12(benchmark::State& state) {
    BenchDebriefing& d = Debriefing();
    for (auto _ : state) {
        std::string text = SPAfterActionReport::Text(d.report, KvWString("Training Yard"),
                                                     SPAfterActionReport::Date(std::time(nullptr)));
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_ReportTextOf12);

// The report put in place whole: written beside, flushed to the disk, renamed over the old one.
void BM_ReportFileWriteOf12(benchmark::State& state) {
    BenchDebriefing& d = Debriefing();
    const std::string text =
        SPAfterActionReport::Text(d.report, KvWString("Training Yard"), SPAfterActionReport::Date(0));
    const std::string folder = PlatGamePath(d.folder.Path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(SPAfterActionReport::Write(folder, text));
    }
}
BENCHMARK(BM_ReportFileWriteOf12)->UseRealTime();

} // namespace
