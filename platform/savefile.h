#pragma once
// The one way the program saves a file and tells: the file is replaced whole through the
// crash-safe write of platform/atomicfile.h, and a save that fails (a full disk, a read-only
// folder, a file that cannot be replaced) is told in plain words naming what was not saved
// and why, for example
//   "The playlists could not be saved: the disk is full."
// The failure is noted in the error log, the file on disk stays as it was, and the program
// goes on: a failed save is never a program error.
//
// A kept save (a record file, whose contents live in the program) is remembered when it
// fails: it is tried again, without a word, after every later save that succeeds, and once
// more as the program ends (SaveKeptAtEnd), which tells the user what still could not be saved.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

#include "platform/atomicfile.h"

// What a save writes, and how a failure is named.
struct SaveTarget {
    QString what;      // what the file holds as the user knows it, opening a sentence: "The playlists"
    QString path;
    QString module;    // where the error log files a failure
    QString procedure;
};

// Hands the file's contents to put, piece by piece.
using SaveContents = std::function<void(const AtomicFile::Put& put)>;

// Saves bytes; a failure is told and not kept (a settings file, read back from disk).
// True when the file was written.
bool SaveAndTell(const SaveTarget& target, const QByteArray& bytes);

// Saves what contents hands over; a failure is told and kept until a save of the same file
// succeeds. contents must stay callable while the save is kept: owner names what it reads
// from, and DropKeptSaves(owner) forgets its saves when that goes. An exception from
// contents or beforeRename is no told failure: it passes on and the file stays as it was.
bool SaveAndKeep(const SaveTarget& target, SaveContents contents, const void* owner = nullptr,
                 const AtomicFile::BeforeRename& beforeRename = {});

// The same, telling nothing: for a run, which reports its failures itself.
AtomicFile::Outcome SaveOrKeep(const SaveTarget& target, SaveContents contents, const void* owner = nullptr,
                               const AtomicFile::BeforeRename& beforeRename = {});

// Tries every kept save once more, as the program ends; what still fails is told in one box.
// True when nothing is left unsaved.
bool SaveKeptAtEnd();

// Forgets the kept saves whose contents owner gives.
void DropKeptSaves(const void* owner);

// What the kept saves hold (their `what`), oldest first.
QStringList KeptSaves();

// Forgets every kept save (a test's fresh start).
void ForgetKeptSaves();

// The plain sentence for a save that ended with outcome: "The playlists could not be saved:
// the disk is full."
QString SaveFailureText(const QString& what, AtomicFile::Outcome outcome, const QString& path);
// The error number the program gives a save that ended with outcome (61 a full disk, 76 a
// missing folder, 75 any other).
int SaveErrorNumber(AtomicFile::Outcome outcome);
