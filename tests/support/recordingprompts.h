#pragma once

#include "prompts.h"

#include <QList>
#include <QUrl>

#include <vector>

namespace quarrow::test {

// Answers for a person: records every message, report and question, and
// answers questions from a script (No when it runs out).
class RecordingPrompts : public UserPrompts
{
public:
    struct Shown
    {
        enum Kind { Message, Report, Question, Dialog } kind;
        QString title;
        QString text;
    };

    void message(const QString &title, const QString &text) override
    {
        shown.push_back({Shown::Message, title, text});
    }
    void reportError(const Failure &failure, const QString &title) override
    {
        reports.push_back(failure);
        shown.push_back({Shown::Report, title, errorReportText(failure)});
    }
    bool question(const QString &title, const QString &text) override
    {
        shown.push_back({Shown::Question, title, text});
        if (answers.empty())
            return false;
        const bool answer = answers.front();
        answers.erase(answers.begin());
        return answer;
    }
    void openUrl(const QUrl &url) override { opened.push_back(url); }
    // Dialogs answer from their scripts (cancel when a script runs out) and
    // record what they were asked.
    QStringList openFileNames(const QString &title, const QString &filter) override
    {
        dialogs.push_back({Shown::Dialog, title, filter});
        if (fileAnswers.empty())
            return {};
        QStringList answer = fileAnswers.front();
        fileAnswers.erase(fileAnswers.begin());
        return answer;
    }
    QString existingFolder(const QString &title, const QString &start) override
    {
        dialogs.push_back({Shown::Dialog, title, start});
        if (folderAnswers.empty())
            return {};
        QString answer = folderAnswers.front();
        folderAnswers.erase(folderAnswers.begin());
        return answer;
    }

    std::vector<Shown> shown;
    std::vector<Failure> reports;
    std::vector<bool> answers;
    std::vector<QUrl> opened;
    std::vector<Shown> dialogs; // title, and the filter or start folder
    std::vector<QStringList> fileAnswers;
    std::vector<QString> folderAnswers;
};

} // namespace quarrow::test
