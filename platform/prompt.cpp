/*
 * Routes every question to the user through one Prompt. MsgBox and InputBox call Prompts(), which
 * returns the prompt installed by setPrompts, or else a WidgetPrompt made once with new and never
 * deleted. WidgetPrompt::ask sends each PromptRecord, by its kind, to a message box, an input
 * dialog or a file dialog. Each of these runs in a nested loop through runDialog, which places it
 * above the foreground form and raises it before exec.
 */
#include "platform/prompt.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

#include "platform/forms.h"
#include "platform/stacking.h"

namespace {
// Null means the real dialogs answer; setPrompts stores the pointer as given and never deletes it.
Prompt* g_prompt = nullptr;
} // namespace

// Gives the first button of each set in the order messageBox adds them; for example, style 35
// (YesNoCancel 3 + Question 32) has buttonsOf 3 and so gives Yes (6).
int Mb::firstButtonOf(int style)
{
    switch (Mb::buttonsOf(style)) {
    case Mb::OKCancel: return Mb::OK;
    case Mb::AbortRetryIgnore: return Mb::Abort;
    case Mb::YesNoCancel:
    case Mb::YesNo: return Mb::Yes;
    case Mb::RetryCancel: return Mb::Retry;
    default: return Mb::OK;
    }
}

Prompt& Prompts()
{
    // Held through a pointer made with new, so it outlives the program's end through exit().
    static auto& real = *new WidgetPrompt;
    return g_prompt ? *g_prompt : real;
}

void setPrompts(Prompt* p) { g_prompt = p; }

int MsgBox(const QString& text, int style, const QString& title)
{
    return Prompts().message(text, style, title);
}

QString InputBox(const QString& prompt, const QString& title, const QString& initial)
{
    return Prompts().input(prompt, title, initial);
}

// ---- real dialogs ----
// Each runs as a nested loop (see NestedLoopScope) and has no parent window: a window that
// could be unloaded while the dialog is open never owns it. Each stands above the window it
// was opened from and takes the focus (StandAboveOwner).

namespace {
int runDialog(QDialog& dialog)
{
    // A file dialog is switched to Qt's own picker only when StandAboveOwner reports that it
    // placed the dialog above the foreground form.
    if (StandAboveOwner(dialog, Forms::foreground()))
        if (auto* files = qobject_cast<QFileDialog*>(&dialog))
            // A desktop's own picker cannot be kept on top; ours can.
            files->setOption(QFileDialog::DontUseNativeDialog, true);
    BringToFront(dialog);
    return dialog.exec();
}

QStringList pickFiles(const QString& title, const QString& start, const QString& filter, QFileDialog::FileMode mode,
                      QFileDialog::AcceptMode accept = QFileDialog::AcceptOpen)
{
    NestedLoopScope nested;
    QFileDialog dialog(nullptr, title, start, filter);
    dialog.setFileMode(mode);
    dialog.setAcceptMode(accept);
    if (mode == QFileDialog::Directory)
        dialog.setOption(QFileDialog::ShowDirsOnly, true);
    // A rejected dialog gives an empty list, which the Prompt wrappers read as Cancel.
    if (runDialog(dialog) != QDialog::Accepted)
        return {};
    return dialog.selectedFiles();
}
} // namespace

namespace {
int messageBox(const QString& text, int style, const QString& title)
{
    NestedLoopScope nested;
    QMessageBox box;
    box.setWindowTitle(title);
    box.setTextFormat(Qt::PlainText);
    // With plain text, markup characters show as typed; CRLF pairs become single newlines.
    box.setText(QString(text).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    switch (Mb::iconOf(style)) {
    case Mb::Critical: box.setIcon(QMessageBox::Critical); break;
    case Mb::Question: box.setIcon(QMessageBox::Question); break;
    case Mb::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case Mb::Information: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    struct B { QMessageBox::StandardButton b; int answer; };
    std::vector<B> buttons;
    switch (Mb::buttonsOf(style)) {
    case Mb::OKCancel: buttons = {{QMessageBox::Ok, Mb::OK}, {QMessageBox::Cancel, Mb::Cancel}}; break;
    case Mb::AbortRetryIgnore:
        buttons = {{QMessageBox::Abort, Mb::Abort}, {QMessageBox::Retry, Mb::Retry}, {QMessageBox::Ignore, Mb::Ignore}};
        break;
    case Mb::YesNoCancel:
        buttons = {{QMessageBox::Yes, Mb::Yes}, {QMessageBox::No, Mb::No}, {QMessageBox::Cancel, Mb::Cancel}};
        break;
    case Mb::YesNo: buttons = {{QMessageBox::Yes, Mb::Yes}, {QMessageBox::No, Mb::No}}; break;
    case Mb::RetryCancel: buttons = {{QMessageBox::Retry, Mb::Retry}, {QMessageBox::Cancel, Mb::Cancel}}; break;
    default: buttons = {{QMessageBox::Ok, Mb::OK}}; break;
    }
    for (const auto& b : buttons)
        box.addButton(b.b);
    // Makes the first button the default, the same one firstButtonOf reports.
    box.setDefaultButton(buttons.front().b);
    // For standard buttons, exec returns the StandardButton value, so it is matched against the
    // list to find the Mb answer.
    const int chosen = runDialog(box);
    for (const auto& b : buttons)
        if (b.b == chosen)
            return b.answer;
    // Closed with Escape or the window's close box.
    return buttons.size() == 1 ? Mb::OK : (Mb::buttonsOf(style) == Mb::YesNo ? Mb::No : Mb::Cancel);
}

QString inputBox(const QString& prompt, const QString& title, const QString& initial)
{
    NestedLoopScope nested;
    QInputDialog dialog;
    dialog.setWindowTitle(title);
    dialog.setLabelText(prompt);
    dialog.setTextValue(initial);
    // Cancel and an accepted empty entry both give an empty string.
    return runDialog(dialog) == QDialog::Accepted ? dialog.textValue() : QString();
}
} // namespace

// An input answer is wrapped in a one-item list, so input() reads it with texts.value(0). A
// message answer has no texts, and every file answer has button 0.
Prompt::Answer WidgetPrompt::ask(const PromptRecord& q)
{
    switch (q.kind) {
    case PromptRecord::Message: return {messageBox(q.text, q.style, q.title), {}};
    case PromptRecord::Input: return {0, {inputBox(q.text, q.title, q.initial)}};
    case PromptRecord::OpenFile: return {0, pickFiles(q.title, q.initial, q.filter, QFileDialog::ExistingFile)};
    case PromptRecord::OpenFiles: return {0, pickFiles(q.title, q.initial, q.filter, QFileDialog::ExistingFiles)};
    case PromptRecord::SaveFile:
        return {0, pickFiles(q.title, q.initial, q.filter, QFileDialog::AnyFile, QFileDialog::AcceptSave)};
    case PromptRecord::Folder: return {0, pickFiles(q.title, q.initial, {}, QFileDialog::Directory)};
    }
    // Reached only for a kind outside the enum; it answers button 0 with no texts, which callers
    // read as Cancel.
    return {};
}
