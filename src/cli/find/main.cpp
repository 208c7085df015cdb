// quarrow-find: searches Access databases for text from the command line.
#include "findcommand.h"
#include "nativepath.h"

#include <QCoreApplication>

#include <cstring>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarrow-find"));
    // The arguments' own bytes: a file name that is not UTF-8 must still
    // name its file (QCoreApplication::arguments() would lose such bytes).
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(quarrow::fromNativePath(argv[i], qsizetype(std::strlen(argv[i]))));
    quarrow::FindRequest request;
    int status = 0;
    if (!quarrow::parseFindArguments(arguments, request, status))
        return status;
    return quarrow::runFind(request, stdout, stderr);
}
