#pragma once

#include <cstdint>
#include <string>
#include <vector>

// A fresh folder under the system temporary folder, removed with everything in it at the end
// of the test.
class TsTempDir {
public:
    TsTempDir();
    ~TsTempDir();
    TsTempDir(const TsTempDir&) = delete;
    TsTempDir& operator=(const TsTempDir&) = delete;

    const std::string& Path() const { return mPath; }
    // Path of `relative` inside the folder ('/'-separated).
    std::string File(const std::string& relative) const { return mPath + "/" + relative; }
    // Writes a file, creating its parent folders.
    void Write(const std::string& relative, const std::string& contents) const;
    std::string Read(const std::string& relative) const;

private:
    std::string mPath;
};

// The bytes of a file anywhere; empty when it cannot be read.
std::vector<uint8_t> TsReadFileBytes(const std::string& path);
