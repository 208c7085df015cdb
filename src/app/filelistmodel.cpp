/*
 * A flat list model over path strings, where row n is mPaths[n]. Inserts, removals and resets are
 * wrapped in the begin/end calls that views need to keep their rows and selection in step. A swap
 * keeps the row count, so it only reports changed data. The single column's title is kept in
 * mHeader, which setHeaderData sets and headerData returns.
 */
#include "filelistmodel.h"

#include "nativepath.h"

namespace quarrow {

int FileListModel::rowCount(const QModelIndex &parent) const
{
    // A list has no children, so any valid parent gets zero rows.
    return parent.isValid() ? 0 : static_cast<int>(mPaths.size());
}

QVariant FileListModel::data(const QModelIndex &index, int role) const
{
    // A row past the end, which a view may ask about during a change, gives an empty value.
    if (!index.isValid() || index.row() >= mPaths.size())
        return {};
    if (role == Qt::DisplayRole || role == Qt::ToolTipRole)
        return displayPath(mPaths.at(index.row()));
    return {};
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && section == 0 && role == Qt::DisplayRole)
        return mHeader;
    return {};
}

bool FileListModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                  int role)
{
    if (orientation != Qt::Horizontal || section != 0 || role != Qt::DisplayRole)
        return false;
    mHeader = value.toString();
    Q_EMIT headerDataChanged(orientation, section, section);
    return true;
}

void FileListModel::append(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    const int first = static_cast<int>(mPaths.size());
    // New rows go at the end: with 3 rows and 2 new paths, rows 3 to 4 are announced.
    beginInsertRows({}, first, first + static_cast<int>(paths.size()) - 1);
    mPaths += paths;
    endInsertRows();
}

void FileListModel::removeAt(int row)
{
    if (row < 0 || row >= mPaths.size())
        return;
    beginRemoveRows({}, row, row);
    mPaths.removeAt(row);
    endRemoveRows();
}

void FileListModel::swapPaths(int a, int b)
{
    // Out-of-range rows and a swap of a row with itself do nothing and emit nothing.
    if (a < 0 || b < 0 || a >= mPaths.size() || b >= mPaths.size() || a == b)
        return;
    mPaths.swapItemsAt(a, b);
    // Each row is reported on its own, so rows between the two are not repainted.
    Q_EMIT dataChanged(index(a), index(a));
    Q_EMIT dataChanged(index(b), index(b));
}

void FileListModel::clear()
{
    beginResetModel();
    mPaths.clear();
    endResetModel();
}

} // namespace quarrow
