#pragma once

#include "output/hitrows.h"
#include "search/hitrow.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>
#include <memory>
#include <vector>

namespace quarrow {

// The rows of the results list, held compactly for lists of millions: each
// row is 16 bytes (where its text lies, and one index naming its file, table
// and field together) plus one bit for its tick mark. Texts are copied into
// large shared blocks of UTF-16; files, tables and fields are kept once per
// distinct text. Rows are only appended, never changed, except for their
// tick marks; every value reads back exactly as appended.
//
// snapshot() gives a read-only copy of the rows held now that shares the
// blocks, so a copy of millions of rows costs a few megabytes and
// milliseconds; rows appended afterwards, tick changes and dropping the store
// leave the copy as it was. A copy may be read on another thread while this
// store goes on appending on its own thread.
class HitStore final : public HitRows
{
public:
    HitStore() = default;
    HitStore(HitStore &&) noexcept = default;
    HitStore &operator=(HitStore &&) noexcept = default;
    HitStore(const HitStore &) = delete;
    HitStore &operator=(const HitStore &) = delete;

    std::size_t size() const override { return mTicks.size(); }
    HitRow at(std::size_t row) const override;

    // Adds a row at the end, its tick mark as the row has it.
    void append(const HitRow &row);

    QStringView text(std::size_t row) const;
    const QString &file(std::size_t row) const { return mFiles.strings[place(row).file]; }
    const QString &table(std::size_t row) const { return mTables.strings[place(row).table]; }
    const QString &field(std::size_t row) const { return mFields.strings[place(row).field]; }
    bool ticked(std::size_t row) const { return mTicks[row]; }
    void setTicked(std::size_t row, bool ticked) { mTicks[row] = ticked; }

    // The distinct non-empty files of the rows, in the order of their first
    // appearance.
    QStringList distinctFiles() const;

    // The UTF-16 code units of all the rows' texts.
    std::uint64_t textUnits() const { return mTextUnits; }
    // Bytes held for the rows (blocks reserved, not only used), texts included.
    std::uint64_t heldBytes() const;

    // A copy of the rows held now, sharing their blocks (see above).
    std::shared_ptr<const HitStore> snapshot() const;

    static constexpr std::size_t kRowsPerBlock = std::size_t(1) << 15;
    static constexpr std::size_t kTextBlockUnits = std::size_t(1) << 20;

private:
    struct Row
    {
        std::uint32_t block;
        std::uint32_t offset;
        std::uint32_t length;
        std::uint32_t place;
    };
    struct Place
    {
        std::uint32_t file;
        std::uint32_t table;
        std::uint32_t field;
        bool operator==(const Place &) const = default;
    };
    friend size_t qHash(const Place &place, size_t seed)
    {
        return qHashMulti(seed, place.file, place.table, place.field);
    }
    // Each distinct text once, numbered in the order of first appearance.
    struct Strings
    {
        std::vector<QString> strings;
        QHash<QString, std::uint32_t> numbers;
        std::uint32_t intern(const QString &text);
    };
    struct TextBlock
    {
        std::shared_ptr<char16_t[]> units;
        std::size_t capacity = 0;
    };

    const Row &rowAt(std::size_t row) const
    {
        return mRowBlocks[row / kRowsPerBlock][row % kRowsPerBlock];
    }
    const Place &place(std::size_t row) const { return mPlaces[rowAt(row).place]; }
    std::uint32_t placeOf(const HitRow &row);
    Row storeText(QStringView text);

    std::vector<std::shared_ptr<Row[]>> mRowBlocks;
    std::vector<TextBlock> mTextBlocks;
    std::size_t mTextUsed = 0; // units used in the last shared text block
    int mSharedBlock = -1;     // the text block short texts go to, or none
    std::vector<bool> mTicks;
    std::vector<Place> mPlaces;
    QHash<Place, std::uint32_t> mPlaceNumbers;
    Strings mFiles;
    Strings mTables;
    Strings mFields;
    // The last row's place, for the next row that most often shares it.
    QString mLastFile, mLastTable, mLastField;
    std::uint32_t mLastPlace = UINT32_MAX;
    std::uint64_t mTextUnits = 0;
};

// Hands the memory the program freed back to the system, as the allocator
// otherwise keeps it for later use.
void returnFreedMemory();

} // namespace quarrow
