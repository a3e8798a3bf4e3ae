/*
 * Builds the CD burner window, loads and saves its two settings, and blocks closing while a burn
 * runs. The constructor lays out the folder line, the search row, a row of clickable headings over
 * the file list, the burn list and the burn panel. It then connects the lists, keys, buttons,
 * check-box captions, the writer's Looking signal and the burn job's signals (writeDue to Burn,
 * file starts, write start, next track, finish) to this window's handlers. Form_Load checks for a
 * writer, reads the test mode and speed index from Burner.ini, then lists the music folder.
 * Form_Unload writes the same two values back. Each step runs in its own trap call, so a throw in
 * one step is caught and the steps after it still run.
 */
#include "burner/frmburner.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QRegularExpression>
#include <QShortcut>
#include <QStyle>
#include <QVBoxLayout>

#include "burner/burnerinternal.h"
#include "burner/writerselect.h"
#include "controls/acdwrite.h"
#include "controls/mp3play.h"
#include "core/cdaudio.h"
#include "core/globals.h"
#include "core/settings.h"
#include "core/skin.h"
#include "jobs/burnjob.h"
#include "jobs/mp3towavjob.h"
#include "platform/appcontext.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "platform/savefile.h"
#include "shell/jobview.h"
#include "shell/windowchrome.h"

namespace burnerinternal {
// Declared in burnerinternal rather than the anonymous namespace, so other burner files that
// include burnerinternal.h can name their traps with the same module.
const QString kModule = QStringLiteral("frmBurner");
} // namespace burnerinternal

using namespace burnerinternal;

namespace {
// Burner.ini sits beside the program. Form_Load and Form_Unload touch the settings only when this
// file already exists.
QString iniPath() { return Ctx().programFile(QStringLiteral("Burner.ini")); }

// A tooltip is set only for a non-empty tip, so a label built without one has none.
Label* makeLabel(const QString& name, const QString& caption, QWidget* parent, const QString& tip = {})
{
    auto* l = new Label(caption, parent);
    l->setObjectName(name);
    if (!tip.isEmpty())
        l->setToolTip(tip);
    return l;
}

SSCommand* makeButton(const QString& name, const QString& caption, QWidget* parent, const QString& tip)
{
    auto* b = new SSCommand(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    return b;
}
} // namespace

frmBurner::frmBurner()
    : FeatureForm({QStringLiteral("frmBurner"), QStringLiteral("Burn MP3 Or WAV Files To An Audio CD"),
                   Feature::Burner, QStringLiteral("Close CD Burner"), 1, 800, 640})
{
    m_switchOnConvert = false;
    // The writer control and the MP3 player are created first, because WriterSelection and
    // BurnCdJob later take references to them.
    ACDWRITE1 = new ACDWRITE(this);
    ACDWRITE1->setObjectName(QStringLiteral("ACDWRITE1"));
    Mp3Play1 = new Mp3Play(this);
    Mp3Play1->setObjectName(QStringLiteral("Mp3Play1"));

    auto* lay = new QVBoxLayout(body);
    lay->setContentsMargins(0, 4, 0, 0);
    lay->setSpacing(4);

    // Music folder line and the folder button.
    auto* top = new QHBoxLayout;
    // Stretch 1 lets the folder line take all spare width, pushing the caption and button to the
    // right.
    Label28 = makeLabel(QStringLiteral("Label28"), QString(), body);
    Label8 = makeLabel(QStringLiteral("Label8"), QStringLiteral("Change Music Folder"), body);
    sscmdFolder = makeButton(QStringLiteral("sscmdFolder"), QStringLiteral("Change Folder"), body,
                             QStringLiteral("Change Music Folder"));
    top->addWidget(Label28, 1);
    top->addWidget(Label8);
    top->addWidget(sscmdFolder);
    lay->addLayout(top);

    // File list title and the search.
    auto* search = new QHBoxLayout;
    Label6 = makeLabel(QStringLiteral("Label6"), QStringLiteral("MP3 Or WAV Files In Music Folder"), body);
    // This bold font is reused for the five headings and the total-size label.
    QFont bold = Label6->font();
    bold.setBold(true);
    Label6->setFont(bold);
    text1 = new TextBox(body);
    text1->setObjectName(QStringLiteral("text1"));
    text1->setMaximumWidth(180);
    SSSearch = makeButton(QStringLiteral("SSSearch"), QStringLiteral("S&earch"), body,
                          QStringLiteral("Find Song Using A Few Letters"));
    search->addWidget(Label6, 1);
    search->addWidget(text1);
    search->addWidget(SSSearch);
    lay->addLayout(search);

    // Column headings that sort the file list, over a list without its own header.
    const int widths[5] = {250, 140, 60, 170, 90};
    // The headings stand on a row of their own, each placed over its column.
    auto* heads = new QWidget(body);
    const QString sortTip = QStringLiteral("Click To Change Sort Order");
    lblTitle = makeLabel(QStringLiteral("lblTitle"), QStringLiteral("Song Title"), body, sortTip);
    lblArtist = makeLabel(QStringLiteral("lblArtist"), QStringLiteral("Artist"), body, sortTip);
    lblLength = makeLabel(QStringLiteral("lblLength"), QStringLiteral("Length"), body, sortTip);
    lblCDTitle = makeLabel(QStringLiteral("lblCDTitle"), QStringLiteral("CD Title"), body, sortTip);
    lblCategory = makeLabel(QStringLiteral("lblCategory"), QStringLiteral("Burn Size"), body);
    Label* headLabels[5] = {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory};
    // Each heading is moved into the heading row and reports its 1-based column; clicking "Length"
    // (i = 2) calls ListView1_ColumnClick(3).
    for (int i = 0; i < 5; ++i) {
        headLabels[i]->setParent(heads);
        headLabels[i]->setFont(bold);
        headLabels[i]->setCursor(Qt::PointingHandCursor);
        connect(headLabels[i], &Label::clicked, this, [this, i] { ListView1_ColumnClick(i + 1); });
    }
    // The row's height comes from one heading's size hint. The loop below gives every heading that
    // height and leaves its width alone.
    heads->setFixedHeight(lblTitle->sizeHint().height());
    for (Label* l : headLabels)
        l->resize(l->width(), heads->height());
    lay->addWidget(heads);

    ListView1 = new ListView(body);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setRootIsDecorated(false);
    // Setting the five labels also gives the list its five columns, even though the header itself
    // is hidden below.
    ListView1->setHeaderLabels({QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Length"),
                                QStringLiteral("CD Title"), QStringLiteral("Category")});
    // The list's own header is hidden because the heading row above does the sorting.
    ListView1->header()->hide();
    for (int i = 0; i < 5; ++i)
        ListView1->setColumnWidth(i, widths[i]);
    // The file list gets stretch 3 against the bottom area's 2 (added last), so extra height is
    // shared 3 to 2.
    lay->addWidget(ListView1, 3);
    // The headings are handed over in column order, matching the list's columns 0 to 4.
    LineUpCaptions(ListView1, {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory});

    Label30 = makeLabel(QStringLiteral("Label30"),
                        QStringLiteral("Double-Click To Add MP3 Or WAV Files You Wish To Burn To The BurnList Below."),
                        body, QStringLiteral("Double Click On A File Above To Add It To The BurnList Below"));
    lay->addWidget(Label30);

    // Burn list on the left, the burn panel on the right.
    auto* bottom = new QHBoxLayout;
    auto* listSide = new QVBoxLayout;
    ListView2 = new ListView(body);
    ListView2->setObjectName(QStringLiteral("ListView2"));
    ListView2->setRootIsDecorated(false);
    ListView2->setHeaderLabels({QStringLiteral("Song"), QStringLiteral("Burn Size")});
    ListView2->setColumnWidth(0, 380);
    listSide->addWidget(ListView2, 1);
    Label12 = makeLabel(QStringLiteral("Label12"), QStringLiteral("Double-click To Remove A File From BurnList."), body,
                        QStringLiteral("Double Click On A File To Remove It From The BurnList"));
    listSide->addWidget(Label12);
    Label3 = makeLabel(QStringLiteral("Label3"), QStringLiteral("Total Burn File Size"), body,
                       QStringLiteral("Total File Size Of All WAVs To Be Burned On CD"));
    Label3->setFont(bold);
    listSide->addWidget(Label3);
    Label18 = makeLabel(QStringLiteral("Label18"),
                        QStringLiteral("(Total Size Of Selected Files Should Not Exceed 700 Megabytes)"), body,
                        QStringLiteral("Total File Size In Burn List Cannot Exceed 620 Megabytes"));
    listSide->addWidget(Label18);
    bottom->addLayout(listSide, 1);

    burnPanel = new QGroupBox(QStringLiteral("CD BURNER CONTROLS"), body);
    burnPanel->setObjectName(QStringLiteral("burnPanel"));
    burnPanel->setFixedWidth(250);
    auto* panel = new QGridLayout(burnPanel);
    Label11 = makeLabel(QStringLiteral("Label11"), QStringLiteral("Select A CD Burner"), burnPanel);
    Combo2 = new ComboBox(burnPanel);
    Combo2->setObjectName(QStringLiteral("Combo2"));
    Combo2->setToolTip(QStringLiteral("Select A CD-Writer (Burner)"));
    Label25 = makeLabel(QStringLiteral("Label25"), QStringLiteral("Burner Speed"), burnPanel);
    Combo1 = new ComboBox(burnPanel);
    Combo1->setObjectName(QStringLiteral("Combo1"));
    Combo1->setToolTip(QStringLiteral("Select A Burner Speed"));
    // The saved speed is this list's index, so 2 selects "4X". Reordering or inserting entries
    // changes what a saved setting selects.
    Combo1->addItems({QStringLiteral("1X"), QStringLiteral("2X"), QStringLiteral("4X"), QStringLiteral("6X"),
                      QStringLiteral("8X"), QStringLiteral("10X")});
    // The boxes' captions are the labels beside them; a click on a label ticks its box too.
    const int box = style()->pixelMetric(QStyle::PM_IndicatorWidth) + 4;
    Check1 = new CheckBox(QStringLiteral("Test Run  (Will Not Burn)"), burnPanel);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setToolTip(QStringLiteral("Test Only (Will Not Actually Burn Files On CD)"));
    // Narrowing the box to its indicator plus 4 px hides the box's own text. The label in column 1
    // beside it serves as the visible caption.
    Check1->setFixedWidth(box);
    Label21 = makeLabel(QStringLiteral("Label21"), QStringLiteral("Test  Mode (Will Not Burn)"), burnPanel,
                        QStringLiteral("Test Only (Will Not Actually Burn Files On CD)"));
    Check2 = new CheckBox(QStringLiteral("Auto-Save CD Info"), burnPanel);
    Check2->setObjectName(QStringLiteral("Check2"));
    Check2->setToolTip(QStringLiteral("Saves CD Info Including CD Title, Track Titles etc. For Burned CD"));
    Check2->setFixedWidth(box);
    Label17 = makeLabel(QStringLiteral("Label17"), QStringLiteral("Auto-Save CD Info"), burnPanel,
                        QStringLiteral("Saves CD Info Including CD Title, Track Titles etc. For Burned CD"));
    sscmdBurn = makeButton(QStringLiteral("sscmdBurn"), QStringLiteral("Burn"), burnPanel,
                           QStringLiteral("Start Burning (Writing) Files To CD"));
    sscmdEject = makeButton(QStringLiteral("sscmdEject"), QStringLiteral("Eject"), burnPanel,
                            QStringLiteral("Eject The CD Immediately"));
    panel->addWidget(Label11, 0, 0, 1, 2);
    panel->addWidget(Combo2, 1, 0, 1, 2);
    panel->addWidget(Label25, 2, 0, 1, 2);
    panel->addWidget(Combo1, 3, 0, 1, 2);
    panel->addWidget(Check1, 4, 0);
    panel->addWidget(Label21, 4, 1);
    panel->addWidget(Check2, 5, 0);
    panel->addWidget(Label17, 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(sscmdBurn);
    buttons->addWidget(sscmdEject);
    panel->addLayout(buttons, 6, 0, 1, 2);
    lblLooking = makeLabel(QStringLiteral("lblLooking"), QString(), burnPanel);
    panel->addWidget(lblLooking, 7, 0, 1, 2);
    // Only column 1 stretches, so the check-box column stays as narrow as the indicators.
    panel->setColumnStretch(1, 1);
    bottom->addWidget(burnPanel);
    lay->addLayout(bottom, 2);

    // The chrome as this window has it.
    for (PictureBox* p : {picQuillory})
        p->setToolTip(QStringLiteral("Return To The Quillory"));
    lblQuillory->setToolTip(QStringLiteral("Return To The Quillory"));
    picConvert->setToolTip(QStringLiteral("Convert WAVtoMP3 or MP3toWAV"));
    chrome->Label12->setToolTip(QStringLiteral("Change Skins (Appearance)"));
    chrome->mnuskin->setTitle(QStringLiteral("Change Skins"));
    chrome->mnuweb->setTitle(QStringLiteral("Website"));
    chrome->mnuSettings->setText(QStringLiteral("Program Settings"));
    chrome->mnuOpenSkins->setText(QStringLiteral("Change Skin"));
    chrome->mnuAbout->setText(QStringLiteral("About Quillory "));
    // entry returns null when the chrome has no such action, and that case is skipped.
    if (QAction* a = chrome->entry(QStringLiteral("mnuConvert"))) {
        a->setObjectName(QStringLiteral("mnuConverter"));
        a->setText(QStringLiteral("Converter"));
    }
    if (QAction* a = chrome->entry(QStringLiteral("mnuPlayLists")))
        a->setText(QStringLiteral("Edit Or Create PlayLists"));
    if (QAction* a = chrome->entry(QStringLiteral("mnuClose")))
        a->setObjectName(QStringLiteral("mnuBurner"));
    // The chrome's Program Settings entry opens the music-folder change in this window.
    chrome->setSettingsHandler([this] { sscmdFolder_Click(); });

    // Built after ACDWRITE1 and Combo2 exist, since it holds references to both.
    writers = std::make_unique<WriterSelection>(*ACDWRITE1, *Combo2);

    connect(ListView1, &ListView::itemDoubleClicked, this, [this] { ListView1_DblClick(); });
    connect(ListView2, &ListView::itemDoubleClicked, this, [this] { ListView2_DblClick(); });
    // The keyboard does what the double clicks do: Enter adds a file, Enter or Delete removes one.
    auto key = [this](QWidget* on, QKeySequence k, void (frmBurner::*handler)()) {
        auto* sc = new QShortcut(k, on);
        // Widget context makes each key fire only while that list has focus. Enter in the search
        // box therefore still runs the search, and Delete elsewhere is not taken.
        sc->setContext(Qt::WidgetShortcut);
        connect(sc, &QShortcut::activated, this, handler);
    };
    // Return (main keyboard) and Enter (keypad) are separate keys, so both are bound.
    key(ListView1, QKeySequence(Qt::Key_Return), &frmBurner::ListView1_DblClick);
    key(ListView1, QKeySequence(Qt::Key_Enter), &frmBurner::ListView1_DblClick);
    key(ListView2, QKeySequence(Qt::Key_Return), &frmBurner::ListView2_DblClick);
    key(ListView2, QKeySequence(Qt::Key_Enter), &frmBurner::ListView2_DblClick);
    key(ListView2, QKeySequence(QKeySequence::Delete), &frmBurner::ListView2_DblClick);
    connect(SSSearch, &QPushButton::clicked, this, &frmBurner::SSSearch_Click);
    connect(text1, &QLineEdit::returnPressed, this, &frmBurner::SSSearch_Click);
    connect(sscmdFolder, &QPushButton::clicked, this, &frmBurner::sscmdFolder_Click);
    connect(sscmdBurn, &QPushButton::clicked, this, &frmBurner::sscmdBurn_Click);
    connect(sscmdEject, &QPushButton::clicked, this, &frmBurner::sscmdEject_Click);
    connect(Check1, &QCheckBox::clicked, this, &frmBurner::Check1_Click);
    Label21->setBuddy(Check1);
    Label17->setBuddy(Check2);
    // A click on the caption does nothing while the box is disabled. Check2 is disabled in test
    // mode. click() emits clicked, so Check1_Click runs just as for a direct click.
    connect(Label21, &Label::clicked, this, [this] {
        if (Check1->isEnabled())
            Check1->click();
    });
    connect(Label17, &Label::clicked, this, [this] {
        if (Check2->isEnabled())
            Check2->click();
    });
    // A look at the writers or the disc takes seconds while a drive is busy: the window says
    // it is looking until the look has ended.
    connect(ACDWRITE1, &ACDWRITE::Looking, this, [this](bool on) {
        // Override cursors stack: every Looking(true) must be followed by a Looking(false), or the
        // busy cursor stays.
        lblLooking->setText(on ? QStringLiteral("Looking At The CD Writer...") : QString());
        if (on)
            QApplication::setOverrideCursor(Qt::BusyCursor);
        else
            QApplication::restoreOverrideCursor();
    });
    connect(Label28, &Label::mouseMoved, this, [this] { Label28_MouseMove(); });
    connect(Label6, &Label::mouseMoved, this, [this] { Label6_MouseMove(); });
    // Without mouse tracking, move events arrive only while a button is held, so the tooltip
    // handlers would rarely run.
    Label28->setMouseTracking(true);
    Label6->setMouseTracking(true);

    // The burn run: the window builds its plan, starts it and shows its steps.
    burnJob = new BurnCdJob(*ACDWRITE1, *Mp3Play1, this);
    m_questions = new JobView(this, {});
    connect(burnJob, &BurnCdJob::writeDue, this, [this] { Burn(); });
    connect(&burnJob->preparation(), &Mp3ToWavJob::fileStarted, this, &frmBurner::prepFileStarted);
    connect(burnJob, &BurnCdJob::writeStarting, this, &frmBurner::writeStarting);
    // Only the track number is passed on; the second argument is dropped.
    connect(burnJob, &Job::nextTrack, this, [this](int n, int) { ACDWRITE1_ActTrack(n); });
    connect(burnJob, &Job::finished, this, &frmBurner::burnFinished);
}

BurnPreparationView& frmBurner::PreparationView()
{
    // Built on the first call and kept for the program's life. The watch wired at window
    // registration is therefore seen by every later burner window.
    static auto& view = *new BurnPreparationView;
    return view;
}

// Defined here because destroying the unique_ptr needs WriterSelection's full type, which only
// this file includes.
frmBurner::~frmBurner() = default;

// ---------------------------------------------------------------- loading and unloading

void frmBurner::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] {
        // Only a result of 1 counts as a ready writer. Only then are the writer list and the first
        // CD-R's driver loaded.
        m_writerReady = writers->Get_Burner_Drive() == 1;
        if (m_writerReady) {
            writers->LoadBurnerCombo();
            writers->DetermineDriverForFirstCDR();
        } else {
            // A drive whose disc is in use writes once it is ejected: Burn looks again then.
            m_writerReady = !ACDWRITE1->DrivesInUse().isEmpty();
            sscmdBurn->setEnabled(m_writerReady);
        }
    });

    // Settings: test mode, then the speed's list index; both 1 without the file.
    QStringList values = {QStringLiteral("1"), QStringLiteral("1")};
    // The defaults are cleared once the file exists, so a failed read leaves no values. The reads
    // below then fall back to 0: test mode off, speed "1X". Without a file the defaults give test
    // mode on and speed "2X".
    if (QFile::exists(iniPath())) {
        values.clear();
        trap([&] {
            // A save of the settings that is kept holds what this run set.
            std::optional<QByteArray> bytes = KeptBytes(iniPath());
            if (!bytes) {
                QFile f(iniPath());
                // The thrown error is caught by the trap, leaving values empty.
                if (!f.open(QIODevice::ReadOnly))
                    throw AppError(Err::PathFileAccess, QStringLiteral("Path/File access error"));
                bytes = f.readAll();
            }
            // Commas and CR/LF runs all separate values, so "1\r\n3\r\n" and "1,3" both give
            // ["1","3"].
            values = QString::fromUtf8(*bytes).split(QRegularExpression(QStringLiteral("[,\r\n]+")),
                                                          Qt::SkipEmptyParts);
        });
    }
    // Reading past the list throws error 62 instead of indexing out of range.
    auto value = [&](int i) -> int16_t {
        if (i >= values.size())
            throw AppError(62, QStringLiteral("Input past end of file"));
        return TextToInt16(values[i]);
    };
    trap([&] {
        int16_t v = 0;
        trap([&] { v = value(0); }); // a missing value counts 0
        Check1->setChecked(v != 0);
    });
    trap([&] {
        int16_t v = 0;
        trap([&] { v = value(1); });
        // -1 (no selection) to count-1 is accepted. A saved 7 with six speeds throws 380, and the
        // combo keeps its current index.
        if (v < -1 || v >= Combo1->count())
            throw AppError(380, QStringLiteral("Invalid property value"));
        Combo1->setCurrentIndex(v);
    });
    trap([this] {
        // Must run after the test mode is restored. In test mode nothing is burned, so the
        // catalogue option and its caption are disabled.
        const bool on = !Check1->isChecked();
        Check2->setEnabled(on);
        Label17->setEnabled(on);
    });
    // Fills MusicFolder, which the folder line and listFolder both read, so it must come first.
    trap([] { GetMWFolders(); });
    trap([this] {
        // The last character of MusicFolder is dropped, so "D:/Music/" shows as "D:/Music". An
        // empty folder stays empty.
        Label28->setText(QStringLiteral("(Current Music Folder=") + MusicFolder.left(MusicFolder.size() - 1) +
                         QStringLiteral(")"));
    });
    listFolder();
    trap([this] { putskin(this); });
    trap([this] { centreOnScreen(); });
    trap([this] {
        // Runs after listFolder so the first row exists; it starts unselected.
        if (ListView1->topLevelItemCount() > 0)
            ListView1->topLevelItem(0)->setSelected(false);
    });
}

void frmBurner::Form_Unload(int& cancel)
{
    Trap trap(kModule, QStringLiteral("Form_Unload"));
    // Closing mid-burn would ruin the disc and tear down the writer under the write.
    if (m_running) {
        trap([] {
            MsgBox(QStringLiteral("You Are Burning A CD. You Need To Stop (Abort) Burning Before You Can Close The "
                                  "CD Burner."),
                   Mb::OKOnly, kAppTitle);
        });
        // A non-zero cancel keeps the window open.
        cancel = 1;
        return;
    }
    trap([] { ClosingRule(); });
    // The settings are kept only where an installation provides the file.
    if (QFile::exists(iniPath())) {
        trap([this] {
            // Written in the order Form_Load reads: test flag, then speed index. Test mode at 4X
            // gives "1\r\n2\r\n", and an empty speed selection writes -1, which loading accepts.
            const QString text = QString::number(Check1->isChecked() ? 1 : 0) + QStringLiteral("\r\n") +
                                 QString::number(Combo1->currentIndex()) + QStringLiteral("\r\n");
            SaveSettingsFile({QStringLiteral("The burner settings"), iniPath(), kModule, QStringLiteral("Form_Unload")},
                        text.toUtf8());
        });
    }
}

// ---------------------------------------------------------------- navigation

void frmBurner::picConvert_Click()
{
    // Each of the three pictures that exists gets border style 1 before the shared handler runs.
    for (PictureBox* p : {picConvert, picPlayLists, picExit})
        if (p)
            p->setBorderStyle(1);
    FeatureForm::picConvert_Click();
}

// Refreshed on every move, so the tooltip follows a folder change.
void frmBurner::Label28_MouseMove() { Label28->setToolTip(Label28->text()); }

void frmBurner::Label6_MouseMove() { Label6->setToolTip(Label28->text()); }
