#pragma once
#include <QString>
#include <QStringList>

// Message box styles and answers, numbered as the original runtime numbered them,
// so that handlers can be written as the windows' designs describe them.
namespace Mb {
constexpr int OKOnly = 0;
constexpr int OKCancel = 1;
constexpr int AbortRetryIgnore = 2;
constexpr int YesNoCancel = 3;
constexpr int YesNo = 4;
constexpr int RetryCancel = 5;
constexpr int NoIcon = 0;
constexpr int Critical = 16;
constexpr int Question = 32;
constexpr int Exclamation = 48;
constexpr int Information = 64;
constexpr int OK = 1;
constexpr int Cancel = 2;
constexpr int Abort = 3;
constexpr int Retry = 4;
constexpr int Ignore = 5;
constexpr int Yes = 6;
constexpr int No = 7;
inline int buttonsOf(int style) { return style & 7; }
inline int iconOf(int style) { return style & 0x70; }
// The first button of a box of this style, the one in focus when it shows.
int firstButtonOf(int style);
} // namespace Mb

// One question put to the user, as recorded by the scripted prompt.
struct PromptRecord {
    enum Kind { Message, Input, OpenFile, OpenFiles, SaveFile, Folder } kind = Message;
    QString text;   // message text or input prompt
    QString title;
    int style = 0;  // buttons + icon for messages
    QString initial; // default text, start folder or file name
    QString filter;  // file dialog filter
};

// The one seam through which the program asks the user anything. Every question goes to
// ask() as a record; a prompt answers it with a button or texts.
class Prompt {
public:
    struct Answer {
        int button = 0;    // an Mb answer, for a message
        QStringList texts; // the entered text or the picked files or folder; empty for Cancel
    };
    virtual ~Prompt() = default;
    // Returns an Mb::Answer.
    int message(const QString& text, int style, const QString& title)
    {
        return ask({PromptRecord::Message, text, title, style, {}, {}}).button;
    }
    // Returns the entered text; Cancel gives an empty text.
    QString input(const QString& prompt, const QString& title, const QString& initial)
    {
        return ask({PromptRecord::Input, prompt, title, 0, initial, {}}).texts.value(0);
    }
    // File and folder pickers: an empty result (or list) means Cancel.
    QString openFile(const QString& title, const QString& startFolder, const QString& filter)
    {
        return ask({PromptRecord::OpenFile, {}, title, 0, startFolder, filter}).texts.value(0);
    }
    QStringList openFiles(const QString& title, const QString& startFolder, const QString& filter)
    {
        return ask({PromptRecord::OpenFiles, {}, title, 0, startFolder, filter}).texts;
    }
    QString saveFile(const QString& title, const QString& startPath, const QString& filter)
    {
        return ask({PromptRecord::SaveFile, {}, title, 0, startPath, filter}).texts.value(0);
    }
    QString folder(const QString& title, const QString& startFolder)
    {
        return ask({PromptRecord::Folder, {}, title, 0, startFolder, {}}).texts.value(0);
    }

protected:
    virtual Answer ask(const PromptRecord& question) = 0;
};

// Real dialogs (QMessageBox with plain text, QInputDialog, QFileDialog).
class WidgetPrompt : public Prompt {
protected:
    Answer ask(const PromptRecord& question) override;
};

Prompt& Prompts();
// Installs a prompt (a test's scripted one); nullptr restores the real one.
void setPrompts(Prompt* p);

// The program's title on boxes that have none of their own.
inline const QString kAppTitle = QStringLiteral("Quillory");

// MsgBox in the original's manner: text, style (buttons + icon), title.
int MsgBox(const QString& text, int style = 0, const QString& title = kAppTitle);
QString InputBox(const QString& prompt, const QString& title = kAppTitle, const QString& initial = {});
