/*
 * Shared pieces of the converter windows: listing the music folder, adding the convert button to
 * the launcher row, building the progress dialog and its job view, and the checks a convert click
 * runs (selection count, a same-named file already there, the music folder's drive and write
 * access). Steps run through Trap objects tagged with the caller's module and handler name. Most
 * checks work on the global MusicFolder, to which a file's name is appended directly.
 */
#include "convert/convertsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>

#include "core/driveinfo.h"
#include "platform/errors.h"
#include "core/globals.h"
#include "core/skin.h"
#include "platform/files.h"
#include "platform/pathbytes.h"
#include "core/writablefolder.h"
#include "platform/controls.h"
#include "platform/prompt.h"

FolderNames ConverterFolderFiles(const QString& folder)
{
    // No music folder chosen yet: nothing to list.
    if (folder.isEmpty())
        return {};
    // An existing folder is listed through FolderFilesByName; a named one that is missing throws
    // PathNotFound with its shown name.
    if (!QDir(folder).exists())
        throw AppError(Err::PathNotFound, QStringLiteral("Path not found: ") + ShownPathName(folder));
    return FolderFilesByName(folder);
}

QStringList FolderFileNames(const QString& folder) { return ConverterFolderFiles(folder).toList(); }

#include "shell/artwork.h"
#include "shell/featureform.h"
#include "shell/frmoptions.h"
#include "shell/jobview.h"
#include "shell/windowchrome.h"

void AddConverterButton(FeatureForm* f, const QString& caption, const QString& tip)
{
    // Each button takes a 100-pixel slot, its 36-pixel picture centred 32 pixels in from the
    // slot's left.
    constexpr int kStep = 100;
    constexpr int kPic = 36;
    f->picConvert = new PictureBox(f);
    f->picConvert->setObjectName(QStringLiteral("picConvert"));
    f->picConvert->setPicture(LauncherPicture(QStringLiteral("convert")));
    f->picConvert->setToolTip(tip);
    f->picConvert->setBorderStyle(1);
    f->picConvert->setCursor(Qt::PointingHandCursor);
    f->lblConvert = new Label(caption, f);
    f->lblConvert->setObjectName(QStringLiteral("lblConvert"));
    f->lblConvert->setToolTip(tip);
    f->lblConvert->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // The caption takes the player caption's font when there is one, so it matches its neighbours.
    f->lblConvert->setFont(f->lblPlayer ? f->lblPlayer->font() : f->lblConvert->font());
    // The launcher's button order; a null picture is skipped and takes no slot, so the row closes
    // up around it.
    const std::pair<PictureBox*, Label*> row[] = {{f->picQuillory, f->lblQuillory}, {f->picPlayer, f->lblPlayer},
                                                  {f->picEncoder, f->lblEncoder},   {f->picConvert, f->lblConvert},
                                                  {f->picPlayLists, f->lblPlayLists}, {f->picBurner, f->lblBurner},
                                                  {f->picExit, f->lblExit}};
    int count = 0;
    for (auto [pic, lbl] : row)
        count += pic != nullptr;
    // The row stays centred under the window's contents, each caption wide enough for its
    // bold hover look and centred under its button.
    const int left = qMax(8, (f->width() - count * kStep) / 2);
    // Every button shares picQuillory's height in the window, so picQuillory must exist.
    const int y = f->picQuillory->y();
    int index = 0;
    for (auto [pic, lbl] : row) {
        if (!pic)
            continue;
        const int x = left + index++ * kStep;
        pic->setGeometry(x + (kStep - kPic) / 2, y, kPic, kPic);
        QFont bold = lbl->font();
        bold.setBold(true);
        // Measured in bold because hovering bolds the caption: a caption 120 bold pixels wide gets
        // 126 and starts 13 pixels left of its slot.
        const int width = qMax(kStep, QFontMetrics(bold).horizontalAdvance(lbl->text()) + 6);
        lbl->setGeometry(x + (kStep - width) / 2, y + kPic + 2, width, 18);
    }
    PictureBox* p = f->picConvert;
    Label* l = f->lblConvert;
    QObject::connect(p, &PictureBox::clicked, f, [f] { f->picConvert_Click(); });
    // Hovering drops the picture's border and bolds its caption.
    QObject::connect(p, &PictureBox::mouseMoved, f, [p, l] {
        p->setBorderStyle(0);
        l->setFontBold(true);
    });
}

Label* MakeLabel(QWidget* parent, const char* name, const QString& text, int x, int y, int w, int h)
{
    auto* l = new Label(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setGeometry(x, y, w, h);
    return l;
}

void SetBold(QWidget* w)
{
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

QString MusicFolderCaption()
{
    // The last character of MusicFolder is dropped: "/music/" shows as "(Current Music
    // Folder=/music)".
    return QStringLiteral("(Current Music Folder=") + MusicFolder.left(MusicFolder.size() - 1) + QStringLiteral(")");
}

void ConverterUnload(const QString& module, bool running, int& cancel)
{
    Trap trap(module, QStringLiteral("Form_Unload"));
    if (running) {
        // The run still drives this window's controls: it must be aborted first.
        MsgBox(QStringLiteral("The conversion is still running. Abort it before you close this window."));
        // Sets cancel for the caller to refuse the unload and clears SwitchingWindow; only a
        // window with no run goes on to ClosingRule.
        cancel = 1;
        SwitchingWindow = 0;
        return;
    }
    trap([] { ClosingRule(); });
}

void ShowSettingsTab(const QString& module, int tab)
{
    Trap trap(module, QStringLiteral("SSFolder_Click"));
    trap([tab] { frmOptions::ShowAtTab(tab); });
}

void FinishConverterLoad(Form* window, ListView* list, const QString& module)
{
    Trap trap(module, QStringLiteral("Form_Load"));
    trap([window] { putskin(window); });
    trap([window] { window->centreOnScreen(); });
    trap([list] {
        // Only the first row is deselected, so the list opens without it chosen.
        if (list->topLevelItemCount() > 0)
            list->topLevelItem(0)->setSelected(false);
    });
}

ListItem* ClickedRow(ListView* list)
{
    // An empty list gives null whatever currentItem holds.
    return list->topLevelItemCount() == 0 ? nullptr : list->currentItem();
}

bool RefuseExistingTwin(ListItem* row, const QString& base, const QString& kind)
{
    // Base "Song" with kind "MP3" looks for MusicFolder + "Song.mp3", case ignored; a hit shows
    // the message, deselects the row and returns true.
    const QString name = base + '.' + kind.toLower();
    if (!existsIgnoringCase(MusicFolder + name))
        return false;
    MsgBox(QStringLiteral("You Already Have a ") + kind + QStringLiteral(" file named \"") + ShownPathName(name) +
           QStringLiteral("\" in your current Music Folder"));
    row->setSelected(false);
    return true;
}

int16_t SelectedForConvert(const QString& module, const ListView* list, const QString& kind)
{
    Trap trap(module, QStringLiteral("SSConvert_Click"));
    int16_t count = 0;
    trap([&] {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->isSelected())
                ++count;
    });
    // The prompt only informs; the caller must still act on the returned zero.
    if (count == 0)
        MsgBox(QStringLiteral("Select one or more ") + kind + QStringLiteral(" files to Convert."));
    return count;
}

bool MusicFolderWritable(const QString& module, const QString& kind, const QString& button)
{
    Trap trap(module, QStringLiteral("SSConvert_Click"));
    QString type;
    trap([&] { type = CheckDriveType(MusicFolder); });
    // Type "3" gets the CD-drive message and stops; any other type, or none, goes on to the write
    // check of MusicFolder.
    if (type.isEmpty()) {
        // An undeterminable drive type is not a CD drive: it is logged and the run goes on.
        LogError(module, QStringLiteral("SSConvert_Click"), Err::TypeMismatch,
                 QStringLiteral("The drive type of the music folder cannot be determined"), kAppTitle);
    } else if (type == QLatin1String("3")) {
        MsgBox(QStringLiteral("Can't write ") + kind +
               QStringLiteral(" to a CD Drive. Please select another drive using the Change Folders button"));
        return false;
    }
    return CheckFolderWritable(MusicFolder, kind, button);
}

JobView* ConversionView(Form* window, const ProgressControls& c)
{
    JobView::Parts parts;
    parts.track = c.lblProcess;
    parts.percent = c.nCompleted;
    parts.bar = c.RipProgress;
    parts.abortQuestion = QStringLiteral("Are You Sure You Want To Abort Converting?");
    // The job view drives the process label, the percent label and the bar, and asks the abort
    // question before a run is stopped.
    return new JobView(window, parts);
}

ProgressControls BuildProgressControls(Form* w, const QString& title, const char* firstName, const char* secondName)
{
    w->setWindowTitle(title);
    w->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    // A fixed 480 by 124 dialog: the names' row at y 12, the "To" row at 38, the progress row at
    // 78.
    w->setFixedSize(480, 124);
    ProgressControls c{};
    c.Label11 = MakeLabel(w, "Label11", QStringLiteral("Converting "), 12, 12, 72, 20);
    // firstName and secondName are the object names the caller gives the source and destination
    // labels; both are set bold below.
    c.first = MakeLabel(w, firstName, QString(), 84, 12, 270, 20);
    c.lblProcess = MakeLabel(w, "lblProcess", QString(), 360, 12, 110, 20);
    c.lblProcess->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    c.Label1 = MakeLabel(w, "Label1", QStringLiteral("To"), 12, 38, 72, 20);
    c.second = MakeLabel(w, secondName, QString(), 84, 38, 386, 20);
    SetBold(c.first);
    SetBold(c.second);
    c.Label8 = MakeLabel(w, "Label8", QStringLiteral("Progress"), 12, 78, 72, 22);
    c.RipProgress = new QProgressBar(w);
    c.RipProgress->setObjectName(QStringLiteral("RipProgress"));
    c.RipProgress->setRange(0, 100);
    c.RipProgress->setValue(0);
    c.RipProgress->setTextVisible(false);
    c.RipProgress->setGeometry(84, 78, 230, 22);
    c.nCompleted = MakeLabel(w, "nCompleted", QStringLiteral("%"), 320, 78, 50, 22);
    c.AbortButton = new SSCommand(QStringLiteral("Abort"), w);
    c.AbortButton->setObjectName(QStringLiteral("AbortButton"));
    c.AbortButton->setGeometry(380, 74, 90, 30);
    return c;
}
