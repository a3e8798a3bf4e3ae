#include "platform/savefile.h"

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "platform/errors.h"
#include "platform/prompt.h"

namespace {

using AtomicFile::Outcome;

struct Kept {
    SaveTarget target;
    SaveContents contents;
    const void* owner;
    AtomicFile::BeforeRename beforeRename;
};

std::vector<Kept>& kept()
{
    static std::vector<Kept> saves;
    return saves;
}

QString key(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

void forget(const QString& path)
{
    const QString k = key(path);
    std::erase_if(kept(), [&](const Kept& s) { return key(s.target.path) == k; });
}

// One kept save tried again; when it is written it is no longer kept. An exception counts
// as a failed write: the save stays kept.
Outcome retry(const Kept& save)
{
    Outcome outcome = Outcome::WriteFailed;
    try {
        outcome = AtomicFile::WriteWith(save.target.path, save.contents, save.beforeRename);
    } catch (...) {
    }
    if (outcome == Outcome::Written)
        forget(save.target.path);
    return outcome;
}

// After a save that succeeded there may be room again: the kept saves are tried once.
void retryKept()
{
    const std::vector<Kept> saves = kept();
    for (const Kept& s : saves)
        retry(s);
}

void tell(const SaveTarget& target, Outcome outcome, const QString& more)
{
    LogAndTell(target.module, target.procedure, SaveErrorNumber(outcome),
               SaveFailureText(target.what, outcome, target.path) + more, kAppTitle);
}

} // namespace

int SaveErrorNumber(Outcome outcome)
{
    switch (outcome) {
    case Outcome::DiskFull: return Err::DiskFull;
    case Outcome::NoFolder: return Err::PathNotFound;
    default: return Err::PathFileAccess;
    }
}

QString SaveFailureText(const QString& what, Outcome outcome, const QString& path)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    QString why;
    switch (outcome) {
    case Outcome::Written: return {};
    case Outcome::DiskFull: why = QStringLiteral("the disk is full"); break;
    case Outcome::NoFolder: why = QStringLiteral("the folder \"%1\" does not exist").arg(folder); break;
    case Outcome::ReadOnly: why = QStringLiteral("the folder \"%1\" is read-only").arg(folder); break;
    case Outcome::CannotCreate: why = QStringLiteral("no file can be made in the folder \"%1\"").arg(folder); break;
    case Outcome::WriteFailed: why = QStringLiteral("the disk could not be written to"); break;
    case Outcome::RenameFailed:
        why = QStringLiteral("the file \"%1\" could not be replaced").arg(QDir::toNativeSeparators(path));
        break;
    }
    return what + QStringLiteral(" could not be saved: ") + why + u'.';
}

bool SaveAndTell(const SaveTarget& target, const QByteArray& bytes)
{
    const Outcome outcome = AtomicFile::Write(target.path, bytes);
    if (outcome != Outcome::Written) {
        tell(target, outcome, {});
        return false;
    }
    retryKept();
    return true;
}

bool SaveAndKeep(const SaveTarget& target, SaveContents contents, const void* owner,
                 const AtomicFile::BeforeRename& beforeRename)
{
    const Outcome outcome = SaveOrKeep(target, std::move(contents), owner, beforeRename);
    if (outcome == Outcome::Written)
        return true;
    tell(target, outcome,
         QStringLiteral("\n\nQuillory keeps the changes and saves them with the next save, or as it ends."));
    return false;
}

Outcome SaveOrKeep(const SaveTarget& target, SaveContents contents, const void* owner,
                   const AtomicFile::BeforeRename& beforeRename)
{
    const Outcome outcome = AtomicFile::WriteWith(target.path, contents, beforeRename);
    forget(target.path);
    if (outcome == Outcome::Written)
        retryKept();
    else
        kept().push_back({target, std::move(contents), owner, beforeRename});
    return outcome;
}

bool SaveKeptAtEnd()
{
    QStringList failed;
    const std::vector<Kept> saves = kept();
    for (const Kept& s : saves) {
        const Outcome outcome = retry(s);
        if (outcome == Outcome::Written)
            continue;
        const QString text = SaveFailureText(s.target.what, outcome, s.target.path);
        WriteErrorLog(s.target.module, s.target.procedure, SaveErrorNumber(outcome), text, kAppTitle);
        failed << text;
    }
    if (failed.isEmpty())
        return true;
    MsgBox(failed.join(u'\n') + QStringLiteral("\n\nThe changes made since the last save that succeeded are lost."),
           Mb::OKOnly | Mb::Exclamation, kAppTitle);
    return false;
}

void DropKeptSaves(const void* owner)
{
    if (owner)
        std::erase_if(kept(), [&](const Kept& s) { return s.owner == owner; });
}

QStringList KeptSaves()
{
    QStringList whats;
    for (const Kept& s : kept())
        whats << s.target.what;
    return whats;
}

void ForgetKeptSaves() { kept().clear(); }
