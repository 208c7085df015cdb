#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <utility>

namespace quarrow {

// A failure raised by a step: its description is the text the user sees as
// the first line of the error report. Thrown by core routines that have no
// trap of their own; the nearest trapped caller reports it.
class RuntimeError : public std::exception
{
public:
    explicit RuntimeError(QString description, long number = 0)
        : mDescription(std::move(description)), mNumber(number)
    {
    }

    const QString &description() const { return mDescription; }
    // A numeric code where the failing component gives one; never shown.
    long number() const { return mNumber; }
    const char *what() const noexcept override { return "quarrow::RuntimeError"; }

private:
    QString mDescription;
    long mNumber;
};

// One reported failure: where it happened (the location text of a trapped
// procedure), the number of the step that failed and the failure's own text.
struct Failure
{
    QString location;
    int step = 0;
    QString description;

    bool operator==(const Failure &) const = default;
};

// Receives failures. The core only describes them; a front end decides how to
// show them (the window's error report, a line on stderr).
using FailureSink = std::function<void(const Failure &)>;

// "in Tessaly2021/08/31.Form1.PushButton7_Click " — note the trailing blank.
QString locationText(const QString &module, const QString &procedure,
                     const QString &prefix = QStringLiteral("Tessaly"));

// The standard report's message: description, CR LF, location, "at line ",
// step, CR CR, and the request to e-mail a screenshot.
QString errorReportText(const Failure &failure);

// The description of whatever a step threw.
QString describeCurrentException();

// The error trap of a procedure with numbered steps. Each step runs through
// the trap; a failure is handed to the sink with the step's number and the
// procedure resumes by the caller's choice of method:
//  - run():  a plain step. Returns false after a failure; the caller simply
//            goes on with its next step (inside a loop: the next step of the
//            same pass). A record walk whose end test or move fails uses the
//            false result to end the walk instead.
//  - test(): the test of a conditional step. A failed test counts as held, so
//            execution continues inside the conditional.
// The trap stays armed: every failure is reported with its own step number.
class Trap
{
public:
    Trap(QString location, FailureSink sink)
        : mLocation(std::move(location)), mSink(std::move(sink))
    {
    }

    const QString &location() const { return mLocation; }

    template <typename Step> bool run(int step, Step &&body)
    {
        try {
            body();
            return true;
        } catch (...) {
            report(step, describeCurrentException());
            return false;
        }
    }

    template <typename Condition> bool test(int step, Condition &&condition)
    {
        try {
            return static_cast<bool>(condition());
        } catch (...) {
            report(step, describeCurrentException());
            return true;
        }
    }

    void report(int step, const QString &description) const
    {
        if (mSink)
            mSink(Failure{mLocation, step, description});
    }

private:
    QString mLocation;
    FailureSink mSink;
};

} // namespace quarrow
