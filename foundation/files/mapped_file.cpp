/*
 * Maps a file read-only and serves its bytes as an input stream. KvMappedFile owns both the view
 * and the stream, and the stream's buffer points straight into the mapped bytes, so the view has
 * to be open before a stream is built over it. The read position lives in the buffer's get area,
 * which stream reads, seeks and Consume all move.
 */
#include "foundation/files/mapped_file.h"

#include <new>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/strings/string.h"
#include "platform/files/path.h"

KvViewInputStream::ViewBuf::ViewBuf(const uint8_t* data, uint32_t size) {
    // The get area is never written through: the stream has no put area.
    char* begin = const_cast<char*>(reinterpret_cast<const char*>(data));
    // Null data gives an empty get area whatever size says, so the first read meets the end.
    setg(begin, begin, begin + (data ? size : 0));
}

KvViewInputStream::ViewBuf::pos_type
KvViewInputStream::ViewBuf::seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) {
    if (!(which & std::ios_base::in)) {
        return pos_type(off_type(-1));
    }
    off_type base = dir == std::ios_base::beg   ? 0
                    : dir == std::ios_base::cur ? gptr() - eback()
                                                : egptr() - eback();
    off_type target = base + off;
    // The end itself is a valid target: with 10 bytes, 10 is accepted and 11 fails, leaving the
    // position unchanged.
    if (target < 0 || target > egptr() - eback()) {
        return pos_type(off_type(-1));
    }
    setg(eback(), eback() + target, egptr());
    return pos_type(target);
}

KvViewInputStream::ViewBuf::pos_type KvViewInputStream::ViewBuf::seekpos(pos_type pos,
                                                                         std::ios_base::openmode which) {
    return seekoff(off_type(pos), std::ios_base::beg, which);
}

KvViewInputStream::KvViewInputStream(const uint8_t* data, uint32_t size)
    : std::istream(nullptr), mBuf(data, size) {
    // The base is built before mBuf, so it starts with no buffer; attaching one here also clears
    // the bad state that null left.
    rdbuf(&mBuf);
}

bool KvViewInputStream::GetUnread(const char*& data, size_t& size) const {
    // After a caller swaps the buffer through rdbuf, mBuf's position no longer describes the
    // stream.
    if (rdbuf() != &mBuf) {
        return false;
    }
    data = mBuf.Next();
    size = mBuf.Left();
    return true;
}

void KvViewInputStream::Consume(size_t n) {
    if (rdbuf() == &mBuf) {
        mBuf.Skip(n);
    }
}

KvMappedFile::KvMappedFile(const KvString& path) {
    Open(path.Chars(), true);
}

std::unique_ptr<KvMappedFile> KvMappedFile::KvMappedFileOpen(const KvString& path) {
    return std::make_unique<KvMappedFile>(path);
}

KvMappedFile::~KvMappedFile() {
    Close();
}

const uint8_t* KvMappedFile::Open(const char* path, bool withStream) {
    mView.Close();
    mSize = 0;
    if (!path || !mView.Open(path, &mSize)) {
        // A missing file is the caller's to report; a fifo, folder or device in a file's place
        // would otherwise pass for one.
        if (path && mView.LastOpenOutcome() == PlatReadOpen::kNotRegular) {
            KvLog("KvMappedFile: ", PlatHostPath(path), " ", PlatReadOpenText(PlatReadOpen::kNotRegular));
        }
        return nullptr;
    }
    if (withStream) {
        RebuildStream();
    }
    return mView.Data();
}

void KvMappedFile::Close() {
    // The stream reads from the view's memory, so it goes first.
    mStream.reset();
    mView.Close();
}

void KvMappedFile::RebuildStream() {
    // A failed allocation leaves a null stream instead of throwing.
    mStream.reset(new (std::nothrow) KvViewInputStream(mView.Data(), mView.Data() ? mView.Size() : 0));
}
