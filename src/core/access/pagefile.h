#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

#include <cstdint>
#include <memory>
#include <unordered_map>

namespace quarrow {

// The bytes of one database file, read-only, seen as pages. A file on disk is
// mapped (opened read-only, never locked or written); tests and the fuzzer
// hand in bytes instead. Pages of an RC4-encoded Jet file are decoded on first
// use and kept in a small cache.
class PageFile
{
public:
    // Throws AccessError NotFound or Unreadable.
    static std::unique_ptr<PageFile> openPath(const QString &path);
    // `name` stands for the file in failure descriptions.
    static std::unique_ptr<PageFile> fromBytes(QByteArray bytes, const QString &name);

    const QString &path() const { return mPath; }
    int64_t size() const { return mSize; }
    // The raw bytes from the start of the file (page 0 is never encoded).
    const uint8_t *raw() const { return mData; }

    void setPageSize(int pageSize) { mPageSize = pageSize; }
    int pageSize() const { return mPageSize; }
    // Non-zero: pages 1 and up are RC4-encoded with this key.
    void setEncodingKey(uint32_t key) { mKey = key; }
    uint32_t pageCount() const { return uint32_t(mSize / mPageSize); }

    // The pageSize() bytes of page `n`. The pointer stays valid until the next
    // call to page(). Throws a Damaged AccessError for a page past the end.
    const uint8_t *page(uint32_t n) const;
    // Like page(), but nullptr instead of a failure.
    const uint8_t *pageOrNull(uint32_t n) const;
    // Whether a page's bytes stay where page() put them for the life of this
    // object: true unless pages are decoded into a cache.
    bool pagesStay() const { return mKey == 0; }

private:
    PageFile() = default;

    QString mPath;
    QFile mFile;
    QByteArray mBytes;
    const uint8_t *mData = nullptr;
    int64_t mSize = 0;
    int mPageSize = 4096;
    uint32_t mKey = 0;
    mutable std::unordered_map<uint32_t, QByteArray> mDecoded;
    // Distinct pages served since the mapping was last trimmed.
    static constexpr uint32_t kTrimAfterPages = 4096;
    mutable uint32_t mLastPage = UINT32_MAX;
    mutable uint32_t mPagesSinceTrim = 0;
    void trimMapping() const;
};

} // namespace quarrow
