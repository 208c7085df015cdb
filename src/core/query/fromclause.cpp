#include "fromclause.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace quarrow {

namespace {

struct Item
{
    QString table;     // a table's printed form; empty for a join
    QStringList names; // the names and aliases it holds, lowercased
    std::unique_ptr<Item> left, right;
    int joinType = 0;
    QStringList conditions; // newest first
};

class FromBuilder
{
public:
    FromBuilder(const TableText &tableText, const ConditionText &conditionText)
        : mTableText(tableText), mConditionText(conditionText)
    {
    }

    void addTable(const QueryRow &row)
    {
        auto item = std::make_unique<Item>();
        item->table = mTableText(row);
        if (!row.name1.isEmpty())
            item->names << row.name1.toLower();
        if (!row.name2.isEmpty())
            item->names << row.name2.toLower();
        mItems.push_back(std::move(item));
    }

    void addJoin(const QueryRow &row)
    {
        const size_t left = find(row.name1);
        const size_t right = find(row.name2);
        if (left == right) {
            Item &join = *mItems[left];
            if (join.table.isEmpty())
                join.conditions.prepend(mConditionText(row.expression));
            return;
        }
        auto join = std::make_unique<Item>();
        join->joinType = row.flag;
        join->conditions << mConditionText(row.expression);
        join->names = mItems[left]->names + mItems[right]->names;
        join->left = std::move(mItems[left]);
        join->right = std::move(mItems[right]);
        mItems.erase(mItems.begin() + std::ptrdiff_t(std::max(left, right)));
        mItems.erase(mItems.begin() + std::ptrdiff_t(std::min(left, right)));
        mItems.push_back(std::move(join));
    }

    QString text() const
    {
        QStringList parts;
        for (const auto &item : mItems)
            parts << render(*item, false);
        return parts.join(QStringLiteral(", "));
    }

private:
    size_t find(const QString &name)
    {
        const QString key = name.toLower();
        for (size_t i = 0; i < mItems.size(); ++i) {
            if (mItems[i]->names.contains(key))
                return i;
        }
        // A side that names no listed table still joins, under its own name.
        QueryRow row;
        row.name1 = name;
        addTable(row);
        return mItems.size() - 1;
    }

    static QString render(const Item &item, bool nested)
    {
        if (!item.table.isEmpty())
            return item.table;
        static const QString kinds[] = {QStringLiteral(" INNER JOIN "), QStringLiteral(" INNER JOIN "),
                                        QStringLiteral(" LEFT JOIN "), QStringLiteral(" RIGHT JOIN ")};
        QString on;
        if (item.conditions.size() == 1) {
            on = item.conditions.front();
        } else {
            QStringList wrapped;
            for (const QString &c : item.conditions)
                wrapped << QLatin1Char('(') + c + QLatin1Char(')');
            on = wrapped.join(QStringLiteral(" AND "));
        }
        const QString text = render(*item.left, true) + kinds[item.joinType >= 1 && item.joinType <= 3 ? item.joinType : 1] +
                             render(*item.right, true) + QStringLiteral(" ON ") + on;
        return nested ? QLatin1Char('(') + text + QLatin1Char(')') : text;
    }

    const TableText &mTableText;
    const ConditionText &mConditionText;
    std::vector<std::unique_ptr<Item>> mItems;
};

} // namespace

QString buildFromClause(const std::vector<const QueryRow *> &tables, const std::vector<const QueryRow *> &joins,
                        const TableText &tableText, const ConditionText &conditionText)
{
    FromBuilder builder(tableText, conditionText);
    for (const QueryRow *t : tables)
        builder.addTable(*t);
    for (const QueryRow *j : joins)
        builder.addJoin(*j);
    return builder.text();
}

} // namespace quarrow
