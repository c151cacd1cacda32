/*
 * Keeps the process-wide state the targets share: a log sink that counts what it drops, and one
 * scratch folder created on first use. Writes, reads and the game folder all resolve their paths
 * through that folder, so whichever runs first creates it and schedules its removal. Failed set-up
 * and failed checks end in an abort.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "foundation/diagnostics/log_stream.h"
#include "platform/debug/debug_output.h"

namespace {

size_t gFzLogLines = 0;

void FzDiscard(std::string_view, void*) {
    ++gFzLogLines;
}

void FzRemoveScratch() {
    // Taking the error code keeps a failed removal from throwing during exit.
    std::error_code ignored;
    std::filesystem::remove_all(FzScratchFolder(), ignored);
}

} // namespace

void FzQuietLog() {
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    CreateLogStream();
    const char* keep = std::getenv("TESS_FUZZ_LOG");
    // Only the first character counts: "1" and "10" both keep the log, while "0" or an empty value
    // discards it.
    if (!keep || keep[0] != '1') {
        PlatSetDebugSink(&FzDiscard, nullptr);
    }
}

size_t FzLogLineCount() {
    return gFzLogLines;
}

const std::string& FzScratchFolder() {
    // Never destroyed: the removal at exit runs after the destructors of later statics.
    static const std::string* folder = new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tess-fuzz-XXXXXX").string();
        // mkdtemp overwrites the six X characters in place, so pattern holds the real folder name
        // from here on.
        if (!mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        std::atexit(&FzRemoveScratch);
        return pattern;
    }());
    return *folder;
}

std::string FzWriteScratch(const std::string& name, const uint8_t* data, size_t size) {
    const std::filesystem::path path = std::filesystem::path(FzScratchFolder()) / name;
    // The name may contain folders, as "game/data/missions/m01.xml" does, and opening a stream
    // does not create them.
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    return path.string();
}

std::string FzReadScratch(const std::string& name) {
    std::ifstream in(std::filesystem::path(FzScratchFolder()) / name, std::ios::binary);
    // A file that cannot be opened gives an empty string, just as an empty file does.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void FzCheck(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "fuzz check failed: %s\n", what);
        std::abort();
    }
}

#include "fuzz/fuzz_game_folder.h"
#include "platform/files/path.h"

const std::string& FzGameFolder() {
    static const std::string folder = [] {
        const std::string root = FzScratchFolder() + "/game";
        const uint8_t text[] = "data";
        for (const char* file : {"data/missions/m01.xml", "mods/origmiss/missions/m02.xml",
                                 "mods/Tanks/Missions/M01.XML", "mods/extra/missions/m03.xml"}) {
            // Subtracting 1 leaves out the terminating zero, so each file holds the four bytes of
            // "data".
            FzWriteScratch(std::string("game/") + file, text, sizeof text - 1);
        }
        const uint8_t description[] = "NAME \"Tank Pack\"\nAUTHOR Ann\n";
        FzWriteScratch("game/mods/Tanks/ModsCont.txt", description, sizeof description - 1);
        if (!PlatSetCurrentFolder(PlatGamePath(root))) {
            std::fprintf(stderr, "cannot enter %s\n", root.c_str());
            std::abort();
        }
        return root;
    }();
    return folder;
}
