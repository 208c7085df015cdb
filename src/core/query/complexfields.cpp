// The values of multi-valued and attachment fields: Field.Value,
// Field.FileName… give one row per value, joined from the field's own table
// of values.

#include "querycompiler.h"

#include "access/cursor.h"
#include "access/database.h"
#include "queryattributes.h"
#include "sqlitesession.h"
#include "sqlscan.h"
#include "tableloader.h"

#include <algorithm>

namespace quarrow {

// Field.Value, Field.FileName…: one row per value of a multi-valued or
// attachment field, its values joined from their own table.
void QueryCompiler::expandComplexParts(SelectParts &parts, const NamedSources &sources, int depth,
                                       std::map<QString, QString> &joins)
{
    auto expand = [&](const QueryRow *&row) {
        if (!row)
            return;
        const QString e = complexValuesExpanded(row->expression, sources, depth, joins);
        if (e == row->expression)
            return;
        parts.made.push_back(*row);
        QueryRow &copy = parts.made.back();
        copy.expression = e;
        // Named as Access names it: Field.Part.
        if (copy.name1.isEmpty() && (row->attribute == Attr::Column || row->attribute == kPivotCell)) {
            if (const auto m = complexPart().match(row->expression.trimmed());
                m.hasMatch() && m.capturedLength() == row->expression.trimmed().size())
                copy.name1 = unbracketed(m.captured(2)) + QLatin1Char('.') + unbracketed(m.captured(3));
        }
        row = &copy;
    };
    for (std::vector<const QueryRow *> *rows : {&parts.outputs, &parts.groups, &parts.orders})
        std::for_each(rows->begin(), rows->end(), expand);
    expand(parts.where);
    expand(parts.having);
}

// An expression with each Table.Field.Part or Field.Part of a multi-valued
// or attachment field read from the field's own table of values, whose
// LEFT JOIN (under an alias of its own) is added to `joins`.
QString QueryCompiler::complexValuesExpanded(const QString &expression, const NamedSources &sources, int depth,
                                             std::map<QString, QString> &joins)
{
    QString out;
    qsizetype done = 0;
    auto it = complexPart().globalMatch(expression);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString table = unbracketed(m.captured(1));
        const QString field = unbracketed(m.captured(2));
        for (const auto &[used, src] : sources) {
            const auto complex = src->complexColumns.find(field.toLower());
            if (complex == src->complexColumns.end() || (!table.isEmpty() && used.compare(table, Qt::CaseInsensitive) != 0))
                continue;
            if (table.isEmpty() && field.compare(used, Qt::CaseInsensitive) == 0)
                continue; // Table.Field, not Field.Part
            const QString alias = QStringLiteral("~") + used + QLatin1Char('.') + field;
            if (!joins.count(alias.toLower()))
                joins[alias.toLower()] = complexJoin(used, field, *src, alias, depth);
            out += QStringView(expression).mid(done, m.capturedStart() - done);
            out += QLatin1Char('[') + alias + QStringLiteral("].") + m.captured(3);
            done = m.capturedEnd();
            break;
        }
    }
    return done == 0 ? expression : out + expression.mid(done);
}

// " LEFT JOIN" of the table that holds a multi-valued or attachment field's
// values (MSysComplexColumns names it), on the field's key. Both are read
// from the file that holds the owner's rows: a linked table's back-end.
QString QueryCompiler::complexJoin(const QString &used, const QString &field, const QuerySource &owner,
                                   const QString &alias, int depth)
{
    const uint32_t complexId = owner.complexColumns.at(field.toLower());
    const Database &holder = owner.holder ? *owner.holder : mDatabase;
    QString flatName;
    QString columnName = field;
    const auto &tables = holder.tables();
    if (std::any_of(tables.begin(), tables.end(),
                    [](const TableEntry &t) { return t.name == QLatin1String("MSysComplexColumns"); })) {
        const auto columns = holder.openTable(QStringLiteral("MSysComplexColumns"));
        int idField = -1, flatField = -1, nameField = -1;
        for (int i = 0; i < columns->fieldCount(); ++i) {
            const QString n = columns->fieldName(i);
            idField = n == QLatin1String("ComplexID") ? i : idField;
            flatField = n == QLatin1String("FlatTableID") ? i : flatField;
            nameField = n == QLatin1String("ColumnName") ? i : nameField;
        }
        for (; idField >= 0 && flatField >= 0 && !columns->eof(); columns->moveNext()) {
            if (!columns->hasRow() || columns->isNull(idField) || uint32_t(columns->text(idField).toLongLong()) != complexId)
                continue;
            const uint32_t flat = uint32_t(columns->text(flatField).toLongLong());
            if (nameField >= 0)
                columnName = columns->text(nameField).toString();
            for (const CatalogObject &object : holder.objects()) {
                if (object.id == flat && object.type == 1)
                    flatName = object.name;
            }
            break;
        }
    }
    if (flatName.isEmpty())
        SqliteSession::fail(QStringLiteral("The values of the field \"%1.%2\" cannot be found.").arg(used, field));
    const QuerySource &values = complexValues(holder, flatName, depth);
    // The key is "_" + the field's name when its table of values was made.
    QString key;
    for (const QString &c : values.columns) {
        if (c.compare(QLatin1Char('_') + columnName, Qt::CaseInsensitive) == 0 || (key.isEmpty() && c.startsWith(QLatin1Char('_'))))
            key = c;
    }
    if (key.isEmpty())
        SqliteSession::fail(QStringLiteral("The values of the field \"%1.%2\" cannot be found.").arg(used, field));
    // Through an index on the key, each row's values come in stored order.
    mSession.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON %2 (%3)")
             .arg(quotedName(QStringLiteral("!key ") + values.name), quotedName(values.name), quotedName(key)));
    return QStringLiteral(" LEFT JOIN %1 AS %2 ON %2.%3 = %4.%5")
        .arg(quotedName(values.name), quotedName(alias), quotedName(key), quotedName(used), quotedName(complexKeyColumn(field)));
}

// The table of a field's values, loaded whole (no query names its key).
const QuerySource &QueryCompiler::complexValues(const Database &holder, const QString &flatName, int depth)
{
    if (&holder == &mDatabase) {
        mWholeTables.insert(flatName.toLower());
        return source(flatName, depth);
    }
    // "!" cannot occur in an Access name: no table of the front-end is called so.
    const QString name = QStringLiteral("!values %1 %2").arg(holder.path(), flatName);
    const QString key = name.toLower();
    if (const auto found = mSources.find(key); found != mSources.end())
        return found->second;
    const std::unique_ptr<Cursor> cursor = holder.openTable(flatName);
    return mSources[key] = loadTable(mSession, *cursor, name, [](const QString &) { return true; });
}

} // namespace quarrow
