#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace quarrow::test {

// Runs the event loop until the condition holds or the time is up; returns
// whether it holds. For use in ASSERT_TRUE / EXPECT_TRUE (QTRY_* macros do
// not report failures to GoogleTest).
template <typename Condition> bool waitFor(Condition condition, int milliseconds = 10000)
{
    QDeadlineTimer deadline(milliseconds);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

} // namespace quarrow::test
