#pragma once

#include <QString>

namespace quarrow {

// The MIME type of .xlsx workbooks.
QString xlsxMimeType();

// The desktop file of the desktop's default program for .xlsx workbooks, as
// `xdg-mime query default` names it (freedesktop mime-apps rules:
// mimeapps.list under $XDG_CONFIG_HOME, $XDG_CONFIG_DIRS and the applications
// folders of $XDG_DATA_HOME and $XDG_DATA_DIRS). Empty when there is none or
// xdg-mime is missing or fails. Runs a process and waits for it (a few
// milliseconds); any thread.
QString defaultSpreadsheetProgram();

} // namespace quarrow
