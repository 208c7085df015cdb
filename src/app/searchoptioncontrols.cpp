/*
 * Reads the window's option controls into a SearchOptions value and tells whether the single-term
 * mode lacks a term.
 */
#include "searchoptioncontrols.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>

namespace quarrow {

namespace {

bool chosen(const QCheckBox *box)
{
    // A partially checked box counts as not chosen.
    return box->checkState() == Qt::Checked;
}

} // namespace

SearchOptions SearchOptionControls::read() const
{
    SearchOptions o;
    o.regularTables = chosen(check4);
    o.systemTables = chosen(check2);
    o.queries = chosen(check1);
    o.sqlView = chosen(check5);
    o.modules = chosen(check3);
    // option3 wins if both are checked; with neither checked, the mode is None.
    o.mode = option3->isChecked()   ? SearchOptions::TermMode::Single
             : option4->isChecked() ? SearchOptions::TermMode::Multiple
                                    : SearchOptions::TermMode::None;
    o.term = text1->text();
    // Every entry of the drop-down is taken in list order, not only the selected one.
    for (int i = 0; i < combo1->count(); ++i)
        o.terms.append(combo1->itemText(i));
    o.ignoreCase = option2->isChecked();
    o.modulesMatchCase = option1->isChecked();
    return o;
}

bool SearchOptionControls::singleTermMissing() const
{
    if (!option3->isChecked())
        return false;
    // Only spaces count as blank here, as the run's trim sees them.
    const QString term = text1->text();
    // all_of is true for an empty string, so an empty term counts as missing; a tab is not blank.
    return std::all_of(term.begin(), term.end(), [](QChar c) { return c == QLatin1Char(' '); });
}

} // namespace quarrow
