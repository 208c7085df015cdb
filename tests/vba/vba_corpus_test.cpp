// The VBA projects of real files: every corpus file with VBA yields its
// modules (counted independently from the files' PROJECT streams, MSysModules2
// rows and MSysObjects), forms, text in Chinese and Cyrillic code pages, and
// the editor's line numbers; a damaged project is a failure, not a crash.

#include "access/database.h"
#include "search/filesearch.h"
#include "search/modulesearch.h"
#include "vba/vbaerror.h"
#include "vba/vbaproject.h"

#include <QDir>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdio>

namespace quarrow::test {
namespace {

// Resolves a file name inside the corpus folder that QUARROW_CORPUS_DIR gives at build time.
QString corpusPath(const char *name)
{
    return QDir(QString::fromUtf8(QUARROW_CORPUS_DIR)).filePath(QString::fromUtf8(name));
}

// Ends the calling test as skipped when the corpus folder is absent, so corpus tests do not fail
// on machines without it.
#define SKIP_WITHOUT_CORPUS()                                                                      \
    if (!QFileInfo::exists(QString::fromUtf8(QUARROW_CORPUS_DIR)))                                 \
    GTEST_SKIP() << "no corpus at " << QUARROW_CORPUS_DIR

// Opens the file and reads its VBA project. Anything either step throws reaches the caller, as the
// damaged-project test expects with VbaError.
VbaProject projectOf(const QString &path)
{
    return readVbaProject(*Database::open(path));
}

TEST(VbaCorpus, EveryFileWithVbaYieldsItsModules)
{
    SKIP_WITHOUT_CORPUS();
    // Standard and class modules (exact), document modules (exact, or at
    // least the number a byte scan found where the project could not be
    // exported) and forms (-1: not counted independently).
    const struct
    {
        const char *file;
        // Standard and class modules together, always compared exactly.
        int others;
        int documents;
        // When false, documents is only a lower bound.
        bool documentsExact;
        // A value of -1 leaves the form count unchecked.
        int forms;
    } cases[] = {
        {"mdbtestdata__nwind.mdb", 3, 12, true, 21},
        {"acc2010io__ADOExamples.mdb", 3, 2, false, -1},
        {"acc2010io__AccessObjectModel.accdb", 8, 14, true, -1},
        {"acc2010io__ApplicationDevelopment.accdb", 5, 10, true, 15},
        {"acc2010io__ClassesAndEvents.accdb", 12, 4, true, -1},
        {"acc2010io__Controls.mdb", 0, 19, true, 27},
        {"acc2010io__DAOExamples_2007.accdb", 17, 7, true, -1},
        {"acc2010io__FormExamples.accdb", 5, 23, true, 24},
        {"acc2010io__Northwind.mdb", 2, 13, false, 31},
        {"acc2010io__Northwind_ProblemsAndFixes.accdb", 3, 13, true, 31},
        {"acc2010io__Reports.accdb", 2, 15, true, -1},
        {"acc2010io__Sample_fe.mdb", 5, 15, true, 30},
        {"acc2010io__TreeBuilder.mdb", 0, 3, false, -1},
        {"acc2010io__VBAExamples.accdb", 19, 1, true, -1},
        {"acc2010io__VBAExamples.mdb", 19, 1, true, -1},
        {"acc2010io__WebDatabase.accdb", 2, 1, true, -1},
        {"accexamples__Access_Example_VBA.accdb", 12, 21, true, 13},
        {"mongotest__Борей.mdb", 2, 12, false, -1},
        {"xycsharp__Northwind.mdb", 3, 0, true, 0},
        {"vcsaddin__Testing.accdb", 4, 3, true, -1}, // one of the others is a UserForm
        {"vcsaddin__demo.accdb", 3, 1, true, -1},
        {"mdbtestdata__ASampleDatabase.accdb", 0, 0, true, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        VbaProject project;
        // Reading must not throw for any listed file, and no module may carry damage text.
        ASSERT_NO_THROW(project = projectOf(corpusPath(c.file)));
        int documents = 0;
        int withSource = 0;
        for (const VbaModule &m : project.modules) {
            documents += m.kind == VbaModule::Kind::Document;
            withSource += !m.lines.isEmpty();
            EXPECT_TRUE(m.damage.isEmpty()) << m.damage.toStdString();
        }
        // Modules not of document kind are the standard and class ones.
        EXPECT_EQ(int(project.modules.size()) - documents, c.others);
        if (c.documentsExact)
            EXPECT_EQ(documents, c.documents);
        else
            EXPECT_GE(documents, c.documents);
        // Allows at most one module without source lines.
        EXPECT_GE(withSource, int(project.modules.size()) - 1); // an empty module has no lines
        if (c.forms >= 0) {
            EXPECT_EQ(int(project.forms.size()), c.forms);
        }
        int formModules = 0;
        // A form's module is an index into project.modules, and a negative value means the form
        // has none.
        for (const VbaForm &f : project.forms)
            formModules += f.module >= 0;
        // Prints one summary line per file for a person reading the log; it checks nothing.
        std::printf("%-45s modules %3zu (documents %2d)  forms %3zu (with module %2d)\n", c.file,
                    project.modules.size(), documents, project.forms.size(), formModules);
    }
}

TEST(VbaCorpus, ChineseAndCyrillicModulesDecode)
{
    SKIP_WITHOUT_CORPUS();
    const VbaProject chinese = projectOf(corpusPath("xycsharp__Northwind.mdb"));
    QStringList names;
    for (const VbaModule &m : chinese.modules)
        names << m.name;
    EXPECT_EQ(names, QStringList({QStringLiteral("罗斯文帮助函数"), QStringLiteral("启动"),
                                  QStringLiteral("实用函数")}));
    // modules[1] is 启动, and value(2) is its third line, which must decode to this Chinese comment.
    EXPECT_EQ(chinese.modules[1].lines.value(2),
              QStringLiteral("' 本模块中的函数用于“启动”窗体中。"));

    const VbaProject russian = projectOf(corpusPath("mongotest__Борей.mdb"));
    const auto found =
        std::find_if(russian.modules.begin(), russian.modules.end(), [](const VbaModule &m) {
            return m.name == QStringLiteral("Служебные функции");
        });
    ASSERT_NE(found, russian.modules.end());
    EXPECT_EQ(found->kind, VbaModule::Kind::Standard);
    const auto form =
        std::find_if(russian.forms.begin(), russian.forms.end(),
                     [](const VbaForm &f) { return f.name == QStringLiteral("Заставка"); });
    ASSERT_NE(form, russian.forms.end());
    // The form's module index leads to the document module named Form_ followed by the form's
    // name.
    EXPECT_EQ(russian.modules[size_t(form->module)].name, QStringLiteral("Form_Заставка"));
}

TEST(VbaCorpus, LinesAreNumberedAsTheEditorShowsThem)
{
    SKIP_WITHOUT_CORPUS();
    const VbaProject project = projectOf(corpusPath("acc2010io__ClassesAndEvents.accdb"));
    const auto form =
        std::find_if(project.modules.begin(), project.modules.end(), [](const VbaModule &m) {
            return m.name == QStringLiteral("Form_frmBatchProcessorSQLServer");
        });
    ASSERT_NE(form, project.modules.end());
    // Index 0 is the first line the editor shows, so indexes run one behind editor line numbers.
    EXPECT_EQ(form->lines.value(0), QStringLiteral("Option Compare Database"));
    EXPECT_TRUE(
        form->lines.value(2).startsWith(QLatin1String("Private WithEvents BatchProcessor")));
    EXPECT_TRUE(form->lines.value(3).startsWith(
        QLatin1String("Private Sub BatchProcessor_BatchCompleted(")));
}

// Keeps hits and failures apart so the test can count the failures alone.
class Failures : public FileEvents
{
public:
    void hit(HitRow row) override { hits.push_back(std::move(row)); }
    void failure(const Failure &f) override { failures.push_back(f); }
    std::vector<HitRow> hits;
    std::vector<Failure> failures;
};

TEST(VbaCorpus, ADamagedProjectIsOneFailureOfTheModuleScope)
{
    const QString path = QDir(QString::fromUtf8(QUARROW_DAMAGED_CORPUS_DIR))
                             .filePath(QStringLiteral("vba-damaged-1.accdb"));
    // The test is skipped when the damaged corpus file is absent.
    if (!QFileInfo::exists(path))
        GTEST_SKIP() << "no damaged corpus";
    // Read directly, the damaged project throws VbaError; through searchFile, the same damage must
    // become a single reported failure.
    EXPECT_THROW(projectOf(path), VbaError);
    SearchOptions options;
    // Only the module scope runs, so any failure comes from it.
    options.regularTables = false;
    options.modules = true;
    options.term = QStringLiteral("Sub");
    Failures events;
    searchFile(path, options, TermMatcher(options.activeTerms(), CaseMode::IgnoreCase), events);
    ASSERT_EQ(events.failures.size(), 1u);
    EXPECT_EQ(events.failures[0].location, moduleSearchLocation());
    EXPECT_EQ(events.failures[0].step, ModuleStep::Components);
    // The description names the file's path.
    EXPECT_TRUE(events.failures[0].description.contains(path));
}

} // namespace
} // namespace quarrow::test
