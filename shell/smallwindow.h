#pragma once
#include <tuple> // callers take the pair apart with std::tie
#include <utility>

class QPushButton;
class QWidget;

// Placement of the program's small windows (About box, status and progress windows).
namespace SmallWindow {
// Centres a window on its screen: left = (screen width - window width) / 2, top likewise.
void centre(QWidget* w);
// Keeps a window above all other windows.
void makeTopmost(QWidget* w);
// The Save and Cancel buttons of a dialog, named Command1 and Command2, Save the default
// button; the dialog lays them out.
std::pair<QPushButton*, QPushButton*> saveCancel(QWidget* w);
} // namespace SmallWindow
