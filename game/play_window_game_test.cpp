#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "testsupport/game/sample_picture.h"
#include "testsupport/platform/temp_dir.h"

namespace play_window_test {
namespace {

std::string ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// True when `program` is an executable file in one of the PATH's folders.
bool OnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::stringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (!folder.empty() && access((folder + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
    }
    return false;
}

// A screen grab in the X window dump form: its 100-byte header of big-endian words, the
// window's name, the colour entries, then the rows of pixels.
struct Grab {
    int width = 0;
    int height = 0;
    std::vector<TsRgb> pixels;
    TsRgb At(int x, int y) const { return pixels[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

uint32_t Word(const std::string& bytes, size_t index) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data()) + index * 4;
    return uint32_t{p[0]} << 24 | uint32_t{p[1]} << 16 | uint32_t{p[2]} << 8 | uint32_t{p[3]};
}

int MaskShift(uint32_t mask) {
    int shift = 0;
    while (mask && !(mask & 1u)) {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// False for a file too short or of a form other than 24 or 32 bits a pixel.
bool ReadGrab(const std::string& bytes, Grab& grab) {
    if (bytes.size() < 100) {
        return false;
    }
    const uint32_t headerSize = Word(bytes, 0);
    const uint32_t width = Word(bytes, 4);
    const uint32_t height = Word(bytes, 5);
    const uint32_t byteOrder = Word(bytes, 7);
    const uint32_t bitsPerPixel = Word(bytes, 11);
    const uint32_t bytesPerLine = Word(bytes, 12);
    const uint32_t masks[3] = {Word(bytes, 14), Word(bytes, 15), Word(bytes, 16)};
    const uint32_t colours = Word(bytes, 19);
    const size_t start = size_t{headerSize} + size_t{colours} * 12;
    const uint32_t pixelBytes = bitsPerPixel / 8;
    if ((pixelBytes != 3 && pixelBytes != 4) || width == 0 || width > 8192 || height == 0 || height > 8192 ||
        bytesPerLine < width * pixelBytes || start + size_t{bytesPerLine} * height > bytes.size()) {
        return false;
    }
    grab.width = static_cast<int>(width);
    grab.height = static_cast<int>(height);
    grab.pixels.resize(size_t{width} * height);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data()) + start;
    for (uint32_t y = 0; y < height; ++y) {
        for (uint32_t x = 0; x < width; ++x) {
            const unsigned char* p = data + size_t{y} * bytesPerLine + size_t{x} * pixelBytes;
            uint32_t value = 0;
            for (uint32_t k = 0; k < pixelBytes; ++k) {
                value |= uint32_t{p[k]} << (8 * (byteOrder == 0 ? k : pixelBytes - 1 - k));
            }
            int channel[3];
            for (int c = 0; c < 3; ++c) {
                channel[c] = static_cast<int>((value & masks[c]) >> MaskShift(masks[c]));
            }
            grab.pixels[size_t{y} * width + x] = {channel[0], channel[1], channel[2]};
        }
    }
    return true;
}

// The share of the pixels of [x0, x1) x [y0, y1), every second one, that pass `test`.
template <typename Test> float Share(const Grab& grab, int x0, int y0, int x1, int y1, Test test) {
    int passed = 0;
    int total = 0;
    for (int y = y0; y < y1; y += 2) {
        for (int x = x0; x < x1; x += 2) {
            ++total;
            passed += test(grab.At(x, y)) ? 1 : 0;
        }
    }
    return total ? static_cast<float>(passed) / static_cast<float>(total) : 0.0f;
}

struct Picture {
    float sky = 0.0f;
    float soldiers = 0.0f;
    // Per side of the picture: the earth at its foot, and soldier green beside the two in the
    // middle.
    float ground[2] = {0.0f, 0.0f};
    float besideThem[2] = {0.0f, 0.0f};
};

// The training yard as the player's soldier sees it: the sky over the court's far wall, the court's
// earth at the foot of the picture, and the two soldiers who stand before him in its middle.
Picture Measure(const Grab& grab) {
    Picture picture;
    picture.sky = Share(grab, 0, 0, 640, 80, TsIsSkyColour);
    picture.soldiers = Share(grab, 120, 250, 600, 340, TsIsSoldierColour);
    // Above 418 the soldier and weapon panels cover both corners. The right strip starts below
    // the hedge in the court's far corner.
    picture.ground[0] = Share(grab, 0, 396, 160, 416, TsIsGroundColour);
    picture.ground[1] = Share(grab, 480, 396, 640, 416, TsIsGroundColour);
    picture.besideThem[0] = Share(grab, 0, 250, 100, 340, TsIsSoldierColour);
    picture.besideThem[1] = Share(grab, 540, 280, 640, 340, TsIsSoldierColour);
    return picture;
}

// The player's wingman walks up to his side as the mission starts, and how far he has come by the
// first frame depends on how long the machine took to load: one side of the picture stays clear.
bool SideIsClear(const Picture& picture, int side) {
    return picture.ground[side] > 0.9f && picture.besideThem[side] < 0.02f;
}

// Rain streaks cross the two soldiers, who stand far enough away to fill a twentieth of the
// middle band.
bool LooksRight(const Picture& picture) {
    return picture.sky > 0.9f && picture.soldiers > 0.03f &&
           (SideIsClear(picture, 0) || SideIsClear(picture, 1));
}

float Score(const Picture& picture) {
    return picture.sky + picture.soldiers + std::max(picture.ground[0], picture.ground[1]);
}

// The real game in a real window: on a virtual X server of the window's size, started with the
// training yard on its command line, it shows the yard from the player's soldier's eye within
// its first seconds. A shell under the X server grabs the screen four times a second until told to
// stop; a loaded machine takes half a minute to show the first frame.
TEST(PlayWindowGameTest, TheTrainingYardShowsInTheGamesWindowFromTheSoldiersEye) {
    if (!OnPath("xvfb-run") || !OnPath("xwd")) {
        GTEST_SKIP()
            << "xvfb-run or xwd is not installed (tools/deps.sh installs xvfb and x11-apps): the game's "
               "window cannot be opened and grabbed";
    }
    TsTempDir dir;
    std::filesystem::copy(std::filesystem::path(TESS_TESTDATA_DIR) / ".." / "sample" / "data",
                          dir.File("data"), std::filesystem::copy_options::recursive);
    const std::string game = dir.File("tessaryne");
    std::filesystem::copy_file(TESS_GAME_EXECUTABLE, game);
    chmod(game.c_str(), 0755);
    const std::string script = dir.File("grab.sh");
    {
        std::ofstream out(script);
        out << "cd \"$1\"\n"
               "./tessaryne -mission training_yard.mis -toe alpha_company.toe > game.out 2>&1 &\n"
               "game=$!\n"
               "for i in $(seq 1 240); do\n"
               "  sleep 0.25\n"
               "  [ -f stop ] && break\n"
               "  kill -0 $game 2>/dev/null || break\n"
               "  xwd -root -silent > grab.tmp && mv grab.tmp grab_$i.xwd\n"
               "done\n"
               "kill -TERM $game 2>/dev/null\n"
               "wait $game\n";
    }
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        setpgid(0, 0);
        execlp("xvfb-run", "xvfb-run", "-a", "-s", "-screen 0 640x480x24", "sh", script.c_str(),
               dir.Path().c_str(), static_cast<char*>(nullptr));
        _exit(98);
    }

    // The shell script's count of grabs.
    constexpr int kGrabs = 240;
    Picture best;
    bool seen = false;
    int grabs = 0;
    for (int index = 1; index <= kGrabs && !seen; ++index) {
        const std::string name = dir.File("grab_" + std::to_string(index) + ".xwd");
        for (int wait = 0; wait < 300 && access(name.c_str(), F_OK) != 0; ++wait) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid) {
                index = kGrabs + 1;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        Grab grab;
        if (index > kGrabs || !ReadGrab(ReadWholeFile(name), grab) || grab.width < 640 || grab.height < 480) {
            continue;
        }
        ++grabs;
        const Picture picture = Measure(grab);
        if (Score(picture) > Score(best)) {
            best = picture;
            std::filesystem::rename(name, dir.File("best.xwd"));
        } else {
            std::filesystem::remove(name);
        }
        seen = LooksRight(picture);
    }
    std::ofstream(dir.File("stop")).put('\n');
    int status = 0;
    for (int wait = 0; wait < 1500 && waitpid(pid, &status, WNOHANG) != pid; ++wait) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (wait == 1000) {
            kill(-pid, SIGKILL);
        }
    }
    if (const char* keep = std::getenv("TESS_FRAME_DUMP")) {
        std::filesystem::copy_file(dir.File("best.xwd"), std::string(keep) + "window.xwd",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    EXPECT_GT(grabs, 0) << ReadWholeFile(dir.File("game.out"));
    EXPECT_TRUE(seen) << "best grab: sky " << best.sky << ", soldiers " << best.soldiers << ", ground "
                      << best.ground[0] << " / " << best.ground[1] << ", beside them " << best.besideThem[0]
                      << " / " << best.besideThem[1] << "\n"
                      << ReadWholeFile(dir.File("Game.log")).substr(0, 4000);
    const std::string log = ReadWholeFile(dir.File("Game.log"));
    EXPECT_EQ(log.find("Not enough insertion zones!"), std::string::npos);
    EXPECT_EQ(log.find("Could not figure out who to observe"), std::string::npos);
    std::istringstream lines(log);
    std::string line;
    while (std::getline(lines, line)) {
        // The count of the opposing force's numbered files probes one past the last.
        if (line.find("could not find file") != std::string::npos &&
            line.find("could not find file opposing_force_") == std::string::npos) {
            ADD_FAILURE() << line;
        }
    }
}

} // namespace
} // namespace play_window_test
