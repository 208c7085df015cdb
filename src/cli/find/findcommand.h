#pragma once

#include "search/searchoptions.h"

#include <QStringList>

#include <cstdio>

namespace quarrow {

// The command line of quarrow-find, parsed.
struct FindRequest
{
    QStringList paths; // database files, folders already expanded
    SearchOptions options;
    enum class Format { Text, Tsv, Jsonl } format = Format::Text;
    int jobs = 0;
    QStringList notes; // things to tell the user on stderr before the run
};

// Exit statuses.
enum FindStatus { FoundHits = 0, NoHits = 1, Failed = 2 };

// Parses the arguments (argv[0] first). On a usage error prints the reason to
// stderr and returns false with `status` set.
bool parseFindArguments(const QStringList &arguments, FindRequest &request, int &status);

// Runs the search and writes hits to `out`, failures and progress to `err`.
int runFind(const FindRequest &request, std::FILE *out, std::FILE *err);

} // namespace quarrow
