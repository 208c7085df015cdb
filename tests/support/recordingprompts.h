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
        enum Kind { Message, Report, Question, Input, SaveDialog, OpenDialog, FolderDialog, Password } kind;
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
    // Input boxes take the next scripted answer, or the preset when none is left.
    QString inputText(const QString &title, const QString &prompt, const QString &preset) override
    {
        shown.push_back({Shown::Input, title, prompt});
        presets.push_back(preset);
        if (inputs.empty())
            return preset;
        const QString answer = inputs.front();
        inputs.erase(inputs.begin());
        return answer;
    }
    // Dialogs take the next scripted choice; none left means Cancel.
    QString saveFileName(const QString &title, const QString &filter) override
    {
        shown.push_back({Shown::SaveDialog, title, filter});
        const QStringList chosen = nextFiles();
        return chosen.isEmpty() ? QString() : chosen.front();
    }
    QStringList openFileNames(const QString &title, const QString &filter) override
    {
        shown.push_back({Shown::OpenDialog, title, filter});
        return nextFiles();
    }
    QString existingFolder(const QString &title, const QString &start) override
    {
        shown.push_back({Shown::FolderDialog, title, start});
        if (folders.empty())
            return {};
        const QString chosen = folders.front();
        folders.erase(folders.begin());
        return chosen;
    }

    // Password boxes take the next scripted answer (none: Skip); none left
    // means Skip. The text recorded is the path, then " again" when the box
    // said the last one was not accepted.
    std::optional<SecretText> password(const QString &path, bool again) override
    {
        shown.push_back({Shown::Password, QString(), again ? path + QStringLiteral(" again") : path});
        if (passwords.empty())
            return std::nullopt;
        std::optional<QString> answer = passwords.front();
        passwords.erase(passwords.begin());
        if (!answer)
            return std::nullopt;
        return SecretText(*answer);
    }

    std::vector<Shown> shown;
    std::vector<Failure> reports;
    std::vector<std::optional<QString>> passwords;
    std::vector<bool> answers;
    std::vector<QUrl> opened;
    std::vector<QString> inputs;
    std::vector<QString> presets;
    std::vector<QStringList> files; // the next dialog's choice, save and open alike
    std::vector<QString> folders;

    // The dialogs shown, in order: title, and the filter or start folder.
    std::vector<Shown> dialogs() const
    {
        std::vector<Shown> result;
        for (const Shown &s : shown)
            if (s.kind == Shown::SaveDialog || s.kind == Shown::OpenDialog ||
                s.kind == Shown::FolderDialog)
                result.push_back(s);
        return result;
    }

private:
    QStringList nextFiles()
    {
        if (files.empty())
            return {};
        const QStringList chosen = files.front();
        files.erase(files.begin());
        return chosen;
    }
};

} // namespace quarrow::test
