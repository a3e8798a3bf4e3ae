/*
 * Builds and runs the MP3 player window: a play list with transport pictures, a volume slider and
 * shuffle and no-duplicate boxes on the left, and a pane for picking songs, play lists and
 * searches further right. Every control is placed in twips on the window itself, and the
 * constructor wires each one, and the player's Mp3Play1 signals, to the frmPlay handlers. Key
 * presses from the window and all its controls pass through one filter, which turns printable keys
 * into the player's one-letter shortcuts. The list helpers count rows from 1. Form_Load and
 * Form_Unload run their steps in a fixed order, each step through its own Trap.
 */
#include "player/frmplay.h"

#include <QApplication>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QSlider>

#include "controls/audiosink.h"
#include "controls/mp3play.h"
#include "platform/errors.h"
#include "core/globals.h"
#include "core/mp3tags.h"
#include "core/skin.h"
#include "platform/files.h"
#include "player/playerinternal.h"
#include "shell/windowchrome.h"
#include "platform/pathbytes.h"

using namespace playerinternal;

// Looks for title plus ".mp3" in MusicFolder regardless of case. When nothing matches, the bare
// joined path is returned, which may not exist yet. For example, "Song" finds "SONG.MP3" if the
// folder holds that file, and otherwise gives MusicFolder + "Song.mp3".
QString SongFile(const QString& title)
{
    const QString name = title + QStringLiteral(".mp3");
    const QString found = findIgnoringCase(MusicFolder, name);
    return found.isEmpty() ? MusicFolder + name : found;
}

// True only for a case-insensitive match that PathIsFile accepts and whose name does not begin
// with a dot, so hidden files never count as existing songs.
bool OrdinaryFileExists(const QString& folder, const QString& name)
{
    const QString found = findIgnoringCase(folder, name);
    if (found.isEmpty())
        return false;
    return PathIsFile(found) && !QFileInfo(found).fileName().startsWith(QLatin1Char('.'));
}

namespace playerinternal {
// The module name that every Trap in this file reports under.
const QString kModule = QStringLiteral("frmPlay");

// Moves w but keeps its current size, read back in twips.
void moveTw(QWidget* w, int left, int top)
{
    placeTwips(w, left, top, widthTwips(w), heightTwips(w));
}

// Rows are counted from 1. With 3 rows, index 3 gives topLevelItem(2), while 0 or 4 throws
// InvalidCall instead of returning null.
ListItem* row(const ListView* lv, int index)
{
    if (index < 1 || index > lv->topLevelItemCount())
        throw AppError(Err::InvalidCall, QStringLiteral("Invalid procedure call or argument"));
    return lv->topLevelItem(index - 1);
}

// The lists are single-selection, so this is the one selected row, or nullptr when none is
// selected.
ListItem* selectedRow(const ListView* lv)
{
    const auto items = lv->selectedItems();
    return items.isEmpty() ? nullptr : items.first();
}

// Unlike selectedRow, an empty selection throws error 91, so callers need no null check.
ListItem* selected(const ListView* lv)
{
    ListItem* it = selectedRow(lv);
    if (!it)
        throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
    return it;
}

// Case-insensitive equality, as used when matching titles and artists.
bool sameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace playerinternal

namespace {
// Twips of a window's outer size taken by its frame (left and right) and by caption and frame.
constexpr int kFrameTw = 120;
// setSizeTw subtracts this from the outer height, and kFrameTw from the outer width, to get the
// fixed client size.
constexpr int kCaptionTw = 405;
// showSoundNote resets the play list to this height before it takes the note's height off.
constexpr int kPlayListHeightTw = 2400; // the play list's height when no line stands under it

// Colour of the transport pictures before a skin gives the window its label colour.
const QColor kDesignGlyph(40, 40, 40);

// The transport pictures, drawn on the window's own ground in the window's label colour.
QPixmap transportPicture(const QString& kind, const QColor& colour)
{
    // A 28x20 transparent pixmap. A kind that none of the branches knows comes back blank.
    QPixmap pm(28, 20);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // One path of point runs, each run a subpath from its first point on.
    using Run = std::initializer_list<QPointF>;
    // Each run starts a new subpath at its first point; closed only decides whether that subpath
    // is closed back to its start.
    auto drawRuns = [&](std::initializer_list<Run> runs, bool closed) {
        QPainterPath path;
        for (const Run& run : runs) {
            path.moveTo(*run.begin());
            for (auto it = run.begin() + 1; it != run.end(); ++it)
                path.lineTo(*it);
            if (closed)
                path.closeSubpath();
        }
        p.drawPath(path);
    };
    // A right-pointing triangle from x0 to x1 with its tip at y 10. For example, tri(9, 20) gives
    // (9,4), (20,10), (9,16).
    auto tri = [&](qreal x0, qreal x1) { drawRuns({{{x0, 4}, {x1, 10}, {x0, 16}}}, true); };
    if (kind == QLatin1String("play"))
        tri(9, 20);
    else if (kind == QLatin1String("pause")) {
        p.drawRect(QRectF(8, 4, 4, 12));
        p.drawRect(QRectF(16, 4, 4, 12));
    } else if (kind == QLatin1String("stop"))
        p.drawRect(QRectF(8, 4, 12, 12));
    else if (kind == QLatin1String("next")) {
        // Two triangles that overlap by one pixel (7 to 15 and 14 to 22).
        tri(7, 15);
        tri(14, 22);
    } else if (kind == QLatin1String("prev")) {
        // Two left-pointing runs, tips at x 13 and x 6, the mirror image of "next".
        drawRuns({{{21, 4}, {13, 10}, {21, 16}}, {{14, 4}, {6, 10}, {14, 16}}}, false);
    } else if (kind == QLatin1String("updown")) {
        // An upward chevron (apex at y 3) over a downward one (apex at y 17).
        drawRuns({{{7, 9}, {14, 3}, {21, 9}}, {{7, 11}, {14, 17}, {21, 11}}}, false);
    } else if (kind == QLatin1String("pic")) {
        // The frame is outlined with a 1.5-pixel pen. The brush is set back afterwards so the run
        // inside it is filled in the same colour.
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(colour, 1.5));
        p.drawRect(QRectF(6, 3, 16, 14));
        p.setBrush(colour);
        drawRuns({{{7, 16}, {12, 9}, {16, 13}, {21, 16}}}, false);
    }
    return pm;
}

Label* makeLabel(QWidget* parent, const QString& name, const QString& caption, int l, int t, int w, int h)
{
    auto* lbl = new Label(caption, parent);
    lbl->setObjectName(name);
    placeTwips(lbl, l, t, w, h);
    return lbl;
}

// Where a row is full (the one under the play list, the pane's captions, whose caption over
// the playlists is long): a condensed face, so that each caption fits its place.
void condense(std::initializer_list<QWidget*> widgets)
{
    // Only the stretch changes, so size and weight stay as each widget already had them.
    for (QWidget* w : widgets) {
        QFont f = w->font();
        f.setStretch(QFont::SemiCondensed);
        w->setFont(f);
    }
}

SSCommand* makeButton(QWidget* parent, const QString& name, const QString& caption, const QString& tip, int l, int t,
                      int w, int h)
{
    auto* b = new SSCommand(caption, parent);
    b->setObjectName(name);
    b->setToolTip(tip);
    placeTwips(b, l, t, w, h);
    return b;
}

// Sorting starts off; the case rule takes effect only when a list is later sorted.
ListView* makeList(QWidget* parent, const QString& name, const QStringList& columns)
{
    auto* lv = new ListView(parent);
    lv->setObjectName(name);
    lv->setHeaderLabels(columns);
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setSortingEnabled(false);
    lv->setSortCaseSensitivity(Qt::CaseInsensitive);
    return lv;
}

// A sunken line, vertical or horizontal, placed in twips like the other controls.
QFrame* makeLine(QWidget* parent, const QString& name, bool vertical, int l, int t, int w, int h)
{
    auto* f = new QFrame(parent);
    f->setObjectName(name);
    f->setFrameShape(vertical ? QFrame::VLine : QFrame::HLine);
    f->setFrameShadow(QFrame::Sunken);
    placeTwips(f, l, t, w, h);
    return f;
}
} // namespace

// The outer size 4740 x 6360 twips is given in pixels at 15 twips each, which makes 316 x 424.
frmPlay::frmPlay()
    : FeatureForm({QStringLiteral("frmPlay"), QStringLiteral("The MP3 Player"), Feature::Player,
                   QStringLiteral("Close MP3 Player"), 1, 4740 / 15, 6360 / 15})
{
    // Draws from the global generator, returning a value in [0, 1).
    random = [] { return QRandomGenerator::global()->generateDouble(); };
    Mp3Play1 = new Mp3Play(this);
    // The player lays its controls out on the window itself, in twips.
    body->hide();
    // Only plain QFrame children present now are hidden. This runs before buildPlayer, so the
    // Picture1 and Picture2 frames made there stay visible, and QFrame subclasses are left alone.
    for (QFrame* f : findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly))
        if (f->metaObject() == &QFrame::staticMetaObject)
            f->hide();
    buildPlayer();
    buildPane();
    buildChrome();
    setSizeTw(4740, 6360);

    // These connections are made before the silent-output lambda below, so Qt runs
    // Mp3Play1_ThreadEnded first and the lambda sees whether that handler started another song.
    connect(Mp3Play1, &Mp3Play::ThreadEnded, this, &frmPlay::Mp3Play1_ThreadEnded);
    connect(Mp3Play1, &Mp3Play::ActFrame, this, &frmPlay::Mp3Play1_ActFrame);
    connect(Mp3Play1, &Mp3Play::SilentOutput, this, &frmPlay::Mp3Play1_SilentOutput);
    // Once the play list has stopped (nothing plays after the song that ended), no song plays silently.
    connect(Mp3Play1, &Mp3Play::ThreadEnded, this, [this] {
        if (!Mp3Play1->IsRunning())
            Mp3Play1_SilentOutput(false);
    });
    // Installed after every build step, because the filter is set only on children that exist at
    // this point.
    installKeyPreview(this);
}

void frmPlay::buildPlayer()
{
    // pic is a reference to the member pointer, so the loop below fills picPrev through picStop
    // directly.
    struct Transport {
        PictureBox*& pic;
        const char* name;
        const char* kind;
        const char* tip;
        int left;
    };
    // The pictures stand 480 twips apart, each 450 wide, along the row at 1245.
    const Transport transport[] = {{picPrev, "picPrev", "prev", "Previous Song", 120},
                                   {picNext, "picNext", "next", "Next Song", 600},
                                   {picPlay, "picPlay", "play", "Play", 1080},
                                   {picPause, "picPause", "pause", "Pause", 1560},
                                   {picStop, "picStop", "stop", "Stop", 2040}};
    for (const Transport& t : transport) {
        t.pic = new PictureBox(this);
        t.pic->setObjectName(QString::fromLatin1(t.name));
        t.pic->setPicture(transportPicture(QString::fromLatin1(t.kind), kDesignGlyph));
        t.pic->setToolTip(QString::fromLatin1(t.tip));
        t.pic->setCursor(Qt::PointingHandCursor);
        placeTwips(t.pic, t.left, 1245, 450, 300);
    }
    // Pressed look of the four command buttons; the pause button's border is the pause state.
    for (PictureBox* p : {picPlay, picStop, picPrev, picNext}) {
        connect(p, &PictureBox::mouseDown, this, [p] { p->setBorderStyle(1); });
        connect(p, &PictureBox::mouseUp, this, [p] { p->setBorderStyle(0); });
    }
    connect(picPlay, &PictureBox::clicked, this, &frmPlay::picPlay_Click);
    connect(picStop, &PictureBox::clicked, this, &frmPlay::picStop_Click);
    connect(picPause, &PictureBox::clicked, this, &frmPlay::picPause_Click);
    connect(picNext, &PictureBox::clicked, this, &frmPlay::picNext_Click);
    connect(picPrev, &PictureBox::clicked, this, &frmPlay::picPrev_Click);

    // Volume runs from 0 to 100 and starts at full.
    Label20 = makeLabel(this, QStringLiteral("Label20"), QStringLiteral("Vol"), 2565, 1290, 330, 210);
    Slider1 = new QSlider(Qt::Horizontal, this);
    Slider1->setObjectName(QStringLiteral("Slider1"));
    Slider1->setRange(0, 100);
    Slider1->setValue(100);
    Slider1->setPageStep(10);
    Slider1->setToolTip(QStringLiteral("Volume"));
    // Tracking makes the slider send mouse moves while no button is held; eventFilter turns each
    // one into Slider1_Click.
    Slider1->setMouseTracking(true);
    placeTwips(Slider1, 2895, 1260, 900, 285);
    // A value change, a press and a release all send the volume through the same handler.
    connect(Slider1, &QSlider::valueChanged, this, &frmPlay::Slider1_Click);
    connect(Slider1, &QSlider::sliderPressed, this, &frmPlay::Slider1_Click);
    connect(Slider1, &QSlider::sliderReleased, this, &frmPlay::Slider1_Click);

    picPic = new PictureBox(this);
    picPic->setObjectName(QStringLiteral("picPic"));
    picPic->setPicture(transportPicture(QStringLiteral("pic"), kDesignGlyph));
    picPic->setToolTip(QStringLiteral("Display CD Covers"));
    placeTwips(picPic, 3840, 1245, 330, 285);
    picUpDown = new PictureBox(this);
    picUpDown->setObjectName(QStringLiteral("picUpDown"));
    picUpDown->setPicture(transportPicture(QStringLiteral("updown"), kDesignGlyph));
    picUpDown->setToolTip(QStringLiteral("Miniaturize/Expand MP3 Player"));
    placeTwips(picUpDown, 4215, 1245, 330, 285);
    // Unlike the transport pictures, these border changes run through a Trap named after the
    // picture, for example "picPic_MouseDown".
    for (PictureBox* p : {picPic, picUpDown}) {
        p->setCursor(Qt::PointingHandCursor);
        const QString name = p->objectName();
        connect(p, &PictureBox::mouseDown, this, [p, name] {
            Trap trap(kModule, name + QStringLiteral("_MouseDown"));
            trap([p] { p->setBorderStyle(1); });
        });
        connect(p, &PictureBox::mouseUp, this, [p, name] {
            Trap trap(kModule, name + QStringLiteral("_MouseUp"));
            trap([p] { p->setBorderStyle(0); });
        });
    }
    connect(picPic, &PictureBox::clicked, this, &frmPlay::picPic_Click);
    connect(picUpDown, &PictureBox::clicked, this, &frmPlay::picUpDown_Click);

    // Read-only and never focused, so keys typed on the window are never caught by it.
    Text3 = new TextBox(this);
    Text3->setObjectName(QStringLiteral("Text3"));
    Text3->setReadOnly(true);
    Text3->setFocusPolicy(Qt::NoFocus);
    placeTwips(Text3, 100, 1590, 4420, 285);

    // Hidden; only its textChanged signal is used, driving Text2_Change.
    Text2 = new TextBox(this);
    Text2->setObjectName(QStringLiteral("Text2"));
    Text2->hide();
    connect(Text2, &QLineEdit::textChanged, this, &frmPlay::Text2_Change);

    // With the list's header hidden, these labels act as its column captions, and LineUpCaptions
    // places them over the columns.
    Label11 = makeLabel(this, QStringLiteral("Label11"), QStringLiteral("Title"), 130, 1905, 1700, 210);
    Label12 = makeLabel(this, QStringLiteral("Label12"), QStringLiteral("Artist"), 1920, 1905, 1250, 210);
    Label13 = makeLabel(this, QStringLiteral("Label13"), QStringLiteral("Length"), 3210, 1905, 700, 210);
    Label26 = makeLabel(this, QStringLiteral("Label26"), QStringLiteral("No."), 4050, 1905, 450, 210);
    for (Label* l : {Label11, Label12, Label13, Label26})
        l->setFontBold(true);

    // Column 3 holds the row number that renumber writes.
    ListView1 = makeList(this, QStringLiteral("ListView1"),
                         {QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Length"),
                          QStringLiteral("No.")});
    ListView1->setHeaderHidden(true);
    ListView1->setToolTip(QStringLiteral("Click A Song To Play It Next"));
    placeTwips(ListView1, 100, 2130, 4420, kPlayListHeightTw);
    {
        // The number column holds four digits and the length column its caption, with room
        // kept for the scroll bar, so a long play list cuts no number; the title takes the rest.
        const int margins = 2 * ListTextMargin(ListView1) + 2;
        const QFontMetrics rows(ListView1->font()), captions(Label26->font());
        const int number = std::max(rows.horizontalAdvance(QStringLiteral("9999")),
                                    captions.horizontalAdvance(Label26->text())) + margins;
        const int length = std::max(rows.horizontalAdvance(QStringLiteral("999:59")),
                                    captions.horizontalAdvance(Label13->text())) + margins;
        const int artist = 86;
        const int inner = ListView1->contentsRect().width() -
                          ListView1->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ListView1);
        // The title column is never narrower than 40 pixels, even when the fixed columns take up
        // all the room.
        ListView1->setColumnWidth(0, std::max(40, inner - artist - length - number));
        ListView1->setColumnWidth(1, artist);
        ListView1->setColumnWidth(2, length);
        ListView1->setColumnWidth(3, number);
    }
    LineUpCaptions(ListView1, {Label11, Label12, Label13, Label26});
    connect(ListView1, &ListView::itemClicked, this, [this] { ListView1_Click(); });
    // Starts under the play list with no height; showSoundNote gives it its wrapped height and
    // shrinks the list to match.
    lblNoSound = makeLabel(this, QStringLiteral("lblNoSound"), NoSoundOutputText(), 100, 2130 + kPlayListHeightTw, 4420, 0);
    lblNoSound->setWordWrap(true);
    lblNoSound->setFontBold(true);
    lblNoSound->hide();

    // A hidden three-column list.
    ListView5 = makeList(this, QStringLiteral("ListView5"),
                         {QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Length")});
    ListView5->hide();

    Label2 = makeLabel(this, QStringLiteral("Label2"), QStringLiteral("Total Time"), 100, 4575, 4420, 210);

    // The box has no caption of its own; Label19 beside it serves as its caption.
    Check1 = new CheckBox(this);
    Check1->setObjectName(QStringLiteral("Check1"));
    placeTwips(Check1, 100, 4830, 255, 255);
    Label19 = makeLabel(this, QStringLiteral("Label19"), QStringLiteral("Shuffle Play"), 360, 4845, 1080, 210);
    connect(Check1, &QCheckBox::toggled, this, &frmPlay::Check1_Click);
    // Each box's caption is a label of its own: its buddy tells the focus mark to ring both.
    Label19->setBuddy(Check1);
    // Clicking a caption toggles its box just as a click on the box would.
    connect(Label19, &Label::clicked, Check1, &QCheckBox::toggle);
    Check2 = new CheckBox(this);
    Check2->setObjectName(QStringLiteral("Check2"));
    placeTwips(Check2, 1500, 4830, 255, 255);
    Label18 = makeLabel(this, QStringLiteral("Label18"), QStringLiteral("No Duplicates"), 1760, 4845, 1230, 210);
    Label18->setBuddy(Check2);
    connect(Label18, &Label::clicked, Check2, &QCheckBox::toggle);

    sscmdClear = makeButton(this, QStringLiteral("sscmdClear"), QStringLiteral("Clear"),
                            QStringLiteral("Remove All Songs In Player"), 3000, 4800, 720, 330);
    sscmdRemove = makeButton(this, QStringLiteral("sscmdRemove"), QStringLiteral("Remove"),
                             QStringLiteral("Remove A Selected Song From Player"), 3750, 4800, 780, 330);
    condense({Label19, Label18, sscmdClear, sscmdRemove});
    // Between the skin's two button sizes: they ask for the small button's picture.
    setTag(sscmdClear, QStringLiteral("skin"));
    setTag(sscmdRemove, QStringLiteral("skin"));
    connect(sscmdClear, &QPushButton::clicked, this, &frmPlay::sscmdClear_Click);
    connect(sscmdRemove, &QPushButton::clicked, this, &frmPlay::sscmdRemove_Click);

    // The label and the two buttons inside are placed in Picture1's own twips, not the window's.
    Picture1 = new QFrame(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    placeTwips(Picture1, 60, 5220, 2460, 690);
    Label1 = makeLabel(Picture1, QStringLiteral("Label1"), QStringLiteral("Load MP3 Player From"), 60, 15, 2340, 210);
    Label1->setToolTip(QStringLiteral("Load The Player From Individual MP3 Files Or From PlayLists"));
    Label1->setAlignment(Qt::AlignHCenter);
    sscmdMP3 = makeButton(Picture1, QStringLiteral("sscmdMP3"), QStringLiteral("MP3 Files"),
                          QStringLiteral("Show MP3 Songs Music Folder At Window Right"), 60, 255, 1140, 360);
    sscmdPlayLists = makeButton(Picture1, QStringLiteral("sscmdPlayLists"), QStringLiteral("Play Lists"),
                                QStringLiteral("Show PlayLists In Current Music Folder At Window Right"), 1260, 255,
                                1140, 360);
    connect(sscmdMP3, &QPushButton::clicked, this, &frmPlay::sscmdMP3_Click);
    connect(sscmdPlayLists, &QPushButton::clicked, this, &frmPlay::sscmdPlayLists_Click);

    Picture2 = new QFrame(this);
    Picture2->setObjectName(QStringLiteral("Picture2"));
    Picture2->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    placeTwips(Picture2, 2565, 5220, 2010, 690);
    Label24 = makeLabel(Picture2, QStringLiteral("Label24"), QStringLiteral("Change Music Folder"), 45, 15, 1920, 210);
    Label24->setAlignment(Qt::AlignHCenter);
    SSCommand1 = makeButton(Picture2, QStringLiteral("SSCommand1"), QStringLiteral("Change Folder"),
                            QStringLiteral("Select A New Music Folder/Program Settings"), 60, 255, 1890, 360);
    connect(SSCommand1, &QPushButton::clicked, this, &frmPlay::SSCommand1_Click);

    // Line4 at 4620 twips marks the right edge of the player; the pane built in buildPane lies
    // past it.
    Line1 = makeLine(this, QStringLiteral("Line1"), false, 0, 1185, 4620, 30);
    Line2 = makeLine(this, QStringLiteral("Line2"), false, 0, 5145, 4620, 30);
    Line3 = makeLine(this, QStringLiteral("Line3"), false, 0, 210, 4620, 30);
    Line4 = makeLine(this, QStringLiteral("Line4"), true, 4620, 210, 30, 5745);

    imgCover = new QLabel(this);
    imgCover->setObjectName(QStringLiteral("imgCover"));
    imgCover->setScaledContents(true);
    imgCover->setFrameStyle(QFrame::Box | QFrame::Plain);
    // Starts hidden and placed above the window's top edge.
    placeTwips(imgCover, 45, -3000, 4425, 4425);
    imgCover->hide();
}

void frmPlay::buildPane()
{
    // The pane starts at 4680 twips (312 pixels), while setSizeTw(4740, ...) leaves a client width
    // of 308 pixels, so the pane stays outside the window until it is widened. Label8 spans the
    // whole row, and Label9 and Label10 are raised so they sit on top of it.
    Label8 = makeLabel(this, QStringLiteral("Label8"), QStringLiteral("Title "), 4680, 240, 4440, 210);
    Label9 = makeLabel(this, QStringLiteral("Label9"), QStringLiteral("Artist"), 6945, 240, 705, 210);
    Label10 = makeLabel(this, QStringLiteral("Label10"), QStringLiteral("Length"), 8115, 240, 705, 210);
    Label9->raise();
    Label10->raise();
    condense({Label8, Label9, Label10});
    for (Label* l : {Label8, Label9, Label10}) {
        l->setFontBold(true);
        l->setCursor(Qt::PointingHandCursor);
        l->setToolTip(QStringLiteral("Click To Sort"));
    }
    // Column numbers passed to the sort handler count from 1.
    connect(Label8, &Label::clicked, this, [this] { ListView2_ColumnClick(1); });
    connect(Label9, &Label::clicked, this, [this] { ListView2_ColumnClick(2); });
    connect(Label10, &Label::clicked, this, [this] { ListView2_ColumnClick(3); });

    ListView2 = makeList(this, QStringLiteral("ListView2"),
                         {QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Length")});
    ListView2->setHeaderHidden(true);
    ListView2->setColumnWidth(0, 150);
    ListView2->setColumnWidth(1, 78);
    ListView2->setColumnWidth(2, 50);
    placeTwips(ListView2, 4680, 465, 4440, 3660);
    LineUpCaptions(ListView2, {Label8, Label9, Label10});
    // m_sinceDouble stays invalid until the first double click, so every click before that reaches
    // ListView2_Click.
    connect(ListView2, &ListView::itemClicked, this, [this] {
        // The click that ends a double click is not a second click.
        if (m_sinceDouble.isValid() && m_sinceDouble.elapsed() < QApplication::doubleClickInterval())
            return;
        ListView2_Click();
    });
    connect(ListView2, &ListView::itemDoubleClicked, this, [this] {
        m_sinceDouble.start();
        ListView2_DblClick();
    });

    // ListView3 and ListView4 share the area of ListView2, split into top and bottom. Both start
    // hidden.
    ListView3 = makeList(this, QStringLiteral("ListView3"), {QStringLiteral("PlayList")});
    placeTwips(ListView3, 4680, 465, 4440, 1500);
    connect(ListView3, &ListView::itemClicked, this, [this] { ListView3_Click(); });
    ListView4 = makeList(this, QStringLiteral("ListView4"),
                         {QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Length")});
    ListView4->setColumnWidth(0, 150);
    ListView4->setColumnWidth(1, 78);
    placeTwips(ListView4, 4680, 2025, 4440, 2100);
    connect(ListView4, &ListView::itemClicked, this, [this] { ListView4_Click(); });
    ListView3->hide();
    ListView4->hide();

    // Return in the box runs the same search as the button.
    Text1 = new TextBox(this);
    Text1->setObjectName(QStringLiteral("Text1"));
    Text1->setToolTip(QStringLiteral("Type A Few Letters Of A Song Or Artist"));
    placeTwips(Text1, 4680, 4200, 3300, 315);
    connect(Text1, &QLineEdit::returnPressed, this, &frmPlay::sscmdSearch_Click);
    sscmdSearch = makeButton(this, QStringLiteral("sscmdSearch"), QStringLiteral("Search"),
                             QStringLiteral("Search For Song With A Few Letters"), 8055, 4185, 1065, 345);
    connect(sscmdSearch, &QPushButton::clicked, this, &frmPlay::sscmdSearch_Click);
    Label25 = makeLabel(this, QStringLiteral("Label25"), QStringLiteral("Single Click Song Above To Add To Player On Left"),
                        4680, 4590, 4440, 210);
    // The two Add All buttons share one place; sscmdAddAll starts hidden.
    sscmdMP3AddAll = makeButton(this, QStringLiteral("sscmdMP3AddAll"), QStringLiteral("Add All"),
                                QStringLiteral("Add All Songs To Player"), 4680, 4860, 1065, 345);
    connect(sscmdMP3AddAll, &QPushButton::clicked, this, &frmPlay::sscmdMP3AddAll_Click);
    sscmdAddAll = makeButton(this, QStringLiteral("sscmdAddAll"), QStringLiteral("Add All"),
                             QStringLiteral("Add All Songs To Player"), 4680, 4860, 1065, 345);
    sscmdAddAll->hide();
    connect(sscmdAddAll, &QPushButton::clicked, this, &frmPlay::sscmdAddAll_Click);
    Label32 = makeLabel(this, QStringLiteral("Label32"), QStringLiteral("Click To Add All Above Songs To Player"),
                        5820, 4920, 3300, 210);
    // The last hint is not kept in a member; it is touched only here.
    auto* hint = makeLabel(this, QStringLiteral("Label31"), QStringLiteral("Double Click Song To Add All Songs By That Artist To Player"),
                           4680, 5280, 4440, 210);
    // The hints are in a smaller type.
    for (Label* l : {Label25, Label32, hint}) {
        QFont f = l->font();
        f.setPointSizeF(7.5);
        l->setFont(f);
    }
    sscmdDone = makeButton(this, QStringLiteral("sscmdDone"), QStringLiteral("OK"), QStringLiteral("Close Window Right"),
                           8055, 5535, 1065, 345);
    connect(sscmdDone, &QPushButton::clicked, this, &frmPlay::sscmdDone_Click);
}

void frmPlay::skinForeColourChanged(const QColor& fore)
{
    // Redraws all seven pictures in the skin's label colour. The null check covers a call made
    // before buildPlayer has created them.
    const std::pair<PictureBox*, const char*> pictures[] = {{picPrev, "prev"}, {picNext, "next"},
                                                            {picPlay, "play"}, {picPause, "pause"},
                                                            {picStop, "stop"}, {picPic, "pic"},
                                                            {picUpDown, "updown"}};
    for (const auto& [pic, kind] : pictures)
        if (pic)
            pic->setPicture(transportPicture(QString::fromLatin1(kind), fore));
}

// The example values 4740 x 6360 give (4740 - 120) / 15 = 308 by (6360 - 405) / 15 = 397 pixels.
// The size is fixed, so the window cannot be resized by hand.
void frmPlay::setSizeTw(int widthTwips, int heightTwips)
{
    // The sizes are outer sizes: the client area is what is left inside the frame and caption.
    m_wTw = widthTwips;
    m_hTw = heightTwips;
    setFixedSize(qRound((widthTwips - kFrameTw) / 15.0), qRound((heightTwips - kCaptionTw) / 15.0));
}

// Each step goes through the trap on its own, in this order. The size is set again after the skin
// is applied, and the window is centred only after that, so it is centred at its final size.
void frmPlay::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] { LoadRecentList(); });
    // left(size - 1) drops the folder's last character, its trailing separator, for display.
    trap([this] { Label28->setText(QStringLiteral("Current Music Folder=") + MusicFolder.left(MusicFolder.size() - 1)); });
    trap([this] { putskin(this); });
    trap([this] { setSizeTw(4740, 6360); });
    trap([this] { centreOnScreen(); });
}

void frmPlay::Mp3Stop() { Mp3Play1->Stop(); }

// Also clears the pause picture's border, since that border shows the pause state.
void frmPlay::stopForCd()
{
    Mp3Play1->Stop();
    picPause->setBorderStyle(0);
}
void frmPlay::Mp3Close() { Mp3Play1->Close(); }

// cancel is never set, so closing always goes ahead.
void frmPlay::Form_Unload(int& cancel)
{
    (void)cancel;
    Trap trap(kModule, QStringLiteral("Form_Unload"));
    if (PlayerStarted == 1) {
        // The flag is set before the stop, so it already reads 1 while the player stops. Stop and
        // close then run again below whether or not the player had started.
        StoppedOnPurpose = 1;
        trap([this] { Mp3Stop(); });
        trap([this] { Mp3Close(); });
        trap([this] { picPause->setBorderStyle(0); });
    }
    trap([this] { Mp3Stop(); });
    trap([this] { Mp3Close(); });
    trap([this] { SaveRecentList(); });
    // ClosingRule runs last, after the recent list is saved.
    trap([] { ClosingRule(); });
}

// ---- keyboard: the window sees every key before its controls ----

void frmPlay::installKeyPreview(QWidget* w)
{
    // Menus are left out, so their keys stay with them.
    w->installEventFilter(this);
    for (QWidget* c : w->findChildren<QWidget*>())
        if (!qobject_cast<QMenu*>(c) && !c->inherits("QMenu"))
            c->installEventFilter(this);
}

void frmPlay::showSoundNote()
{
    // The note shows only when output is silent and the play list is visible. Example: a list of
    // 160 pixels with a 30-pixel note becomes 130 pixels, and the note sits at y + 130.
    const bool on = m_silent && ListView1->isVisibleTo(this);
    const int noteHeight = on ? lblNoSound->heightForWidth(ListView1->width()) : 0;
    placeTwips(ListView1, leftTwips(ListView1), topTwips(ListView1), widthTwips(ListView1), kPlayListHeightTw);
    ListView1->resize(ListView1->width(), ListView1->height() - noteHeight);
    lblNoSound->setGeometry(ListView1->x(), ListView1->y() + ListView1->height(), ListView1->width(), noteHeight);
    lblNoSound->setVisible(on);
}

// The filter sits on the window and on each child. An untaken key bubbles from a child up to the
// window, and keyPressEvent sends it back through here.
bool frmPlay::eventFilter(QObject* watched, QEvent* e)
{
    // The no-sound line shows and hides with the play list (the player's layouts).
    if (watched == ListView1 && (e->type() == QEvent::ShowToParent || e->type() == QEvent::HideToParent))
        showSoundNote();
    // Moving over the volume slider sends the volume, as its other events do.
    if (watched == Slider1 && e->type() == QEvent::MouseMove)
        Slider1_Click();
    if (e->type() != QEvent::KeyPress)
        return FeatureForm::eventFilter(watched, e);
    auto* ke = static_cast<QKeyEvent*>(e);
    // Keys typed into the search box stay with it, including when they bubble up to the window
    // while the box has focus.
    if (watched == Text1 || (watched == this && focusWidget() == Text1))
        return false;
    // Up and Down do not move the play list's selection.
    if (watched == ListView1 || watched == ListView1->viewport()) {
        Trap trap(kModule, QStringLiteral("ListView1_KeyDown"));
        if (ke->key() == Qt::Key_Up || ke->key() == Qt::Key_Down)
            return true;
    }
    const QString text = ke->text();
    // Only a single printable character pressed without Ctrl or Alt becomes a shortcut; any such
    // key is then consumed, whether or not it means anything.
    if (text.size() != 1 || !text.at(0).isPrint() || (ke->modifiers() & (Qt::ControlModifier | Qt::AltModifier)))
        return false;
    Form_KeyPress(text.at(0).unicode());
    return true;
}

// A key that reaches the window itself gets the same treatment as one caught on a child.
void frmPlay::keyPressEvent(QKeyEvent* e)
{
    if (eventFilter(this, e))
        return;
    FeatureForm::keyPressEvent(e);
}

// Digits are collected in JumpDigits. '+' or '=' jumps to that row and then clears them, and '-'
// clears them without jumping. For example, '1', '2', '+' selects row 12 and plays it next if the
// list has at least 12 rows; otherwise nothing happens and the digits are dropped.
void frmPlay::Form_KeyPress(int key)
{
    Trap trap(kModule, QStringLiteral("Form_KeyPress"));
    if (key == 'p' || key == 'P')
        trap([this] { picPlay_Click(); });
    if (key == '.')
        trap([this] { picNext_Click(); });
    if (key == ',')
        trap([this] { picPrev_Click(); });
    if (key == 's' || key == 'S')
        trap([this] { picStop_Click(); });
    if (key == 'u' || key == 'U')
        trap([this] { picPause_Click(); });
    if (key >= '0' && key <= '9')
        JumpDigits += QChar(key);
    if (key == '+' || key == '=') {
        trap([this] {
            if (JumpDigits.isEmpty())
                return;
            const double m = JumpDigits.toDouble();
            // A number of 0 or one past the last row is ignored here, so row never throws.
            if (m > 0 && m <= ListView1->topLevelItemCount()) {
                selectRow(ListView1, static_cast<int>(m));
                ListView1_Click();
            }
        });
        JumpDigits.clear();
    }
    if (key == '-')
        JumpDigits.clear();
}

// ---- list helpers ----

int frmPlay::selectedIndex(const ListView* lv)
{
    // Counts from 1, so 0 means no row is selected.
    const ListItem* it = selectedRow(lv);
    return it ? lv->indexOfTopLevelItem(it) + 1 : 0;
}

void frmPlay::selectRow(ListView* lv, int index)
{
    // row throws on a bad index before the current selection is touched.
    ListItem* it = row(lv, index);
    lv->clearSelection();
    lv->setCurrentItem(it);
    it->setSelected(true);
}

void frmPlay::appendSong(const QString& title, const QString& artist, const QString& length)
{
    // The number column stays empty until renumber runs.
    ListView1->addTopLevelItem(new RowItem({title, artist, length, QString()}));
}

void frmPlay::renumber()
{
    // Rewrites every row's number from 1 up, to be run after rows are added, removed or moved.
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k)
        ListView1->topLevelItem(k)->setText(3, QString::number(k + 1));
}

void frmPlay::showTotal() { Label2->setText(QStringLiteral("Total Play Time = ") + fncGetPlayTime(*ListView1)); }

// A row matches only when both title and artist equal the given ones, ignoring case. Every row is
// checked in turn.
bool frmPlay::inPlayList(const QString& title, const QString& artist) const
{
    for (int k = 0; k < ListView1->topLevelItemCount(); ++k) {
        const ListItem* it = ListView1->topLevelItem(k);
        if (sameText(it->text(0), title) && sameText(it->text(1), artist))
            return true;
    }
    return false;
}
