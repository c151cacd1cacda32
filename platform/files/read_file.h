#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Every file the game reads is opened here. The open never waits (a fifo with no writer would
// hold start-up in open() for ever), and only a regular file is read: a fifo, a device or a
// folder put where a data file belongs is refused before a byte is taken from it.
enum class PlatReadOpen : uint8_t {
    kOpened,
    kMissing,
    kNotRegular,
    kTooLarge,
    kFailed,
};

// What a refusal means, for the caller's log line after the file's name ("is not a regular
// file"); empty for kOpened.
const char* PlatReadOpenText(PlatReadOpen outcome);

// A regular file open for reading, closed with the object.
class PlatReadFile {
public:
    PlatReadFile() = default;
    ~PlatReadFile() { Close(); }
    PlatReadFile(const PlatReadFile&) = delete;
    PlatReadFile& operator=(const PlatReadFile&) = delete;

    // Opens the game path; anything but kOpened leaves the object closed.
    PlatReadOpen Open(std::string_view gamePath);
    // The same for a path of this system, taken as it is (one the user typed).
    PlatReadOpen OpenHost(const std::string& hostPath);
    void Close();
    bool IsOpen() const { return mFd >= 0; }
    // The descriptor, in blocking mode: whoever takes it may do anything a descriptor allows.
    // Reading through this object alone never needs the change, so it waits until asked for.
    int Descriptor() const;
    // The size fstat gave at the open.
    uint64_t Size() const { return mSize; }
    // Reads exactly `size` bytes from the current position, going on after interruptions; false
    // when the file ends early or a read fails.
    bool ReadExactly(void* data, size_t size);

private:
    int mFd = -1;
    uint64_t mSize = 0;
    // Still in the non-blocking mode of the open.
    mutable bool mNonBlocking = false;
};

// Reads a whole regular file of at most maxBytes.
PlatReadOpen PlatReadFileText(std::string_view gamePath, size_t maxBytes, std::string& out);
PlatReadOpen PlatReadHostFileText(const std::string& hostPath, size_t maxBytes, std::string& out);

// The same into bytes; false for every refusal, with `out` empty.
bool PlatReadWholeFile(std::string_view gamePath, size_t maxBytes, std::vector<uint8_t>& out);

// A cap for the small text files the game keeps beside its data (options, mod lists): far above
// any real one, and it bounds what a wrong file can make the game hold.
inline constexpr size_t kPlatMaxTextFileBytes = 16u * 1024u * 1024u;
