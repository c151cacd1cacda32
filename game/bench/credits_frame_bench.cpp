// A frame of the credits, 400 lines over two cross-fading slides, against a frame of the main
// menu over its yard: the game's whole frame each time, drawn off-screen, ended by reading a pixel
// back so the rasterising lands in the frame it belongs to. The clock stands still, so each frame
// draws the same picture. The target: the credits' frame within 1.5 times the main menu's.
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "display/oru_display_mgr.h"
#include "foundation/streams/binary_writer.h"
#include "foundation/text/str_mgr.h"
#include "foundation/text/string_table.h"
#include "game/oru_game_mgr.h"
#include "render/device/gl_renderer.h"
#include "testsupport/game/bench_game.h"
#include "testsupport/game/running_game.h"
#include "testsupport/platform/fake_time_source.h"
#include "testsupport/platform/shared_gl_context.h"
#include "testsupport/platform/temp_dir.h"
#include "testsupport/render/png_file.h"
#include "ui/managers/oru_ui_mgr.h"
#include "ui/screens/credits.h"

namespace {

constexpr int32_t kCreditLines = 400;

// A long roll: a title and its names, a gap after each group, a picture now and then.
std::vector<std::string> CreditLines() {
    std::vector<std::string> lines;
    for (int32_t i = 0; static_cast<int32_t>(lines.size()) < kCreditLines; ++i) {
        if (i % 40 == 0) {
            lines.push_back("<image,pictures.kvb,128,64>");
        } else if (i % 8 == 0) {
            lines.push_back("<title>Department " + std::to_string(i / 8));
        } else if (i % 8 == 7) {
            lines.push_back("<br>");
        } else {
            lines.push_back("Developer " + std::to_string(i));
        }
    }
    return lines;
}

// The sample's string tables with the credits' two replaced, written over the copy's file.
bool WriteLongCredits(const std::string& path) {
    KvStrMgr sample;
    if (!sample.LoadBinary(path.c_str())) {
        return false;
    }
    std::vector<KvStrMgr::TableSource> tables(static_cast<size_t>(sample.GetTableCount()));
    for (int32_t t = 0; t < sample.GetTableCount(); ++t) {
        const KvStringTable* table = sample.GetTable(t);
        for (int32_t e = 0; table && e < table->GetEntryCount(); ++e) {
            const KvStringEntry* entry = table->GetEntry(static_cast<uint32_t>(e));
            tables[static_cast<size_t>(t)].mEntries.push_back({entry->mText, entry->mValue});
        }
    }
    if (tables.size() <= UICredits::kSlidesTable) {
        return false;
    }
    tables[UICredits::kLinesTable].mEntries.clear();
    for (const std::string& line : CreditLines()) {
        tables[UICredits::kLinesTable].mEntries.push_back({KvWString(line.c_str()), 0});
    }
    tables[UICredits::kSlidesTable].mEntries.resize(2);
    KvBinaryWriter out;
    KvStrMgr::WriteBinary(out, tables, {});
    const std::vector<uint8_t> bytes = out.Take();
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

// The game started on the sample data as a player starts it, drawing off-screen, at its menu.
class CreditsBenchShell : public TsBenchGame {
public:
    CreditsBenchShell()
        : TsBenchGame("", [](TsTempDir& root) {
              return WriteLongCredits(root.File("data/shell/strings.res"))
                         ? std::string()
                         : std::string("the credits' tables could not be written");
          }) {
        if (!mStarted) {
            return;
        }
        for (int frame = 0; frame < 20; ++frame) {
            mClock.AdvanceMs(20);
            gOruGameMgr->Update();
        }
        mRenderer = dynamic_cast<KvGLRenderer*>(gKvRenderer);
        if (!mRenderer || !gOruUIMgr->IsRootChildVisible("MAIN")) {
            mError = "the game did not come to its menu";
            mRenderer = nullptr;
        }
    }

    // Only the named screen open, and a frame drawn with it.
    void Show(const char* name) {
        OruRootContainer* root = gOruUIMgr->GetRootContainer();
        root->CloseEveryScreen();
        root->OpenScreenByName(name);
        mClock.AdvanceMs(20);
        gOruGameMgr->Update();
    }
    void Frame() {
        gOruGameMgr->Update();
        benchmark::DoNotOptimize(mRenderer->ReadPixel(320, 240));
    }
    // The frame last drawn as "<tag>.png" and its bytes as "<tag>.bgra" after the prefix
    // TESS_FRAME_DUMP names, when it is set: a picture to look at and bytes to compare exactly.
    void Dump(const char* tag) const {
        const char* prefix = std::getenv("TESS_FRAME_DUMP");
        KvFramePixels frame;
        if (!prefix || !mRenderer->CopyFrame(false, false, frame, nullptr)) {
            return;
        }
        std::vector<uint32_t> argb(size_t{frame.mWidth} * frame.mHeight);
        for (size_t i = 0; i < argb.size(); ++i) {
            const uint8_t* bgra = frame.mPixels.data() + 4 * i;
            argb[i] = 0xFF000000u | (uint32_t{bgra[2]} << 16) | (uint32_t{bgra[1]} << 8) | bgra[0];
        }
        TsWritePng(std::string(prefix) + tag + ".png", frame.mWidth, frame.mHeight, argb);
        std::ofstream bytes(std::string(prefix) + tag + ".bgra", std::ios::binary | std::ios::trunc);
        bytes.write(reinterpret_cast<const char*>(frame.mPixels.data()),
                    static_cast<std::streamsize>(frame.mPixels.size()));
    }
    KvGLRenderer* GetRenderer() const { return mRenderer; }

private:
    KvGLRenderer* mRenderer = nullptr;
};

CreditsBenchShell& Shell() {
    return TsBenchGameOf<CreditsBenchShell>();
}

void BM_MainMenuFrame(benchmark::State& state) {
    CreditsBenchShell& shell = Shell();
    if (!shell.GetRenderer()) {
        state.SkipWithError(shell.GetError().c_str());
        return;
    }
    shell.Show("MAIN");
    for (auto _ : state) {
        shell.Frame();
    }
    shell.Dump("main_menu_frame");
}
BENCHMARK(BM_MainMenuFrame)->Unit(benchmark::kMillisecond);

void BM_CreditsFrameOf400Lines(benchmark::State& state) {
    CreditsBenchShell& shell = Shell();
    if (!shell.GetRenderer()) {
        state.SkipWithError(shell.GetError().c_str());
        return;
    }
    shell.Show("CREDITS");
    auto* credits = dynamic_cast<UICredits*>(gOruUIMgr->GetRootContainer()->FindChildA("CREDITS"));
    // Half a minute in: the roll fills the display and the two slides cross-fade.
    credits->StepTimers(30000);
    credits->StepTimers(6500);
    std::vector<UICredits::Placed> placed;
    credits->LayOut(&placed, 0, 480);
    if (placed.size() < 20 || !credits->IsCrossFading()) {
        state.SkipWithError("the credits do not fill the display");
        return;
    }
    for (auto _ : state) {
        shell.Frame();
    }
    shell.Dump("credits_frame");
}
BENCHMARK(BM_CreditsFrameOf400Lines)->Unit(benchmark::kMillisecond);

} // namespace
