#pragma once

#include "search/passwordkeeper.h"
#include "search/searchoptions.h"

#include <QStringList>

#include <cstdio>
#include <memory>

namespace quarrow {

// The command line of quarrow-find, parsed.
struct FindRequest
{
    QStringList paths; // database files, folders already expanded
    SearchOptions options;
    enum class Format { Text, Tsv, Jsonl } format = Format::Text;
    int jobs = 0;
    QStringList notes; // things to tell the user on stderr before the run
    // The passwords protected files are tried with (--password-file), null
    // when neither that nor --ask-password was given: such files are refused.
    std::shared_ptr<PasswordKeeper> passwords;
    // --ask-password: asked once on the terminal, at the first protected
    // file that no password of the file opens.
    bool askPassword = false;
};

// Exit statuses.
enum FindStatus { FoundHits = 0, NoHits = 1, Failed = 2 };

// Parses the arguments (argv[0] first). On a usage error prints the reason to
// stderr and returns false with `status` set; --help and --version print
// their text to stdout and return false with FoundHits.
bool parseFindArguments(const QStringList &arguments, FindRequest &request, int &status);

// Runs the search and writes hits to `out`, failures and progress to `err`.
int runFind(const FindRequest &request, std::FILE *out, std::FILE *err);

} // namespace quarrow
