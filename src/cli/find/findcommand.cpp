/*
 * Turns the quarrow-find command line into a FindRequest and runs the search it describes.
 * parseFindArguments comes first: it fills the request, or sets the exit status for the cases that
 * stop before any search. runFind then hands the paths to SearchRun with a FindOutput as its sink.
 * The sink prints each hit in the chosen format to one stream, and the progress bar, failures and
 * password prompt to the other. Its counts of hits and failures become the exit status.
 */
#include "findcommand.h"

#include "failure.h"
#include "passwordinput.h"
#include "files/folderscan.h"
#include "nativepath.h"
#include "output/hitformat.h"
#include "search/patternterm.h"
#include "search/searchrun.h"
#include "terms/termlistfile.h"
#include "version.h"

#include <QCommandLineParser>
#include <QFile>

#include <algorithm>
#include <cmath>

#include <unistd.h>

namespace quarrow {

namespace {

void write(std::FILE *f, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The text is written as UTF-8 without a flush; callers flush where the order between the two
    // streams matters.
    std::fwrite(bytes.constData(), 1, bytes.size(), f);
}

// One line for the user on stderr. Whatever it quotes from a file (its
// name, a table's name) is made visible, so that it cannot drive a terminal.
void say(std::FILE *f, const QString &text)
{
    write(f, visibleText(text) + QLatin1Char('\n'));
}

// "FILE: description", or the description alone when it names the file
// already: the reader quotes the path, a text file's reader puts it in front.
QString failureLine(const QString &path, const QString &description)
{
    // With path "a.mdb", "a.mdb: damaged" and a description quoting "a.mdb" are kept as they are,
    // while "damaged" becomes "a.mdb: damaged".
    if (description.startsWith(path + QLatin1String(": ")) ||
        description.contains(QLatin1Char('"') + path + QLatin1Char('"')))
        return description;
    return path + QLatin1String(": ") + description;
}

bool isFolder(const QString &path)
{
    const int attributes = fileAttributes(path);
    // A negative value from fileAttributes counts as not a folder, so such a path is kept as a
    // file path.
    return attributes >= 0 && (attributes & 16);
}

// The lines of standard input as paths, their bytes kept: a line is a name
// up to LF (a CR before it is dropped too, as lists written on Windows
// have it). Empty lines are skipped.
QStringList pathsFromStandardInput()
{
    QFile in;
    // If standard input cannot be opened, no paths come from it.
    if (!in.open(stdin, QIODevice::ReadOnly))
        return {};
    QStringList paths;
    while (!in.atEnd()) {
        // readLine keeps the LF, so it is chopped first and then a CR before it: "x.mdb\r\n" gives
        // "x.mdb". A last line without an LF is kept as read.
        QByteArray line = in.readLine();
        if (line.endsWith('\n'))
            line.chop(1);
        if (line.endsWith('\r'))
            line.chop(1);
        if (!line.isEmpty())
            paths.append(fromNativePath(line));
    }
    return paths;
}

// Blank as the window sees it: nothing but spaces. A term of tabs or other
// white space is searched as it is.
bool isBlankTerm(const QString &term)
{
    // An empty term counts as blank too, since no character fails the test.
    return std::all_of(term.begin(), term.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

// Paths from the command line: a folder stands for its Access files, "-" for
// the lines of standard input.
QStringList expandPaths(const QStringList &arguments)
{
    QStringList paths;
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("-")) {
            // The lines read are expanded in turn, so a folder listed on standard input stands for
            // its Access files too.
            paths += expandPaths(pathsFromStandardInput());
        } else if (isFolder(argument)) {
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
    // mMatcher takes the search's own terms, case mode and rules, for marking matches in text
    // output. Highlighting is on only when the output is a terminal, and the bar only when the
    // error stream is one.
    FindOutput(const FindRequest &request, std::FILE *out, std::FILE *err)
        : mRequest(request), mOut(out), mErr(err),
          mMatcher(request.options.activeTerms(), request.options.caseMode(),
                   request.options.termRules()),
          mHighlight(::isatty(::fileno(out))), mProgress(::isatty(::fileno(err)))
    {
    }
    // A bar still on screen is blanked out on destruction, so nothing later is written after it.
    ~FindOutput() override { clearProgress(); }

    void fileStarted(int index, int count, const QString &path) override
    {
        mPath = path;
        if (!mProgress)
            return;
        const int width = 30;
        // The bar fills in proportion to the files already started: index 3 of 10 gives 3 * 30 /
        // 10 = 9 '#' and 21 spaces, shown as 4/10. A count of 0 gives an empty bar instead of a
        // division by zero.
        const int done = count ? (index * width) / count : 0;
        clearProgress();
        const QString bar =
            QStringLiteral("[%1%2] %3/%4 %5")
                .arg(QString(done, QLatin1Char('#')), QString(width - done, QLatin1Char(' ')))
                .arg(index + 1)
                .arg(count)
                .arg(visibleText(path.section(QLatin1Char('/'), -1)).left(30));
        write(mErr, bar);
        std::fflush(mErr);
        // The bar has no line end; its length is kept so that clearProgress blanks exactly that
        // much.
        mProgressWidth = bar.size();
    }

    void hits(std::vector<HitRow> rows) override
    {
        mHits += rows.size();
        // Hits go below the bar, not after it, when both share a terminal.
        const bool clear = mProgressWidth > 0;
        clearProgress();
        for (const HitRow &row : rows) {
            QByteArray line;
            switch (mRequest.format) {
            case FindRequest::Format::Text:
                // mScan, bound to mMatcher, marks the matches in text lines when highlighting is
                // on.
                line = textLine(row, mScan, mHighlight);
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
        // The flush happens only when a bar was blanked, so the hits reach the screen before
        // fileStarted draws the next bar on the error stream.
        if (clear)
            std::fflush(mOut);
    }

    void failure(const Failure &f) override
    {
        ++mFailures;
        clearProgress();
        std::fflush(mOut);
        // The path is the one given to the latest fileStarted.
        say(mErr, failureLine(mPath, f.description));
    }

    // --ask-password asks once, for the first protected file that the
    // passwords given do not open.
    std::optional<SecretText> passwordFor(int, const QString &path, bool) override
    {
        // After the one question, later protected files get none, whether or not the answer opened
        // the first.
        if (!mRequest.askPassword || mAsked)
            return std::nullopt;
        mAsked = true;
        clearProgress();
        std::fflush(mOut);
        std::fflush(mErr);
        // Both streams are flushed first so that the prompt does not mix with pending output.
        return askPasswordOnTerminal(QStringLiteral("Password for \"%1\": ").arg(path));
    }

    int status() const
    {
        // A failure outweighs hits: a run with both gives Failed.
        if (mFailures > 0)
            return Failed;
        return mHits > 0 ? FoundHits : NoHits;
    }

private:
    // Blanks over the bar rather than an erase sequence: the highlight stays
    // the only escape sequence the program writes.
    void clearProgress()
    {
        if (mProgressWidth > 0) {
            // CR, spaces, CR: back to the start of the line, over the bar, and back again.
            write(mErr, QLatin1Char('\r') + QString(mProgressWidth, QLatin1Char(' ')) +
                            QLatin1Char('\r'));
            mProgressWidth = 0;
        }
    }

    const FindRequest &mRequest;
    std::FILE *mOut;
    std::FILE *mErr;
    TermMatcher mMatcher;
    // Declared after mMatcher, so mMatcher is already built when mScan is given it.
    TermMatcher::Scan mScan{mMatcher};
    bool mHighlight;
    bool mProgress;
    qsizetype mProgressWidth = 0; // of the bar on the screen, 0 when none is
    QString mPath;
    // Counts hit rows across all files; only zero or not matters to status.
    size_t mHits = 0;
    size_t mFailures = 0;
    // Set by the first passwordFor that asks.
    bool mAsked = false;
};

} // namespace

// True when a search should run. False when it should not, with status set: FoundHits after help
// or version, Failed after a usage error that is already printed.
bool parseFindArguments(const QStringList &arguments, FindRequest &request, int &status)
{
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Searches Microsoft Access databases (.mdb, .accdb) for text."));
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(
        QStringLiteral("PATH"),
        QStringLiteral("A database file, or a folder searched with its sub-folders; - reads "
                       "paths from standard input, one per line."),
        QStringLiteral("PATH..."));
    const QCommandLineOption term({QStringLiteral("e"), QStringLiteral("term")},
                                  QStringLiteral("A term to search for; several give several "
                                                 "terms, in order."),
                                  QStringLiteral("TEXT"));
    const QCommandLineOption regex(
        {QStringLiteral("E"), QStringLiteral("regex")},
        QStringLiteral("A Perl-compatible regular expression to search for. Terms of -e and "
                       "-E keep their command-line order; the terms of -f files follow them."),
        QStringLiteral("PATTERN"));
    const QCommandLineOption file({QStringLiteral("f"), QStringLiteral("terms-file")},
                                  QStringLiteral("Adds the terms of a term-list file, one per "
                                                 "line (UTF-8 or Windows-1252)."),
                                  QStringLiteral("FILE"));
    const QCommandLineOption word({QStringLiteral("w"), QStringLiteral("word")},
                                  QStringLiteral("Whole words: a match counts only where no "
                                                 "letter, digit or underscore is next to it."));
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
    const QCommandLineOption codePage(
        QStringLiteral("code-page"),
        QStringLiteral("Windows code page of the text of Access 97 (Jet 3) files, e.g. 936 or "
                       "1251; by default the one each file's header names."),
        QStringLiteral("N"));
    const QCommandLineOption queryTimeout(
        QStringLiteral("query-timeout"),
        QStringLiteral("Ends a saved query still running after SECONDS with a failure; the "
                       "file's other queries and scopes go on (default: no limit)."),
        QStringLiteral("SECONDS"));
    const QCommandLineOption passwordFile(
        QStringLiteral("password-file"),
        QStringLiteral("Opens protected databases with the passwords of FILE, one per line, each "
                       "tried in order (a pipe will do)."),
        QStringLiteral("FILE"));
    const QCommandLineOption askPassword(
        QStringLiteral("ask-password"),
        QStringLiteral("Asks for a password on the terminal, once, at the first protected "
                       "database the passwords given do not open; it is then tried on every "
                       "protected database."));
    parser.addOptions({term, regex, file, word, tables, system, queries, sql, vba, all, matchCase,
                       format, jobs, codePage, queryTimeout, passwordFile, askPassword});

    // Every usage error goes through here: one line on stderr with the program's name, status
    // Failed, and false to stop.
    auto usage = [&](const QString &message) {
        say(stderr, QStringLiteral("quarrow-find: ") + message);
        status = Failed;
        return false;
    };
    // parse rather than process, so that help, version and errors come back here instead of ending
    // the process.
    if (!parser.parse(arguments))
        return usage(parser.errorText());
    if (parser.isSet(QStringLiteral("help"))) {
        // Help goes to stdout in the local 8-bit encoding, with FoundHits as the status.
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
        status = FoundHits;
        return false;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::fputs("quarrow-find ", stdout);
        std::fputs(product::versionText, stdout);
        std::fputc('\n', stdout);
        status = FoundHits;
        return false;
    }

    SearchOptions &o = request.options;
    o.wholeWords = parser.isSet(word);
    // The terms of -e and -E in command-line order; every pattern is checked
    // before any file is read.
    QStringList given;
    {
        const QStringList literals = parser.values(term);
        const QStringList patterns = parser.values(regex);
        qsizetype nextLiteral = 0, nextPattern = 0;
        // optionNames lists each option as it occurred, in command-line order and with repeats,
        // while values lists each option's values in order; walking the names pairs them up again.
        // For -e a -E b.c -e d, given becomes a, b.c, d and patternTerms holds 1.
        for (const QString &name : parser.optionNames()) {
            if (term.names().contains(name) && nextLiteral < literals.size()) {
                given.append(literals.at(nextLiteral++));
            } else if (regex.names().contains(name) && nextPattern < patterns.size()) {
                // The pattern's index is its position in given, taken before it is appended.
                o.patternTerms.push_back(int(given.size()));
                given.append(patterns.at(nextPattern++));
            }
        }
    }
    for (int p : o.patternTerms) {
        // Each pattern is checked with the whole-word setting it will be searched with; the first
        // bad one ends parsing, quoting its message and offset.
        if (const auto error = PatternTerm::check(given.at(p), o.wholeWords))
            return usage(QStringLiteral("bad pattern \"%1\": %2 at position %3")
                             .arg(given.at(p), error->message, QString::number(error->offset)));
    }
    const QStringList termFiles = parser.values(file);
    if (given.isEmpty() && termFiles.isEmpty())
        return usage(QStringLiteral("no term given (use -e TEXT, -E PATTERN or -f FILE)"));
    // Single mode only for exactly one -e or -E and no term file. Anything else, including one
    // term plus a file, is Multiple.
    if (given.size() == 1 && termFiles.isEmpty()) {
        o.mode = SearchOptions::TermMode::Single;
        o.term = given.first();
        // Only a literal term is tested for blankness; a pattern of spaces is kept.
        if (o.patternTerms.empty() && isBlankTerm(o.term))
            return usage(QStringLiteral("You forgot to input search text"));
    } else {
        o.mode = SearchOptions::TermMode::Multiple;
        o.terms = given;
        for (const QString &f : termFiles) {
            try {
                // Term files are read in the order given, and their terms follow the command-line
                // ones.
                o.terms += readTermListFile(f);
            } catch (const RuntimeError &e) {
                return usage(failureLine(f, e.description()));
            }
        }
    }

    const bool any = parser.isSet(tables) || parser.isSet(system) || parser.isSet(queries) ||
                     parser.isSet(sql) || parser.isSet(vba) || parser.isSet(all);
    // With no scope option only regular tables are searched; --all switches on every scope.
    o.regularTables = parser.isSet(all) || parser.isSet(tables) || !any;
    o.systemTables = parser.isSet(all) || parser.isSet(system);
    o.queries = parser.isSet(all) || parser.isSet(queries);
    o.sqlView = parser.isSet(all) || parser.isSet(sql);
    o.modules = parser.isSet(all) || parser.isSet(vba);
    // Both case settings follow -c: ignoreCase and modulesMatchCase are always opposite.
    o.ignoreCase = !parser.isSet(matchCase);
    o.modulesMatchCase = parser.isSet(matchCase);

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
    // 0, the default, passes; a negative number or a non-number is refused.
    request.jobs = parser.value(jobs).toInt(&ok);
    if (!ok || request.jobs < 0)
        return usage(
            QStringLiteral("-j wants a number of files, not \"%1\"").arg(parser.value(jobs)));

    if (parser.isSet(codePage)) {
        o.jet3CodePage = parser.value(codePage).toUShort(&ok);
        if (!ok || o.jet3CodePage == 0)
            return usage(QStringLiteral("--code-page wants a code page number such as 1252, "
                                        "not \"%1\"")
                             .arg(parser.value(codePage)));
    }

    if (parser.isSet(queryTimeout)) {
        const double seconds = parser.value(queryTimeout).toDouble(&ok);
        // Up to a year; below a millisecond is no time at all.
        if (!ok || !(seconds >= 0.001 && seconds <= 31'536'000))
            return usage(QStringLiteral("--query-timeout wants a number of seconds, not \"%1\"")
                             .arg(parser.value(queryTimeout)));
        // Rounded to whole milliseconds: 1.5 gives 1500 and 0.25 gives 250.
        o.queryTimeLimit = std::chrono::milliseconds(std::llround(seconds * 1000));
    }

    // The keeper is made for --ask-password alone as well, and then starts empty.
    if (parser.isSet(passwordFile) || parser.isSet(askPassword))
        request.passwords = std::make_shared<PasswordKeeper>();
    for (const QString &f : parser.values(passwordFile)) {
        try {
            // Passwords are added in file order, each file's list being dropped after its loop.
            for (const SecretText &password : readPasswordFile(f))
                request.passwords->add(password.view());
        } catch (const RuntimeError &e) {
            // readPasswordFile's message already names the file, so failureLine is not used here.
            return usage(e.description());
        }
    }
    request.askPassword = parser.isSet(askPassword);
    // Checked before any path is expanded, so a missing terminal stops parsing before standard
    // input is read or folders are walked.
    if (request.askPassword && !haveTerminal())
        return usage(QStringLiteral("--ask-password needs a terminal to ask on"));

    if (parser.positionalArguments().isEmpty())
        return usage(QStringLiteral("no database file or folder given"));
    // Folders are walked and standard input read here, during parsing.
    request.paths = expandPaths(parser.positionalArguments());
    // Paths were given but none remained, as for a folder with no Access files.
    if (request.paths.isEmpty())
        return usage(QStringLiteral("No files added."));
    return true;
}

int runFind(const FindRequest &request, std::FILE *out, std::FILE *err)
{
    // Each note is printed before the search, with the same prefix as errors.
    for (const QString &note : request.notes)
        say(err, QStringLiteral("quarrow-find: ") + note);
    try {
        FindOutput output(request, out, err);
        // options is copied once, and the factory returns a copy of it on each call.
        const SearchOptions options = request.options;
        SearchRun::run(
            request.paths, [&] { return options; }, output, request.jobs, nullptr,
            request.passwords.get());
        // Flushed before the status is read, so every hit is out.
        std::fflush(out);
        // The status is taken while output still exists; its destructor then blanks any bar left.
        return output.status();
    } catch (...) {
        // The terms could not be prepared, or printing failed: the run has ended.
        std::fflush(out);
        say(err, QStringLiteral("quarrow-find: ") + describeCurrentException());
        return Failed;
    }
}

} // namespace quarrow
