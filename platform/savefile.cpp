#include "platform/savefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <utility>
#include <vector>

#include "platform/errors.h"
#include "platform/prompt.h"
#include "platform/pathbytes.h"

namespace {

using AtomicFile::Outcome;

struct Kept {
    SaveTarget target;
    SaveContents contents;
    const void* owner;
    AtomicFile::BeforeRename beforeRename;
};

struct State {
    std::vector<Kept> kept;
    std::vector<QString> toTell; // the failures told as the action in hand ends
    // The failures the end has logged as lost: the save's file and the text logged.
    std::vector<std::pair<QString, QString>> lostLogged;
};
State& state()
{
    // Never destroyed: the program's end through exit() still uses it (programend.h).
    static auto* s = new State;
    return *s;
}
std::vector<Kept>& kept() { return state().kept; }
std::vector<QString>& toTell() { return state().toTell; }
std::vector<std::pair<QString, QString>>& lostLogged() { return state().lostLogged; }

QString key(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

Kept* keptOf(const QString& path)
{
    const QString k = key(path);
    for (Kept& s : kept())
        if (key(s.target.path) == k)
            return &s;
    return nullptr;
}

void forget(const QString& path)
{
    const QString k = key(path);
    std::erase_if(kept(), [&](const Kept& s) { return key(s.target.path) == k; });
}

// The file a write to path replaces: where its chain of links ends (path itself when the
// links go round).
QString finalTarget(const QString& path)
{
    const QString at = AtomicFile::FinalTarget(key(path));
    return at.isEmpty() ? key(path) : at;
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

void tellGathered()
{
    std::vector<QString> lines;
    lines.swap(toTell());
    if (lines.empty())
        return;
    QStringList text(lines.begin(), lines.end());
    MsgBox(text.join(u'\n') + QStringLiteral("\n\n") + KeptSavesNote(), Mb::OKOnly | Mb::Exclamation, kAppTitle);
}

// Logged now, told with the other failures of the action as it ends; one line a file.
void tell(const SaveTarget& target, Outcome outcome)
{
    const QString text = SaveFailureText(target.what, outcome, target.path);
    WriteErrorLog(target.module, target.procedure, SaveErrorNumber(outcome), text, kAppTitle);
    std::erase(toTell(), text);
    toTell().push_back(text);
    AtActionEnd(tellGathered);
}

} // namespace

int SaveErrorNumber(Outcome outcome)
{
    switch (outcome) {
    case Outcome::DiskFull: return Err::DiskFull;
    case Outcome::NoFolder: return Err::PathNotFound;
    case Outcome::NameTooLong: return Err::BadFileName;
    default: return Err::PathFileAccess;
    }
}

QString SaveFailureText(const QString& what, Outcome outcome, const QString& path)
{
    const QString target = finalTarget(path);
    const QString folder = ShownPathName(QDir::toNativeSeparators(QFileInfo(target).absolutePath()));
    QString why;
    switch (outcome) {
    case Outcome::Written: return {};
    case Outcome::DiskFull: why = QStringLiteral("the disk that holds the folder \"%1\" is full").arg(folder); break;
    case Outcome::NoFolder: why = QStringLiteral("the folder \"%1\" does not exist").arg(folder); break;
    case Outcome::ReadOnly: why = QStringLiteral("the folder \"%1\" is read-only").arg(folder); break;
    case Outcome::CannotCreate: why = QStringLiteral("no file can be made in the folder \"%1\"").arg(folder); break;
    case Outcome::WriteFailed:
        why = QStringLiteral("the disk that holds the folder \"%1\" could not be written to").arg(folder);
        break;
    case Outcome::RenameFailed:
        why = QStringLiteral("the file \"%1\" could not be replaced")
                  .arg(ShownPathName(QDir::toNativeSeparators(target)));
        break;
    case Outcome::NameTooLong:
        why = QStringLiteral("its name is longer than a file name may be (255 bytes)");
        break;
    }
    const QString file = ShownPathName(QFileInfo(path).fileName());
    return what + QStringLiteral(" could not be saved in the file \"%1\": ").arg(file) + why +
           u'.';
}

QString KeptSavesNote()
{
    return QStringLiteral("Quillory keeps the changes and saves them with the next save, or as it ends.");
}

bool SaveSettingsFile(const SaveTarget& target, const QByteArray& bytes)
{
    // A file that holds the bytes already is left as it is; a save kept for it is then moot.
    QFile file(target.path);
    if (file.open(QIODevice::ReadOnly) && file.size() == bytes.size() && file.readAll() == bytes) {
        forget(target.path);
        return true;
    }
    file.close();
    return SaveAndKeep(target, [bytes](const AtomicFile::Put& put) { put(bytes); });
}

bool SaveAndKeep(const SaveTarget& target, SaveContents contents, const void* owner,
                 const AtomicFile::BeforeRename& beforeRename)
{
    const Outcome outcome = SaveOrKeep(target, std::move(contents), owner, beforeRename);
    if (outcome == Outcome::Written)
        return true;
    tell(target, outcome);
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

void TryKeptSaves() { retryKept(); }

bool SaveKeptAtEnd(EndTells tells)
{
    QStringList failed;
    const std::vector<Kept> saves = kept();
    for (const Kept& s : saves) {
        const Outcome outcome = retry(s);
        const QString file = key(s.target.path);
        const auto logged = [&file](const auto& entry) { return entry.first == file; };
        if (outcome == Outcome::Written) {
            // An earlier try of this end logged it as lost (the runs' end made room since).
            if (std::erase_if(lostLogged(), logged) > 0)
                WriteErrorLog(s.target.module, s.target.procedure, 0,
                              s.target.what +
                                  QStringLiteral(" could be saved in the file \"%1\" after all as Quillory ended: "
                                                 "the changes are not lost.")
                                      .arg(ShownPathName(QFileInfo(s.target.path).fileName())),
                              kAppTitle);
            continue;
        }
        const QString text = SaveFailureText(s.target.what, outcome, s.target.path);
        failed << text;
        const std::pair<QString, QString> entry{file, text};
        if (std::find(lostLogged().begin(), lostLogged().end(), entry) != lostLogged().end())
            continue;
        lostLogged().push_back(entry);
        WriteErrorLog(s.target.module, s.target.procedure, SaveErrorNumber(outcome),
                      text + QStringLiteral(" As Quillory ended, the changes made since the last save that "
                                            "succeeded are now lost."),
                      kAppTitle);
    }
    // What an action had still to tell is in the end's own box, or moot.
    toTell().clear();
    if (failed.isEmpty())
        return true;
    if (tells == EndTells::Box)
        MsgBox(failed.join(u'\n') +
                   QStringLiteral("\n\nThe changes made since the last save that succeeded are lost."),
               Mb::OKOnly | Mb::Exclamation, kAppTitle);
    return false;
}

void DropKeptSaves(const void* owner)
{
    if (owner)
        std::erase_if(kept(), [&](const Kept& s) { return s.owner == owner; });
}

void DropKeptSave(const QString& path, Qt::CaseSensitivity cs)
{
    const QFileInfo gone(key(path));
    std::erase_if(kept(), [&](const Kept& s) {
        const QFileInfo info(key(s.target.path));
        return info.absolutePath() == gone.absolutePath() && info.fileName().compare(gone.fileName(), cs) == 0;
    });
}

QStringList KeptSaves()
{
    QStringList whats;
    for (const Kept& s : kept())
        whats << s.target.what;
    return whats;
}

std::optional<QByteArray> KeptBytes(const QString& path)
{
    const Kept* s = keptOf(path);
    if (!s)
        return std::nullopt;
    QByteArray bytes;
    try {
        s->contents([&bytes](QByteArrayView piece) {
            bytes.append(piece);
            return true;
        });
    } catch (...) {
        return std::nullopt;
    }
    return bytes;
}

void ForgetKeptSaves()
{
    kept().clear();
    toTell().clear();
    lostLogged().clear();
}
