/*
 * Makes a temporary folder, mounts a small tmpfs on it if allowed, and makes later writes fail by
 * one of two ways. With the mount, Fill uses up the space; without it, Fill lowers the file size
 * limit of the whole process until the destructor restores it.
 */
#include "testsupport/platform/full_disk.h"

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/mount.h>
#include <unistd.h>
#include <vector>

TsFullDisk::TsFullDisk() {
    std::string pattern = (std::filesystem::temp_directory_path() / "tess-full-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        throw std::runtime_error("mkdtemp failed");
    }
    mPath = pattern;
    mMounted = mount("tmpfs", mPath.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, "size=256k,mode=0700") == 0;
}

TsFullDisk::~TsFullDisk() {
    if (mLimited) {
        setrlimit(RLIMIT_FSIZE, &mOldLimit);
        signal(SIGXFSZ, mOldHandler);
    }
    std::error_code ec;
    if (mMounted) {
        umount2(mPath.c_str(), MNT_DETACH);
    }
    std::filesystem::remove_all(mPath, ec);
}

void TsFullDisk::Write(const std::string& relative, const std::string& contents) const {
    std::filesystem::path p = File(relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << contents;
}

std::string TsFullDisk::Read(const std::string& relative) const {
    std::ifstream in(File(relative), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void TsFullDisk::Fill() {
    if (mMounted) {
        const int fd = open(File(".filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0) {
            throw std::runtime_error("cannot fill the disk");
        }
        const std::vector<char> block(4096, 'f');
        // Ends when a write returns an error or 0, after at most 256k / 4096 = 64 blocks.
        while (write(fd, block.data(), block.size()) > 0) {
        }
        close(fd);
        return;
    }
    // A second pass would save the lowered limit as the old one.
    if (mLimited) {
        return;
    }
    getrlimit(RLIMIT_FSIZE, &mOldLimit);
    // By default this signal kills the process; ignored, the write fails with EFBIG.
    mOldHandler = signal(SIGXFSZ, SIG_IGN);
    // Keeping the hard limit lets the destructor raise the soft one again without privileges.
    rlimit none{0, mOldLimit.rlim_max};
    setrlimit(RLIMIT_FSIZE, &none);
    mLimited = true;
}
