#include "pagefile.h"

#include "accesserror.h"
#include "nativepath.h"
#include "pagecodec.h"
#include "rc4.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace quarrow {

// A run of consecutive pages as read from the file. Shared by the cache and
// the Pages handed out; the cache reuses a block only when it holds the last
// reference.
struct PageBlock
{
    uint32_t index = UINT32_MAX;
    std::unique_ptr<uint8_t[]> bytes;
    std::vector<bool> decoded; // per page, for an encoded or encrypted file
};

namespace {

// One read brings 64 pages of 4 KiB (128 of 2 KiB): large enough that a table
// scan costs few system calls, small enough to copy while it is still in the
// processor's cache.
constexpr size_t kBlockBytes = 256 * 1024;
// A scan interleaves its data pages with long-value and map pages elsewhere
// in the file; 16 blocks (4 MiB) keep those at hand.
constexpr size_t kCachedBlocks = 16;

PageFile::ReadHook &readHook()
{
    static PageFile::ReadHook hook;
    return hook;
}

int64_t modifiedNs(const struct stat &info)
{
    return int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
}

} // namespace

void PageFile::setReadHookForTesting(ReadHook hook)
{
    readHook() = std::move(hook);
}

PageFile::~PageFile() = default;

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
    if (!file->mFile.open(fd, QIODevice::ReadOnly | QIODevice::Unbuffered, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw AccessError(AccessError::Kind::Unreadable,
                          QStringLiteral("Cannot open \"%1\": %2.").arg(path, file->mFile.errorString()));
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0)
        throw AccessError(AccessError::Kind::Unreadable,
                          QStringLiteral("Cannot read \"%1\": %2.").arg(path, QString::fromLocal8Bit(std::strerror(errno))));
    file->mSize = opened.st_size;
    file->mModified = modifiedNs(opened);
    // Tables are read mostly front to back: let the system read well ahead.
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    return file;
}

std::unique_ptr<PageFile> PageFile::fromBytes(QByteArray bytes, const QString &name)
{
    std::unique_ptr<PageFile> file(new PageFile);
    file->mPath = name;
    file->mBytes = std::move(bytes);
    file->mSize = file->mBytes.size();
    return file;
}

void PageFile::setPageSize(int pageSize)
{
    mPageSize = pageSize;
    mCache.clear();
}

void PageFile::setEncodingKey(uint32_t key)
{
    mKey = key;
    mCache.clear();
}

void PageFile::setCodec(std::unique_ptr<PageCodec> codec)
{
    mCodec = std::move(codec);
    mCache.clear();
}

uint32_t PageFile::pagesPerBlock() const
{
    return uint32_t(kBlockBytes / size_t(mPageSize));
}

std::vector<uint8_t> PageFile::head(size_t length) const
{
    std::vector<uint8_t> bytes(size_t(std::min<int64_t>(int64_t(length), mSize)));
    if (!bytes.empty())
        read(0, bytes.data(), bytes.size());
    return bytes;
}

Page PageFile::page(uint32_t n) const
{
    Page found = pageOrNull(n);
    if (!found)
        throw AccessError::damaged(mPath, QStringLiteral("page %1 lies beyond the end of the file").arg(n));
    return found;
}

Page PageFile::pageOrNull(uint32_t n) const
{
    if (n >= pageCount())
        return Page();
    const uint32_t perBlock = pagesPerBlock();
    std::shared_ptr<PageBlock> holder = block(n / perBlock);
    const uint32_t inBlock = n % perBlock;
    uint8_t *bytes = holder->bytes.get() + size_t(inBlock) * size_t(mPageSize);
    // Decoding in place is safe: nobody holds a pointer to a page before
    // its first decoding.
    if ((mKey != 0 || mCodec) && n != 0 && !holder->decoded[inBlock]) {
        decode(n, bytes);
        holder->decoded[inBlock] = true;
    }
    return Page(std::move(holder), bytes);
}

std::shared_ptr<PageBlock> PageFile::block(uint32_t index) const
{
    for (size_t i = 0; i < mCache.size(); ++i) {
        if (mCache[i]->index != index)
            continue;
        if (i > 0)
            std::rotate(mCache.begin(), mCache.begin() + std::ptrdiff_t(i), mCache.begin() + std::ptrdiff_t(i) + 1);
        return mCache.front();
    }
    std::shared_ptr<PageBlock> fresh = freeBlock();
    readBlock(*fresh, index);
    mCache.insert(mCache.begin(), fresh);
    return fresh;
}

std::shared_ptr<PageBlock> PageFile::freeBlock() const
{
    if (mCache.size() >= kCachedBlocks) {
        std::shared_ptr<PageBlock> oldest = std::move(mCache.back());
        mCache.pop_back();
        // Reusing the memory saves the system faulting in fresh pages for
        // every block; a block some Page still holds is left to it.
        if (oldest.use_count() == 1) {
            oldest->index = UINT32_MAX;
            return oldest;
        }
    }
    auto fresh = std::make_shared<PageBlock>();
    fresh->bytes.reset(new uint8_t[kBlockBytes]);
    return fresh;
}

void PageFile::readBlock(PageBlock &block, uint32_t index) const
{
    const uint32_t first = index * pagesPerBlock();
    const uint32_t count = std::min(pagesPerBlock(), pageCount() - first);
    read(int64_t(first) * mPageSize, block.bytes.get(), size_t(count) * size_t(mPageSize));
    block.index = index;
    block.decoded.assign(count, false);
}

void PageFile::read(int64_t offset, uint8_t *into, size_t length) const
{
    if (mFile.isOpen()) {
        readFromDisk(offset, into, length);
        return;
    }
    std::memcpy(into, mBytes.constData() + offset, length);
}

void PageFile::readFromDisk(int64_t offset, uint8_t *into, size_t length) const
{
    if (readHook())
        readHook()(mPath, offset);
    size_t got = 0;
    while (!mChanged && got < length) {
        const ssize_t n = ::pread(mFile.handle(), into + got, length - got, offset + int64_t(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw AccessError(AccessError::Kind::Unreadable,
                              QStringLiteral("Cannot read \"%1\": %2.").arg(mPath, QString::fromLocal8Bit(std::strerror(errno))));
        if (n == 0)
            break;
        got += size_t(n);
    }
    checkUnchanged(length, got);
}

void PageFile::checkUnchanged(size_t wanted, size_t got) const
{
    // Checked after the read, so a change made before or during it shows.
    struct stat now {};
    const bool statFailed = ::fstat(mFile.handle(), &now) != 0;
    if (!mChanged && got == wanted && !statFailed && now.st_size == mSize && modifiedNs(now) == mModified)
        return;
    mChanged = true;
    QString how;
    if (!statFailed && now.st_size != mSize)
        how = QStringLiteral("it was %1 bytes long when it was opened and is %2 bytes long now").arg(mSize).arg(now.st_size);
    else
        how = QStringLiteral("another program wrote to it");
    throw AccessError(AccessError::Kind::Changed,
                      QStringLiteral("The database file \"%1\" changed while it was being read (%2).").arg(mPath, how));
}

void PageFile::decode(uint32_t n, uint8_t *bytes) const
{
    if (mCodec) {
        if (!mCodec->decrypt(n, bytes, size_t(mPageSize))) {
            // The block holds half-decrypted bytes: let no later read find it.
            mCache.clear();
            throw AccessError::damaged(mPath, QStringLiteral("page %1 could not be decrypted").arg(n));
        }
        return;
    }
    const uint32_t pageKey = mKey ^ n;
    const uint8_t key[4] = {uint8_t(pageKey), uint8_t(pageKey >> 8), uint8_t(pageKey >> 16),
                            uint8_t(pageKey >> 24)};
    Rc4(key, 4).apply(bytes, size_t(mPageSize));
}

} // namespace quarrow
