#pragma once

#include "termmatcher.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <vector>

namespace quarrow {

// What one file is searched for and where: the option controls of the window,
// or the command line's flags. Taken when a file starts.
struct SearchOptions
{
    enum class TermMode {
        None,     // neither mode chosen: objects are walked, nothing is tested
        Single,   // the one term, exactly as typed
        Multiple, // every term of the list, in list order
    };

    bool regularTables = true; // tables of type "TABLE"
    bool systemTables = false; // "SYSTEM TABLE" and "ACCESS TABLE"
    bool queries = false;      // query names and the rows queries return
    bool sqlView = false;      // the SQL text of queries
    bool modules = false;      // VBA modules and form modules

    TermMode mode = TermMode::Single;
    QString term;
    QStringList terms;

    bool ignoreCase = true;        // tables, queries and SQL views
    bool modulesMatchCase = false; // the module scope has its own case option

    // The active terms that are Perl-compatible patterns rather than literal
    // text, by index in activeTerms(), ascending (quarrow-find -E; the window
    // sets none).
    std::vector<int> patternTerms;
    // Terms match whole words only (quarrow-find -w), see wordboundary.h.
    bool wholeWords = false;

    // The code page of the text of Access 97 (Jet 3) files; 0 takes the one
    // each file's header names (which is not always the truth).
    uint16_t jet3CodePage = 0;

    // The longest a saved query may run (loading the tables it reads
    // included) before it ends in a failure; zero for no limit.
    std::chrono::milliseconds queryTimeLimit{0};

    // The terms tested, in order: none, the single term, or the list.
    QStringList activeTerms() const;
    CaseMode caseMode() const { return ignoreCase ? CaseMode::IgnoreCase : CaseMode::Exact; }
    // How the matcher reads the active terms: patterns and whole words.
    TermRules termRules() const { return {patternTerms, wholeWords}; }

    bool operator==(const SearchOptions &) const = default;
};

inline QStringList SearchOptions::activeTerms() const
{
    switch (mode) {
    case TermMode::Single:
        return {term};
    case TermMode::Multiple:
        return terms;
    case TermMode::None:
        break;
    }
    return {};
}

} // namespace quarrow
