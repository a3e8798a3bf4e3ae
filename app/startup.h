#pragma once
#include <functional>

class QApplication;

// The whole program, as its executable runs it: makes the application over argc and argv,
// with the program folder the executable's, runs beforeStart (when given) on it, then Main()
// and the event loop. Returns the loop's exit code.
int RunQuillory(int argc, char** argv, const std::function<void(QApplication&)>& beforeStart = {});

// The program's start: fixes the screen scale, shows the splash, turns away a second
// copy, loads the five catalogues, keeps the splash up at least 3 seconds, settles the
// default music folder and loads the main window. Returns with the main window shown;
// the caller then runs the event loop.
void Main();

// Horizontal twips per pixel of the primary screen (1440 / its logical dots per inch).
double ScreenTwipsPerPixelX();

// How long the splash stays up at least, in milliseconds.
inline constexpr int kSplashMinimumMs = 3000;
