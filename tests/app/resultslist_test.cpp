// The results list: tick marks, highlighted terms, tooltips.
#include "form1.h"
#include "printers.h"
#include "recordingprompts.h"
#include "resultsmodel.h"
#include "tempsettings.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace quarrow {
namespace {

// Builds a loaded main form on temporary settings and an empty program folder, then exposes its
// results view and model to the tests.
class ResultsListTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        form = std::make_unique<Form1>(
            Form1Environment{&settings.store(), &prompts, programFolder.path(), {}});
        // Form_Load must succeed before the view is looked up by its object name.
        ASSERT_TRUE(form->Form_Load());
        view = form->findChild<QTableView *>(QStringLiteral("ListView2"));
        ASSERT_NE(view, nullptr);
        // The model belongs to the form; the test only keeps a pointer to it.
        model = form->results();
    }

    // Each row gets its own file and text; the tick is left at its default.
    void fill(int count)
    {
        std::vector<HitRow> rows;
        for (int i = 0; i < count; ++i) {
            rows.push_back({QStringLiteral("/data/f%1.mdb").arg(i),
                            QStringLiteral("text %1").arg(i), QStringLiteral("T"),
                            QStringLiteral("F")});
        }
        model->append(std::move(rows));
    }
    // Reads tick marks from the store itself rather than from the view.
    std::vector<int> ticked() const
    {
        std::vector<int> rows;
        for (int i = 0; i < model->rowCount(); ++i) {
            if (model->rows().ticked(size_t(i)))
                rows.push_back(i);
        }
        return rows;
    }
    void show()
    {
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
    }
    // The centre of row `row`'s tick box, in the view's viewport.
    QPoint tickBox(int row)
    {
        // Asks the view's own style where the check indicator lies, so the click lands inside the
        // box whatever the style.
        QStyleOptionViewItem option;
        option.initFrom(view);
        option.rect = view->visualRect(model->index(row, 0));
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        return view->style()
            ->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view)
            .center();
    }
    void selectRows(int first, int last)
    {
        // Selects whole rows first to last and then moves the current index without touching that
        // selection.
        view->selectionModel()->select(
            QItemSelection(model->index(first, 0), model->index(last, 3)),
            QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        view->selectionModel()->setCurrentIndex(model->index(first, 1),
                                                QItemSelectionModel::NoUpdate);
    }

    // Declared before form, so they are destroyed after it, since members are destroyed in reverse
    // order.
    test::TempSettings settings;
    test::RecordingPrompts prompts;
    QTemporaryDir programFolder;
    std::unique_ptr<Form1> form;
    QTableView *view = nullptr;
    ResultsModel *model = nullptr;
};

TEST_F(ResultsListTest, AClickOnTheBoxTicksThatRowOnly)
{
    fill(5);
    show();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tickBox(2));
    EXPECT_EQ(ticked(), std::vector<int>{2});
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tickBox(4));
    EXPECT_EQ(ticked(), (std::vector<int>{2, 4}));
    // A second click on the same box unticks it and leaves row 4 alone.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, tickBox(2));
    EXPECT_EQ(ticked(), std::vector<int>{4});
    // A click on the text beside the box selects, it does not tick.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {},
                      view->visualRect(model->index(1, 1)).center());
    EXPECT_EQ(ticked(), std::vector<int>{4});
}

TEST_F(ResultsListTest, SpaceTicksTheSelectedRowsAndCtrlASelectsAll)
{
    fill(6);
    show();
    view->setFocus();
    // Row 2 starts ticked so the selection holds a mix of ticked and unticked rows.
    model->setData(model->index(2, 0), Qt::Checked, Qt::CheckStateRole);
    selectRows(1, 3);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(ticked(), (std::vector<int>{1, 2, 3})) << "some were unticked: all get ticked";
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_TRUE(ticked().empty()) << "all were ticked: all get cleared";

    // Ctrl+A must select all six rows, so the next Space ticks every one.
    QTest::keyClick(view, Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(view->selectionModel()->selectedRows().size(), 6);
    QTest::keyClick(view, Qt::Key_Space);
    EXPECT_EQ(ticked(), (std::vector<int>{0, 1, 2, 3, 4, 5}));
}

TEST_F(ResultsListTest, TheTermsOfEachRowsSearchAreMarked)
{
    // The empty term must match nothing.
    model->setMatcher(std::make_shared<TermMatcher>(
        QStringList{QStringLiteral("ab"), QStringLiteral("bc"), QString()}, CaseMode::IgnoreCase));
    model->append({{QStringLiteral("f"), QStringLiteral("xABcx ab"), QStringLiteral("T"),
                    QStringLiteral("F")}});
    // A later file searched for another term.
    model->setMatcher(
        std::make_shared<TermMatcher>(QStringList{QStringLiteral("x")}, CaseMode::Exact));
    // Each row keeps the matcher set when it was appended: row 0 the first, row 1 the second.
    model->append({{QStringLiteral("f"), QStringLiteral("xABcX ab"), QStringLiteral("T"),
                    QStringLiteral("F")}});
    auto matches = [&](int row) {
        return model->index(row, ResultsModel::kTextColumn)
            .data(ResultsModel::MatchesRole)
            .value<QList<int>>();
    };
    // Pairs of start and length. "AB" at 1 and "Bc" at 2 overlap and merge into 1 with length 3;
    // "ab" at 6 gives 6 with length 2.
    EXPECT_EQ(matches(0), (QList<int>{1, 3, 6, 2})) << "overlapping terms make one mark";
    // Exact case: only the "x" at 0 matches; the "X" at 4 does not.
    EXPECT_EQ(matches(1), (QList<int>{0, 1}));
    // Only the text column carries marks.
    EXPECT_TRUE(model->index(0, 0).data(ResultsModel::MatchesRole).isNull());

    model->clear();
    model->append(
        {{QStringLiteral("f"), QStringLiteral("x"), QStringLiteral("T"), QStringLiteral("F")}});
    EXPECT_TRUE(matches(0).isEmpty()) << "a cleared list forgets the terms";
}

// The fill rows come before the matcher is set, so only row 3, which holds the term, may be
// marked.
TEST_F(ResultsListTest, TheMarkIsPaintedInTheTextColumn)
{
    fill(3);
    model->setMatcher(
        std::make_shared<TermMatcher>(QStringList{QStringLiteral("match")}, CaseMode::Exact));
    model->append({{QStringLiteral("/f.mdb"), QStringLiteral("the match is here"),
                    QStringLiteral("T"), QStringLiteral("F")}});
    show();
    auto marked = [&](int row) {
        // Counts pixels of exactly the highlight colour inside the cell.
        const QImage image = view->viewport()->grab().toImage();
        const QRect cell = view->visualRect(model->index(row, ResultsModel::kTextColumn));
        int count = 0;
        for (int y = cell.top(); y <= cell.bottom(); ++y) {
            for (int x = cell.left(); x <= cell.right(); ++x)
                count += image.pixelColor(x, y) == QColor(0xff, 0xd8, 0x4d);
        }
        return count;
    };
    EXPECT_GT(marked(3), 50);
    EXPECT_EQ(marked(2), 0);
}

TEST_F(ResultsListTest, RowsStayOnOneLineAndTheTooltipGivesThemWhole)
{
    // Line breaks, a tab and HTML-like characters check both the one-line text and the escaping in
    // the tooltip.
    model->append({{QStringLiteral("/very/long/path/to/<data>.mdb"),
                    QStringLiteral("first line\r\nsecond <b>line</b>\tend"),
                    QStringLiteral("Orders & more"), QStringLiteral("Note")}});
    const QModelIndex text = model->index(0, ResultsModel::kTextColumn);
    // "\r" and "\n" each become a space, giving two spaces, and the tab becomes one.
    EXPECT_EQ(text.data().toString(), QStringLiteral("first line  second <b>line</b> end"));
    // Every column gives the same tooltip holding all four fields.
    for (int column = 0; column < 4; ++column) {
        const QString tip = model->index(0, column).data(Qt::ToolTipRole).toString();
        EXPECT_TRUE(tip.contains(QStringLiteral("/very/long/path/to/&lt;data&gt;.mdb")));
        EXPECT_TRUE(tip.contains(QStringLiteral("Orders &amp; more")));
        EXPECT_TRUE(tip.contains(QStringLiteral("Note")));
        // The tooltip escapes markup and turns "\r\n" into a single <br>.
        EXPECT_TRUE(tip.contains(QStringLiteral("first line<br>second &lt;b&gt;line&lt;/b&gt;")));
    }
    show();
    // A row that stays on one line keeps the default height.
    EXPECT_EQ(view->rowHeight(0), view->verticalHeader()->defaultSectionSize());
    EXPECT_FALSE(view->isSortingEnabled());
}

} // namespace
} // namespace quarrow
