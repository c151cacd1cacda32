#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

// Writes the named files of a sample tool into the folder, creating it; 0, or 1 (said on
// standard error) when a file cannot be written.
inline int SampleWriteFiles(const std::filesystem::path& folder,
                            const std::vector<std::pair<std::string, std::vector<uint8_t>>>& files) {
    std::filesystem::create_directories(folder);
    for (const auto& [name, bytes] : files) {
        std::ofstream out(folder / name, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out) {
            std::fprintf(stderr, "could not write %s\n", (folder / name).c_str());
            return 1;
        }
    }
    return 0;
}
