#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace quarrow {

struct PageBlock;
class PageCodec;

// The bytes of one page, held for as long as this handle (or a copy of it)
// lives: a Page pins the block of the cache its bytes lie in, so no later
// read of the file, whatever it evicts, moves or frees them. An empty Page
// (false) stands for a page that is not there.
class Page
{
public:
    Page() = default;

    explicit operator bool() const { return mData != nullptr; }
    // The page's pageSize() bytes; valid while this Page (or a copy) lives.
    const uint8_t *data() const { return mData; }
    uint8_t operator[](size_t at) const { return mData[at]; }

private:
    friend class PageFile;
    Page(std::shared_ptr<const PageBlock> block, const uint8_t *data) : mBlock(std::move(block)), mData(data) {}

    std::shared_ptr<const PageBlock> mBlock;
    const uint8_t *mData = nullptr;
};

// The bytes of one database file, read-only, seen as pages. A file on disk is
// opened read-only (never locked or written) and read with pread() in blocks
// of consecutive pages into a small cache of recently used blocks; tests and
// the fuzzer hand in bytes instead. Pages of an RC4-encoded Jet file, or of
// an encrypted ACE file once its codec is set, are decoded in the cache on
// first use.
//
// A file that changes while it is read cannot harm the process: every read is
// a copy, and a block read that comes up short, or after which the file's
// size or modification time differs from what they were at opening, raises a
// Changed AccessError (and so does every later block read). Blocks already in
// the cache are still served from it.
//
// Not thread-safe: one thread uses a PageFile and the Pages it hands out.
class PageFile
{
public:
    // Throws AccessError NotFound or Unreadable.
    static std::unique_ptr<PageFile> openPath(const QString &path);
    // `name` stands for the file in failure descriptions.
    static std::unique_ptr<PageFile> fromBytes(QByteArray bytes, const QString &name);
    ~PageFile();

    const QString &path() const { return mPath; }
    // The size the file had when it was opened.
    int64_t size() const { return mSize; }
    // The first `length` bytes of the file (fewer when the file is shorter),
    // read past the cache: for the header, before the page size is known.
    // Throws like page().
    std::vector<uint8_t> head(size_t length) const;

    // Both empty the cache; they are set once, after the header is read.
    void setPageSize(int pageSize);
    int pageSize() const { return mPageSize; }
    // Non-zero: pages 1 and up are RC4-encoded with this key.
    void setEncodingKey(uint32_t key);
    // Pages 1 and up are decrypted by `codec` (an encrypted ACE file).
    void setCodec(std::unique_ptr<PageCodec> codec);
    uint32_t pageCount() const { return uint32_t(mSize / mPageSize); }

    // Page `n`. Throws a Damaged AccessError for a page past the end, a
    // Changed one when the file changed under the reader, an Unreadable one
    // when the system cannot read it.
    Page page(uint32_t n) const;
    // Like page(), but an empty Page for a page past the end.
    Page pageOrNull(uint32_t n) const;

    // Tests only: called on the reading thread before each read from a file
    // on disk, with the file's path and the byte offset read from, so a test
    // can change the file at an exact moment. Set it while no file is read;
    // an empty function removes it.
    using ReadHook = std::function<void(const QString &path, int64_t offset)>;
    static void setReadHookForTesting(ReadHook hook);

private:
    PageFile() = default;

    std::shared_ptr<PageBlock> block(uint32_t index) const;
    std::shared_ptr<PageBlock> freeBlock() const;
    void readBlock(PageBlock &block, uint32_t index) const;
    void read(int64_t offset, uint8_t *into, size_t length) const;
    void readFromDisk(int64_t offset, uint8_t *into, size_t length) const;
    void checkUnchanged(size_t wanted, size_t got) const;
    void decode(uint32_t n, uint8_t *bytes) const;
    uint32_t pagesPerBlock() const;

    QString mPath;
    QFile mFile;
    QByteArray mBytes; // the whole file, for fromBytes()
    int64_t mSize = 0;
    int64_t mModified = 0; // nanoseconds, at opening
    int mPageSize = 4096;
    uint32_t mKey = 0;
    std::unique_ptr<PageCodec> mCodec;
    mutable bool mChanged = false;
    // Most recently used first.
    mutable std::vector<std::shared_ptr<PageBlock>> mCache;
};

} // namespace quarrow
