#pragma once
// Files the program is writing and has not finished: a run's WAV or MP3 before it takes its
// own name (jobs/), and the temporary file of a crash-safe save (platform/atomicfile.h). Each
// is made under a short hidden name of its own in the folder of the file it becomes: holding
// neither ".mp3" nor ".wav", no list takes it for a song, and as it does not grow with the
// file's name, a name near the 255-byte limit still gets one. Its maker, and whatever else
// uses it meanwhile, holds a shared flock on it; the kernel drops the locks however the
// process ends, so a later start removes exactly the files no live process holds, whichever
// process made them (one in another pid namespace too).
#include <QString>
#include <functional>

// A new name in folder (ending in "/"). It carries this process's id and a count, so two
// processes (or two saves) never pick the same one by chance.
QString UnfinishedFilePath(const QString& folder);
// Whether name (a file name without its folder) is an unfinished-file name.
bool IsUnfinishedFileName(const QString& name);

// How a file is opened, POSIX style (-1 and errno on failure): a caller's test seam.
using OpenCall = std::function<int(const char* path, int flags, int mode)>;
// Runs give, which gives the new file the name (false and errno when it does not), and
// returns what it returned: a caller's hook around the moment a file takes its name.
using NameCall = std::function<bool(const char* name, const std::function<bool()>& give)>;
// Makes a new, empty unfinished file in folder (ending in "/") and locks it before it has its
// name (made unnamed, locked, then named; where the file system cannot, made by its name and
// then locked, and a file a start's clean-up took meanwhile is let go): never over a name
// already taken (a link planted there, say), which is passed over for the next. Returns its
// descriptor, open for writing (closing it drops the lock), and sets path; -1 with errno when
// no file can be made in folder.
int CreateUnfinishedFile(const QString& folder, QString* path, const OpenCall& open = {},
                         const NameCall& naming = {});

// Holds an unfinished file made elsewhere (by another run of the program) as its maker does,
// for as long as the descriptor returned stays open; -1 when it cannot be opened.
int HoldUnfinishedFile(const QString& path);

// Removes from folder (ending in "/") the unfinished files no live process holds locked.
// A file whose lock cannot be judged (a file system without locks) stays. Returns how many
// went.
int RemoveLeftUnfinishedFiles(const QString& folder);
