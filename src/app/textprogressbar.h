#pragma once

#include <QProgressBar>

namespace quarrow {

// A progress bar that shows its text as given: QProgressBar would read "%p",
// "%v" and "%m" in a file name as placeholders.
class TextProgressBar : public QProgressBar
{
    Q_OBJECT

public:
    using QProgressBar::QProgressBar;

    QString text() const override { return mText; }
    void setText(const QString &text)
    {
        mText = text;
        update();
    }

private:
    QString mText;
};

} // namespace quarrow
