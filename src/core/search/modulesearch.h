#pragma once

#include "failure.h"
#include "hitrow.h"
#include "termmatcher.h"

#include <QString>

#include <functional>
#include <variant>
#include <vector>

namespace quarrow {

class Database;
class FileEvents;
struct SearchOptions;
struct VbaProject;

// "in Tessaly2021/08/31.AccVBASearch.FindWordInVBAModules ".
QString moduleSearchLocation();

// Step numbers of the module scope that its failures carry.
namespace ModuleStep {
constexpr int OpenDatabase = 106;
constexpr int Components = 112;
constexpr int FindInModule = 124;
constexpr int FindInForm = 154;
} // namespace ModuleStep

// Whether the module scope can run: true whenever the VBA reader is built in.
bool FindWordInVBAModulesIsAccessInstalled(bool showMessage);

// The message of a build without the VBA reader.
QString accessNotInstalledMessage();

// The rows and failures of the module scope for a project already read, in
// the order the per-term walk gives them: for each term, the components in
// project order (a "Module Name" row when the name holds the term, then a
// "Start line: " row for the term's first occurrence in the code, whose
// text is the line or lines of that occurrence), then the forms in AllForms
// order ("Form Name", then the first occurrence in the form's module). The
// matcher holds the terms under the scope's case mode; each module's code is
// scanned once whatever the number of terms. A module whose source is
// damaged is reported once, in the first term's walk.
using ModuleEvent = std::variant<HitRow, Failure>;
std::vector<ModuleEvent> moduleSearchEvents(const QString &path, const VbaProject &project,
                                            const TermMatcher &matcher);

// The module scope of one open file: reads its project once and reports the
// rows to `events`. A project that cannot be read is one failure at the step
// of the component walk; the file's other scopes are not touched.
void searchModules(const QString &path, const Database &database, const TermMatcher &matcher,
                   FileEvents &events);

} // namespace quarrow
