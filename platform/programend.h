#pragma once
// The program ended from outside, in order: a signal that ends it (SIGTERM at a logout,
// SIGHUP from a closed terminal, SIGINT from Ctrl-C), the session's end (the session manager
// asks for the data, then the event loop ends), or Qt's exit() when the display is lost. The
// files of live runs are removed, every kept save (platform/savefile.h) is tried once more,
// and what still fails goes to the error log: nobody is there to read a box. A signal then
// ends the program as it would have; the async-signal-safe removal of platform/signalcleanup.h
// stays for a second signal, when the window thread does not come to the end.
// Installed by the start; a second call changes nothing.
void InstallProgramEnd();
