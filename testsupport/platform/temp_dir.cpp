/*
 * Makes a uniquely named folder for a test, reads and writes files below it, and deletes the whole
 * tree when the object goes. Write and Read resolve their names against that folder through File,
 * while TsReadFileBytes takes its path as given.
 */
#include "testsupport/platform/temp_dir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

TsTempDir::TsTempDir() {
    // mkdtemp overwrites the six X characters in place, so the string must be writable and
    // afterwards holds the real path.
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    mPath = pattern;
}

TsTempDir::~TsTempDir() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(mPath, ec);
}

void TsTempDir::Write(const std::string& relative, const std::string& contents) const {
    std::filesystem::path p = File(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string TsTempDir::Read(const std::string& relative) const {
    // A file that cannot be opened reads as an empty string, just like an empty file.
    std::ifstream in(File(relative), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

std::vector<uint8_t> TsReadFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    const std::string text = ss.str();
    return {text.begin(), text.end()};
}
