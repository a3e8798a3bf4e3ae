/*
 * Builds and runs the MP3-to-WAV converter window. Form_Load lists the music folder's MP3 files,
 * taking song data from the catalogue or, failing that, from each file's tag. Each row keeps its
 * real file name in the user data of its first column. A row click refuses an MP3 whose WAV
 * already exists and refreshes the size estimate. The heading labels sort the columns using
 * per-column flags that flip on each click. Convert checks the selection, the target folder and
 * the free space in that order, then hands a plan of the selected rows to the job.
 */
#include "convert/frmmp3towav.h"

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QProgressBar>

#include "controls/mp3play.h"
#include "convert/convertsupport.h"
#include "convert/frmprogmp3towav.h"
#include "platform/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/busylisting.h"
#include "core/mp3listing.h"
#include "core/musicfolder.h"
#include "core/mp3tags.h"
#include "platform/freespace.h"
#include "platform/prompt.h"
#include "shell/listsearch.h"
#include "shell/windowchrome.h"

namespace {
const QString kModule = QStringLiteral("frmMP3ToWAV");
// The caption shown during a run, and the one finishRun puts back.
const QString kRunCaption = QStringLiteral("Convert MP3 To WAV - Conversion in Progress");
const QString kDoneCaption = QStringLiteral("Convert MP3 To WAV");
// Widths of the five columns. The heading labels are laid side by side with the same widths, so
// each heading starts at the sum of the widths before it; Length, for example, starts at 410.
constexpr int kColumnWidths[] = {250, 160, 60, 150, 106};


// The real name of a row's MP3 file (the title may differ from it in letter case).
QString rowFileName(const ListItem* row)
{
    // Rows from both listing paths store the file name here. A row without it falls back to its
    // title, so a title "Song" gives "Song.mp3".
    const QString name = row->data(0, Qt::UserRole).toString();
    return name.isEmpty() ? row->text(0) + QStringLiteral(".mp3") : name;
}
} // namespace

// Splits at the third character from the end. "3:25" gives 25 seconds and 3 minutes, 205 in all;
// ":07" has no minutes text and gives 7. "12", "3-25" and "3:2x" throw. Seconds are not capped at
// 59, so "1:75" gives 135.
long LengthTextSeconds(const QString& length)
{
    bool okSec = false, okMin = false;
    const long secs = length.size() >= 3 ? length.right(2).toLong(&okSec) : 0;
    const QString minText = length.left(length.size() - 3);
    const long mins = minText.isEmpty() ? 0 : minText.toLong(&okMin);
    if (length.size() < 3 || length.at(length.size() - 3) != QLatin1Char(':') || !okSec ||
        (!minText.isEmpty() && !okMin) || secs < 0 || mins < 0)
        throw AppError(Err::TypeMismatch, QStringLiteral("Type mismatch: length \"") + length + '"');
    return mins * 60 + secs;
}

frmMP3ToWAV::SortFlags& frmMP3ToWAV::sortFlags() { return Forms::persistent<SortFlags>(); }

frmMP3ToWAV::frmMP3ToWAV()
    : FeatureForm({QStringLiteral("frmMP3ToWAV"), QStringLiteral("Convert MP3 to WAV"), Feature::Convert,
                   QStringLiteral("Close MP3 to WAV Converter"), 1, 760, 540})
{
    // Navigation: the other converter's button, and the captions and menu entries of this window.
    AddConverterButton(this, QStringLiteral("WAV To MP3"), QStringLiteral("Convert WAV To MP3"));
    picQuillory->setToolTip(QStringLiteral("Return To The Quillory"));
    lblQuillory->setToolTip(QStringLiteral("Return To The Quillory"));
    chrome->Label8->setToolTip(QStringLiteral("Program Settings"));
    chrome->Label12->setToolTip(QStringLiteral("Change Skins (Appearance)"));
    chrome->mnuskin->setTitle(QStringLiteral("Change Skins"));
    chrome->mnuweb->setTitle(QStringLiteral("Websites"));
    chrome->mnuAbout->setText(QStringLiteral("About Quillory "));
    // Each menu entry is looked up by name and renamed only when it is present.
    if (QAction* a = chrome->entry(QStringLiteral("mnuConvert"))) {
        a->setObjectName(QStringLiteral("mnuMP3ToWAV"));
        a->setText(QStringLiteral("Convert WAV To MP3 "));
    }
    if (QAction* a = chrome->entry(QStringLiteral("mnuPlayLists")))
        a->setText(QStringLiteral("Edit Or Create PlayLists"));
    if (QAction* a = chrome->entry(QStringLiteral("mnuClose")))
        a->setObjectName(QStringLiteral("mnuCloseWAVConvert"));

    Label6 = MakeLabel(body, "Label6", QStringLiteral("MP3 Files In Music Folder"), 0, 0, 500, 18);
    Label6->setToolTip(QStringLiteral("All Your MP3 Files In The Current Music Folder"));
    SetBold(Label6);
    Label28 = MakeLabel(body, "Label28", QString(), 0, 20, 744, 18);
    Label28->setToolTip(QStringLiteral("Current Music Folder Path"));

    // The column headings are labels above the list; a click sorts by that column.
    Label** heads[] = {&lblTitle, &lblArtist, &lblLength, &lblCDTitle, &lblCategory};
    const char* headNames[] = {"lblTitle", "lblArtist", "lblLength", "lblCDTitle", "lblCategory"};
    const char* headTexts[] = {"Song Title", "Artist", "Length", "CD Title", "Category"};
    int x = 0;
    // Headings are placed left to right, each starting where the previous one ended: 0, 250, 410,
    // 470 and 620.
    for (int i = 0; i < 5; ++i) {
        Label* l = MakeLabel(body, headNames[i], QString::fromLatin1(headTexts[i]), x, 44, kColumnWidths[i], 20);
        l->setFrameShape(QFrame::StyledPanel);
        l->setIndent(4);
        l->setCursor(Qt::PointingHandCursor);
        SetBold(l);
        *heads[i] = l;
        x += kColumnWidths[i];
    }
    ListView2 = new ListView(body);
    // Rows sort on their texts ignoring letter case.
    ListView2->setSortCaseSensitivity(Qt::CaseInsensitive);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setHeaderLabels({QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Length"),
                                QStringLiteral("CD Title"), QStringLiteral("Category")});
    ListView2->setHeaderHidden(true);
    ListView2->setRootIsDecorated(false);
    // Extended selection lets several files be picked for one run; Convert takes every selected
    // row.
    ListView2->setSelectionMode(QAbstractItemView::ExtendedSelection);
    for (int i = 0; i < 5; ++i)
        ListView2->setColumnWidth(i, kColumnWidths[i]);
    ListView2->setGeometry(0, 64, 744, 236);
    LineUpCaptions(ListView2, {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory});

    Label3 = MakeLabel(body, "Label3", QStringLiteral("Total Converted WAV File Size 0 MB"), 0, 306, 420, 20);
    Label3->setToolTip(QStringLiteral("File Size Of All WAVs To Be Converted"));
    SetBold(Label3);
    text1 = new TextBox(body);
    text1->setObjectName(QStringLiteral("text1"));
    text1->setGeometry(0, 334, 290, 26);
    SSSearch = new SSCommand(QStringLiteral("S&earch"), body);
    SSSearch->setObjectName(QStringLiteral("SSSearch"));
    SSSearch->setToolTip(QStringLiteral("Find Song Using A Few Letters"));
    SSSearch->setGeometry(298, 332, 110, 30);
    Label8 = MakeLabel(body, "Label8", QStringLiteral("Change Music Folder"), 430, 310, 150, 18);
    SSFolder = new SSCommand(QStringLiteral("Change Folder"), body);
    SSFolder->setObjectName(QStringLiteral("SSFolder"));
    SSFolder->setToolTip(QStringLiteral("Select A New Music Folder/Program Settings"));
    SSFolder->setGeometry(430, 330, 150, 32);
    SSConvert = new SSCommand(QStringLiteral("Convert"), body);
    SSConvert->setObjectName(QStringLiteral("SSConvert"));
    SSConvert->setToolTip(QStringLiteral("Convert Selected MP3 To WAV"));
    SSConvert->setGeometry(594, 322, 150, 40);
    SetBold(SSConvert);
    Label1 = MakeLabel(body, "Label1",
                       QStringLiteral("Ctrl+Click To Multi-Select/Deselect MP3 Files You Wish To Convert."), 0, 368,
                       744, 18);
    Label1->setToolTip(QStringLiteral("Control Click To Multi-Select Files Or Deselect Files"));
    Label11 = MakeLabel(body, "Label11",
                        QStringLiteral("Click 'Convert' Button To Convert From MP3 To WAV File. (MP3 Files Will Be "
                                       "Converted To Standard PCM 44,100 Hz, 16 Bit, Stereo WAV Files.)"),
                        0, 388, 744, 34);
    Label11->setWordWrap(true);
    Label11->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    Label11->setToolTip(QStringLiteral(
        "Click 'Convert' Button To Convert From MP3 To 44,100 Hz, 16 Bit, Stereo WAV Files"));

    Mp3Play1 = new Mp3Play(this);
    Mp3Play1->setObjectName(QStringLiteral("Mp3Play1"));

    // A row click goes through ListView2_Click, which may unpick the row again.
    connect(ListView2, &ListView::itemClicked, this, [this] { ListView2_Click(); });
    // A click on a column's heading sorts by that column (1 to 5).
    for (int i = 0; Label* heading : {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory})
        connect(heading, &Label::clicked, this, [this, column = ++i] { ListView2_ColumnClick(column); });
    connect(SSSearch, &QPushButton::clicked, this, &frmMP3ToWAV::SSSearch_Click);
    connect(text1, &QLineEdit::returnPressed, this, &frmMP3ToWAV::SSSearch_Click);
    connect(SSFolder, &QPushButton::clicked, this, &frmMP3ToWAV::SSFolder_Click);
    connect(SSConvert, &QPushButton::clicked, this, &frmMP3ToWAV::SSConvert_Click);
    connect(Label28, &Label::mouseMoved, this, &frmMP3ToWAV::Label28_MouseMove);
    connect(Label6, &Label::mouseMoved, this, &frmMP3ToWAV::Label6_MouseMove);
    // The run: the job decodes through this window's MP3 control; the window shows its steps.
    job = new Mp3ToWavJob(*Mp3Play1, this);
    // Only the file number is kept; the second argument of nextTrack is ignored.
    connect(job, &Job::nextTrack, this, [this](int n, int) { NumberofFile = int16_t(n); });
    job->setModule(kModule);
    // finishRun handles every outcome; only Failed shows a message.
    connect(job, &Job::finished, this, &frmMP3ToWAV::finishRun);
}

void frmMP3ToWAV::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] { Label28->setText(MusicFolderCaption()); });
    FolderNames names;
    // If the folder cannot be listed, the error is trapped and names stays as it was constructed.
    trap([&] { names = ConverterFolderFiles(MusicFolder); });
    BusyListing busy(ListView2);
    const QList<ListItem*> rows = ListMusicFolderMp3s<ListItem>(
        MusicFolder, names, SongLibrary.get(), busy,
        [&](QStringView name, const clsMP3& song) {
            // Catalogued songs take all five columns from the catalogue record. The user data
            // keeps the file's real name, because the title column need not match it.
            ListItem* row = nullptr;
            trap([&] {
                row = new ListItem({song.MP3Title(), song.artist(), song.Length(), song.CDTitle(), song.Category()});
                row->setData(0, Qt::UserRole, name.toString());
            });
            return row;
        },
        // Not in the catalogue: the file's own tag and play time.
        [&](const QString& name, const Mp3ListFacts& facts) {
            // Returns nullptr when the file could not be opened or building the row failed.
            // Otherwise the title comes from the file name, and only known values fill the other
            // columns. A zero play time therefore leaves Length empty, and selectedSeconds skips
            // such rows.
            ListItem* row = nullptr;
            trap([&] {
                const Mp3ListEntry e = Mp3ListEntryOf(facts);
                if (!e.opened)
                    return;
                row = new ListItem({Mp3TitleOf(name).toString()});
                row->setData(0, Qt::UserRole, name);
                if (e.seconds != 0)
                    row->setText(2, MinutesSeconds(e.seconds));
                if (!e.artist.isEmpty())
                    row->setText(1, e.artist);
                if (!e.album.isEmpty())
                    row->setText(3, e.album);
                if (!e.genre.isEmpty())
                    row->setText(4, e.genre);
            });
            return row;
        });
    // All rows are added in one batch after the listing ends.
    ListView2->addTopLevelItems(rows);
    FinishConverterLoad(this, ListView2, kModule);
}

void frmMP3ToWAV::Form_Unload(int& cancel)
{
    ConverterUnload(kModule, isRunning(), cancel);
}

void frmMP3ToWAV::ListView2_Click()
{
    Trap trap(kModule, QStringLiteral("ListView2_Click"));
    trap([this] {
        ListItem* row = ClickedRow(ListView2);
        // With no row, or a row whose WAV is already in the folder (RefuseExistingTwin unpicks
        // that row), the size label keeps its old text. The twin is looked for under the displayed
        // title.
        if (!row || RefuseExistingTwin(row, row->text(0), QStringLiteral("WAV")))
            return;
        Label3->setText(QStringLiteral("Total Converted WAV File Size = ") + QString::number(GetTotalWAVSize()) +
                        QStringLiteral(" MB"));
    });
}

void frmMP3ToWAV::ListView2_ColumnClick(int columnHeader)
{
    Trap trap(kModule, QStringLiteral("ListView2_ColumnClick"));
    trap([&] {
        // Headings are numbered 1 to 5 and sort keys 0 to 4; any other value raises the subscript
        // error inside the trap.
        const int key = columnHeader - 1;
        if (key < 0 || key > 4)
            throw AppError(Err::Subscript, QStringLiteral("Subscript out of range"));
        // A flag of 0 sorts descending and becomes ~0, which is -1. A flag of -1 sorts ascending
        // and becomes 0. So the first click on a column gives descending order, and each later
        // click on it reverses the order. Each column keeps its own flag.
        int16_t& flag = sortFlags().ColumnSortFlags[key];
        ListView2->sortItems(key, flag != 0 ? Qt::AscendingOrder : Qt::DescendingOrder);
        flag = int16_t(~flag);
    });
}


void frmMP3ToWAV::SSSearch_Click()
{
    Trap trap(kModule, QStringLiteral("SSSearch_Click"));
    trap([this] {
        // The search box's text is matched against rows by TitleArtistOrAlbumHolds.
        SearchRows(ListView2, text1->text(), TitleArtistOrAlbumHolds);
    });
}

void frmMP3ToWAV::SSFolder_Click()
{
    // Opens the settings window on tab 1; OpenSettings takes the same path.
    ShowSettingsTab(kModule, 1);
}

void frmMP3ToWAV::picConvert_Click()
{
    switchTo(FormKind::WAVToMP3, QStringLiteral("picConvert_Click"));
}

// Sums the lengths of the selected rows. procedure names the caller, so a bad length is reported
// under GetTotalWAVSize or checkfreediskspaceConvert. Each row's parse is trapped on its own.
long frmMP3ToWAV::selectedSeconds(const QString& procedure)
{
    long total = 0;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        const ListItem* row = ListView2->topLevelItem(i);
        if (!row->isSelected())
            continue;
        // A song without a known length (an empty length column) adds nothing.
        const QString length = row->text(2);
        if (length.isEmpty())
            continue;
        Trap trap(kModule, procedure);
        trap([&] { total += LengthTextSeconds(length); });
    }
    return total;
}

long frmMP3ToWAV::GetTotalWAVSize(ListView*)
{
    long result = 0;
    Trap trap(kModule, QStringLiteral("GetTotalWAVSize"));
    trap([&] {
        const qint64 total = selectedSeconds(QStringLiteral("GetTotalWAVSize"));
        // Integer arithmetic, truncated. One selected 3:00 song gives 180 * 44 * 2 * 2 = 31680,
        // and 31680 / 1049 = 30 MB. Two such songs give 63360 / 1049 = 60.
        result = long(total * 44 * 2 * 2 / 1049);
    });
    return result;
}

int16_t frmMP3ToWAV::checkfreediskspaceConvert()
{
    int16_t result = 0;
    Trap trap(kModule, QStringLiteral("checkfreediskspaceConvert"));
    trap([&] {
        // A negative free-space value means the drive could not be queried; it stops the run just
        // as too little space does.
        const qint64 free = FreeBytesOf(MusicFolder);
        if (free < 0) {
            MsgBox(QStringLiteral("Could not find drive free space"));
            result = 1;
            return;
        }
        // For 180 seconds selected, the bytes needed are 180 * 44 * 2 * 2000 = 31,680,000. With
        // the 1,048,576-byte margin, the drive must have at least 32,728,576 bytes free.
        const double needed = double(selectedSeconds(QStringLiteral("checkfreediskspaceConvert"))) * 44 * 2 * 2000;
        if (needed + 1048576.0 > double(free)) {
            MsgBox(QStringLiteral("You do not have enough space on your drive for the the encoded files (after "
                                  "leaving 100MB free for Windows use).") +
                   QStringLiteral("\n\n") +
                   QStringLiteral("Please select fewer files to encode or delete unneeded files on your hard drive "
                                  "and try again."));
            result = 1;
        }
    });
    return result;
}

void frmMP3ToWAV::SSConvert_Click()
{
    Trap trap(kModule, QStringLiteral("SSConvert_Click"));
    // Pressing Convert again during a run does nothing.
    if (isRunning())
        return;
    // Each check returns on failure after telling the user: first the selection, then a writable
    // folder, then free space.
    TotFiles = SelectedForConvert(kModule, ListView2, QStringLiteral("MP3"));
    if (TotFiles == 0)
        return;
    if (!MusicFolderWritable(kModule, QStringLiteral("WAV"), SSFolder->text()))
        return;
    if (checkfreediskspaceConvert() == 1)
        return;

    // The plan: the selected rows in list order, each into a WAV named after its title.
    Mp3ToWavPlan plan;
    plan.folder = MusicFolder;
    plan.abortPauseMs = 1000;
    Trap step(kModule, QStringLiteral("ConvertMP3"));
    // Items follow list order, so the current sort decides the order of decoding. Each WAV name is
    // removeinvalid of the title plus ".wav".
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        const ListItem* row = ListView2->topLevelItem(i);
        if (row->isSelected())
            step([&] { plan.items.push_back({rowFileName(row), removeinvalid(row->text(0)) + QStringLiteral(".wav")}); });
    }
    job->setPlan(plan);
    // The controls stay disabled until finishRun enables them again.
    trap([this] { SetRunControlsEnabled(this, false); });
    setCaption(kRunCaption);
    // Both counters start at 1, and nextTrack keeps NumberofFile current.
    NumberProcess = 1;
    NumberofFile = 1;
    // The progress window starts watching before job->start, so it is connected when the first
    // file begins.
    trap([this] { Forms::get<frmProgMP3ToWAV>().watch(*job); });
    job->start();
}

void frmMP3ToWAV::finishRun(const JobOutcome& outcome)
{
    Trap trap(kModule, QStringLiteral("ConvertMP3"));
    // Only a failure gets a message, which gives its reason and a note that the run stopped.
    if (outcome.kind == JobOutcome::Failed)
        MsgBox(outcome.reason + QStringLiteral("\n\nThe conversion was stopped."));
    // The progress window is unloaded whatever the outcome.
    trap([] { Forms::unload<frmProgMP3ToWAV>(); });
    trap([this] { SetRunControlsEnabled(this, true); });
    setCaption(kDoneCaption);
}

// Both tooltips show the folder path from Label28, read afresh on each mouse move.
void frmMP3ToWAV::Label28_MouseMove() { Label28->setToolTip(Label28->text()); }
void frmMP3ToWAV::Label6_MouseMove() { Label6->setToolTip(Label28->text()); }
