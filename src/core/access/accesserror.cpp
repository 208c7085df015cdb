/*
 * Builds AccessError values by passing the description and a numeric code to RuntimeError, keeping
 * the kind alongside it, and damaged() gives the shared message for broken files.
 */
#include "accesserror.h"

namespace quarrow {

namespace {

// Error numbers close to the provider's, for callers that log a code.
long numberOf(AccessError::Kind kind)
{
    switch (kind) {
    case AccessError::Kind::NotFound: return -2147467259;
    case AccessError::Kind::Password: return -2147217843;
    case AccessError::Kind::NoSuchTable: return -2147217865;
    case AccessError::Kind::Syntax: return -2147217900;
    // Kinds without a code of their own share the NotFound number.
    default: return -2147467259;
    }
}

} // namespace

AccessError::AccessError(Kind kind, QString description)
    : RuntimeError(std::move(description), numberOf(kind)), mKind(kind)
{
}

AccessError AccessError::damaged(const QString &path, const QString &what)
{
    return AccessError(Kind::Damaged,
                       QStringLiteral("The database file \"%1\" is damaged: %2.").arg(path, what));
}

} // namespace quarrow
