#pragma once
#include <QString>
#include <functional>

// One running copy per program folder. The first copy holds an advisory lock on the program
// folder itself, opened read-only, for as long as it runs: no write access is needed, so a
// read-only program folder, or a lock file a start under another user left there, stops
// nobody. Where the folder's file system cannot lock, a lock file in the user's runtime
// folder ($XDG_RUNTIME_DIR), named after the program folder, stands in. The kernel drops
// either lock when the process ends in any way, so a crashed copy never leaves the program
// locked out.

enum class OtherCopy {
    None,    // this copy holds the lock
    Running, // another copy holds it
    Unknown, // no lock could be had: another copy cannot be ruled out
};

// Whether another copy runs on the program folder. The first call takes the lock when it is
// free and keeps it for the rest of the run.
OtherCopy FindOtherCopy();
// Gives the lock up (tests, which run start-up more than once in one process).
void ReleaseInstanceLock();
// The lock file used where the program folder cannot be locked; empty without a runtime folder.
QString RuntimeLockPath();

// Test seam: the flock(2) the locks are taken with (empty: the real one).
void setInstanceFlock(std::function<int(int fd, int operation)> flockCall);
