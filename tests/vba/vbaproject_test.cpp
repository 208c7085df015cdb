// Reading the VBA project from the three places a database keeps it:
// modules in project order with their kinds, source lines as the editor
// numbers them, text in the project's code page, forms in AllForms order.

#include "access/database.h"
#include "fixtures.h"
#include "vba/vbaerror.h"
#include "vba/vbaproject.h"

#include <gtest/gtest.h>

namespace quarrow::test {
namespace {

// Hidden lines are the leading "Attribute VB_…" header and any "Attribute <name>.VB_…" member line
// wherever it stands. A final "\r\n" adds no empty line, and a source holding only a header, or
// nothing, gives an empty list.
TEST(VisibleLines, HidesHeaderAndMemberAttributesOnly)
{
    // Each case pairs a stored source with the lines the editor shows. In the second case, the
    // blank line after the header stays as an empty string, and the "' Attribute" comment stays
    // because it does not begin with Attribute.
    const struct
    {
        QString source;
        QStringList lines;
    } cases[] = {
        {QStringLiteral("Attribute VB_Name = \"m\"\r\nOption Explicit\r\nDim x\r\n"),
         {QStringLiteral("Option Explicit"), QStringLiteral("Dim x")}},
        {QStringLiteral("Attribute VB_Name = \"c\"\r\nAttribute VB_Exposed = False\r\n\r\nPrivate "
                        "WithEvents B As "
                        "C\r\nAttribute B.VB_VarHelpID = -1\r\nSub S()\r\n' Attribute x.VB_Foo = "
                        "1\r\nEnd Sub"),
         {QString(), QStringLiteral("Private WithEvents B As C"), QStringLiteral("Sub S()"),
          QStringLiteral("' Attribute x.VB_Foo = 1"), QStringLiteral("End Sub")}},
        // Not a member attribute: no dot before the blank, or not VB_.
        {QStringLiteral("x\r\nAttribute Foo = 1\r\nAttribute a.b = 2"),
         {QStringLiteral("x"), QStringLiteral("Attribute Foo = 1"),
          QStringLiteral("Attribute a.b = 2")}},
        {QStringLiteral("Attribute VB_Name = \"empty\"\r\n"), {}},
        {QString(), {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(visibleLines(c.source), c.lines) << c.source.toStdString();
}

struct Expected
{
    QString name;
    VbaModule::Kind kind;
};

// The design has two ordinary modules, a form and a report with code, and two forms without code.
// The readers should yield four modules and three forms. The code page defaults to 1252.
DatabaseDesign vbaDesign(AccessFormat format, quint16 codePage = 1252)
{
    DatabaseDesign design;
    design.format = format;
    design.codePage = codePage;
    design.tables.push_back(
        {QStringLiteral("T"), {column(QStringLiteral("A"), ColumnType::Text)}, {}});
    design.modules = {
        {ModuleDesign::Kind::Standard, QStringLiteral("modSalesTools"),
         QStringLiteral("Option Compare Database\n\nPublic Function Total() As Long\n    Total = "
                        "1\nEnd Function")},
        {ModuleDesign::Kind::Class, QStringLiteral("clsCustomer"),
         QStringLiteral("Option Explicit\nPublic Name As String")},
    };
    design.documents = {
        {DocumentDesign::Kind::Form, QStringLiteral("Orders"),
         QStringLiteral("Private Sub Form_Load()\nEnd Sub")},
        {DocumentDesign::Kind::Report, QStringLiteral("Sales by Year"), QStringLiteral("' report")},
        {DocumentDesign::Kind::Form, QStringLiteral("about"), std::nullopt},
        {DocumentDesign::Kind::Form, QStringLiteral("Customers"), std::nullopt},
    };
    return design;
}

VbaProject readFrom(const DatabaseDesign &design)
{
    // The fixture is built in memory and opened from its bytes, under the same file name for every
    // format.
    const auto database = Database::openBytes(buildFixture(design), QStringLiteral("vba.mdb"));
    return readVbaProject(*database);
}

TEST(VbaProject, ReadsModulesAndFormsFromEveryPlaceAccessKeepsThem)
{
    // Per the case labels, access2000Vba makes the Jet4 design keep its project in
    // MSysAccessObjects instead of MSysAccessStorage.
    DatabaseDesign access2000 = vbaDesign(AccessFormat::Jet4);
    access2000.access2000Vba = true;
    const struct
    {
        const char *what;
        DatabaseDesign design;
    } cases[] = {
        {"MSysAccessStorage (.mdb)", vbaDesign(AccessFormat::Jet4)},
        {"MSysAccessStorage (.accdb)", vbaDesign(AccessFormat::Ace16)},
        {"MSysAccessObjects", access2000},
        {"MSysModules2", vbaDesign(AccessFormat::Jet3)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Access 97 projects are written without class modules.
        const bool classes = c.design.format != AccessFormat::Jet3;
        DatabaseDesign design = c.design;
        // pop_back removes clsCustomer, the last module in vbaDesign, so the Jet3 design holds no
        // class module.
        if (!classes)
            design.modules.pop_back();
        const VbaProject project = readFrom(design);
        // The count is the written modules plus Form_Orders and "Report_Sales by Year". The two
        // forms without code add nothing.
        ASSERT_EQ(project.modules.size(), classes ? 4u : 3u);
        std::vector<std::pair<QString, QString>> modules;
        for (const VbaModule &m : project.modules) {
            modules.emplace_back(m.name, vbaKindName(m.kind));
            // Every module must come back with empty damage text.
            EXPECT_TRUE(m.damage.isEmpty()) << m.damage.toStdString();
        }
        std::vector<std::pair<QString, QString>> expected = {
            {QStringLiteral("modSalesTools"), QStringLiteral("standard")},
            {QStringLiteral("clsCustomer"), QStringLiteral("class")},
            {QStringLiteral("Form_Orders"), QStringLiteral("document")},
            {QStringLiteral("Report_Sales by Year"), QStringLiteral("document")},
        };
        if (!classes)
            expected.erase(expected.begin() + 1);
        EXPECT_EQ(modules, expected);
        // These are the first module's lines as the editor shows them. Each "\n" of the design
        // starts a line, the blank line stays as an empty string, indentation is kept and no
        // Attribute line appears.
        EXPECT_EQ(project.modules[0].lines,
                  QStringList({QStringLiteral("Option Compare Database"), QString(),
                               QStringLiteral("Public Function Total() As Long"),
                               QStringLiteral("    Total = 1"), QStringLiteral("End Function")}));
        if (classes) {
            // value(1) gives an empty string when the line is missing, so a short module fails the
            // check instead of reading out of range.
            EXPECT_EQ(project.modules[1].lines.value(1), QStringLiteral("Public Name As String"));
        }
        // AllForms order: by name, letter case ignored; reports are not forms.
        ASSERT_EQ(project.forms.size(), 3u);
        // "about" leads even though a plain code-unit comparison would put "Customers" first.
        EXPECT_EQ(project.forms[0].name, QStringLiteral("about"));
        // module is -1 for a form with no module; otherwise it is an index into project.modules.
        EXPECT_EQ(project.forms[0].module, -1);
        EXPECT_EQ(project.forms[1].name, QStringLiteral("Customers"));
        EXPECT_EQ(project.forms[1].module, -1);
        EXPECT_EQ(project.forms[2].name, QStringLiteral("Orders"));
        // Form_Orders sits at index 2, or at 1 once clsCustomer is removed.
        EXPECT_EQ(project.forms[2].module, classes ? 2 : 1);
    }
}

// Module names and source text must both be decoded with the design's code page. 936 (Simplified
// Chinese) and 1251 (Cyrillic) are tried across all three formats.
TEST(VbaProject, DecodesSourceAndNamesInTheProjectsCodePage)
{
    const struct
    {
        AccessFormat format;
        quint16 codePage;
        QString name;
        QString line;
    } cases[] = {
        {AccessFormat::Jet4, 936, QStringLiteral("实用函数"),
         QStringLiteral("' 本模块中的函数用于“启动”窗体中。")},
        {AccessFormat::Ace12, 1251, QStringLiteral("Служебные функции"),
         QStringLiteral("MsgBox \"Заставка\"")},
        {AccessFormat::Jet3, 1251, QStringLiteral("Заставка"), QStringLiteral("' Привет, мир")},
    };
    for (const auto &c : cases) {
        DatabaseDesign design;
        design.format = c.format;
        design.codePage = c.codePage;
        design.modules = {
            {ModuleDesign::Kind::Standard, c.name, QStringLiteral("Option Explicit\n") + c.line}};
        const VbaProject project = readFrom(design);
        ASSERT_EQ(project.modules.size(), 1u) << c.codePage;
        EXPECT_EQ(project.modules[0].name, c.name);
        EXPECT_EQ(project.modules[0].lines,
                  QStringList({QStringLiteral("Option Explicit"), c.line}));
    }
}

// With no modules and no document code there is no VBA project, yet the three forms are still
// listed. The report is not among them.
TEST(VbaProject, ADatabaseWithoutAProjectHasOnlyItsForms)
{
    DatabaseDesign design = vbaDesign(AccessFormat::Ace12);
    design.modules.clear();
    for (DocumentDesign &d : design.documents)
        d.moduleCode.reset();
    const VbaProject project = readFrom(design);
    EXPECT_TRUE(project.modules.empty());
    EXPECT_EQ(project.forms.size(), 3u);
}

} // namespace
} // namespace quarrow::test
