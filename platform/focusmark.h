#pragma once
// The mark that shows which control holds the keyboard focus, the same in every window and
// skin: a ring drawn over the control's window, that goes with the focus. A list, text or combo
// box wears it on its frame; a button or check box just outside its edge, round its caption too
// when the caption is a label of its own beside it (the label's buddy).
class QWidget;

// From the first call on, the control that holds the keyboard focus in any window of the
// program (a button, check or option box, list, text or combo box, slider or spin box) wears
// the ring; further calls do nothing. Every window calls it when it is made.
void ShowFocusMarks();

// The ring now drawn around control, or nullptr when it wears none.
QWidget* FocusMarkOf(const QWidget* control);

// How wide the ring is, in pixels, and the gap between a button's edge and the ring outside it.
inline constexpr int kFocusMarkWidth = 2;
inline constexpr int kFocusMarkGap = 1;
