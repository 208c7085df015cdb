#include "fromclause.h"

#include "queryattributes.h"

#include <QStringList>

#include <algorithm>
#include <memory>

namespace quarrow {

namespace {

struct Item
{
    QString table;     // a table's printed form; empty for a join
    QStringList names; // lowercased: the names its tables go by (the alias of an aliased one)
    QStringList aliased; // lowercased: the names of its aliased tables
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
        if (!row.name2.isEmpty()) {
            item->names << row.name2.toLower();
            item->aliased << row.name1.toLower();
        } else if (!row.name1.isEmpty()) {
            item->names << row.name1.toLower();
        }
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
        join->aliased = mItems[left]->aliased + mItems[right]->aliased;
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
    // A join names a table by its alias when it has one ("Table2 AS
    // Table2_1" is Table2_1, and "Table2" is another item of the same
    // table); only a name that nothing goes by is taken for an aliased
    // table's own name.
    size_t find(const QString &name)
    {
        const QString key = name.toLower();
        for (const QStringList Item::*names : {&Item::names, &Item::aliased}) {
            for (size_t i = 0; i < mItems.size(); ++i) {
                if ((mItems[i].get()->*names).contains(key))
                    return i;
            }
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
        const bool known = item.joinType >= JoinType::Inner && item.joinType <= JoinType::Right;
        const QString text = render(*item.left, true) + kinds[known ? item.joinType : JoinType::Inner] +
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
