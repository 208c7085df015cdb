#include "modulesearch.h"

#include "filesearch.h"
#include "vba/vbaproject.h"

#include <algorithm>

namespace quarrow {

namespace {

const QString kModuleName = QStringLiteral("Module Name");
const QString kFormName = QStringLiteral("Form Name");
const QString kStartLine = QStringLiteral("Start line: ");
const QString kLineBreak = QStringLiteral("\r\n");

// One module's code as one text, with where each line starts in it.
struct ModuleCode
{
    QString text;
    std::vector<qsizetype> lineStarts;

    explicit ModuleCode(const QStringList &lines)
    {
        for (const QString &line : lines) {
            if (!lineStarts.empty())
                text += kLineBreak;
            lineStarts.push_back(text.size());
            text += line;
        }
    }

    // 1-based number of the line holding `position`.
    int lineAt(qsizetype position) const
    {
        return int(std::upper_bound(lineStarts.begin(), lineStarts.end(), position) -
                   lineStarts.begin());
    }
};

// The first occurrence of a term in one module: its lines and the text of them.
struct CodeHit
{
    int term = 0;
    int startLine = 0;
    QString lines;
};

class ProjectSearcher
{
public:
    ProjectSearcher(const QString &path, const VbaProject &project, const TermMatcher &matcher)
        : mPath(path), mProject(project), mMatcher(matcher), mScan(matcher),
          mPerTerm(size_t(matcher.termCount())), mCodeHits(project.modules.size())
    {
    }

    std::vector<ModuleEvent> run()
    {
        for (size_t i = 0; i < mProject.modules.size(); ++i)
            mCodeHits[i] = codeHits(mProject.modules[i]);
        for (size_t i = 0; i < mProject.modules.size(); ++i) {
            const VbaModule &module = mProject.modules[i];
            nameRows(module.name, kModuleName);
            codeRows(int(i), module.name, ModuleStep::FindInModule);
        }
        for (const VbaForm &form : mProject.forms) {
            nameRows(form.name, kFormName);
            // A form without a module shows an empty one: nothing to find.
            if (form.module >= 0)
                codeRows(form.module, form.name, ModuleStep::FindInForm);
        }
        std::vector<ModuleEvent> events;
        for (std::vector<ModuleEvent> &term : mPerTerm)
            std::move(term.begin(), term.end(), std::back_inserter(events));
        return events;
    }

private:
    // One pass over the whole code tells which terms occur; a second, line
    // by line, gives the first line of each. Only a term that can span
    // lines (a pattern, a term holding a line break, the empty term) is
    // looked for in the whole text: its first match gives its lines.
    std::vector<CodeHit> codeHits(const VbaModule &module)
    {
        const ModuleCode code(module.lines);
        const std::vector<int> found =
            mScan.match(code.text); // a copy: match() is called again below
        std::vector<CodeHit> hits(found.size());
        std::vector<int> pending(size_t(mMatcher.termCount()), -1); // term -> index in hits
        size_t unplaced = 0;
        for (size_t i = 0; i < found.size(); ++i) {
            const QString &term = mMatcher.term(found[i]);
            hits[i].term = found[i];
            if (mMatcher.isPattern(found[i]) || term.isEmpty() ||
                term.contains(QLatin1Char('\r')) || term.contains(QLatin1Char('\n'))) {
                const TermMatch m = mMatcher.find(code.text, found[i]);
                place(hits[i], module, code.lineAt(m.start),
                      code.lineAt(m.start + std::max<qsizetype>(0, m.length - 1)));
            } else {
                pending[size_t(found[i])] = int(i);
                ++unplaced;
            }
        }
        for (int line = 0; line < module.lines.size() && unplaced > 0; ++line) {
            for (int term : mScan.match(module.lines[line])) {
                int &slot = pending[size_t(term)];
                if (slot >= 0) {
                    place(hits[size_t(slot)], module, line + 1, line + 1);
                    slot = -1;
                    --unplaced;
                }
            }
        }
        return hits;
    }

    static void place(CodeHit &hit, const VbaModule &module, int first, int last)
    {
        hit.startLine = first;
        hit.lines = module.lines.mid(first - 1, last - first + 1).join(kLineBreak);
    }

    void nameRows(const QString &name, const QString &label)
    {
        for (int term : mScan.match(name))
            mPerTerm[size_t(term)].push_back(HitRow{mPath, name, name, label});
    }

    void codeRows(int module, const QString &table, int findStep)
    {
        const VbaModule &m = mProject.modules[size_t(module)];
        if (!m.damage.isEmpty() && !mPerTerm.empty())
            mPerTerm[0].push_back(Failure{moduleSearchLocation(), findStep, m.damage});
        for (const CodeHit &hit : mCodeHits[size_t(module)])
            mPerTerm[size_t(hit.term)].push_back(
                HitRow{mPath, hit.lines, table, kStartLine + QString::number(hit.startLine)});
    }

    const QString &mPath;
    const VbaProject &mProject;
    const TermMatcher &mMatcher;
    TermMatcher::Scan mScan;
    std::vector<std::vector<ModuleEvent>> mPerTerm;
    std::vector<std::vector<CodeHit>> mCodeHits;
};

} // namespace

QString moduleSearchLocation()
{
    return locationText(QStringLiteral("AccVBASearch"), QStringLiteral("FindWordInVBAModules"));
}

QString accessNotInstalledMessage()
{
    return QStringLiteral(
        "Access is not installed on this computer. You need to have it installed to "
        "use this 'Search in VBA Modules' feature without error.");
}

bool FindWordInVBAModulesIsAccessInstalled(bool)
{
    return true; // the project is read from the file itself
}

std::vector<ModuleEvent> moduleSearchEvents(const QString &path, const VbaProject &project,
                                            const TermMatcher &matcher)
{
    return ProjectSearcher(path, project, matcher).run();
}

void searchModules(const QString &path, const Database &database, const TermMatcher &matcher,
                   FileEvents &events)
{
    Trap trap(moduleSearchLocation(), [&](const Failure &f) { events.failure(f); });
    VbaProject project;
    if (!trap.run(ModuleStep::Components, [&] { project = readVbaProject(database); })) {
        // The forms can still be walked by name.
        if (!trap.run(ModuleStep::Components, [&] { project.forms = databaseForms(database); }))
            return;
        project.modules.clear();
    }
    for (ModuleEvent &event : moduleSearchEvents(path, project, matcher)) {
        if (auto *row = std::get_if<HitRow>(&event))
            events.hit(std::move(*row));
        else
            events.failure(std::get<Failure>(event));
    }
}

} // namespace quarrow
