#pragma once
// The program ended from outside, in order: a signal that ends it (SIGTERM at a logout,
// SIGHUP from a closed terminal, SIGINT from Ctrl-C), the session's end (the session manager
// asks for the data, then the event loop ends), or Qt's exit() when the display is lost. Every
// kept save (platform/savefile.h) is tried first, as it needs no drive (a write's stop waits
// for its drive); then the live runs stop, their files are removed, and the kept saves are
// tried again; what still fails goes to the error log: nobody is there to read a box. A
// signal the disc writer holds until its drive is idle has the kept saves tried as it comes
// (NoteHeldSignal of platform/signalcleanup.h). A signal then
// ends the program as it would have; the async-signal-safe removal of platform/signalcleanup.h
// stays for a second signal, when the window thread does not come to the end.
// Every static object the end reaches through exit() outlives it: exit() destroys the static
// objects made after its hooks were set before it runs them, so the program's own are made
// once and never destroyed (a function's static object is held by a pointer to one made with
// new), and the library objects the end uses are made before the hook is set.
// Installed by the start; a second call changes nothing.
void InstallProgramEnd();
