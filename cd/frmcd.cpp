/*
 * Builds the CD window in code and defines the cdinternal helpers that the CD window's source
 * files share. The constructor creates every control, places it in pixels or in twips, and
 * connects clicks, the check boxes' toggled signals and the one-second Timer1 to handlers here and
 * in cd/disc.cpp. Form_Load creates cdplayer and disc; when the drive cannot be opened or holds no
 * disc it resets both, and the handlers that test cdplayer then do nothing. fullLayout switches
 * between the full window and the compact, stay-on-top player. turnoffEncOptions and
 * turnonencoptions act on whatever CD window Forms::find returns, and switch the bit-rate choices
 * together with the output mode shown.
 */
#include "cd/frmcd.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QPainter>
#include <QPainterPath>
#include <QStyledItemDelegate>
#include <array>

#include "cd/cddbclient.h"
#include "cd/cdinternal.h"
#include "controls/uisound.h"
#include "core/cdaudio.h"
#include "core/cdhelpers.h"
#include "core/discid.h"
#include "core/encoderoptions.h"
#include "core/globals.h"
#include "core/skin.h"
#include "core/windowrefresh.h"
#include "jobs/ripencodejob.h"
#include "platform/cddrives.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "shell/windowchrome.h"

namespace cdinternal {
const QString kModule = QStringLiteral("frmCD");
const QString kTitle = QStringLiteral("Quillory");

// Every state comparison, such as CDPlayState against "Play", goes through this and ignores case.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

QString clean(QString s)
{
    // Drops every character below 0x20, tab, CR and LF included; characters from 0x20 up stay as
    // they are.
    s.removeIf([](QChar c) { return c.unicode() < 0x20; });
    return s;
}

// Pads to at least two digits: 7 gives "07", while 125 stays "125".
QString twoDigits(int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); }

QString framesText(qint64 frames)
{
    // A negative length, as from entries out of order, shows as "00:00".
    if (frames < 0)
        frames = 0;
    // At 75 frames a second, a minute is 4500 frames: 54385 frames is 12 minutes and 385 frames,
    // 385 / 75 = 5 seconds, so "12:05"; the leftover frames are dropped.
    return twoDigits(static_cast<int>(frames / 4500)) + QLatin1Char(':') + twoDigits(static_cast<int>((frames % 4500) / 75));
}

// Min:Sec:Frame as a count of frames, e.g. 2:00:00 gives 2 * 4500 = 9000.
qint64 framesOf(const TocEntry& t) { return qint64(t.Min) * 4500 + qint64(t.Sec) * 75 + t.Frame; }
} // namespace cdinternal

using namespace cdinternal;

namespace {
// The full layout in pixels: wide enough for the navigation row and the encoder panel.
constexpr int kFullWidth = 680;
constexpr int kFullHeight = 480;

// The pictures of the transport buttons.
QPixmap glyph(const QString& kind, int w, int h)
{
    // The picture is twice the requested size, and its centre is (w, h); s, the half-height of the
    // shapes, is 0.55 * h, e.g. 11 px for h = 20.
    QPixmap pm(w * 2, h * 2);
    pm.fill(QColor(0xE8, 0xE8, 0xE8));
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x20, 0x30, 0x50));
    const qreal cx = w, cy = h, s = h * 0.55;
    // Draws a triangle with its base at x, pointing right for dir 1 and left for -1, 1.2 * s wide
    // and 2 * s tall.
    auto tri = [&](qreal x, qreal dir) {
        QPainterPath path;
        path.moveTo(x, cy - s);
        path.lineTo(x + dir * s * 1.2, cy);
        path.lineTo(x, cy + s);
        path.closeSubpath();
        p.drawPath(path);
    };
    if (kind == QLatin1String("play")) {
        tri(cx - s * 0.6, 1);
    } else if (kind == QLatin1String("pause")) {
        p.drawRect(QRectF(cx - s * 0.8, cy - s, s * 0.5, 2 * s));
        p.drawRect(QRectF(cx + s * 0.3, cy - s, s * 0.5, 2 * s));
    } else if (kind == QLatin1String("stop")) {
        p.drawRect(QRectF(cx - s * 0.85, cy - s * 0.85, s * 1.7, s * 1.7));
    } else if (kind == QLatin1String("next")) {
        tri(cx - s * 1.1, 1);
        p.drawRect(QRectF(cx + s * 0.2, cy - s, s * 0.35, 2 * s));
    } else if (kind == QLatin1String("prev")) {
        tri(cx + s * 1.1, -1);
        p.drawRect(QRectF(cx - s * 0.55, cy - s, s * 0.35, 2 * s));
    } else if (kind == QLatin1String("eject")) {
        QPainterPath path;
        path.moveTo(cx - s, cy + s * 0.2);
        path.lineTo(cx, cy - s);
        path.lineTo(cx + s, cy + s * 0.2);
        path.closeSubpath();
        p.drawPath(path);
        p.drawRect(QRectF(cx - s, cy + s * 0.5, 2 * s, s * 0.4));
    } else if (kind == QLatin1String("updown")) {
        QPainterPath path;
        path.moveTo(cx - s, cy - s * 0.1);
        path.lineTo(cx, cy - s);
        path.lineTo(cx + s, cy - s * 0.1);
        path.moveTo(cx - s, cy + s * 0.1);
        path.lineTo(cx, cy + s);
        path.lineTo(cx + s, cy + s * 0.1);
        p.drawPath(path);
    } else if (kind == QLatin1String("cddb")) {
        p.setBrush(QColor(0x30, 0x60, 0xB0));
        // The ring comes from a small disc in the background colour drawn over the large one.
        p.drawEllipse(QPointF(cx, cy), s * 1.4, s * 1.4);
        p.setBrush(QColor(0xE8, 0xE8, 0xE8));
        p.drawEllipse(QPointF(cx, cy), s * 0.35, s * 0.35);
    }
    return pm;
}

// Only the title column of the track list is edited in place.
class TitleOnlyDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        // No editor for the track number and length columns, so only the title can be edited in
        // place.
        return i.column() == 0 ? QStyledItemDelegate::createEditor(parent, o, i) : nullptr;
    }
};
} // namespace

// The window's lasting values (cdidb, numtracks, endflag, compactflag) live in the one
// CdWindowState from Forms::persistent, not in the window object.
CdWindowState& frmCD::state() const { return Forms::persistent<CdWindowState>(); }

frmCD::frmCD()
    : FeatureForm({QStringLiteral("frmCD"), kCaption, Feature::Encoder, QStringLiteral("Close CD Player/Encoder"), 0,
                   kFullWidth, kFullHeight})
{
    m_switchOnConvert = true;
    // The base's body widget is hidden; every control here is placed on the window itself.
    body->hide();
    cddb = new CDDBClient(this);

    // ---- Chrome under the CD window's own names ----
    Label22 = chrome->Label6;
    Label34 = chrome->Label12;
    Label26 = chrome->Label8;
    Label2 = chrome->Label10;
    Label23 = chrome->Label7;
    const std::pair<Label*, const char*> bar[] = {{Label22, "Label22"}, {Label34, "Label34"}, {Label26, "Label26"},
                                                  {Label2, "Label2"},   {Label23, "Label23"}};
    for (const auto& [l, name] : bar)
        l->setObjectName(QString::fromLatin1(name));
    Label34->setToolTip(QStringLiteral("Change Skins (Appearance)"));
    Label23->setToolTip(QStringLiteral("Help, About, Developer Credits, Order Information"));
    // The navigation labels get this window's names as well; the loop below sets the same tooltip
    // on each picture and its label.
    Label6 = lblQuillory;
    Label8 = lblPlayer;
    Label18 = lblConvert;
    Label9 = lblPlayLists;
    Label31 = lblBurner;
    Label10 = lblExit;
    const std::tuple<PictureBox*, Label*, const char*, const char*, QString> nav[] = {
        {picQuillory, Label6, "picQuillory", "Label6", QStringLiteral("Return To The Quillory")},
        {picPlayer, Label8, "picPlayer", "Label8", QStringLiteral("Play MP3 Files/Display CD Covers")},
        {picConvert, Label18, "picConvert", "Label18", QStringLiteral("Convert WAVtoMP3/MP3ToWAV")},
        {picPlayLists, Label9, "picPlayLists", "Label9", QStringLiteral("Edit Or Create PlayLists")},
        {picBurner, Label31, "picBurner", "Label31", QStringLiteral("Burn MP3 Or WAV Files To CD")},
        {picExit, Label10, "picExit", "Label10", QStringLiteral("Exit Quillory")}};
    for (const auto& [pic, lbl, picName, lblName, tip] : nav) {
        pic->setObjectName(QString::fromLatin1(picName));
        lbl->setObjectName(QString::fromLatin1(lblName));
        pic->setToolTip(tip);
        lbl->setToolTip(tip);
    }
    // Replaces the tooltip the loop set on this label.
    Label9->setToolTip(QStringLiteral("Edit Or Create Play Lists"));
    connect(Label6, &Label::mouseMoved, this, &frmCD::Label6_MouseMove);
    connect(Label8, &Label::clicked, this, &frmCD::Label8_Click);

    // Menu entries as this window names and captions them.
    auto rename = [this](const char* from, const char* to, const QString& caption) {
        // A missing menu entry is skipped; an empty caption keeps the entry's text.
        if (QAction* a = chrome->entry(QString::fromLatin1(from))) {
            a->setObjectName(QString::fromLatin1(to));
            if (!caption.isEmpty())
                a->setText(caption);
        }
    };
    rename("mnuConvert", "mnuConvert", QStringLiteral("Convert WAV Or MP3"));
    rename("mnuClose", "mnuClosencoder", QStringLiteral("Close CD Player/Encoder"));
    rename("mnuSettings", "mnuSettings", QStringLiteral("Program Settings"));
    rename("mnuOpenSkins", "mnuskins", QStringLiteral("Change Skins"));
    rename("mnuAbout", "mnuabout", QStringLiteral("About Quillory "));
    rename("mnuSearchSite1", "mnuFindSite1", QString());
    rename("mnuSearchSite2", "mnuFindSite2", QString());

    auto label = [this](const char* name, const QString& text) {
        auto* l = new Label(text, this);
        l->setObjectName(QString::fromLatin1(name));
        l->setMouseTracking(true);
        return l;
    };
    auto textBox = [this](const char* name) {
        auto* t = new TextBox(this);
        t->setObjectName(QString::fromLatin1(name));
        return t;
    };
    // l, t, w and h are twips; the glyph is drawn from their pixel size, and placeTwips sets the
    // geometry.
    auto picture = [this](const char* name, const QString& kind, int l, int t, int w, int h) {
        auto* p = new PictureBox(this);
        p->setObjectName(QString::fromLatin1(name));
        p->setPicture(glyph(kind, Form::twipsToPx(w), Form::twipsToPx(h)));
        p->setCursor(Qt::PointingHandCursor);
        placeTwips(p, l, t, w, h);
        // Pressed look: a border while the mouse button is held down.
        connect(p, &PictureBox::mouseDown, p, [this, p, name] {
            Trap trap(kModule, QString::fromLatin1(name) + QStringLiteral("_MouseDown"));
            trap([p] { p->setBorderStyle(1); });
        });
        connect(p, &PictureBox::mouseUp, p, [this, p, name] {
            Trap trap(kModule, QString::fromLatin1(name) + QStringLiteral("_MouseUp"));
            trap([p] { p->setBorderStyle(0); });
        });
        return p;
    };

    Label33 = label("Label33", QString());
    QFont narrow(QStringLiteral("Arial Narrow"));
    narrow.setPointSizeF(8);
    Label33->setFont(narrow);
    Label33->setGeometry(8, 24, 440, 16);
    // Its tooltip is set to its text on each mouse move, so a folder path too long for the label
    // can be read.
    connect(Label33, &Label::mouseMoved, this, &frmCD::Label33_MouseMove);
    label29 = label("label29", QStringLiteral("CD Player"));
    QFont bold = label29->font();
    bold.setBold(true);
    label29->setFont(bold);
    label29->setGeometry(64, 48, 380, 20);

    picPrev = picture("picPrev", QStringLiteral("prev"), 960, 1200, 480, 300);
    picNext = picture("picNext", QStringLiteral("next"), 1440, 1200, 480, 300);
    picPlay = picture("picPlay", QStringLiteral("play"), 1920, 1200, 480, 300);
    picPause = picture("picPause", QStringLiteral("pause"), 2400, 1200, 480, 300);
    picStop = picture("picStop", QStringLiteral("stop"), 2880, 1200, 480, 300);
    picEject = picture("picEject", QStringLiteral("eject"), 3360, 1200, 480, 300);
    picUpDown = picture("picUpDown", QStringLiteral("updown"), 4800, 1200, 285, 285);
    picPrev->setToolTip(QStringLiteral("Previous Track"));
    picNext->setToolTip(QStringLiteral("Next Track"));
    picPlay->setToolTip(QStringLiteral("Play"));
    picPause->setToolTip(QStringLiteral("Pause"));
    picStop->setToolTip(QStringLiteral("Stop"));
    picEject->setToolTip(QStringLiteral("Eject"));
    picUpDown->setToolTip(QStringLiteral("Compact Player / Full Window"));

    Label12 = label("Label12", QStringLiteral("Now Playing"));
    Label12->setWordWrap(true);
    Label12->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label12->setGeometry(4, 100, 56, 28);
    txtPlaying = textBox("txtPlaying");
    txtPlaying->setReadOnly(true);
    placeTwips(txtPlaying, 945, 1545, 5300, 315);

    Label3 = label("Label3", QStringLiteral("Artist"));
    Label1 = label("Label1", QStringLiteral("CD Title"));
    Label4 = label("Label4", QStringLiteral("Category"));
    txtArtist = textBox("txtArtist");
    txtCDTitle = textBox("txtCDTitle");
    txtcategory = textBox("txtcategory");
    txtArtist->setText(QStringLiteral("Artist"));
    txtCDTitle->setText(QStringLiteral("Title"));
    txtcategory->setText(QStringLiteral("Category"));
    int y = 134;
    // Rows are 26 px apart from y 134; each label sits 3 px below its text box, so the labels land
    // at 137, 163 and 189.
    for (auto [l, t] : {std::pair{Label3, txtArtist}, std::pair{Label1, txtCDTitle}, std::pair{Label4, txtcategory}}) {
        l->setGeometry(8, y + 3, 60, 18);
        l->setBuddy(t);
        t->setGeometry(70, y, 378, 22);
        y += 26;
    }

    Check1 = new CheckBox(this);
    Check1->setObjectName(QStringLiteral("Check1"));
    Check1->setGeometry(8, 214, 18, 18);
    Label21 = label("Label21", QStringLiteral("Play Selected Tracks Only"));
    Label21->setGeometry(28, 214, 200, 18);
    Label21->setBuddy(Check1);
    connect(Label21, &Label::clicked, Check1, [this] {
        // A disabled check box is not changed through its label.
        if (Check1->isEnabled())
            Check1->toggle();
    });
    Label24 = label("Label24", QStringLiteral("Ctrl + Click Tracks To Multi-Select/Deselect.   Click and Hold to Edit."));
    Label24->setGeometry(8, 234, 440, 16);
    QFont small = Label24->font();
    small.setPointSizeF(7.5);
    Label24->setFont(small);

    ListView1 = new ListView(this);
    ListView1->setObjectName(QStringLiteral("ListView1"));
    ListView1->setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Track"), QStringLiteral("Length")});
    ListView1->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ListView1->setRootIsDecorated(false);
    ListView1->setUniformRowHeights(true);
    ListView1->setItemDelegate(new TitleOnlyDelegate(ListView1));
    // Editing starts on a click on an item that is already selected, or on the edit key; the
    // delegate limits it to the title column.
    ListView1->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed);
    ListView1->header()->setStretchLastSection(false);
    ListView1->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    ListView1->header()->resizeSection(1, 50);
    ListView1->header()->resizeSection(2, 60);
    ListView1->setGeometry(8, 252, 440, 142);
    // Mouse releases on the viewport reach eventFilter, which passes them to ListView1_MouseUp.
    ListView1->viewport()->installEventFilter(this);

    // ---- Right-hand column: CDDB, encoder panel, commands ----
    Label32 = label("Label32", QStringLiteral("Connect To"));
    Label32->setAlignment(Qt::AlignRight);
    Label32->setGeometry(470, 28, 160, 16);
    Label7 = label("Label7", QStringLiteral("Remote CDDB"));
    Label7->setAlignment(Qt::AlignRight);
    Label7->setGeometry(470, 44, 160, 16);
    picCDDB = picture("picCDDB", QStringLiteral("cddb"), 9510, 420, 375, 375);
    picCDDB->setToolTip(QStringLiteral("Connect To CD Data Base On WWW"));
    Label7->setToolTip(picCDDB->toolTip());

    fraEncoder = new QGroupBox(QStringLiteral("MP3 Encoder"), this);
    fraEncoder->setObjectName(QStringLiteral("fraEncoder"));
    fraEncoder->setGeometry(460, 70, 212, 238);
    auto* g = new QGridLayout(fraEncoder);
    g->setVerticalSpacing(2);
    lblConfig = new Label(QStringLiteral("MP3 ONLY"), fraEncoder);
    lblConfig->setObjectName(QStringLiteral("lblConfig"));
    lblConfig->setFont(bold);
    Label27 = new Label(QStringLiteral("Encoder Selection:"), fraEncoder);
    Label27->setObjectName(QStringLiteral("Label27"));
    Label28 = new Label(QString(), fraEncoder);
    Label28->setObjectName(QStringLiteral("Label28"));
    g->addWidget(lblConfig, 0, 0, 1, 2);
    g->addWidget(Label27, 1, 0, 1, 2);
    g->addWidget(Label28, 2, 0, 1, 2);
    auto option = [&](OptionButton*& opt, Label*& lbl, const QString& optName, const QString& lblName,
                      const QString& caption, int row) {
        opt = new OptionButton(fraEncoder);
        opt->setObjectName(optName);
        lbl = new Label(caption, fraEncoder);
        lbl->setObjectName(lblName);
        lbl->setBuddy(opt);
        OptionButton* o = opt;
        connect(lbl, &Label::clicked, o, [o] {
            if (o->isEnabled())
                o->setChecked(true);
        });
        g->addWidget(opt, row, 0);
        g->addWidget(lbl, row, 1);
    };
    option(Opt320, Label30, QStringLiteral("Opt320"), QStringLiteral("Label30"), QStringLiteral("320 Kbps Ultra-Fi "), 3);
    option(Opt256, Label25, QStringLiteral("Opt256"), QStringLiteral("Label25"), QStringLiteral("256 Kbps Super-Fi "), 4);
    option(Opt192, Label20, QStringLiteral("Opt192"), QStringLiteral("Label20"), QStringLiteral("192 Kbps HiFi+ "), 5);
    option(Opt128, Label15, QStringLiteral("Opt128"), QStringLiteral("Label15"), QStringLiteral("128 Kbps CD Quality"), 6);
    option(Opt64, Label19, QStringLiteral("Opt64"), QStringLiteral("Label19"), QStringLiteral("64 Kbps Near CD "), 7);
    // 128 Kbps is checked when the window is built.
    Opt128->setChecked(true);
    chkAutoCreate = new CheckBox(fraEncoder);
    chkAutoCreate->setObjectName(QStringLiteral("chkAutoCreate"));
    Label35 = new Label(QStringLiteral("Auto-Create Playlist"), fraEncoder);
    Label35->setObjectName(QStringLiteral("Label35"));
    Label35->setToolTip(QStringLiteral("Automatically Create Playlist From Selected Tracks"));
    chkAutoCreate->setToolTip(Label35->toolTip());
    connect(Label35, &Label::clicked, chkAutoCreate, [this] {
        if (chkAutoCreate->isEnabled())
            chkAutoCreate->toggle();
    });
    g->addWidget(chkAutoCreate, 8, 0);
    g->addWidget(Label35, 8, 1);
    sscmdOptions = new SSCommand(QStringLiteral("Options..."), fraEncoder);
    sscmdOptions->setObjectName(QStringLiteral("sscmdOptions"));
    sscmdOptions->setToolTip(QStringLiteral("Detailed Encoder Configurations"));
    g->addWidget(sscmdOptions, 9, 0, 1, 2);
    g->setColumnStretch(1, 1);

    auto command = [this](const char* name, const QString& caption, const QString& tip, int x, int yy) {
        auto* b = new SSCommand(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setToolTip(tip);
        b->setGeometry(x, yy, 104, 26);
        return b;
    };
    ssCmdSelect = command("ssCmdSelect", QStringLiteral("Select All"), QStringLiteral("Select All Tracks In ListView"), 460, 314);
    ssCmdDesel = command("ssCmdDesel", QStringLiteral("Deselect All"), QStringLiteral("Deselect All Selected Tracks"), 568, 314);
    sscmdSave = command("sscmdSave", QStringLiteral("Save"),
                        QStringLiteral("Remember Selected Tracks For This CD (Next Time You Play It)"), 460, 344);
    sscmdEncode = command("sscmdEncode", QStringLiteral("Encode"), QStringLiteral("Encode The Selected Tracks"), 568, 344);
    QFont encodeFont = sscmdEncode->font();
    encodeFont.setBold(true);
    sscmdEncode->setFont(encodeFont);

    Timer1 = new QTimer(this);
    // Timer1 is only started at the end of a successful Form_Load.
    Timer1->setInterval(1000);

    // A change made by code raises the handlers like a click, as the check boxes always did.
    connect(Check1, &QCheckBox::toggled, this, &frmCD::Check1_Click);
    connect(chkAutoCreate, &QCheckBox::toggled, this, &frmCD::chkAutoCreate_Click);
    connect(sscmdOptions, &QPushButton::clicked, this, &frmCD::sscmdOptions_Click);
    connect(ssCmdSelect, &QPushButton::clicked, this, &frmCD::ssCmdSelect_Click);
    connect(ssCmdDesel, &QPushButton::clicked, this, &frmCD::ssCmdDesel_Click);
    connect(sscmdSave, &QPushButton::clicked, this, &frmCD::sscmdSave_Click);
    connect(sscmdEncode, &QPushButton::clicked, this, &frmCD::sscmdEncode_Click);
    connect(picPlay, &PictureBox::clicked, this, &frmCD::picPlay_Click);
    connect(picStop, &PictureBox::clicked, this, &frmCD::picStop_Click);
    connect(picNext, &PictureBox::clicked, this, &frmCD::picNext_Click);
    connect(picPrev, &PictureBox::clicked, this, &frmCD::picPrev_Click);
    connect(picPause, &PictureBox::clicked, this, &frmCD::picPause_Click);
    connect(picEject, &PictureBox::clicked, this, &frmCD::picEject_Click);
    connect(picUpDown, &PictureBox::clicked, this, &frmCD::picUpDown_Click);
    connect(picCDDB, &PictureBox::clicked, this, &frmCD::picCDDB_Click);
    connect(Timer1, &QTimer::timeout, this, &frmCD::Timer1_Timer);

    // Tab order through the disc fields, the selected-only box, the list and the commands.
    setTabOrder(txtArtist, txtCDTitle);
    setTabOrder(txtCDTitle, txtcategory);
    setTabOrder(txtcategory, Check1);
    setTabOrder(Check1, ListView1);
    setTabOrder(ListView1, ssCmdSelect);
    setTabOrder(ssCmdSelect, ssCmdDesel);
    setTabOrder(ssCmdDesel, sscmdSave);
    setTabOrder(sscmdSave, sscmdEncode);
}

frmCD::~frmCD() = default;

QString frmCD::OutputModeText(int mode)
{
    // Mode 1, and any other value except 2 and 3, shows "MP3 ONLY".
    switch (mode) {
    case 2: return QStringLiteral("WAV ONLY - 44 KHz");
    case 3: return QStringLiteral("WAV AND MP3");
    default: return QStringLiteral("MP3 ONLY");
    }
}

void frmCD::showOutputMode(int mode)
{
    lblConfig->setText(OutputModeText(mode));
    // WAV-only output disables every bit-rate choice and the auto-playlist box; other modes enable
    // them.
    if (mode == 2)
        turnoffEncOptions();
    else
        turnonencoptions();
}

void frmCD::showEncoderSelection(const QString& selection)
{
    Label27->setText(QStringLiteral("Encoder Selection:"));
    Label28->setText(selection);
}

QString frmCD::BitRateOption() const
{
    // The five checked states are passed from the highest bit rate to the lowest.
    return BitRateOptionText(Opt320->isChecked(), Opt256->isChecked(), Opt192->isChecked(), Opt128->isChecked(),
                             Opt64->isChecked());
}


QAction* frmCD::menuEntry(const QString& name) const { return chrome->entry(name); }

// ===================================================================== start-up

void frmCD::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] {
        QString s = QStringLiteral("Current Music Folder=") + MusicFolder;
        // chop(1) drops the last character of the built text, e.g. MusicFolder "C:\Music\" shows
        // "(Current Music Folder=C:\Music)".
        s.chop(1);
        Label33->setText(QStringLiteral("(") + s + QStringLiteral(")"));
    });
    trap([] { DetectCDDrives(0); });
    trap([this] { label29->setText(QStringLiteral("CD Player (Drive ") + CDDriveLetter + QStringLiteral(")")); });
    cdplayer = std::make_unique<CDAudio>();
    // disc is built on *cdplayer, so it is created after it and reset before it below.
    disc = std::make_unique<CdDiscId>(*cdplayer);
    int16_t opened = 1;
    // With no drive at all the stored drive is gone too (an unplugged drive, a removed image).
    trap([&] { opened = CdDrives::list().empty() ? 1 : cdplayer->ReadyDevice(); });
    if (opened == 1) {
        CDPlayerFailed = 1;
        trap([] {
            MsgBox(QStringLiteral("Could not open Quillory CD Player. Please close any other CD Player (such as "
                                  "Windows CD player) which may be running, and try again."),
                   Mb::OKOnly, kTitle);
        });
        // With both reset, cdplayer is null, and every handler that tests it does nothing.
        disc.reset();
        cdplayer.reset();
        return;
    }
    int16_t noDisc = 1;
    trap([&] { noDisc = cdplayer->CheckCD(); });
    if (noDisc == 1) {
        CDPlayerFailed = 1;
        trap([] {
            MsgBox(QStringLiteral("Please insert a CD in the CD player (Drive ") + CDDriveLetter +
                       QStringLiteral("), wait a few seconds and try again."),
                   Mb::OKOnly, kTitle);
        });
        disc.reset();
        cdplayer.reset();
        return;
    }
    // Reached only with the device open and a disc in it.
    CDPlayerFailed = 0;
    trap([this] { CDInfo(); });
    CDPlayState = QStringLiteral("Stop");
    currenttrack = 1;
    lasttrack = 1;
    trap([this] {
        // A stored mode outside 1..3 leaves the label and the choices as the constructor set them.
        if (EncodeOutputMode >= 1 && EncodeOutputMode <= 3)
            showOutputMode(EncodeOutputMode);
    });
    if (EncoderMode.isEmpty())
        EncoderMode = QStringLiteral("CBR1");
    trap([this] { showEncoderSelection(EncoderSelectionText(EncoderMode)); });
    trap([this] { putskin(this); });
    trap([this] { centreOnScreen(); });
    // The tick starts last, after the disc has been read and the state set to Stop with
    // currenttrack and lasttrack at 1.
    trap([this] { Timer1->start(); });
}

void frmCD::fullLayout(bool full)
{
    // The compact player hides the navigation pictures, the CDDB picture and the chrome labels.
    for (QWidget* w : std::initializer_list<QWidget*>{Label22, Label23, Label26, picConvert, picQuillory, picPlayer,
                                                      picPlayLists, picCDDB, Label2})
        w->setVisible(full);
    const int top = full ? 1185 : 0;
    const int lefts[] = {960, 1440, 1920, 2400, 2880, 3360};
    PictureBox* row[] = {picPrev, picNext, picPlay, picPause, picStop, picEject};
    for (int i = 0; i < 6; ++i)
        placeTwips(row[i], full ? lefts[i] : lefts[i] - 960, top, 480, 300);
    placeTwips(txtPlaying, full ? 945 : 40, full ? 1545 : 310, 5300, 315);
    if (!full)
        txtPlaying->resize(Form::twipsToPx(4390) - 8 - txtPlaying->x(), txtPlaying->height());
    placeTwips(picUpDown, full ? 4820 : 3880, full ? 1200 : 10, 285, 285);
    if (full)
        setFixedSize(kFullWidth, kFullHeight);
    else
        setFixedSize(Form::twipsToPx(4390), Form::twipsToPx(1040));
    if (Check1->isChecked() && ConversionRunning != 1)
        setWindowTitle(full ? kCaptionSelected : QStringLiteral("CD Player (Sel Tracks Only)"));
    const bool wasVisible = isVisible();
    // Changing a window flag hides a visible window in Qt, so it is shown again when it was
    // visible before.
    setWindowFlag(Qt::WindowStaysOnTopHint, !full);
    if (wasVisible)
        show();
}

void frmCD::picUpDown_Click()
{
    Trap trap(kModule, QStringLiteral("picUpDown_Click"));
    CdWindowState& s = state();
    // compactflag is 1 while the compact layout is shown; each click switches to the other layout.
    if (s.compactflag == 1) {
        trap([this] { fullLayout(true); });
        s.compactflag = 0;
    } else {
        trap([this] { fullLayout(false); });
        s.compactflag = 1;
    }
}

void frmCD::Form_Unload(int& cancel)
{
    // The window stays while its own rip and encode runs: the run stops it first.
    if (ConversionRunning == 1 && !m_disabledWidgets.empty()) {
        // cancel = 1 keeps the window open.
        cancel = 1;
        return;
    }
    Trap trap(kModule, QStringLiteral("Form_Unload"));
    trap([this] { Timer1->stop(); });
    if (same(CDPlayState, QStringLiteral("Play"))) {
        CDPlayState = QStringLiteral("Stop");
        // The stop and unload go through a new CDAudio object, not through cdplayer.
        trap([this] {
            CDAudio cd;
            cd.StopPlay();
            cd.UnloadAll();
        });
    }
    trap([] { ClosingRule(true); });
    // Both flags are cleared so that no value from this window carries over.
    SwitchingWindow = 0;
    SkipAutoCreateClick = 0;
}

// ===================================================================== chrome

void frmCD::OpenSettings() { sscmdOptions_Click(); }

void frmCD::CloseWindow()
{
    Trap trap(kModule, QStringLiteral("mnuClosencoder_Click"));
    trap([this] { Forms::unload(this); });
}

void frmCD::picConvert_Click()
{
    Trap trap(kModule, QStringLiteral("picConvert_Click"));
    // Set before the other window is shown and this one hidden.
    SwitchingWindow = 1;
    trap([] { PlayLauncherSound(); });
    trap([] { GetLastForm(); });
    trap([this] {
        picConvert->setBorderStyle(1);
        picPlayLists->setBorderStyle(1);
        picExit->setBorderStyle(1);
    });
    trap([] { Forms::get(FormKind::ConvertChoice).Show(); });
    trap([this] { Hide(); });
}

void frmCD::Label6_MouseMove()
{
    Trap trap(kModule, QStringLiteral("Label6_MouseMove"));
    trap([this] {
        picPlayer->setBorderStyle(1);
        Label6->setFontBold(false);
    });
}

void frmCD::Label8_Click()
{
    Trap trap(kModule, QStringLiteral("Label8_Click"));
    trap([this] {
        picPlayLists->setBorderStyle(1);
        Label8->setFontBold(true);
    });
}

void frmCD::Label33_MouseMove() { Label33->setToolTip(Label33->text()); }

namespace {
// The CD window's bit-rate choices, their labels and the auto-playlist box, switched together.
std::array<QWidget*, 14> encoderChoices(frmCD& cd)
{
    // Fourteen widgets: the five bit-rate buttons, their captions, the encoder selection labels
    // and the auto-playlist box with its label.
    return {cd.Opt320,  cd.Opt256,  cd.Opt192,  cd.Opt128,  cd.Opt64,          cd.Label30, cd.Label27,
            cd.Label28, cd.Label25, cd.Label15, cd.Label19, cd.Label20, cd.chkAutoCreate, cd.Label35};
}
} // namespace

void turnoffEncOptions()
{
    // Without an open CD window there is nothing to switch.
    frmCD* cd = Forms::find<frmCD>();
    if (!cd)
        return;
    Trap trap(QStringLiteral("modMP3"), QStringLiteral("turnoffEncOptions"));
    for (QWidget* w : encoderChoices(*cd))
        trap([w] { w->setEnabled(false); });
    // The playlist name is cleared even when the box is not ticked.
    AutoPlaylistName.clear();
    // Clearing a ticked box raises its click event, which the CD window must ignore. The flag
    // is raised only when that event will come, so it never swallows a later real click.
    trap([cd] {
        if (cd->chkAutoCreate->isChecked()) {
            SkipAutoCreateClick = 1;
            cd->chkAutoCreate->setChecked(false);
        }
    });
}

void turnonencoptions()
{
    // Re-enables the same fourteen widgets; the auto-playlist box stays unticked.
    frmCD* cd = Forms::find<frmCD>();
    if (!cd)
        return;
    Trap trap(QStringLiteral("modMP3"), QStringLiteral("turnonencoptions"));
    for (QWidget* w : encoderChoices(*cd))
        trap([w] { w->setEnabled(true); });
}
