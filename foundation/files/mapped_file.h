#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>
#include <streambuf>

#include "platform/mapping/file_view.h"

class KvString;

// A read-only input stream over bytes in memory, from the first to the last: no text
// translation, zero bytes included, seeking within the bytes.
class KvViewInputStream : public std::istream {
public:
    KvViewInputStream(const uint8_t* data, uint32_t size);

    // The bytes not read yet, for a reader that scans them in place; false when the stream reads
    // through another buffer now. Consume moves the read position past n of them.
    bool GetUnread(const char*& data, size_t& size) const;
    void Consume(size_t n);

private:
    class ViewBuf : public std::streambuf {
    public:
        ViewBuf(const uint8_t* data, uint32_t size);
        const char* Next() const { return gptr(); }
        size_t Left() const { return static_cast<size_t>(egptr() - gptr()); }
        void Skip(size_t n) { setg(eback(), gptr() + (n < Left() ? n : Left()), egptr()); }

    protected:
        pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
        pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
    };
    ViewBuf mBuf;
};

// A data file mapped whole and read-only, with a stream over the view. Callers may also walk the
// bytes between GetView() and GetView() + GetSize(), but must not keep pointers past Close().
class KvMappedFile {
public:
    KvMappedFile() = default;
    explicit KvMappedFile(const KvString& path);
    static std::unique_ptr<KvMappedFile> KvMappedFileOpen(const KvString& path);
    KvMappedFile(const KvMappedFile&) = delete;
    KvMappedFile& operator=(const KvMappedFile&) = delete;
    virtual ~KvMappedFile();

    // The view, or null when the file is missing, unreadable or empty. An open object must be
    // closed before it is opened again.
    const uint8_t* Open(const char* path, bool withStream);
    void Close();
    // A fresh stream that starts at byte 0; over a failed open it has nothing to read.
    void RebuildStream();

    std::istream* GetStream() const { return mStream.get(); }
    // The file's size as the last open found it (kept after a failed mapping and after Close).
    uint32_t GetSize() const { return mSize; }
    const uint8_t* GetView() const { return mView.Data(); }

private:
    std::unique_ptr<KvViewInputStream> mStream;
    uint32_t mSize = 0;
    PlatFileView mView;
};
