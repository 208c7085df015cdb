/*
 * Implements the compact row store. append copies each row's text into UTF-16 blocks through
 * storeText and gives the row a place number through placeOf, which interns the file, table and
 * field strings and then their triple. Rows go into fixed blocks of kRowsPerBlock entries, and
 * tick marks go into a bit vector whose length is the row count. snapshot copies block pointers,
 * not block contents, which works because a block's used part is never rewritten after its rows
 * are appended. returnFreedMemory calls glibc's malloc_trim.
 */
#include "hitstore.h"

#include <malloc.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quarrow {

std::uint32_t HitStore::Strings::intern(const QString &text)
{
    // A repeated text gets its existing number, so duplicates never grow strings.
    const auto found = numbers.constFind(text);
    if (found != numbers.cend())
        return *found;
    // The number is the index the text gets in strings, so strings[intern(t)] is always t.
    const auto number = static_cast<std::uint32_t>(strings.size());
    strings.push_back(text);
    numbers.insert(text, number);
    return number;
}

std::uint32_t HitStore::placeOf(const HitRow &row)
{
    // Fast path for consecutive rows of one file, table and field, which skips three string
    // lookups. mLastPlace at UINT32_MAX means no row yet, so a first row with empty names still
    // goes through interning.
    if (mLastPlace != UINT32_MAX && row.file == mLastFile && row.table == mLastTable &&
        row.field == mLastField)
        return mLastPlace;
    const Place place{mFiles.intern(row.file), mTables.intern(row.table),
                      mFields.intern(row.field)};
    auto found = mPlaceNumbers.constFind(place);
    if (found == mPlaceNumbers.cend()) {
        found = mPlaceNumbers.insert(place, static_cast<std::uint32_t>(mPlaces.size()));
        mPlaces.push_back(place);
    }
    // The cache is taken from the interned strings, so it shares their data through Qt's implicit
    // sharing.
    mLastFile = mFiles.strings[place.file];
    mLastTable = mTables.strings[place.table];
    mLastField = mFields.strings[place.field];
    mLastPlace = *found;
    return mLastPlace;
}

HitStore::Row HitStore::storeText(QStringView text)
{
    const auto length = static_cast<std::size_t>(text.size());
    // Row's length and offset are 32-bit, so a longer text cannot be described. It throws before
    // any unit is copied.
    if (length > UINT32_MAX)
        throw std::length_error("a hit text of 4 Gi characters or more");
    auto copyInto = [&](std::size_t block, std::size_t offset) {
        // An empty text copies nothing but still gets a row of length 0.
        if (length > 0)
            std::memcpy(mTextBlocks[block].units.get() + offset, text.utf16(),
                        length * sizeof(char16_t));
        mTextUnits += length;
        return Row{static_cast<std::uint32_t>(block), static_cast<std::uint32_t>(offset),
                   static_cast<std::uint32_t>(length), 0};
    };
    // A long text gets a block of its own, so a shared block never wastes
    // more than a quarter of itself.
    if (length > kTextBlockUnits / 4) {
        // Example: a block is 1,048,576 units, so any text over 262,144 units gets a block of
        // exactly its own length. The shared block and mTextUsed are left as they were for the
        // next short text.
        mTextBlocks.push_back({std::shared_ptr<char16_t[]>(new char16_t[length]), length});
        return copyInto(mTextBlocks.size() - 1, 0);
    }
    // A new shared block starts when there is none yet or the text does not fit in the rest. The
    // unused tail left behind is smaller than this text, so it is at most a quarter of a block.
    if (mSharedBlock < 0 || mTextUsed + length > mTextBlocks[mSharedBlock].capacity) {
        mTextBlocks.push_back(
            {std::shared_ptr<char16_t[]>(new char16_t[kTextBlockUnits]), kTextBlockUnits});
        mSharedBlock = static_cast<int>(mTextBlocks.size() - 1);
        mTextUsed = 0;
    }
    const std::size_t offset = mTextUsed;
    mTextUsed += length;
    return copyInto(static_cast<std::size_t>(mSharedBlock), offset);
}

void HitStore::append(const HitRow &row)
{
    const std::size_t index = size();
    // A new row block is allocated when the index reaches a multiple of 32,768, for example rows
    // 0, 32768 and 65536. size() counts tick marks, which are pushed last, so index is this row's
    // own position.
    if (index % kRowsPerBlock == 0)
        mRowBlocks.push_back(std::shared_ptr<Row[]>(new Row[kRowsPerBlock]));
    Row stored = storeText(row.text);
    stored.place = placeOf(row);
    mRowBlocks.back()[index % kRowsPerBlock] = stored;
    // The tick is pushed last, so size() grows only after the row's slot is filled.
    mTicks.push_back(row.ticked);
}

QStringView HitStore::text(std::size_t row) const
{
    const Row &r = rowAt(row);
    // The view points into a shared text block. It stays valid while this store or any snapshot
    // still holds that block.
    return QStringView(mTextBlocks[r.block].units.get() + r.offset, qsizetype(r.length));
}

HitRow HitStore::at(std::size_t row) const
{
    // Copies the text into a new QString. text() gives the same characters without a copy.
    return HitRow{file(row), text(row).toString(), table(row), field(row), ticked(row)};
}

QStringList HitStore::distinctFiles() const
{
    QStringList files;
    for (const QString &file : mFiles.strings) {
        // Empty files are skipped. Interning order gives the order of first appearance.
        if (!file.isEmpty())
            files.append(file);
    }
    return files;
}

std::uint64_t HitStore::heldBytes() const
{
    // Whole row blocks are counted, used or not, and tick marks at one bit each. The hash tables
    // and the last-place cache are not counted.
    std::uint64_t bytes = mRowBlocks.size() * kRowsPerBlock * sizeof(Row) + mTicks.size() / 8 +
                          mPlaces.size() * sizeof(Place);
    for (const TextBlock &block : mTextBlocks)
        bytes += block.capacity * sizeof(char16_t);
    for (const Strings *strings : {&mFiles, &mTables, &mFields}) {
        for (const QString &s : strings->strings)
            bytes += sizeof(QString) + s.size() * sizeof(char16_t);
    }
    return bytes;
}

std::shared_ptr<const HitStore> HitStore::snapshot() const
{
    // The copy's hash tables and last-place cache stay empty. It is read-only, so only the vectors
    // that at() and the accessors read are needed.
    auto copy = std::make_shared<HitStore>();
    copy->mRowBlocks = mRowBlocks;
    copy->mTextBlocks = mTextBlocks;
    copy->mTicks = mTicks;
    copy->mPlaces = mPlaces;
    copy->mFiles.strings = mFiles.strings;
    copy->mTables.strings = mTables.strings;
    copy->mFields.strings = mFields.strings;
    copy->mTextUnits = mTextUnits;
    return copy;
}

void returnFreedMemory()
{
    // With 0, malloc_trim keeps no extra padding at the top of the heap.
    malloc_trim(0);
}

} // namespace quarrow
