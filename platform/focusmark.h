#pragma once
// The mark that shows which control holds the keyboard focus, the same in every window and
// skin: a ring just outside the control, drawn over its window, that goes with the focus.
class QWidget;

// From the first call on, the control that holds the keyboard focus in any window of the
// program (a button, check or option box, list, text or combo box, slider or spin box) wears
// the ring; further calls do nothing. Every window calls it when it is made.
void ShowFocusMarks();

// The ring now drawn around control, or nullptr when it wears none.
QWidget* FocusMarkOf(const QWidget* control);

// How wide the ring is, in pixels, and how far it stands outside the control's edge.
inline constexpr int kFocusMarkWidth = 2;
inline constexpr int kFocusMarkGap = 1;
