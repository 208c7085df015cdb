// quarrow-find: searches Access databases for text from the command line.
#include "findcommand.h"

#include <QCoreApplication>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quarrow-find"));
    quarrow::FindRequest request;
    int status = 0;
    if (!quarrow::parseFindArguments(QCoreApplication::arguments(), request, status))
        return status;
    return quarrow::runFind(request, stdout, stderr);
}
