/*
 * Runs a probe to decide whether the database reader can be created. When the probe fails because
 * the reader is missing, it asks the user whether to open two download pages. The helpers in the
 * unnamed namespace build the question text and the page addresses.
 */
#include "providercheck.h"

#include "failure.h"
#include "paths.h"
#include "productconfig.h"
#include "prompts.h"

#include <QUrl>

namespace quarrow {

namespace {

QString missingProviderQuestion()
{
    const QString lines[] = {
        QStringLiteral("Error #3706: Provider cannot be found. It may not be properly installed."),
        QStringLiteral("You are getting this error because:"),
        QStringLiteral("1. Microsoft Access is not installed on your computer."),
        QStringLiteral("2. A set of Microsoft components to transfer data is not installed on your "
                       "computer."),
        QStringLiteral("You need to download and install Microsoft Access Database Engine 2010 or "
                       "2016 to solve this problem."),
        QStringLiteral("Would you like me to open the Microsoft site now so you can do this?"),
        QStringLiteral("(If you have any further questions please email a screenshot of this "
                       "error message to ") +
            product::supportEmail() + QLatin1Char(')'),
    };
    QString text;
    for (const QString &line : lines) {
        if (!text.isEmpty())
            text += QStringLiteral("\r\n\r\n");
        text += line;
    }
    return text;
}

QUrl downloadPage(int id)
{
    // The address is the product's download site, then a fixed path, then the numeric id.
    return QUrl(product::downloadSite() + QStringLiteral("/en-us/download/details.aspx?id=") +
                QString::number(id));
}

} // namespace

bool DatabaseProviderAvailable(UserPrompts &prompts, const ProviderProbe &probe)
{
    long number = 0;
    QString description;
    try {
        // An empty probe counts as success.
        if (probe)
            probe();
        return true;
    } catch (const RuntimeError &e) {
        number = e.number();
        description = e.description();
    } catch (...) {
        // Any other exception gives only a description, and the number stays 0.
        description = describeCurrentException();
    }
    // Either sign is enough: the phrase in any mix of letter cases, or the number 3706 with any
    // description.
    const bool missing =
        description.contains(QLatin1String("provider cannot be found"), Qt::CaseInsensitive) ||
        number == 3706;
    if (!missing)
        return false;
    try {
        if (prompts.question(applicationTitle(product::name()), missingProviderQuestion())) {
            // Both pages are opened, one after the other, only when the user answers Yes.
            prompts.openUrl(downloadPage(13255));
            prompts.openUrl(downloadPage(54920));
        }
    } catch (...) {
        // The check never fails its caller; the answer stays false.
    }
    return false;
}

} // namespace quarrow
