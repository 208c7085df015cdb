#include "failure.h"

#include "productconfig.h"

#include <new>

namespace quarrow {

QString locationText(const QString &module, const QString &procedure, const QString &prefix)
{
    return QStringLiteral("in ") + prefix + QStringLiteral("2021/08/31.") + module +
           QLatin1Char('.') + procedure + QLatin1Char(' ');
}

QString errorReportText(const Failure &failure)
{
    return failure.description + QStringLiteral("\r\n") + failure.location +
           QStringLiteral("at line ") + QString::number(failure.step) + QStringLiteral("\r\r") +
           QStringLiteral("Please email screenshot of this message to ") + product::supportEmail();
}

QString describeCurrentException()
{
    try {
        throw;
    } catch (const RuntimeError &e) {
        return e.description();
    } catch (const std::bad_alloc &) {
        return QStringLiteral("Out of memory");
    } catch (const std::exception &e) {
        return QString::fromLocal8Bit(e.what());
    } catch (...) {
        return QStringLiteral("Unknown failure");
    }
}

} // namespace quarrow
