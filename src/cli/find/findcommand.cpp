#include "findcommand.h"

#include "failure.h"
#include "files/folderscan.h"
#include "output/hitformat.h"
#include "search/searchrun.h"
#include "terms/termlistfile.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QTextStream>

#include <unistd.h>

namespace quarrow {

namespace {

void say(std::FILE *f, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, bytes.size(), f);
}

// Paths from the command line: a folder stands for its Access files, "-" for
// the lines of standard input.
QStringList expandPaths(const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-")) {
            QTextStream in(stdin);
            QString line;
            while (in.readLineInto(&line)) {
                if (!line.isEmpty())
                    paths += expandPaths({line});
            }
        } else if (QFileInfo(argument).isDir()) {
            paths += collectAccessFiles(argument);
        } else {
            paths.append(argument);
        }
    }
    return paths;
}

// Prints sink events as lines; remembers whether anything was found or failed.
class FindOutput : public SearchSink
{
public:
    FindOutput(const FindRequest &request, std::FILE *out, std::FILE *err)
        : mRequest(request), mOut(out), mErr(err),
          mMatcher(request.options.activeTerms(), request.options.caseMode()),
          mHighlight(::isatty(::fileno(out))), mProgress(::isatty(::fileno(err)))
    {
    }
    ~FindOutput() override { clearProgress(); }

    void fileStarted(int index, int count, const QString &path) override
    {
        mPath = path;
        if (!mProgress)
            return;
        const int width = 30;
        const int done = count ? (index * width) / count : 0;
        clearProgress();
        say(mErr, QStringLiteral("[%1%2] %3/%4 %5")
                      .arg(QString(done, QLatin1Char('#')), QString(width - done, QLatin1Char(' ')))
                      .arg(index + 1)
                      .arg(count)
                      .arg(QFileInfo(path).fileName().left(40)));
        std::fflush(mErr);
        mProgressShown = true;
    }

    void hits(std::vector<HitRow> rows) override
    {
        mHits += rows.size();
        for (const HitRow &row : rows) {
            QByteArray line;
            switch (mRequest.format) {
            case FindRequest::Format::Text:
                line = textLine(row, mMatcher, mHighlight);
                break;
            case FindRequest::Format::Tsv:
                line = tsvLine(row);
                break;
            case FindRequest::Format::Jsonl:
                line = jsonLine(row);
                break;
            }
            std::fwrite(line.constData(), 1, line.size(), mOut);
        }
    }

    void failure(const Failure &f) override
    {
        ++mFailures;
        clearProgress();
        std::fflush(mOut);
        say(mErr, mPath + QLatin1String(": ") + f.description + QLatin1Char('\n'));
    }

    int status() const
    {
        if (mFailures > 0)
            return Failed;
        return mHits > 0 ? FoundHits : NoHits;
    }

private:
    void clearProgress()
    {
        if (mProgressShown) {
            say(mErr, QStringLiteral("\r\x1b[K"));
            mProgressShown = false;
        }
    }

    const FindRequest &mRequest;
    std::FILE *mOut;
    std::FILE *mErr;
    TermMatcher mMatcher;
    bool mHighlight;
    bool mProgress;
    bool mProgressShown = false;
    QString mPath;
    size_t mHits = 0;
    size_t mFailures = 0;
};

} // namespace

bool parseFindArguments(const QStringList &arguments, FindRequest &request, int &status)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches Microsoft Access databases (.mdb, .accdb) for text."));
    parser.addHelpOption();
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("A database file, or a folder searched with its sub-folders; - reads "
                       "paths from standard input, one per line."),
        QStringLiteral("PATH..."));
    const QCommandLineOption term({QStringLiteral("e"), QStringLiteral("term")},
                                  QStringLiteral("A term to search for; several give several "
                                                 "terms, in order."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption file({QStringLiteral("f"), QStringLiteral("terms-file")},
                                  QStringLiteral("Adds the terms of a term-list file, one per "
                                                 "line (Windows-1252)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption tables(QStringLiteral("tables"),
                                    QStringLiteral("Search regular tables (the default)."));
    const QCommandLineOption system(QStringLiteral("system"),
                                    QStringLiteral("Search hidden system tables."));
    const QCommandLineOption queries(QStringLiteral("queries"),
                                     QStringLiteral("Search query names and the rows queries "
                                                    "return."));
    const QCommandLineOption sql(QStringLiteral("sql"),
                                 QStringLiteral("Search the SQL text of queries."));
    const QCommandLineOption vba(QStringLiteral("vba"),
                                 QStringLiteral("Search VBA modules and form modules."));
    const QCommandLineOption all(QStringLiteral("all"), QStringLiteral("Search everywhere."));
    const QCommandLineOption matchCase({QStringLiteral("c"), QStringLiteral("match-case")},
                                       QStringLiteral("Letter case must match."));
    const QCommandLineOption format(QStringLiteral("format"),
                                    QStringLiteral("Output: text (default), tsv or jsonl."),
                                    QStringLiteral("FORMAT"), QStringLiteral("text"));
    const QCommandLineOption jobs({QStringLiteral("j"), QStringLiteral("jobs")},
                                  QStringLiteral("Files searched at once (default: one per "
                                                 "core)."),
                                  QStringLiteral("N"), QStringLiteral("0"));
    parser.addOptions(
        {term, file, tables, system, queries, sql, vba, all, matchCase, format, jobs});

    auto usage = [&](const QString &message) {
        std::fprintf(stderr, "quarrow-find: %s\n", message.toLocal8Bit().constData());
        status = Failed;
        return false;
    };
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        status = FoundHits;
        return false;
    }

    SearchOptions &o = request.options;
    const QStringList given = parser.values(term);
    const QStringList termFiles = parser.values(file);
    if (given.isEmpty() && termFiles.isEmpty())
        return usage(QStringLiteral("no term given (use -e TEXT or -f FILE)"));
    if (given.size() == 1 && termFiles.isEmpty()) {
        o.mode = SearchOptions::TermMode::Single;
        o.term = given.first();
        if (o.term.trimmed().isEmpty())
            return usage(QStringLiteral("You forgot to input search text"));
    } else {
        o.mode = SearchOptions::TermMode::Multiple;
        o.terms = given;
        for (const QString &f : termFiles) {
            try {
                o.terms += readTermListFile(f);
            } catch (const RuntimeError &e) {
                return usage(f + QLatin1String(": ") + e.description());
            }
        }
    }

    const bool any = parser.isSet(tables) || parser.isSet(system) || parser.isSet(queries) ||
                     parser.isSet(sql) || parser.isSet(vba) || parser.isSet(all);
    o.regularTables = parser.isSet(all) || parser.isSet(tables) || !any;
    o.systemTables = parser.isSet(all) || parser.isSet(system);
    o.queries = parser.isSet(all) || parser.isSet(queries);
    o.sqlView = parser.isSet(all) || parser.isSet(sql);
    o.modules = parser.isSet(all) || parser.isSet(vba);
    o.ignoreCase = !parser.isSet(matchCase);
    o.modulesMatchCase = parser.isSet(matchCase);
    if (o.modules)
        request.notes.append(QStringLiteral("--vba: this scope is not searched yet"));

    const QString f = parser.value(format);
    if (f == QLatin1String("text"))
        request.format = FindRequest::Format::Text;
    else if (f == QLatin1String("tsv"))
        request.format = FindRequest::Format::Tsv;
    else if (f == QLatin1String("jsonl"))
        request.format = FindRequest::Format::Jsonl;
    else
        return usage(QStringLiteral("unknown format \"%1\" (text, tsv or jsonl)").arg(f));

    bool ok = false;
    request.jobs = parser.value(jobs).toInt(&ok);
    if (!ok || request.jobs < 0)
        return usage(
            QStringLiteral("-j wants a number of files, not \"%1\"").arg(parser.value(jobs)));

    if (parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("no database file or folder given"));
    request.paths = expandPaths(parser.positionalArguments());
    return true;
}

int runFind(const FindRequest &request, std::FILE *out, std::FILE *err)
{
    for (const QString &note : request.notes)
        say(err, QStringLiteral("quarrow-find: ") + note + QLatin1Char('\n'));
    FindOutput output(request, out, err);
    const SearchOptions options = request.options;
    SearchRun::run(
        request.paths, [&] { return options; }, output, request.jobs);
    std::fflush(out);
    return output.status();
}

} // namespace quarrow
