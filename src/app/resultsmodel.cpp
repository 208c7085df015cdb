/*
 * Serves hit rows held in a HitStore to Qt views. data() returns each row's file, text, table and
 * field, a tick mark per row, and for the Text column the spans its search terms match. Rows only
 * grow through append() until clear() empties everything. Each search installs its term matcher
 * with setMatcher() before its rows arrive. mMatchers records the first row each matcher covers,
 * and matcherOf() finds a row's matcher by binary search. Columns come into being through
 * setHeaderData, one at a time, up to four.
 */
#include "resultsmodel.h"

#include "celltext.h"

#include <algorithm>

namespace quarrow {

namespace {

// A memo of megabytes would make a tooltip nobody can read or close.
constexpr int kTooltipText = 20'000;

// Builds the HTML tooltip: file, table and field on bold-labelled lines, then a rule, then at most
// kTooltipText characters of the text. A 25,000-character text shows its first 20,000 characters
// followed by an ellipsis.
QString tooltip(const HitStore &rows, int index)
{
    const QStringView whole = rows.text(size_t(index));
    auto escaped = [](const QString &text) {
        // Escaping comes before the replacement, so the inserted br tags stay markup while the
        // text's own angle brackets and ampersands are shown as characters.
        return text.toHtmlEscaped().replace(QLatin1Char('\n'), QLatin1String("<br>"));
    };
    QString text = whole.left(kTooltipText).toString();
    if (whole.size() > kTooltipText)
        text += QChar(0x2026);
    // Line ends are turned into LF before escaping, so a CR LF and a lone CR each give one line
    // break.
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"))
        .replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return QStringLiteral("<p style='white-space:pre-wrap'><b>File:</b> ") + escaped(rows.file(size_t(index))) +
           QStringLiteral("<br><b>Table:</b> ") + escaped(rows.table(size_t(index))) +
           QStringLiteral("<br><b>Field:</b> ") + escaped(rows.field(size_t(index))) +
           QStringLiteral("</p><hr><p style='white-space:pre-wrap'>") + escaped(text) +
           QStringLiteral("</p>");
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
    // Columns past the fourth and rows beyond the store give no data.
    if (!index.isValid() || index.row() >= static_cast<int>(mRows.size()) || index.column() >= 4)
        return {};
    const size_t row = size_t(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case 0: return shownCellText(mRows.file(row));
        case 1: return shownCellText(mRows.text(row));
        case 2: return shownCellText(mRows.table(row));
        // Column 3 is Field.
        default: return shownCellText(mRows.field(row));
        }
    case Qt::ToolTipRole:
        return tooltip(mRows, index.row());
    case Qt::CheckStateRole:
        // Only the File column carries the tick.
        if (index.column() == 0)
            return mRows.ticked(row) ? Qt::Checked : Qt::Unchecked;
        return {};
    case MatchesRole:
        if (index.column() == kTextColumn)
            return QVariant::fromValue(matches(index.row()));
        return {};
    default:
        return {};
    }
}

bool ResultsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole)
        return false;
    // Only Qt::Checked ticks the row; Unchecked and PartiallyChecked both clear it.
    mRows.setTicked(size_t(index.row()), value.value<Qt::CheckState>() == Qt::Checked);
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
    // A section equal to the current count appends a new column, and a smaller section renames an
    // existing one. With two columns, section 2 adds the third, while section 3 is refused by the
    // check above.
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

void ResultsModel::append(const std::vector<HitRow> &rows)
{
    // An empty batch returns early, because beginInsertRows needs last to be at least first.
    if (rows.empty())
        return;
    const int first = static_cast<int>(mRows.size());
    // With 10 rows held, appending 3 rows announces rows 10 to 12.
    beginInsertRows({}, first, first + static_cast<int>(rows.size()) - 1);
    for (const HitRow &row : rows)
        mRows.append(row);
    endInsertRows();
}

void ResultsModel::clear()
{
    beginResetModel();
    // A few hundred blocks: freeing them is quick.
    mRows = HitStore();
    // The matchers are cleared too, since they refer to row numbers that start again from 0.
    mMatchers.clear();
    endResetModel();
    returnFreedMemory();
}

void ResultsModel::setMatcher(std::shared_ptr<const TermMatcher> matcher)
{
    const int from = rowCount();
    // A matcher set when no row has been appended since the last one replaces that one, because
    // the old one would cover no row. Otherwise a new entry starts at the current row count.
    if (!mMatchers.empty() && mMatchers.back().first == from)
        mMatchers.back().second = std::move(matcher);
    else
        mMatchers.emplace_back(from, std::move(matcher));
}

const TermMatcher *ResultsModel::matcherOf(int row) const
{
    // upper_bound finds the first entry that starts after row, so the entry before it covers row.
    // With entries at 0 and 5, row 4 gets the first matcher and row 5 the second. Rows before the
    // first entry have no matcher.
    auto after = std::upper_bound(mMatchers.begin(), mMatchers.end(), row,
                                  [](int r, const auto &m) { return r < m.first; });
    return after == mMatchers.begin() ? nullptr : std::prev(after)->second.get();
}

QList<int> ResultsModel::matches(int row) const
{
    const TermMatcher *matcher = matcherOf(row);
    if (!matcher)
        return {};
    // The whole text is searched, as what follows a match can decide it (a
    // whole word, a pattern's lookahead); matches end at the span.
    const QStringView text = mRows.text(size_t(row));
    std::vector<std::pair<int, int>> found; // start, end
    for (int t = 0; t < matcher->termCount(); ++t) {
        for (qsizetype from = 0; from < kHighlightSpan;) {
            const TermMatch m = matcher->find(text, t, from);
            if (!m.found() || m.start >= kHighlightSpan)
                break;
            // An empty match (the empty term, a pattern such as "x*") has
            // nothing to point at.
            if (m.length > 0)
                found.emplace_back(int(m.start),
                                   int(std::min<qsizetype>(m.start + m.length, kHighlightSpan)));
            // Moving on by at least one character keeps an empty match from being found over and
            // over at the same place.
            from = m.start + std::max<qsizetype>(m.length, 1);
        }
    }
    // Sorting by start lets a single pass merge spans that overlap or touch.
    std::sort(found.begin(), found.end());
    QList<int> merged;
    for (const auto &[start, end] : found) {
        const int count = static_cast<int>(merged.size());
        // merged is a flat list of start and length pairs, and a span that starts inside or at the
        // end of the last one extends it. Spans 2–5, 4–8 and 10–12 give 2, 6, 10, 2.
        if (count >= 2 && start <= merged[count - 2] + merged[count - 1]) {
            merged[count - 1] = std::max(merged[count - 1], end - merged[count - 2]);
        } else {
            merged << start << end - start;
        }
    }
    return merged;
}

void ResultsModel::toggleTicks(const std::vector<RowRange> &ranges)
{
    bool all = true;
    for (const RowRange &r : ranges) {
        // The inner loop stops at the first unticked row. Once all is false, every later range is
        // skipped as well.
        for (int i = r.first; i <= r.last && all; ++i)
            all = mRows.ticked(size_t(i));
    }
    // With no ranges, all stays true and nothing is changed.
    for (const RowRange &r : ranges) {
        for (int i = r.first; i <= r.last; ++i)
            mRows.setTicked(size_t(i), !all);
        // One dataChanged is emitted per range, covering only its tick column.
        Q_EMIT dataChanged(index(r.first, 0), index(r.last, 0), {Qt::CheckStateRole});
    }
}

} // namespace quarrow
