// mkaccess DESCRIPTION.json OUT: writes the Access database described by the
// JSON file (format in README.md) to OUT.

#include "accesswriter.h"
#include "designjson.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes an Access database (.mdb/.accdb) from a JSON description."));
    parser.addHelpOption();
    parser.addPositionalArgument(QStringLiteral("description"), QStringLiteral("JSON description"));
    parser.addPositionalArgument(QStringLiteral("out"), QStringLiteral("database file to write"));
    parser.process(app);
    const QStringList args = parser.positionalArguments();
    QTextStream err(stderr);
    if (args.size() != 2) {
        parser.showHelp(2);
    }
    QFile in(args[0]);
    if (!in.open(QIODevice::ReadOnly)) {
        err << args[0] << ": cannot read: " << in.errorString() << '\n';
        return 1;
    }
    QString error;
    const auto design = quarrow::parseDatabaseDesign(in.readAll(), &error);
    if (!design) {
        err << args[0] << ": " << error << '\n';
        return 1;
    }
    const quarrow::WriteResult result = quarrow::writeDatabase(*design, args[1]);
    if (!result.ok()) {
        err << result.error << '\n';
        return 1;
    }
    return 0;
}
