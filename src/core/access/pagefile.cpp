#include "pagefile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "accesserror.h"
#include "nativepath.h"
#include "rc4.h"

namespace quarrow {

namespace {

// Decoded pages kept for an encoded file; enough for a table scan that
// interleaves data, long-value and map pages, small enough to stay flat.
constexpr size_t kDecodedPageCache = 512;

} // namespace

std::unique_ptr<PageFile> PageFile::openPath(const QString &path)
{
    std::unique_ptr<PageFile> file(new PageFile);
    file->mPath = path;
    // The path's own bytes: a name that is not UTF-8 still opens.
    const QByteArray native = toNativePath(path);
    struct stat st;
    if (::stat(native.constData(), &st) != 0)
        throw AccessError(AccessError::Kind::NotFound,
                          QStringLiteral("Could not find file \"%1\".").arg(path));
    if (S_ISDIR(st.st_mode))
        throw AccessError(AccessError::Kind::Unreadable,
                          QStringLiteral("Cannot open \"%1\": it is a folder, not a file.").arg(path));
    // Opening a pipe or a device could wait forever for data.
    if (!S_ISREG(st.st_mode))
        throw AccessError(AccessError::Kind::Unreadable,
                          QStringLiteral("Cannot open \"%1\": it is not a regular file.").arg(path));
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        throw AccessError(AccessError::Kind::Unreadable,
                          QStringLiteral("Cannot open \"%1\": %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    if (!file->mFile.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw AccessError(AccessError::Kind::Unreadable,
                          QStringLiteral("Cannot open \"%1\": %2.").arg(path, file->mFile.errorString()));
    }
    file->mSize = file->mFile.size();
    if (file->mSize > 0) {
        file->mData = file->mFile.map(0, file->mSize);
        if (!file->mData)
            throw AccessError(AccessError::Kind::Unreadable,
                              QStringLiteral("Cannot read \"%1\": %2.").arg(path, file->mFile.errorString()));
    }
    return file;
}

std::unique_ptr<PageFile> PageFile::fromBytes(QByteArray bytes, const QString &name)
{
    std::unique_ptr<PageFile> file(new PageFile);
    file->mPath = name;
    file->mBytes = std::move(bytes);
    file->mData = reinterpret_cast<const uint8_t *>(file->mBytes.constData());
    file->mSize = file->mBytes.size();
    return file;
}

void PageFile::trimMapping() const
{
    mPagesSinceTrim = 0;
    // Pages of a read-only file mapping that the process has touched count
    // toward its resident memory until they are let go. Letting them go
    // keeps a scan of a large file small; the pages stay in the system's
    // cache, and a pointer into the mapping stays valid (a later read just
    // maps the page again).
    if (mFile.isOpen() && mData && mSize > 0)
        ::madvise(const_cast<uint8_t *>(mData), size_t(mSize), MADV_DONTNEED);
}

const uint8_t *PageFile::page(uint32_t n) const
{
    const uint8_t *bytes = pageOrNull(n);
    if (!bytes)
        throw AccessError::damaged(mPath, QStringLiteral("page %1 lies beyond the end of the file").arg(n));
    return bytes;
}

const uint8_t *PageFile::pageOrNull(uint32_t n) const
{
    if (n >= pageCount())
        return nullptr;
    if (n != mLastPage) {
        mLastPage = n;
        if (++mPagesSinceTrim >= kTrimAfterPages)
            trimMapping();
    }
    const uint8_t *plain = mData + int64_t(n) * mPageSize;
    if (mKey == 0 || n == 0)
        return plain;
    auto found = mDecoded.find(n);
    if (found != mDecoded.end())
        return reinterpret_cast<const uint8_t *>(found->second.constData());
    if (mDecoded.size() >= kDecodedPageCache)
        mDecoded.clear();
    QByteArray decoded(reinterpret_cast<const char *>(plain), mPageSize);
    const uint32_t pageKey = mKey ^ n;
    const uint8_t key[4] = {uint8_t(pageKey), uint8_t(pageKey >> 8), uint8_t(pageKey >> 16),
                            uint8_t(pageKey >> 24)};
    Rc4(key, 4).apply(reinterpret_cast<uint8_t *>(decoded.data()), size_t(mPageSize));
    auto inserted = mDecoded.emplace(n, std::move(decoded));
    return reinterpret_cast<const uint8_t *>(inserted.first->second.constData());
}

} // namespace quarrow
