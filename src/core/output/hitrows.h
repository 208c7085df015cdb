#pragma once

#include "search/hitrow.h"

#include <cstddef>
#include <iterator>
#include <vector>

namespace quarrow {

// A read-only sequence of hit rows that the outputs walk from the first to
// the last: a plain vector, or the window's compact store of the results
// list. A row is handed out by value, its texts whole. The sequence must not
// change while it is walked; walking it from any one thread is fine.
class HitRows
{
public:
    virtual ~HitRows() = default;
    virtual std::size_t size() const = 0;
    virtual HitRow at(std::size_t index) const = 0;

    bool empty() const { return size() == 0; }
    HitRow front() const { return at(0); }

    class const_iterator
    {
    public:
        using iterator_category = std::input_iterator_tag;
        using value_type = HitRow;
        using difference_type = std::ptrdiff_t;
        using pointer = void;
        using reference = HitRow;

        const_iterator() = default;
        const_iterator(const HitRows *rows, std::size_t index) : mRows(rows), mIndex(index) {}
        HitRow operator*() const { return mRows->at(mIndex); }
        const_iterator &operator++()
        {
            ++mIndex;
            return *this;
        }
        const_iterator operator++(int)
        {
            const_iterator before = *this;
            ++mIndex;
            return before;
        }
        bool operator==(const const_iterator &other) const { return mIndex == other.mIndex; }

    private:
        const HitRows *mRows = nullptr;
        std::size_t mIndex = 0;
    };
    const_iterator begin() const { return {this, 0}; }
    const_iterator end() const { return {this, size()}; }
};

// The rows of a vector, which must outlive the view.
class HitRowVector final : public HitRows
{
public:
    explicit HitRowVector(const std::vector<HitRow> &rows) : mRows(rows) {}
    std::size_t size() const override { return mRows.size(); }
    HitRow at(std::size_t index) const override { return mRows[index]; }

private:
    const std::vector<HitRow> &mRows;
};

} // namespace quarrow
