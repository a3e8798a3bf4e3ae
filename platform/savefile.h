#pragma once
// The one way the program saves a file and tells: the file is replaced whole through the
// crash-safe write of platform/atomicfile.h, and a save that fails (a full disk, a read-only
// folder, a file that cannot be replaced) is told in plain words naming what was not saved,
// the file, the folder where the write failed and why, for example
//   The playlists could not be saved in the file "playlist.mpd": the disk that holds the
//   folder "/home/ann/Quillory" is full.
// The failure is noted in the error log, the file on disk stays as it was, and the program
// goes on: a failed save is never a program error. The failures of one action (platform/errors.h
// AtActionEnd) are told together in one box as it ends.
//
// Every save is kept when it fails: it is tried again, without a word, after every later save
// that succeeds, and once more as the program ends (SaveKeptAtEnd), which tells the user what
// still could not be saved. A kept save ends when a later save of the same file succeeds or is
// kept in its place, or when what it saves goes (DropKeptSaves, DropKeptSave).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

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

// Saves a settings file's bytes: a file that already holds them is not written again; a
// failure is told and kept like any other. Readers of the file in this run see what a kept
// save holds (KeptBytes). True when the file holds bytes.
bool SaveSettingsFile(const SaveTarget& target, const QByteArray& bytes);

// Saves what contents hands over; a failure is told and kept until a save of the same file
// succeeds. contents must stay callable while the save is kept: owner names what it reads
// from, and DropKeptSaves(owner) forgets its saves when that goes. An exception from
// contents or beforeRename is no told failure: it passes on and the file stays as it was.
bool SaveAndKeep(const SaveTarget& target, SaveContents contents, const void* owner = nullptr,
                 const AtomicFile::BeforeRename& beforeRename = {});

// The same, telling nothing: for a run, which reports its failures itself.
AtomicFile::Outcome SaveOrKeep(const SaveTarget& target, SaveContents contents, const void* owner = nullptr,
                               const AtomicFile::BeforeRename& beforeRename = {});

// How the end tells what still fails: in one box (the user's exit), or in the error log only
// (an end nobody watches: a signal, the session's end).
enum class EndTells { Box, LogOnly };
// Tries every kept save once more, as the program ends; what still fails is logged, and told
// in one box. True when nothing is left unsaved. The end's record says that the program has
// ended and the changes are lost; an end tries more than once (before and after its runs stop),
// and logs each failure once, or that a save logged so was written after all.
bool SaveKeptAtEnd(EndTells tells = EndTells::Box);
// Tries every kept save once more, telling nothing (the session manager asks for the data
// before a logout the user may still cancel).
void TryKeptSaves();

// Forgets the kept saves whose contents owner gives.
void DropKeptSaves(const void* owner);
// Forgets the kept save of path (the file, or what it stands for, was deleted). With
// Qt::CaseInsensitive, the file name's case is ignored.
void DropKeptSave(const QString& path, Qt::CaseSensitivity cs = Qt::CaseSensitive);

// What the kept saves hold (their `what`), oldest first.
QStringList KeptSaves();
// The bytes the kept save of path would write, for a reader of the file in this run.
std::optional<QByteArray> KeptBytes(const QString& path);

// Forgets every kept save and what is still to be told (a test's fresh start).
void ForgetKeptSaves();

// The plain sentence for a save of path that ended with outcome: "The playlists could not be
// saved in the file "playlist.mpd": the disk that holds the folder "/p" is full." The folder is
// the one the write went to: where a chain of links leads.
QString SaveFailureText(const QString& what, AtomicFile::Outcome outcome, const QString& path);
// The error number the program gives a save that ended with outcome (61 a full disk, 76 a
// missing folder, 52 a name too long, 75 any other).
int SaveErrorNumber(AtomicFile::Outcome outcome);
// The line a box of failed saves ends with.
QString KeptSavesNote();
