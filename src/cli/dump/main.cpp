// quarrow-dump FILE [--table NAME]: every table of the tables rowset as JSON
// lines, a header line per table and one line per row. --code-page N reads
// Jet 3 text in code page N. --vba prints the VBA project instead: one line
// per module with its kind and lines as the editor shows them, then one line
// per form with its module's name or null. --views prints the views rowset,
// --queries every saved query with its kind; --table also takes a view's name.
// --password-file FILE and --ask-password open a protected file.

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"
#include "jsonlines.h"
#include "nativepath.h"
#include "passwordinput.h"
#include "output/hitformat.h"
#include "vba/vbaproject.h"
#include "version.h"
#include "query/queryrunner.h"
#include "query/savedquery.h"
#include "query/viewsrowset.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <optional>

using namespace quarrow;

namespace {

// Output is UTF-8, one JSON value per line, buffered by stdio; main flushes stdout before it
// returns a status.
void writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fputc('\n', stdout);
}

// Descriptions quote file and table names: shown so that they cannot drive a terminal.
void writeError(const QString &description)
{
    std::fprintf(stderr, "%s\n", visibleText(description).toUtf8().constData());
}

// Dumps one table; false after a failure (already reported).
bool dumpTable(const Database &database, const TableEntry &table)
{
    QString line;
    // The header keeps the shape of a read table's header, with an empty column list, so every
    // table header parses alike.
    if (table.type == QLatin1String("LINK") || table.type == QLatin1String("PASS-THROUGH")) {
        // A linked table's rows live in another file: listed, never read.
        line = QStringLiteral("{\"table\": ");
        appendJsonString(table.name, line);
        line += QStringLiteral(", \"type\": ");
        appendJsonString(table.type, line);
        line += QStringLiteral(", \"columns\": []}");
        writeLine(line);
        return true;
    }
    try {
        // The table name goes between brackets as an identifier. The recordset opens before
        // anything is written, so a table that cannot be opened prints no header. A failure while
        // rows are read leaves the lines already printed in place.
        auto cursor = database.openRecordset(QStringLiteral("Select * from [") + table.name + QStringLiteral("]"));
        line = QStringLiteral("{\"table\": ");
        appendJsonString(table.name, line);
        line += QStringLiteral(", \"type\": ");
        appendJsonString(table.type, line);
        line += QStringLiteral(", \"columns\": [");
        // The header lists the column names in field order. Each row line gives its values in the
        // same order, so a value's position ties it to its column.
        for (int i = 0; i < cursor->fieldCount(); ++i) {
            if (i > 0)
                line += QStringLiteral(", ");
            appendJsonString(cursor->fieldName(i), line);
        }
        line += QStringLiteral("]}");
        writeLine(line);
        for (; !cursor->eof(); cursor->moveNext()) {
            line = QStringLiteral("{\"table\": ");
            appendJsonString(table.name, line);
            line += QStringLiteral(", \"values\": [");
            for (int i = 0; i < cursor->fieldCount(); ++i) {
                if (i > 0)
                    line += QStringLiteral(", ");
                // A null is written as JSON null, distinct from an empty text, which is written as
                // "".
                if (cursor->isNull(i))
                    line += QStringLiteral("null");
                else
                    appendJsonString(cursor->text(i), line);
            }
            line += QStringLiteral("]}");
            writeLine(line);
        }
        return true;
    } catch (const RuntimeError &error) {
        writeError(error.description());
        return false;
    }
}

void dumpVba(const Database &database)
{
    // Nothing is caught here: a RuntimeError from reading the project reaches main, which reports
    // it and exits with 2.
    const VbaProject project = readVbaProject(database);
    for (const VbaModule &module : project.modules) {
        QString line = QStringLiteral("{\"module\": ");
        appendJsonString(module.name, line);
        line += QStringLiteral(", \"kind\": ");
        appendJsonString(vbaKindName(module.kind), line);
        line += QStringLiteral(", \"lines\": [");
        for (qsizetype i = 0; i < module.lines.size(); ++i) {
            if (i > 0)
                line += QStringLiteral(", ");
            appendJsonString(module.lines[i], line);
        }
        line += QLatin1Char(']');
        // The damage key appears only for a module that has a damage note; other modules have just
        // name, kind and lines.
        if (!module.damage.isEmpty()) {
            line += QStringLiteral(", \"damage\": ");
            appendJsonString(module.damage, line);
        }
        writeLine(line + QLatin1Char('}'));
    }
    for (const VbaForm &form : project.forms) {
        QString line = QStringLiteral("{\"form\": ");
        appendJsonString(form.name, line);
        line += QStringLiteral(", \"module\": ");
        // form.module indexes project.modules; a negative index prints null.
        if (form.module < 0)
            line += QStringLiteral("null");
        else
            appendJsonString(project.modules[size_t(form.module)].name, line);
        writeLine(line + QLatin1Char('}'));
    }
}

// Gives the text of the "view" key for the rowset's verdict on a query. None reads "view"; each
// other case has its own phrase.
QString exclusionName(ViewExclusion why)
{
    switch (why) {
    case ViewExclusion::None:
        return QStringLiteral("view");
    case ViewExclusion::RecordSource:
        return QStringLiteral("record source");
    case ViewExclusion::NoRows:
        return QStringLiteral("returns no rows");
    case ViewExclusion::Parameters:
        return QStringLiteral("needs parameters");
    case ViewExclusion::Unresolved:
        return QStringLiteral("names do not resolve");
    }
    // Reached only for a value outside the listed cases, giving an empty string.
    return {};
}

// The rows a view returns, as the query scope reads them: lines as for a
// table, with the type "VIEW". False after a failure (already reported).
bool dumpView(const Database &database, const QString &name)
{
    try {
        QueryRunner runner(database);
        // The column names are fetched before any row runs, so the header line comes first, in a
        // table's form with the type VIEW.
        const QStringList columns = runner.columnNames(name);
        QString line = QStringLiteral("{\"table\": ");
        appendJsonString(name, line);
        line += QStringLiteral(", \"type\": \"VIEW\", \"columns\": [");
        for (qsizetype i = 0; i < columns.size(); ++i) {
            if (i > 0)
                line += QStringLiteral(", ");
            appendJsonString(columns[i], line);
        }
        writeLine(line + QStringLiteral("]}"));
        // Rows are printed as they come: a query's result may be larger than memory.
        runner.run(name, [&](const QStringList &, const QueryValues &row) {
            line = QStringLiteral("{\"table\": ");
            appendJsonString(name, line);
            line += QStringLiteral(", \"values\": [");
            for (size_t i = 0; i < row.size(); ++i) {
                if (i > 0)
                    line += QStringLiteral(", ");
                // An empty optional in the row is a null value.
                if (row[i])
                    appendJsonString(*row[i], line);
                else
                    line += QStringLiteral("null");
            }
            writeLine(line + QStringLiteral("]}"));
        });
        return true;
    } catch (const RuntimeError &error) {
        // The runner's description is wrapped with the view's name, so the message says which one
        // failed.
        writeError(QStringLiteral("The query \"%1\" cannot run: %2").arg(name, error.description()));
        return false;
    }
}

// One line per view: {"query": NAME, "sql": TEXT}.
void dumpViews(const Database &database)
{
    for (const ViewEntry &view : viewsRowset(database)) {
        QString line = QStringLiteral("{\"query\": ");
        appendJsonString(view.name, line);
        line += QStringLiteral(", \"sql\": ");
        appendJsonString(view.definition, line);
        line += QLatin1Char('}');
        writeLine(line);
    }
}

// One line per saved query, with its kind and whether the views rowset lists it.
void dumpQueries(const Database &database)
{
    // The queries are read once; the same list feeds the rowset and is walked, so each query is
    // classified against the rowset built from it.
    const std::vector<SavedQuery> queries = readSavedQueries(database);
    const ViewsRowset rowset(database, queries);
    for (const SavedQuery &query : queries) {
        QString line = QStringLiteral("{\"query\": ");
        appendJsonString(query.name, line);
        line += QStringLiteral(", \"kind\": ");
        appendJsonString(kindName(query.kind), line);
        line += QStringLiteral(", \"view\": ");
        appendJsonString(exclusionName(rowset.exclusion(query)), line);
        line += QStringLiteral(", \"sql\": ");
        appendJsonString(sqlText(query), line);
        line += QLatin1Char('}');
        writeLine(line);
    }
}

// Opens the file with the passwords given; with `ask`, a file they do not
// open is tried once more with a password asked on the terminal.
std::unique_ptr<Database> openDatabase(const QString &path, OpenOptions &options, bool ask)
{
    try {
        // The first attempt uses the passwords from the files, in the order given.
        return Database::open(path, options);
    } catch (const AccessError &error) {
        // Only a password refusal gets a second try. Any other error, or a refusal without
        // --ask-password, goes on to main unchanged.
        if (!ask || !error.isPasswordRefusal())
            throw;
        std::optional<SecretText> typed =
            askPasswordOnTerminal(QStringLiteral("Password for \"%1\": ").arg(path));
        // When there is no terminal or the input ended, the original refusal is rethrown and
        // reported.
        if (!typed)
            throw;
        // The typed password replaces the files' passwords rather than joining them. A refusal on
        // this second open is not caught here.
        options.passwords = {std::move(*typed)};
        return Database::open(path, options);
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarrow-dump"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(product::versionText));
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Prints the tables of an Access database as JSON lines: one line per table with "
                       "its columns, then one line per row with the text form of each value."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("The .mdb or .accdb file."));
    const QCommandLineOption tableOption(QStringLiteral("table"),
                                         QStringLiteral("Dump only this table, or the rows this view returns."),
                                         QStringLiteral("NAME"));
    parser.addOption(tableOption);
    const QCommandLineOption codePageOption(
        QStringLiteral("code-page"),
        QStringLiteral("Windows code page of the text of an Access 97 (Jet 3) file, e.g. 936 or 1251; "
                       "by default the one its header names."),
        QStringLiteral("N"));
    parser.addOption(codePageOption);
    const QCommandLineOption vbaOption(
        QStringLiteral("vba"), QStringLiteral("Print the VBA project's modules and the forms instead of the tables."));
    parser.addOption(vbaOption);
    const QCommandLineOption viewsOption(
        QStringLiteral("views"), QStringLiteral("Print the views rowset instead: one line per view with its SQL text."));
    parser.addOption(viewsOption);
    const QCommandLineOption queriesOption(
        QStringLiteral("queries"),
        QStringLiteral("Print every saved query instead, with its kind, whether it is a view, and its SQL text."));
    parser.addOption(queriesOption);
    const QCommandLineOption passwordFileOption(
        QStringLiteral("password-file"),
        QStringLiteral("Opens a protected database with the passwords of FILE, one per line, each tried in "
                       "order (a pipe will do)."),
        QStringLiteral("FILE"));
    parser.addOption(passwordFileOption);
    const QCommandLineOption askPasswordOption(
        QStringLiteral("ask-password"),
        QStringLiteral("Asks for the password on the terminal when the passwords given do not open the database."));
    parser.addOption(askPasswordOption);
    // The arguments' own bytes, so that a file name that is not UTF-8 opens.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(fromNativePath(argv[i], qsizetype(std::strlen(argv[i]))));
    // process handles --help, --version and parse errors itself, ending the process for each.
    parser.process(arguments);
    // Exit status 2 marks usage and database errors throughout main.
    if (parser.positionalArguments().size() != 1) {
        writeError(QStringLiteral("quarrow-dump: give exactly one database file (see --help)."));
        return 2;
    }
    try {
        OpenOptions options;
        if (parser.isSet(codePageOption)) {
            bool ok = false;
            // toUShort fails on anything outside 0 to 65535, so 70000 is refused; 0 is refused
            // separately.
            options.jet3CodePage = parser.value(codePageOption).toUShort(&ok);
            if (!ok || options.jet3CodePage == 0) {
                writeError(QStringLiteral("quarrow-dump: --code-page needs a code page number such as 1252."));
                return 2;
            }
        }
        // Each --password-file is read in the order given and its passwords appended, so the first
        // file's passwords are tried first.
        for (const QString &file : parser.values(passwordFileOption)) {
            std::vector<SecretText> passwords = readPasswordFile(file);
            std::move(passwords.begin(), passwords.end(), std::back_inserter(options.passwords));
        }
        // Checked before the database is opened, so a missing terminal is reported at once rather
        // than after a refused password.
        if (parser.isSet(askPasswordOption) && !haveTerminal()) {
            writeError(QStringLiteral("quarrow-dump: --ask-password needs a terminal to ask on."));
            return 2;
        }
        auto database =
            openDatabase(parser.positionalArguments().constFirst(), options, parser.isSet(askPasswordOption));
        // The modes exclude each other in this order: --vba wins over --views and --queries, and
        // --views over --queries. --table plays no part in them.
        if (parser.isSet(vbaOption)) {
            dumpVba(*database);
            std::fflush(stdout);
            return 0;
        }
        if (parser.isSet(viewsOption) || parser.isSet(queriesOption)) {
            if (parser.isSet(viewsOption))
                dumpViews(*database);
            else
                dumpQueries(*database);
            std::fflush(stdout);
            return 0;
        }
        // ok holds the result over all tables; found says whether --table matched any table.
        bool ok = true;
        bool found = false;
        for (const TableEntry &table : database->tables()) {
            // Names match regardless of case; when several tables match, each one is dumped.
            if (parser.isSet(tableOption) && table.name.compare(parser.value(tableOption), Qt::CaseInsensitive) != 0)
                continue;
            found = true;
            // dumpTable is called before ok is tested, so a failed table does not stop the rest.
            // With ok first, short-circuiting would skip every table after a failure.
            ok = dumpTable(*database, table) && ok;
        }
        // A --table name that matches no table is looked up among the views, also regardless of
        // case, and the first match is run.
        if (parser.isSet(tableOption) && !found) {
            for (const ViewEntry &view : viewsRowset(*database)) {
                if (view.name.compare(parser.value(tableOption), Qt::CaseInsensitive) == 0) {
                    const bool ran = dumpView(*database, view.name);
                    std::fflush(stdout);
                    // A view dump exits here, and only its success decides the status.
                    return ran ? 0 : 2;
                }
            }
            writeError(QStringLiteral("The database \"%1\" has no table named \"%2\".")
                           .arg(database->path(), parser.value(tableOption)));
            return 2;
        }
        std::fflush(stdout);
        // Status 2 if any table failed, even though the other tables were printed.
        return ok ? 0 : 2;
    } catch (const RuntimeError &error) {
        // Failures while reading password files or opening the database are reported here.
        writeError(error.description());
        return 2;
    }
}
