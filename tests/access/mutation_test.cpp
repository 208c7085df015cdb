// Damaged files: bits flipped, files cut short, pages wiped, over generated
// databases and (when present) corpus files; and damaged VBA projects, whole
// files and their compound files, dir streams and compressed sources. Every case must end in rows or
// in an AccessError: never a crash (this test runs under AddressSanitizer and
// UBSan), never a hang (a watchdog aborts a case that takes too long), never
// another exception. The cases are fixed by their seeds; the run stops when
// its time budget is spent.

#include "access/accesserror.h"
#include "access/cursor.h"
#include "access/database.h"
#include "accesswriter.h"
#include "damage.h"
#include "vba/compoundfile.h"
#include "vba/dirstream.h"
#include "vba/ovbadecompressor.h"
#include "vba/vbaerror.h"
#include "vba/vbaproject.h"
#include "vbaproject.h"
#include "mutation.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace quarrow {
namespace mutation {

std::atomic<int> gCase{0};
std::atomic<bool> gDone{false};
char gCaseName[256];

void watchdog()
{
    int seen = -1;
    auto since = std::chrono::steady_clock::now();
    while (!gDone) {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const int now = gCase;
        if (now != seen) {
            seen = now;
            since = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - since > std::chrono::seconds(kCaseLimitSeconds)) {
            std::fprintf(stderr, "case %s ran longer than %d s: a hang\n", gCaseName, kCaseLimitSeconds);
            std::abort();
        }
    }
}

QByteArray mutate(const QByteArray &seed, quint32 caseSeed, int pageSize)
{
    switch (caseSeed % 4) {
    case 0: return bitFlippedCopy(seed, 1 + int(caseSeed % 16), caseSeed, 0);
    case 1: return bitFlippedCopy(seed, 1 + int(caseSeed % 64), caseSeed, 0x100);
    case 2: return truncatedCopy(seed, qsizetype(caseSeed * 2654435761u % quint32(seed.size())));
    default: {
        const qsizetype pages = seed.size() / pageSize;
        const qsizetype page = pages > 1 ? 1 + qsizetype(caseSeed * 40503u % quint32(pages - 1)) : 0;
        return overwrittenCopy(seed, page * pageSize + qsizetype(caseSeed % 64), pageSize / 2, char(caseSeed % 3 == 0 ? 0xFF : 0));
    }
    }
}

int damageSeeds(const std::vector<QByteArray> &seeds, const char *label, const QElapsedTimer &timer, qint64 budgetMs,
                const std::function<bool(const QByteArray &)> &check)
{
    int cases = 0;
    for (quint32 round = 1; timer.elapsed() < budgetMs && round < 100000; ++round) {
        for (size_t s = 0; s < seeds.size() && timer.elapsed() < budgetMs; ++s) {
            const quint32 caseSeed = round * 7919u + quint32(s) * 104729u;
            std::snprintf(gCaseName, sizeof gCaseName, "%s %zu, case %u", label, s, caseSeed);
            const int pageSize = seeds[s].size() > 0x14 && seeds[s][0x14] == 0 ? 2048 : 4096;
            const QByteArray mutant = mutate(seeds[s], caseSeed, pageSize);
            ++gCase;
            ++cases;
            EXPECT_TRUE(check(mutant)) << gCaseName;
        }
    }
    return cases;
}

} // namespace mutation

namespace {

using namespace mutation;

QByteArray generated(AccessFormat format, quint32 encodingKey)
{
    DatabaseDesign design;
    design.format = format;
    design.encodingKey = encodingKey;
    TableDesign table;
    table.name = QStringLiteral("Mixed");
    table.columns = {column("Flag", ColumnType::Boolean), column("N", ColumnType::Long), column("C", ColumnType::Currency),
                     column("D", ColumnType::Double), column("T", ColumnType::DateTime), column("Txt", ColumnType::Text),
                     column("M", ColumnType::Memo), column("O", ColumnType::Ole), column("G", ColumnType::Guid),
                     column("Dec", ColumnType::Decimal)};
    table.columns[9].scale = 2;
    for (int i = 0; i < 120; ++i)
        table.rows.push_back({i % 2 == 0, qint64(i), CurrencyValue{i * 12345}, i / 7.0, DateTimeValue{40000.0 + i / 3.0},
                              QStringLiteral("text %1 Жж").arg(i), QStringLiteral("memo ").repeated(i * 20 % 1500),
                              QByteArray(i * 50 % 3000, char(i)), QUuid::createUuidV5(QUuid(), QString::number(i)),
                              DecimalValue{QString::number(i) + QStringLiteral(".25")}});
    if (format == AccessFormat::Jet3) {
        // Jet 3 has no Decimal columns; its text is in a code page (1251 here).
        design.codePage = 1251;
        table.columns.pop_back();
        for (Row &row : table.rows)
            row.pop_back();
        table.deletedRows = {5, 6};
        table.overflowRows = {10, 11};
    }
    design.tables.push_back(table);
    QString error;
    QByteArray bytes = buildDatabase(design, &error);
    EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    return bytes;
}

// Small readable corpus files, when the corpus is there.
std::vector<QByteArray> corpusSeeds()
{
    std::vector<QByteArray> seeds;
    const QDir dir(QStringLiteral(QUARROW_CORPUS_DIR));
    const QStringList names = {QStringLiteral("jackcess__testV1997.mdb"), QStringLiteral("jackcess__complexDataTestV2007.accdb"),
                               QStringLiteral("jackcess__calcFieldTestV2010.accdb"), QStringLiteral("jackcessencrypt__db97-enc.mdb"),
                               QStringLiteral("mdbreader__longtext.accdb"), QStringLiteral("mongotest__Борей.mdb")};
    for (const QString &name : names) {
        QFile file(dir.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back(file.readAll());
    }
    return seeds;
}

// Reads everything; false when something other than an AccessError escaped.
bool readEverything(const QByteArray &bytes, int &rows, int &failures, const OpenOptions &options = {})
{
    try {
        const auto database = Database::openBytes(bytes, QStringLiteral("mutant.mdb"), options);
        for (const TableEntry &table : database->tables()) {
            try {
                auto cursor = database->openTable(table.name);
                for (; !cursor->eof(); cursor->moveNext()) {
                    ++rows;
                    for (int i = 0; i < cursor->fieldCount(); ++i)
                        cursor->text(i);
                }
            } catch (const AccessError &) {
                ++failures;
            }
        }
    } catch (const AccessError &) {
        ++failures;
    } catch (const std::exception &error) {
        ADD_FAILURE() << gCaseName << ": " << error.what();
        return false;
    }
    return true;
}

TEST(Mutation, DamagedFilesEndInRowsOrFailure)
{
    std::vector<QByteArray> seeds = {generated(AccessFormat::Jet4, 0), generated(AccessFormat::Ace14, 0),
                                     generated(AccessFormat::Jet4, 0x5A5A1234), generated(AccessFormat::Jet3, 0)};
    for (QByteArray &seed : corpusSeeds())
        seeds.push_back(std::move(seed));
    seeds.erase(std::remove_if(seeds.begin(), seeds.end(), [](const QByteArray &seed) { return seed.isEmpty(); }),
                seeds.end());

    std::thread guard(watchdog);
    QElapsedTimer timer;
    timer.start();
    int cases = 0, rows = 0, failures = 0;
    // The damaged files of the shared corpus, as they are.
    const QDir damaged(QStringLiteral(QUARROW_DAMAGED_CORPUS_DIR));
    for (const QString &name : damaged.entryList({QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files)) {
        QFile file(damaged.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        std::snprintf(gCaseName, sizeof gCaseName, "%s", qPrintable(name));
        ++gCase;
        ++cases;
        EXPECT_TRUE(readEverything(file.readAll(), rows, failures));
    }
    cases += damageSeeds(seeds, "seed file", timer, kBudgetMs,
                         [&](const QByteArray &mutant) { return readEverything(mutant, rows, failures); });
    gDone = true;
    guard.join();
    std::printf("%d damaged files: %d rows read, %d failures reported\n", cases, rows, failures);
    EXPECT_GT(cases, int(seeds.size()));
}

// Protected corpus files, damaged, opened with their passwords: the
// password checks and the decryption of every scheme meet damaged headers,
// encryption information and pages.
TEST(Mutation, DamagedProtectedFilesEndInRowsOrFailure)
{
    const QDir dir(QStringLiteral(QUARROW_CORPUS_DIR));
    const std::vector<std::pair<QString, QString>> files = {
        {QStringLiteral("mdbreader__V2003_with-password.mdb"), QStringLiteral("password")},
        {QStringLiteral("jackcessencrypt__db2007-enc.accdb"), QStringLiteral("Test123")},
        {QStringLiteral("jackcessencrypt__db2007-oldenc.accdb"), QStringLiteral("Test123")},
        {QStringLiteral("jackcessencrypt__db2013-enc.accdb"), QStringLiteral("1234")},
        {QStringLiteral("jackcessencrypt__db-nonstandard.accdb"), QStringLiteral("password")},
        {QStringLiteral("mdbreader__office-agile-4.2.accdb"), QStringLiteral("password")},
    };
    struct Seed
    {
        std::string name;
        QByteArray bytes;
        OpenOptions options;
    };
    std::vector<Seed> seeds;
    for (const auto &[name, password] : files) {
        QFile file(dir.filePath(name));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        OpenOptions options;
        options.passwords.emplace_back(password);
        seeds.push_back({name.toStdString(), file.readAll(), options});
    }
    if (seeds.empty())
        GTEST_SKIP() << "no corpus at " << QUARROW_CORPUS_DIR;

    gDone = false;
    std::thread guard(watchdog);
    QElapsedTimer timer;
    timer.start();
    int cases = 0, rows = 0, failures = 0;
    // Each seed its share of the time, so that the slow key derivations of
    // some do not crowd out the others.
    for (size_t s = 0; s < seeds.size(); ++s) {
        const qint64 until = kBudgetMs / 2 * qint64(s + 1) / qint64(seeds.size());
        cases += damageSeeds({seeds[s].bytes}, seeds[s].name.c_str(), timer, until, [&](const QByteArray &mutant) {
            return readEverything(mutant, rows, failures, seeds[s].options);
        });
    }
    gDone = true;
    guard.join();
    std::printf("%d damaged protected files: %d rows read, %d failures reported\n", cases, rows, failures);
    EXPECT_GT(cases, int(seeds.size()));
}

DatabaseDesign vbaDesign(AccessFormat format, bool access2000 = false)
{
    DatabaseDesign design;
    design.format = format;
    design.access2000Vba = access2000;
    design.codePage = 1251;
    for (int i = 0; i < 6; ++i)
        design.modules.push_back({ModuleDesign::Kind::Standard, QStringLiteral("mod%1").arg(i),
                                  QStringLiteral("Public Sub S%1()\n    Debug.Print \"Жж %1\"\nEnd Sub\n").arg(i).repeated(i * 20 + 1)});
    if (format != AccessFormat::Jet3)
        design.modules.push_back({ModuleDesign::Kind::Class, QStringLiteral("clsA"), QStringLiteral("Public X As Long")});
    design.documents = {{DocumentDesign::Kind::Form, QStringLiteral("Orders"), QStringLiteral("Private Sub Form_Load()\nEnd Sub")},
                        {DocumentDesign::Kind::Form, QStringLiteral("Plain"), std::nullopt}};
    return design;
}

// Reads the project; false when something other than an AccessError or a
// VbaError escaped.
bool readProject(const QByteArray &bytes, int &modules, int &failures)
{
    try {
        const auto database = Database::openBytes(bytes, QStringLiteral("mutant.mdb"));
        modules += int(readVbaProject(*database).modules.size());
    } catch (const AccessError &) {
        ++failures;
    } catch (const VbaError &) {
        ++failures;
    } catch (const std::exception &error) {
        ADD_FAILURE() << gCaseName << ": " << error.what();
        return false;
    }
    return true;
}

// The pieces alone: a compound file, then each stream of it as a dir
// stream and as compressed source.
bool readPieces(const QByteArray &compoundFile, int &failures)
{
    const QStringList vba = {QStringLiteral("VBA"), QStringLiteral("VBAProject"), QStringLiteral("VBA")};
    try {
        const CompoundFile file(compoundFile);
        const auto dir = file.stream(vba + QStringList{QStringLiteral("dir")});
        if (!dir)
            return true;
        for (const DirModule &m : parseDirStream(ovbaDecompress(*dir)).modules) {
            const auto stream = file.stream(vba + QStringList{QString::fromLatin1(m.streamName)});
            if (stream && m.sourceOffset < uint32_t(stream->size()))
                ovbaDecompress(stream->mid(m.sourceOffset));
        }
    } catch (const VbaError &) {
        ++failures;
    } catch (const std::exception &error) {
        ADD_FAILURE() << gCaseName << ": " << error.what();
        return false;
    }
    return true;
}

TEST(Mutation, DamagedVbaProjectsEndInModulesOrFailure)
{
    std::vector<QByteArray> seeds;
    for (const DatabaseDesign &design : {vbaDesign(AccessFormat::Jet4), vbaDesign(AccessFormat::Jet4, true),
                                         vbaDesign(AccessFormat::Ace12), vbaDesign(AccessFormat::Jet3)}) {
        QString error;
        seeds.push_back(buildDatabase(design, &error));
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
    }
    const QDir corpus(QStringLiteral(QUARROW_CORPUS_DIR));
    for (const char *name : {"xycsharp__Northwind.mdb", "vcsaddin__demo.accdb", "acc2010io__TreeBuilder.mdb"}) {
        QFile file(corpus.filePath(QString::fromUtf8(name)));
        if (file.open(QIODevice::ReadOnly))
            seeds.push_back(file.readAll());
    }
    QString error;
    const QByteArray compoundFile = accessObjectsCompoundFile(vbaDesign(AccessFormat::Jet4), &error);
    ASSERT_FALSE(compoundFile.isEmpty()) << error.toStdString();
    gDone = false;
    std::thread guard(watchdog);
    QElapsedTimer timer;
    timer.start();
    int cases = 0, modules = 0, failures = 0;
    {
        QFile file(QDir(QStringLiteral(QUARROW_DAMAGED_CORPUS_DIR)).filePath(QStringLiteral("vba-damaged-1.accdb")));
        if (file.open(QIODevice::ReadOnly)) {
            EXPECT_TRUE(readProject(file.readAll(), modules, failures));
        }
    }
    for (quint32 round = 1; timer.elapsed() < kBudgetMs / 2 && round < 100000; ++round) {
        for (size_t s = 0; s <= seeds.size() && timer.elapsed() < kBudgetMs / 2; ++s) {
            const quint32 caseSeed = round * 7919u + quint32(s) * 104729u;
            std::snprintf(gCaseName, sizeof gCaseName, "VBA seed %zu, case %u", s, caseSeed);
            ++gCase;
            ++cases;
            if (s == seeds.size()) {
                EXPECT_TRUE(readPieces(mutate(compoundFile, caseSeed, 512), failures));
                continue;
            }
            const int pageSize = seeds[s].size() > 0x14 && seeds[s][0x14] == 0 ? 2048 : 4096;
            EXPECT_TRUE(readProject(mutate(seeds[s], caseSeed, pageSize), modules, failures));
        }
    }
    gDone = true;
    guard.join();
    std::printf("%d damaged VBA projects: %d modules read, %d failures reported\n", cases, modules, failures);
    EXPECT_GT(cases, int(seeds.size()));
}

} // namespace
} // namespace quarrow
