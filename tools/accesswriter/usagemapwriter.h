#pragma once

#include "pagestore.h"

#include <QString>

#include <vector>

namespace quarrow {

// Writes usage-map rows (69 bytes each, 133 in Jet 3) on holder pages owned
// by page 0. A set of pages within 512 (Jet 3: 1024) of each other becomes an
// inline map (type 0);
// a wider set becomes a reference map (type 1) with bitmap pages of type 0x05.
class UsageMapWriter
{
public:
    explicit UsageMapWriter(PageStore &store) : mStore(store), mHolders(store, 0) {}

    // Returns the page/row pointer of the new map row listing `pages`
    // (ascending), or sets `error` when the pages exceed what one map covers.
    quint32 addMap(const std::vector<quint32> &pages, QString *error);

private:
    QByteArray referenceMap(const std::vector<quint32> &pages, QString *error);

    PageStore &mStore;
    RowPageFiller mHolders;
};

} // namespace quarrow
