#pragma once

#include <QString>

namespace quarrow {

// True when the path names an existing file or folder whose modification
// time can be read; false for missing paths and the empty text. Never throws.
bool PathExists(const QString &path);

// Collapses doubled separators of a path built as folder + "/" + name: each
// pair of "/" becomes one in a single pass from left to right (so "///"
// becomes "//"), and a leading run of "/" becomes the single root "/" (so
// the root folder "/" + "/" + name gives "/name"). The empty text gives itself.
QString NormalizeBackslashes(const QString &path);

// The characters after the last separator of a path; the whole path when it
// holds none.
QString FileNameFromPath(const QString &path);

// The program folder, where the optional files (HAND-M.CUR, x/o.cjs,
// drag.ico, Samples/) are looked up, for an executable in executableFolder:
// that folder itself when it holds Samples/ (a build tree, or a program
// folder copied as a whole); otherwise ../share/quarrow beside it when that
// folder exists (an installed program: <prefix>/bin finds
// <prefix>/share/quarrow); otherwise the executable's folder again.
QString programFolderFor(const QString &executableFolder);

// programFolderFor the folder that holds the running executable.
QString programFolder();

// The product name, shortened while longer than 40 characters by cutting
// before its last blank. A long name without any blank is cut at 40.
QString applicationTitle(const QString &productName);

} // namespace quarrow
