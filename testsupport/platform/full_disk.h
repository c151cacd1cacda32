#pragma once

#include <string>

#include <sys/resource.h>

// A folder on a disk that can be filled: a small tmpfs of its own where one can be mounted
// (as root), else a temporary folder where Fill() caps the size of files this process writes,
// which fails a write the same way. Files written before Fill() stay readable; everything is
// unmounted, put back and removed at the end.
class TsFullDisk {
public:
    TsFullDisk();
    ~TsFullDisk();
    TsFullDisk(const TsFullDisk&) = delete;
    TsFullDisk& operator=(const TsFullDisk&) = delete;

    const std::string& Path() const { return mPath; }
    std::string File(const std::string& relative) const { return mPath + "/" + relative; }
    void Write(const std::string& relative, const std::string& contents) const;
    std::string Read(const std::string& relative) const;
    // From now on no file gains a byte.
    void Fill();
    bool IsTmpfs() const { return mMounted; }

private:
    std::string mPath;
    bool mMounted = false;
    bool mLimited = false;
    rlimit mOldLimit{};
    void (*mOldHandler)(int) = nullptr;
};
