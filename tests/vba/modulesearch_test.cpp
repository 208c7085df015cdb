// The module scope of a file search: its rows, their order, the first
// occurrence per module with its editor line number, the scope's own case
// option, several terms, forms with and without modules, and failures.

#include "accesswriter.h"
#include "search/filesearch.h"
#include "search/modulesearch.h"
#include "vba/vbaproject.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// One recorded event, reduced to what the tests compare: a hit's text, table and field, or a
// failure's description as text together with its step.
struct Row
{
    QString text, table, field;
    int step = 0; // a failure's step, 0 for a hit
    bool operator==(const Row &) const = default;
};

// Lets GoogleTest print a Row when a comparison fails.
std::ostream &operator<<(std::ostream &os, const Row &r)
{
    return os << "{" << r.text.toStdString() << " | " << r.table.toStdString() << " | "
              << r.field.toStdString() << " | " << r.step << "}";
}

class Recorder : public FileEvents
{
public:
    // The hit's file is dropped, since every search here covers a single file.
    void hit(HitRow row) override { rows.push_back({row.text, row.table, row.field}); }
    void failure(const Failure &f) override
    {
        // Every failure reported here must carry the module scope's location, whichever step
        // failed.
        EXPECT_EQ(f.location, moduleSearchLocation());
        rows.push_back({f.description, {}, {}, f.step});
    }
    std::vector<Row> rows;
};

DatabaseDesign salesDatabase(AccessFormat format = AccessFormat::Ace12)
{
    DatabaseDesign design;
    design.format = format;
    design.tables.push_back({QStringLiteral("Notes"),
                             {column("Body", ColumnType::Text)},
                             {{QStringLiteral("sales up")}}});
    design.modules = {
        {ModuleDesign::Kind::Standard, QStringLiteral("modSalesTools"),
         QStringLiteral("Option Compare Database\nOption Explicit\n\n' totals\nPublic Function "
                        "Total()\n    Total = "
                        "SumSales(1)\nEnd Function\n\nPrivate Function SumSales(x)\n    ' Sales "
                        "again on line 10\nEnd "
                        "Function")},
        {ModuleDesign::Kind::Class, QStringLiteral("clsTax"),
         QStringLiteral("Option Explicit\nPublic Rate As Double\nPublic Function Net(sales As "
                        "Double) _\n    As Double\nEnd "
                        "Function")},
    };
    design.documents = {
        {DocumentDesign::Kind::Form, QStringLiteral("Sales Entry"),
         QStringLiteral("Private Sub Form_Load()\n    Me.Caption = \"Sales\"\nEnd Sub")},
        {DocumentDesign::Kind::Form, QStringLiteral("About Sales"), std::nullopt},
        {DocumentDesign::Kind::Form, QStringLiteral("Main"), std::nullopt},
    };
    return design;
}

class ModuleSearchTest : public ::testing::Test
{
protected:
    // Writes the design into the temporary folder and returns its path; a write error fails the
    // test, but the path is still returned.
    QString write(const DatabaseDesign &design, const QString &name = QStringLiteral("vba.accdb"))
    {
        const QString path = mDir.filePath(name);
        const WriteResult result = writeDatabase(design, path);
        EXPECT_TRUE(result.error.isEmpty()) << result.error.toStdString();
        return path;
    }

    // Runs one file search with the module scope on, and the table scope off unless asked. Returns
    // the rows the recorder saw, in the order they came.
    std::vector<Row> search(const QString &path, const QStringList &terms, bool matchCase,
                            bool tables = false, const TermRules &rules = {})
    {
        SearchOptions options;
        options.regularTables = tables;
        options.modules = true;
        options.modulesMatchCase = matchCase;
        // One term selects the single-term mode and several select the multiple mode; both term
        // and terms are filled, so either mode finds its input.
        options.mode =
            terms.size() == 1 ? SearchOptions::TermMode::Single : SearchOptions::TermMode::Multiple;
        options.term = terms.value(0);
        options.terms = terms;
        options.ignoreCase = true; // the table scope's; the module scope has its own
        options.patternTerms = rules.patterns;
        options.wholeWords = rules.wholeWords;
        Recorder recorder;
        // The matcher is built from the options' own active terms, case mode and term rules.
        searchFile(path, options,
                   TermMatcher(options.activeTerms(), options.caseMode(), options.termRules()),
                   recorder);
        return recorder.rows;
    }

    QTemporaryDir mDir;
};

TEST_F(ModuleSearchTest, ComponentsThenFormsFirstOccurrenceWithEditorLineNumbers)
{
    const QString path = write(salesDatabase());
    const QString start = QStringLiteral("Start line: ");
    // Components come first: a name row when the name matches, then the first matching line.
    // clsTax has only a line row, since its name holds no "sales". Then come the forms' document
    // modules, then the forms by name, About Sales before Sales Entry. A form with code is
    // followed by that code's first hit.
    const std::vector<Row> expected = {
        {QStringLiteral("modSalesTools"), QStringLiteral("modSalesTools"),
         QStringLiteral("Module Name")},
        // First of three occurrences; the hidden Attribute line is not counted.
        {QStringLiteral("    Total = SumSales(1)"), QStringLiteral("modSalesTools"),
         start + QStringLiteral("6")},
        {QStringLiteral("Public Function Net(sales As Double) _"), QStringLiteral("clsTax"),
         start + QStringLiteral("3")},
        {QStringLiteral("Form_Sales Entry"), QStringLiteral("Form_Sales Entry"),
         QStringLiteral("Module Name")},
        {QStringLiteral("    Me.Caption = \"Sales\""), QStringLiteral("Form_Sales Entry"),
         start + QStringLiteral("2")},
        // Forms by name; one without a module has only its name tested.
        {QStringLiteral("About Sales"), QStringLiteral("About Sales"), QStringLiteral("Form Name")},
        {QStringLiteral("Sales Entry"), QStringLiteral("Sales Entry"), QStringLiteral("Form Name")},
        {QStringLiteral("    Me.Caption = \"Sales\""), QStringLiteral("Sales Entry"),
         start + QStringLiteral("2")},
    };
    EXPECT_EQ(search(path, {QStringLiteral("sales")}, false), expected);
}

TEST_F(ModuleSearchTest, MatchCaseIsTheScopesOwnOption)
{
    const QString path = write(salesDatabase());
    // The table scope's case option stays "ignore case" throughout.
    const std::vector<Row> exact = {
        {QStringLiteral("Public Function Net(sales As Double) _"), QStringLiteral("clsTax"),
         QStringLiteral("Start line: 3")},
    };
    EXPECT_EQ(search(path, {QStringLiteral("sales")}, true), exact);
    EXPECT_TRUE(search(path, {QStringLiteral("SALES")}, true).empty());
    // Ignoring case, "SALES" gives the same eight rows as "sales" in the first test.
    EXPECT_EQ(search(path, {QStringLiteral("SALES")}, false).size(), 8u);
}

TEST_F(ModuleSearchTest, EachTermWalksEverythingInTermOrder)
{
    const QString path = write(salesDatabase());
    // A term spanning a line break gives both lines and the first one's
    // number; a term listed twice walks everything twice.
    const std::vector<Row> rows =
        search(path,
               {QStringLiteral("n explicit\r\npublic r"), QStringLiteral("main"),
                QStringLiteral("_\r\n    As"), QStringLiteral("n explicit\r\npublic r")},
               false);
    // Four terms give four rows, one each, in term order. Module lines are joined with CR LF, so a
    // term holding a CR LF pair can match across two lines.
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[0], (Row{QStringLiteral("Option Explicit\r\nPublic Rate As Double"),
                            QStringLiteral("clsTax"), QStringLiteral("Start line: 1")}));
    // "main" matches only the form name Main.
    EXPECT_EQ(rows[1],
              (Row{QStringLiteral("Main"), QStringLiteral("Main"), QStringLiteral("Form Name")}));
    EXPECT_EQ(rows[2],
              (Row{QStringLiteral("Public Function Net(sales As Double) _\r\n    As Double"),
                   QStringLiteral("clsTax"), QStringLiteral("Start line: 3")}));
    // The repeated term gives its row again.
    EXPECT_EQ(rows[3], rows[0]);
}

TEST_F(ModuleSearchTest, EveryFormatGivesTheSameRows)
{
    // The default Ace12 .accdb file is the reference that every other format must reproduce row
    // for row.
    const std::vector<Row> reference =
        search(write(salesDatabase()), {QStringLiteral("sales")}, false);
    DatabaseDesign access2000 = salesDatabase(AccessFormat::Jet4);
    access2000.access2000Vba = true;
    // First a Jet4 .mdb, then the same format with access2000Vba set.
    EXPECT_EQ(search(write(salesDatabase(AccessFormat::Jet4), QStringLiteral("a.mdb")),
                     {QStringLiteral("sales")}, false),
              reference);
    EXPECT_EQ(search(write(access2000, QStringLiteral("b.mdb")), {QStringLiteral("sales")}, false),
              reference);
    // Access 97 projects are written without class modules.
    DatabaseDesign access97 = salesDatabase(AccessFormat::Jet3);
    // pop_back removes clsTax, the last module.
    access97.modules.pop_back();
    std::vector<Row> withoutClass = reference;
    // The expected rows drop every clsTax row and keep the rest in order.
    std::erase_if(withoutClass, [](const Row &r) { return r.table == QLatin1String("clsTax"); });
    EXPECT_EQ(search(write(access97, QStringLiteral("c.mdb")), {QStringLiteral("sales")}, false),
              withoutClass);
}

TEST_F(ModuleSearchTest, ADamagedProjectIsTheScopesFailureAndKeepsTheTableHits)
{
    DatabaseDesign design = salesDatabase(AccessFormat::Jet4);
    design.access2000Vba = true;
    const QString path = write(design, QStringLiteral("damaged.mdb"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    // Finds the compound-file signature inside the database file and overwrites its first byte,
    // damaging the VBA project store while the table stays readable.
    const qsizetype cfb = bytes.indexOf(QByteArray::fromHex("D0CF11E0A1B11AE1"));
    // The signature must lie past offset 0, inside the database rather than at its head.
    ASSERT_GT(cfb, 0);
    bytes[cfb] = 'X';
    file.seek(0);
    file.write(bytes);
    file.close();

    // The table scope is on here, so its hit comes before the module scope's rows.
    const std::vector<Row> rows = search(path, {QStringLiteral("sales")}, false, true);
    ASSERT_GE(rows.size(), 4u);
    EXPECT_EQ(rows[0].field, QStringLiteral("Body")); // the table scope's hit
    // The project failure is reported at the Components step, and its description mentions the
    // compound file.
    EXPECT_EQ(rows[1].step, ModuleStep::Components);
    EXPECT_TRUE(rows[1].text.contains(QLatin1String("compound file")))
        << rows[1].text.toStdString();
    // The forms are still walked by name.
    EXPECT_EQ(rows[2], (Row{QStringLiteral("About Sales"), QStringLiteral("About Sales"),
                            QStringLiteral("Form Name")}));
    EXPECT_EQ(rows[3], (Row{QStringLiteral("Sales Entry"), QStringLiteral("Sales Entry"),
                            QStringLiteral("Form Name")}));
}

// There are two terms, but the file is opened once, so there is one failure, at OpenDatabase, not
// one per term.
TEST_F(ModuleSearchTest, AFileThatCannotBeOpenedGivesOneFailure)
{
    const QString path = mDir.filePath(QStringLiteral("missing.accdb"));
    const std::vector<Row> rows = search(path, {QStringLiteral("a"), QStringLiteral("b")}, false);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].step, ModuleStep::OpenDatabase);
}

TEST_F(ModuleSearchTest, PatternsAndWholeWordsArePlacedByTheirFirstMatch)
{
    const QString path = write(salesDatabase());
    const QString start = QStringLiteral("Start line: ");
    // A pattern's first match spans a line break: both lines, the first one's number.
    const std::vector<Row> spanning = {
        {QStringLiteral("Public Function Net(sales As Double) _\r\n    As Double"),
         QStringLiteral("clsTax"), start + QStringLiteral("3")},
    };
    EXPECT_EQ(
        search(path, {QStringLiteral("double\\) _\\s+as")}, false, false, TermRules{{0}, false}),
        spanning);
    // Whole words: "SumSales" on line 6 and the names "modSalesTools" and
    // "Form_Sales Entry" do not count; the first whole word in a module does.
    const QString caption = QStringLiteral("    Me.Caption = \"Sales\"");
    const std::vector<Row> words = {
        {QStringLiteral("    ' Sales again on line 10"), QStringLiteral("modSalesTools"),
         start + QStringLiteral("10")},
        {QStringLiteral("Public Function Net(sales As Double) _"), QStringLiteral("clsTax"),
         start + QStringLiteral("3")},
        {caption, QStringLiteral("Form_Sales Entry"), start + QStringLiteral("2")},
        {QStringLiteral("About Sales"), QStringLiteral("About Sales"), QStringLiteral("Form Name")},
        {QStringLiteral("Sales Entry"), QStringLiteral("Sales Entry"), QStringLiteral("Form Name")},
        {caption, QStringLiteral("Sales Entry"), start + QStringLiteral("2")},
    };
    EXPECT_EQ(search(path, {QStringLiteral("sales")}, false, false, TermRules{{}, true}), words);
}

TEST(ModuleSearchEvents, AModuleWhoseSourceIsBrokenIsReportedOnceWhereItIsWalked)
{
    // modA has one line, "x = 1". Form_F has no lines and a non-empty damage text. Form F points
    // at module index 1, which is Form_F.
    VbaProject project;
    project.modules = {
        {QStringLiteral("modA"), VbaModule::Kind::Standard, {QStringLiteral("x = 1")}, {}},
        {QStringLiteral("Form_F"), VbaModule::Kind::Document, {}, QStringLiteral("broken")}};
    project.forms = {{QStringLiteral("F"), 1}};
    const TermMatcher matcher({QStringLiteral("x"), QStringLiteral("f")}, CaseMode::IgnoreCase);
    // The events come straight from the project, with no file, for database name db and terms x
    // and f under ignore case.
    const std::vector<ModuleEvent> events =
        moduleSearchEvents(QStringLiteral("db"), project, matcher);
    // Gives a failure's step, or 0 when the event is a hit.
    auto failureStep = [&](size_t i) {
        const auto *f = std::get_if<Failure>(&events.at(i));
        return f ? f->step : 0;
    };
    // Gives a hit's table and field joined by a bar, or an empty string when the event is a
    // failure.
    auto field = [&](size_t i) {
        const auto *row = std::get_if<HitRow>(&events.at(i));
        return row ? row->table + QLatin1Char('|') + row->field : QString();
    };
    ASSERT_EQ(events.size(), 5u);
    EXPECT_EQ(field(0), QStringLiteral("modA|Start line: 1"));
    EXPECT_EQ(failureStep(1), ModuleStep::FindInModule);
    EXPECT_EQ(failureStep(2), ModuleStep::FindInForm);
    // The second term's walk: names only, the failures are not repeated.
    EXPECT_EQ(field(3), QStringLiteral("Form_F|Module Name"));
    EXPECT_EQ(field(4), QStringLiteral("F|Form Name"));
}

TEST(ModuleSearchProbe, SucceedsWithTheReaderBuiltIn)
{
    // FindWordInVBAModulesIsAccessInstalled, called with true, must return true in this build.
    EXPECT_TRUE(FindWordInVBAModulesIsAccessInstalled(true));
}

} // namespace
} // namespace quarrow::test
