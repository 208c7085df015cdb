#pragma once

#include "search/searchoptions.h"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QRadioButton;

namespace quarrow {

// The controls that say what a search looks for and where. The window owns
// them; this only reads them, on the UI thread.
struct SearchOptionControls
{
    const QCheckBox *check1 = nullptr;     // "Search queries"
    const QCheckBox *check2 = nullptr;     // "Search hidden system tables"
    const QCheckBox *check3 = nullptr;     // "Search in VBA Modules …"
    const QCheckBox *check4 = nullptr;     // "Search regular tables"
    const QCheckBox *check5 = nullptr;     // "Search queries SQL View"
    const QRadioButton *option1 = nullptr; // "Match case" (modules)
    const QRadioButton *option2 = nullptr; // "Ignore case"
    const QRadioButton *option3 = nullptr; // "Search for this:"
    const QRadioButton *option4 = nullptr; // "Search for multiple:"
    const QLineEdit *text1 = nullptr;      // the single term
    const QComboBox *combo1 = nullptr;     // the term list

    // What the controls hold now. A check box counts only when ticked (a
    // greyed box does not); the single term is taken exactly as typed.
    SearchOptions read() const;

    // True when "Search for this:" is chosen and its term is empty or only
    // spaces.
    bool singleTermMissing() const;
};

} // namespace quarrow
