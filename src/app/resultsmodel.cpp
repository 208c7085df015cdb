#include "resultsmodel.h"

namespace quarrow {

namespace {

// Line breaks and tabs stay in the row's text; the view shows them as blanks
// so that every row keeps one line's height.
QString oneLine(const QString &text)
{
    QString out = text;
    for (QChar &c : out) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t'))
            c = QLatin1Char(' ');
    }
    return out;
}

} // namespace

int ResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mRows.size());
}

int ResultsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(mHeaders.size());
}

QVariant ResultsModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= static_cast<int>(mRows.size()))
        return {};
    const HitRow &row = mRows[index.row()];
    const QString *cells[] = {&row.file, &row.text, &row.table, &row.field};
    if (index.column() >= 4)
        return {};
    switch (role) {
    case Qt::DisplayRole:
        return oneLine(*cells[index.column()]);
    case Qt::ToolTipRole:
        return *cells[index.column()];
    case Qt::CheckStateRole:
        if (index.column() == 0)
            return row.ticked ? Qt::Checked : Qt::Unchecked;
        return {};
    default:
        return {};
    }
}

bool ResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    mRows[index.row()].ticked = value.value<Qt::CheckState>() == Qt::Checked;
    Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    return true;
}

Qt::ItemFlags ResultsModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags f = QAbstractTableModel::flags(index);
    if (index.isValid() && index.column() == 0)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant ResultsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
        section < mHeaders.size())
        return mHeaders.at(section);
    return {};
}

bool ResultsModel::setHeaderData(int section, Qt::Orientation orientation, const QVariant &value,
                                 int role)
{
    // Columns are created one at a time by adding a header at the end.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole || section < 0 ||
        section > mHeaders.size() || section >= 4)
        return false;
    if (section == mHeaders.size()) {
        beginInsertColumns({}, section, section);
        mHeaders.append(value.toString());
        endInsertColumns();
    } else {
        mHeaders[section] = value.toString();
        Q_EMIT headerDataChanged(orientation, section, section);
    }
    return true;
}

void ResultsModel::append(std::vector<HitRow> rows)
{
    if (rows.empty())
        return;
    const int first = static_cast<int>(mRows.size());
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    mRows.insert(mRows.end(), std::make_move_iterator(rows.begin()),
                 std::make_move_iterator(rows.end()));
    endInsertRows();
}

void ResultsModel::clear()
{
    beginResetModel();
    mRows.clear();
    endResetModel();
}

} // namespace quarrow
