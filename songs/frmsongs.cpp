/*
 * The playlists window: ListView2 lists the music folder's MP3s, ListView3 the playlists and
 * ListView1 the songs of one playlist. Form_Load lists the folder once and feeds both loaders. New
 * and Edit set NewPlaylistFlag or EditPlaylistFlag, which gate adding songs by click and removing
 * them by double click; Save or Cancel return to idle. Saving writes the global Playlists and
 * SongLibrary catalogues and a marker file per playlist; deleting removes records, marker files
 * and song files. Song and cover editing open frmEdit and frmPlayListPic, and a move job gathers
 * MP3 files, then reloads this window.
 */
#include "songs/frmsongs.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QVBoxLayout>
#include <array>

#include "controls/mp3play.h"
#include "core/busylisting.h"
#include "core/driveinfo.h"
#include "platform/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/mp3listing.h"
#include "core/musicfolder.h"
#include "core/mp3tags.h"
#include "core/playlistname.h"
#include "core/skin.h"
#include "jobs/musicmovejob.h"
#include "platform/files.h"
#include "platform/prompt.h"
#include "shell/frmmovestatus.h"
#include "shell/listsearch.h"
#include "shell/windowchrome.h"
#include "songs/filelist.h"
#include "songs/frmedit.h"
#include "songs/frmplaylistpic.h"
#include "platform/pathbytes.h"

namespace {
const QString kModule = QStringLiteral("frmSongs");
// loadPlaylists leaves a playlist of this name out of ListView3.
const QString kRecentListName = QStringLiteral("*%#Recent List#%*");

// Case-insensitive equality for titles, artists and playlist names.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The catalogues as the window changes them; start-up creates them, a window opened
// without them works on empty ones.
colMp3& songLibrary()
{
    if (!SongLibrary) {
        SongLibrary = std::make_unique<colMp3>();
        SongLibrary->setFileName(QStringLiteral("MP3.mpd"));
    }
    return *SongLibrary;
}
colPlaylist& playlists()
{
    if (!Playlists) {
        Playlists = std::make_unique<colPlaylist>();
        Playlists->setFileName(QStringLiteral("playlist.mpd"));
    }
    return *Playlists;
}

// Adds to the library the playlist's songs (rows of title, artist, length, CD title and
// category) that it does not hold yet, without a cover; given a cover, the songs it already
// holds take it. Then saves the library.
void addPlaylistSongs(const std::vector<QStringList>& rows, const std::optional<QString>& cover)
{
    colMp3& lib = songLibrary();
    for (const QStringList& r : rows) {
        bool held = false;
        for (const auto& s : lib)
            if (same(s->MP3Title(), r[0]) && same(s->artist(), r[1])) {
                if (cover)
                    s->setCover(*cover);
                held = true;
                break;
            }
        if (!held)
            lib.Add(r[0], r[1], r[2], r[3], r[4], QString(), QString());
    }
    lib.SaveFile();
}

// The song file of a title in the music folder, found ignoring letter case; empty when missing.
QString songFile(const QString& title)
{
    // With no music folder there is nothing to look in; the empty result is what callers treat as
    // a missing file.
    if (MusicFolder.isEmpty())
        return {};
    const QString p = findIgnoringCase(MusicFolder, title + QStringLiteral(".mp3"));
    return PathIsFile(p) ? p : QString();
}

// Returns the new row so callers can scroll to it.
ListItem* addRow(ListView* lv, const QStringList& texts)
{
    auto* it = new ListItem(texts);
    lv->addTopLevelItem(it);
    return it;
}

// Files of a folder in name order, as the folder's file list shows them.
QStringList folderFiles(const QString& folder)
{
    if (folder.isEmpty())
        return {};
    return FileNamesByName(folder);
}

// True when CheckDriveType gives 3 for MusicFolder; it decides which marker kind and which folder
// SSSave and loadPlaylists use, and it blocks song deletion.
bool isCdRomMusicFolder() { return CheckDriveType(MusicFolder).toInt() == 3; }

void removePlaylistEntries(colPlaylist& store, const QString& name)
{
    // Indices run from 1 to Count; i stays put after a Remove so the entry that moves into place i
    // is checked next. E.g. entries A, A, B with name A: Remove(1) twice, then B is kept at 1 and
    // i becomes 2.
    int i = 1;
    while (i <= store.Count()) {
        if (same(store.Item(i)->PlaylistName(), name))
            store.Remove(i);
        else
            ++i;
    }
}

// A captioned control of the window: its design name, caption and optional tooltip.
template <class Control>
Control* captioned(QWidget* parent, const QString& name, const QString& caption, const QString& tip = {})
{
    // Control needs a (caption, parent) constructor; the tooltip is set only when one is given.
    auto* c = new Control(caption, parent);
    c->setObjectName(name);
    if (!tip.isEmpty())
        c->setToolTip(tip);
    return c;
}
SSCommand* button(QWidget* parent, const QString& name, const QString& caption, const QString& tip = {})
{
    return captioned<SSCommand>(parent, name, caption, tip);
}
Label* label(QWidget* parent, const QString& name, const QString& caption, const QString& tip = {})
{
    return captioned<Label>(parent, name, caption, tip);
}

ListView* listView(QWidget* parent, const QString& name, const QStringList& headers)
{
    auto* lv = new ListView(parent);
    lv->setObjectName(name);
    lv->setHeaderLabels(headers);
    // Single selection and no in-place editing: rows change only through the window's handlers.
    lv->setSelectionMode(QAbstractItemView::SingleSelection);
    lv->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return lv;
}
} // namespace

// Always five texts, empty ones for a null item or a missing column, so callers may index 0 to 4.
QStringList frmSongs::RowTexts(const ListItem* item)
{
    QStringList t;
    for (int c = 0; c < 5; ++c)
        t << (item ? item->text(c) : QString());
    return t;
}

frmSongs::frmSongs()
    : FeatureForm({QStringLiteral("frmSongs"), QStringLiteral("PlayLists"), Feature::PlayLists,
                   QStringLiteral("Close PlayLists"), 1, 860, 640})
{
    Mp3Play1 = new Mp3Play(this);
    lstDirs = new QListWidget(this);
    lstDirs->setObjectName(QStringLiteral("lstDirs"));
    lstDirs->hide();

    auto* v = new QVBoxLayout(body);
    v->setContentsMargins(0, 4, 0, 0);
    v->setSpacing(4);

    // Music folder line, folder and move buttons.
    auto* rowA = new QHBoxLayout;
    Label28 = label(body, QStringLiteral("Label28"), QString());
    Label28->setMinimumWidth(200);
    // The Ignored horizontal policy lets a long folder path be cut short instead of widening the
    // row; Label28_MouseMove puts the full text in a tooltip.
    Label28->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    SSCommand1 = button(body, QStringLiteral("SSCommand1"), QStringLiteral("Change Folder"),
                        QStringLiteral("Select A New Music Folder/Program Settings"));
    sscmdMoveFiles = button(body, QStringLiteral("sscmdMoveFiles"), QStringLiteral("Move MP3s"),
                            QStringLiteral("Move all MP3 Files to the My Music Folders"));
    rowA->addWidget(Label28, 1);
    rowA->addWidget(SSCommand1);
    rowA->addWidget(sscmdMoveFiles);
    v->addLayout(rowA);

    // Hint and search.
    auto* rowB = new QHBoxLayout;
    Label6 = label(body, QStringLiteral("lblSongsShown"), QStringLiteral("Songs In Music Folder Are Shown Below"));
    text1 = new TextBox(body);
    text1->setObjectName(QStringLiteral("text1"));
    text1->setFixedWidth(180);
    SSSearch = button(body, QStringLiteral("SSSearch"), QStringLiteral("Search"),
                      QStringLiteral("Find Song Using A Few Letters"));
    rowB->addWidget(Label6, 1);
    rowB->addWidget(text1);
    rowB->addWidget(SSSearch);
    v->addLayout(rowB);

    // Sort labels above the song list.
    lblTitle = label(body, QStringLiteral("lblTitle"), QStringLiteral("Song Title"));
    lblArtist = label(body, QStringLiteral("lblArtist"), QStringLiteral("Artist"));
    lblLength = label(body, QStringLiteral("lblLength"), QStringLiteral("Length"));
    lblCDTitle = label(body, QStringLiteral("lblCDTitle"), QStringLiteral("CD Title"));
    lblCategory = label(body, QStringLiteral("lblCategory"), QStringLiteral("Category"));
    for (Label* l : {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory}) {
        l->setCursor(Qt::PointingHandCursor);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    // Each label stands over its column of the song list, on a row of their own.
    auto* rowC = new QWidget(body);
    // Widths of the first four song columns; the fifth keeps its default width.
    const int widths[] = {250, 190, 70, 190};
    for (Label* l : {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory}) {
        // rowC has no layout of its own; the labels only take their height here, and the row is
        // fixed to one caption's height.
        l->setParent(rowC);
        l->resize(l->width(), l->sizeHint().height());
    }
    rowC->setFixedHeight(lblTitle->sizeHint().height());
    v->addWidget(rowC);

    ListView2 = listView(body, QStringLiteral("ListView2"),
                         {QStringLiteral("Song"), QStringLiteral("Artist"), QStringLiteral("Length"),
                          QStringLiteral("CD Title"), QStringLiteral("Category")});
    for (int c = 0; c < 4; ++c)
        ListView2->setColumnWidth(c, widths[c]);
    ListView2->header()->setSectionsClickable(true);
    // The captions above the list are its column headings; its own would show them twice.
    ListView2->header()->hide();
    v->addWidget(ListView2, 3);
    LineUpCaptions(ListView2, {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory});

    // Song commands.
    auto* rowD = new QHBoxLayout;
    Label2 = label(body, QStringLiteral("Label2"),
                   QStringLiteral("Click A Song To Add It To The PlayList (First Click \"New\" Or \"Edit\" Above)"),
                   QStringLiteral("Click A Song Above To Add It To A New Or Existing PlayList Then Click \"Save\" "
                                  "(First Click \"New\" Or \"Edit\")"));
    SSEditMP3 = button(body, QStringLiteral("SSEditMP3"), QStringLiteral("Edit Song Info"));
    SSDeleteMP3 = button(body, QStringLiteral("SSDeleteMP3"), QStringLiteral("Delete Song"),
                         QStringLiteral("Pemanently Delete The Song File From Your Computer"));
    rowD->addWidget(Label2, 1);
    rowD->addWidget(SSEditMP3);
    rowD->addWidget(SSDeleteMP3);
    v->addLayout(rowD);

    // Playlists, playlist commands and the playlist's songs.
    auto* rowE = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    Label17 = label(body, QStringLiteral("Label17"), QStringLiteral("Click On PlayList To Display Songs"),
                    QStringLiteral("Clicking The Existing PlayList Above Will Display Its Songs To The Right"));
    ListView3 = listView(body, QStringLiteral("ListView3"), {QStringLiteral("PlayList")});
    Label17->setWordWrap(true);
    left->addWidget(ListView3, 1);
    left->addWidget(Label17);
    auto* mid = new QVBoxLayout;
    SSAdd = button(body, QStringLiteral("SSAdd"), QStringLiteral("New "),
                   QStringLiteral("To Create A New PlayList Click On \"New\" Then Click On Songs Below To Add Them "
                                  "Then Click \"Save\""));
    SSEdit = button(body, QStringLiteral("SSEdit"), QStringLiteral("Edit "),
                    QStringLiteral("Click On \"Edit\" To Add Or Delete Songs In Existing PlayList "));
    SSSave = button(body, QStringLiteral("SSSave"), QStringLiteral("Save"),
                    QStringLiteral("Save New PlayList Or Save Changes To Existing PlayList"));
    SSCancel = button(body, QStringLiteral("SSCancel"), QStringLiteral("Cancel"),
                      QStringLiteral("Cancel  The Current \"Edit\" Or \"New\" Operation"));
    SSDelete = button(body, QStringLiteral("SSDelete"), QStringLiteral("Delete "),
                      QStringLiteral("Delete Selected PlayList Form Your Computer (Its Song Files Won't Be Deleted)"));
    SSPicEdit = button(body, QStringLiteral("SSPicEdit"), QStringLiteral("Cover"),
                       QStringLiteral("Associate A Picture With All The Songs In The Selected PlayList"));
    for (SSCommand* b : {SSAdd, SSEdit, SSSave, SSCancel, SSDelete, SSPicEdit}) {
        b->setFixedWidth(80);
        mid->addWidget(b);
    }
    mid->addStretch(1);
    auto* right = new QVBoxLayout;
    ListView1 = listView(body, QStringLiteral("ListView1"),
                         {QStringLiteral("Title"), QStringLiteral("Artist"), QStringLiteral("Length"),
                          QStringLiteral("CDTitle"), QStringLiteral("Category")});
    ListView1->setColumnWidth(0, 170);
    ListView1->setColumnWidth(1, 120);
    ListView1->setColumnWidth(2, 55);
    Label12 = label(body, QStringLiteral("lblRemoveHint"),
                    QStringLiteral("Dbl-Click To Remove Selected Song From PlayList (First Click \"Edit\" To Edit An "
                                   "Existing PlayList, Click \"New\" To Create A New One) "),
                    QStringLiteral("Double Click A Song Above To Remove It From The New Or Existing PlayList (First "
                                   "Click \"New\" Or \"Edit\")"));
    Label12->setWordWrap(true);
    Label3 = label(body, QStringLiteral("Label3"), QStringLiteral("Total Play Time = 0:00"));
    right->addWidget(ListView1, 1);
    auto* under = new QHBoxLayout;
    under->addWidget(Label12, 1);
    under->addWidget(Label3);
    right->addLayout(under);
    auto* leftBox = new QWidget(body);
    leftBox->setLayout(left);
    leftBox->setFixedWidth(200);
    left->setContentsMargins(0, 0, 0, 0);
    rowE->addWidget(leftBox);
    rowE->addLayout(mid);
    rowE->addLayout(right, 1);
    v->addLayout(rowE, 2);

    SSCancel->setEnabled(false);
    SSSave->setEnabled(false);

    // The shared chrome under this window's names, with this window's captions and hover texts.
    Label22 = chrome->Label6;
    Label8 = chrome->Label8;
    Label11 = chrome->Label12;
    Label5 = chrome->Label7;
    Label16 = chrome->Label10;
    Label11->setToolTip(QStringLiteral("Change Skins (Appearance)"));
    Label10 = lblQuillory;
    Label13 = lblPlayer;
    Label14 = lblEncoder;
    Label7 = lblConvert;
    Label9 = lblBurner;
    Label15 = lblExit;
    picQuillory->setToolTip(QStringLiteral("Return To The Quillory"));
    Label10->setToolTip(QStringLiteral("Return To The Quillory"));
    chrome->mnuskin->setTitle(QStringLiteral("Change Skins"));
    chrome->mnuAbout->setText(QStringLiteral("About Quillory "));
    // entry may find no such action; each change is made only when it does.
    if (QAction* a = chrome->entry(QStringLiteral("mnuConvert")))
        a->setText(QStringLiteral("Converter"));
    if (QAction* a = chrome->entry(QStringLiteral("mnuClose")))
        a->setObjectName(QStringLiteral("mnuClosePlayLists"));
    if (QAction* a = chrome->entry(QStringLiteral("mnuExit")))
        a->setText(QStringLiteral("Exit"));

    // Events.
    connect(ListView2->header(), &QHeaderView::sectionClicked, this,
            [this](int logical) { ListView2_ColumnClick(logical + 1); });
    using Handler = void (frmSongs::*)();
    // A click on a column's heading sorts by that column (1 to 5), as the list's own header does.
    for (int i = 0; Label* heading : {lblTitle, lblArtist, lblLength, lblCDTitle, lblCategory})
        connect(heading, &Label::clicked, this, [this, column = ++i] { ListView2_ColumnClick(column); });
    // Each button paired with its handler, connected in the loop below.
    const std::initializer_list<std::pair<QPushButton*, Handler>> buttonClicks = {
        {SSSearch, &frmSongs::SSSearch_Click},    {SSAdd, &frmSongs::SSAdd_Click},
        {SSEdit, &frmSongs::SSEdit_Click},        {SSCancel, &frmSongs::SSCancel_Click},
        {SSSave, &frmSongs::SSSave_Click},        {SSDelete, &frmSongs::SSDelete_Click},
        {SSEditMP3, &frmSongs::SSEditMP3_Click},  {SSDeleteMP3, &frmSongs::SSDeleteMP3_Click},
        {SSPicEdit, &frmSongs::SSPicEdit_Click},  {sscmdMoveFiles, &frmSongs::sscmdMoveFiles_Click},
        {SSCommand1, &frmSongs::SSCommand1_Click}};
    for (const auto& [b, handler] : buttonClicks)
        connect(b, &QPushButton::clicked, this, handler);
    // Enter in the search box searches, as the Search button does.
    connect(text1, &QLineEdit::returnPressed, this, &frmSongs::SSSearch_Click);
    // ListView3 and ListView2 act on a single click, ListView1 only on a double click.
    connect(ListView3, &ListView::itemClicked, this, [this] { ListView3_Click(); });
    connect(ListView2, &ListView::itemClicked, this, [this] { ListView2_Click(); });
    connect(ListView1, &ListView::itemDoubleClicked, this, [this] { ListView1_DblClick(); });
    connect(Label28, &Label::mouseMoved, this, [this] { Label28_MouseMove(); });
    connect(Label6, &Label::mouseMoved, this, [this] { Label6_MouseMove(); });
    // Keyboard: Enter or Space acts as a click on a song or playlist, Delete as the double
    // click that removes a song from the playlist being built.
    for (ListView* lv : {ListView1, ListView2, ListView3})
        lv->installEventFilter(this);
}

// Keys handled here return true and go no further; every other event and key goes on to
// FeatureForm's filter.
bool frmSongs::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(e)->key();
        const bool activate = key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space;
        if (watched == ListView2 && activate) {
            ListView2_Click();
            return true;
        }
        if (watched == ListView3 && activate) {
            ListView3_Click();
            return true;
        }
        if (watched == ListView1 && key == Qt::Key_Delete) {
            ListView1_DblClick();
            return true;
        }
    }
    return FeatureForm::eventFilter(watched, e);
}

// ---- Loading ----

void frmSongs::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] {
        // MusicFolder ends in a separator, which left(size - 1) drops; e.g. "/music/" shows as
        // "(Current Music Folder=/music)".
        Label28->setText(QStringLiteral("(Current Music Folder=") + MusicFolder.left(MusicFolder.size() - 1) +
                         QLatin1Char(')'));
    });
    // Placed first, so that the listing's figure stands where the list will show.
    trap([this] { centreOnScreen(); });
    // The music folder is listed once for the songs and the playlist markers.
    const FolderNames musicFiles = MusicFolder.isEmpty() ? FolderNames() : FolderFilesByName(MusicFolder);
    trap([&] { loadSongs(musicFiles); });
    trap([&] { loadPlaylists(musicFiles); });
    trap([this] { putskin(this); });
    trap([this] {
        SSAdd->setEnabled(true);
        SSEdit->setEnabled(true);
        SSDelete->setEnabled(true);
        SSSave->setEnabled(false);
    });
    // Idle state: no playlist is being built, so song clicks add nothing until New or Edit.
    NewPlaylistFlag = 0;
    EditPlaylistFlag = 0;
    // Shows the songs of the playlist that loadPlaylists made current, if there is one.
    trap([this] { ListView3_Click(); });
}

void frmSongs::loadSongs(const FolderNames& files)
{
    if (MusicFolder.isEmpty())
        return;
    // The trap is named Form_Load, the only caller of this method.
    Trap trap(kModule, QStringLiteral("Form_Load"));
    BusyListing busy(ListView2);
    const QList<ListItem*> rows = ListMusicFolderMp3s<ListItem>(
        MusicFolder, files, SongLibrary.get(), busy,
        [&](QStringView, const clsMP3& s) {
            // The first callback builds a row from the catalogue record; if that throws, it
            // returns null.
            ListItem* row = nullptr;
            trap([&] { row = new ListItem({s.MP3Title(), s.artist(), s.Length(), s.CDTitle(), s.Category()}); });
            return row;
        },
        // Not in the catalogue: the file's own tag and play time.
        [&](const QString& file, const Mp3ListFacts& facts) {
            ListItem* row = nullptr;
            trap([&] {
                const Mp3ListEntry e = Mp3ListEntryOf(facts);
                // A file whose tag could not be opened gives no row; a play time of 0 seconds
                // shows as an empty Length rather than 0:00.
                if (e.opened)
                    row = new ListItem({Mp3TitleOf(file).toString(), e.artist,
                                        e.seconds != 0 ? MinutesSeconds(e.seconds) : QString(), e.album, e.genre});
            });
            return row;
        });
    // The rows are added in one call after the listing; the first then becomes current, so Edit
    // Song Info and Delete Song have a target.
    ListView2->addTopLevelItems(rows);
    if (ListView2->topLevelItemCount() > 0)
        ListView2->setCurrentItem(ListView2->topLevelItem(0));
}

void frmSongs::loadPlaylists(const FolderNames& musicFiles)
{
    if (MusicFolder.isEmpty())
        return;
    Trap trap(kModule, QStringLiteral("Form_Load"));
    if (isCdRomMusicFolder()) {
        // On a CD a playlist is offered only when all of its songs are on the disc.
        const Mp3TitlesInFolder songs(MusicFolder);
        // CD markers are read from DefaultMusicFolder, the folder SSSave writes them into when the
        // music folder is on drive type 3.
        for (const QString& file : folderFiles(DefaultMusicFolder)) {
            trap([&] {
                if (!HoldsCdMarker(file))
                    return;
                const QString name = MarkedPlaylist(file);
                if (same(name, kRecentListName))
                    return;
                // A playlist with any entry whose title is not among the folder's MP3 files is
                // left out; with no store loaded, every marked playlist is listed.
                if (Playlists)
                    for (const auto& e : *Playlists)
                        if (same(e->PlaylistName(), name) && !songs.contains(e->MP3Title()))
                            return;
                addRow(ListView3, {name});
            });
        }
    } else {
        for (const QStringView file : musicFiles) {
            trap([&] {
                // Without a loaded store no playlist is listed from markers.
                if (!HoldsListMarker(file) || !Playlists)
                    return;
                const QString marker = MarkedPlaylist(file);
                QString current;
                for (const auto& e : *Playlists) {
                    // current skips repeated names in a run; e.g. entries A, A, B: current becomes
                    // A, the second A is skipped, then B is compared.
                    if (same(e->PlaylistName(), current))
                        continue;
                    current = e->PlaylistName();
                    if (same(marker, current) && current != kRecentListName)
                        addRow(ListView3, {current});
                }
            });
        }
    }
    // The first playlist becomes current, so Form_Load's ListView3_Click shows its songs.
    if (ListView3->topLevelItemCount() > 0)
        ListView3->setCurrentItem(ListView3->topLevelItem(0));
}

void frmSongs::Form_Unload(int&)
{
    Trap trap(kModule, QStringLiteral("Form_Unload"));
    trap([] { ClosingRule(); });
}

// ---- Sorting and search ----

void frmSongs::ListView2_ColumnClick(int header)
{
    Trap trap(kModule, QStringLiteral("ListView2_ColumnClick"));
    trap([&] {
        // Columns arrive numbered from 1; anything outside 1 to 5 throws Subscript, which trap
        // catches.
        const int key = header - 1;
        if (key < 0 || key > 4)
            throw AppError(Err::Subscript, QStringLiteral("Subscript out of range"));
        // Each column keeps its own toggle in ColumnSortFlags: 0 sorts descending, any other value
        // ascending, and ~ flips it after the sort. E.g. 0 sorts descending, then ~0 = -1 sorts
        // ascending next time, then ~(-1) = 0 again.
        const Qt::SortOrder order = ColumnSortFlags[size_t(key)] == 0 ? Qt::DescendingOrder : Qt::AscendingOrder;
        // Sorted mode from now on; the header's own toggle is not used (each column keeps its own).
        ListView2->setSortingEnabled(true);
        ListView2->header()->setSortIndicatorShown(false); // a shown indicator would flip itself on a click
        ListView2->sortByColumn(key, order);
        ColumnSortFlags[size_t(key)] = int16_t(~ColumnSortFlags[size_t(key)]);
    });
}


void frmSongs::SSSearch_Click()
{
    Trap trap(kModule, QStringLiteral("SSSearch_Click"));
    // The search text is matched against the song rows by TitleArtistOrAlbumHolds.
    trap([this] { SearchRows(ListView2, text1->text(), TitleArtistOrAlbumHolds); });
}

// ---- Playlist viewing and building ----

void frmSongs::showTotal() { Label3->setText(QStringLiteral("Total Play Time = ") + fncGetPlayTime(*ListView1)); }

void frmSongs::ListView3_Click()
{
    Trap trap(kModule, QStringLiteral("ListView3_Click"));
    trap([this] {
        const std::optional<QString> chosen = chosenPlaylist();
        if (!chosen)
            return; // no playlist chosen: the list keeps what it shows
        const QString name = *chosen;
        // The list is cleared only once a playlist is chosen; with no store loaded it then stays
        // empty.
        ListView1->clear();
        if (!Playlists)
            return;
        const Mp3TitlesInFolder songs(MusicFolder);
        // Only entries whose song is in the music folder are shown, with title, artist and length;
        // the CD title and category columns stay empty.
        for (const auto& e : *Playlists)
            if (same(e->PlaylistName(), name) && songs.contains(e->MP3Title()))
                addRow(ListView1, {e->MP3Title(), e->artist(), e->Length()});
    });
    trap([this] { showTotal(); });
}

void frmSongs::ListView2_Click()
{
    Trap trap(kModule, QStringLiteral("ListView2_Click"));
    trap([this] {
        // Songs are added only while New or Edit is active; the same song may be added more than
        // once.
        if ((EditPlaylistFlag != 1 && NewPlaylistFlag != 1) || ListView2->topLevelItemCount() == 0)
            return;
        ListItem* sel = ListView2->currentItem();
        if (!sel)
            return;
        // RowTexts copies all five columns, so the playlist row carries CD title and category too.
        ListItem* row = addRow(ListView1, RowTexts(sel));
        ListView1->scrollToItem(row);
        showTotal();
    });
}

void frmSongs::ListView1_DblClick()
{
    Trap trap(kModule, QStringLiteral("ListView1_DblClick"));
    trap([this] {
        if ((NewPlaylistFlag != 1 && EditPlaylistFlag != 1) || ListView1->topLevelItemCount() == 0)
            return;
        // Deleting the item takes it out of ListView1; with no current item, deleting a null
        // pointer does nothing.
        delete ListView1->currentItem();
        showTotal();
    });
}

void frmSongs::SSAdd_Click()
{
    Trap trap(kModule, QStringLiteral("SSAdd_Click"));
    trap([this] {
        // New disables the other playlist commands until Save or Cancel; ListView3 stays enabled
        // but loses its selection, as the new list is not one of its entries.
        for (SSCommand* b : {SSAdd, SSPicEdit, SSEdit, SSDelete})
            b->setEnabled(false);
        SSSave->setEnabled(true);
        SSCancel->setEnabled(true);
        NewPlaylistFlag = 1;
        ListView1->clear();
        if (ListView3->topLevelItemCount() > 0) {
            ListView3->clearSelection();
            ListView3->setCurrentItem(nullptr);
        }
    });
}

void frmSongs::SSEdit_Click()
{
    Trap trap(kModule, QStringLiteral("SSEdit_Click"));
    trap([this] {
        // Edit needs a chosen playlist; ListView3 is disabled so that choice cannot change, since
        // SSSave_Click writes to ListView3's current item.
        if (ListView3->topLevelItemCount() == 0 || !ListView3->currentItem())
            return;
        for (SSCommand* b : {SSEdit, SSPicEdit, SSAdd, SSDelete})
            b->setEnabled(false);
        SSSave->setEnabled(true);
        SSCancel->setEnabled(true);
        ListView3->setEnabled(false);
        EditPlaylistFlag = 1;
    });
}

void frmSongs::setIdleButtons()
{
    // SSCancel and the mode flags are left to the callers.
    for (SSCommand* b : {SSAdd, SSEdit, SSDelete, SSPicEdit})
        b->setEnabled(true);
    SSSave->setEnabled(false);
    ListView3->setEnabled(true);
}

void frmSongs::SSCancel_Click()
{
    Trap trap(kModule, QStringLiteral("SSCancel_Click"));
    trap([this] {
        if (NewPlaylistFlag == 1)
            ListView1->clear();
    });
    // Cancelling an edit reloads the playlist's stored songs, dropping unsaved changes;
    // ListView3_Click traps its own steps.
    if (EditPlaylistFlag == 1) {
        ListView3->setEnabled(true);
        ListView3_Click();
    }
    trap([this] {
        setIdleButtons();
        SSCancel->setEnabled(false);
    });
    NewPlaylistFlag = 0;
    EditPlaylistFlag = 0;
}

// ---- Saving and deleting playlists ----

void frmSongs::SSSave_Click()
{
    // An empty list saves nothing and leaves the New or Edit state as it is.
    if (ListView1->topLevelItemCount() == 0)
        return;
    Trap trap(kModule, QStringLiteral("SSSave_Click"));
    // A failure anywhere ends the save; the window still returns to the idle state.
    trap([this] {
        SSPicEdit->setEnabled(true);
        std::vector<QStringList> rows;
        for (int i = 0; i < ListView1->topLevelItemCount(); ++i)
            rows.push_back(RowTexts(ListView1->topLevelItem(i)));

        if (NewPlaylistFlag == 1) {
            QString name;
            // The name is asked for again until AcceptNewPlaylistName takes it; an empty answer
            // ends the loop.
            for (;;) {
                name = InputBox(QStringLiteral("Name Of Playlist To Save As..."), kAppTitle, QString());
                if (name.isEmpty())
                    break;
                if (AcceptNewPlaylistName(name))
                    break;
            }
            // No name: the built list is dropped and nothing is written.
            if (name.isEmpty()) {
                ListView1->clear();
                NewPlaylistFlag = 0;
                return;
            }
            colPlaylist& store = playlists();
            for (size_t i = 0; i < rows.size(); ++i)
                store.Add(name, int16_t(i + 1), rows[i][0], rows[i][1], rows[i][2], QString(), QString());
            store.SaveFile();
            addPlaylistSongs(rows, std::nullopt);
            addRow(ListView3, {name});
            // Rows whose text contains the new name, ignoring case, are scrolled to, made current
            // and selected.
            for (int i = 0; i < ListView3->topLevelItemCount(); ++i) {
                ListItem* it = ListView3->topLevelItem(i);
                if (it->text(0).contains(name, Qt::CaseInsensitive)) {
                    ListView3->scrollToItem(it);
                    ListView3->setCurrentItem(it);
                    it->setSelected(true);
                }
            }
            ListView3->setFocus();
            // On drive type 3 the marker is a CD marker in DefaultMusicFolder, otherwise a list
            // marker beside the songs in MusicFolder; loadPlaylists reads each kind from the same
            // place.
            SavePlaylistMarker(isCdRomMusicFolder() ? CdMarkerPath(DefaultMusicFolder, name)
                                                    : ListMarkerPath(MusicFolder, name),
                               kModule, QStringLiteral("SSSave_Click"));
            NewPlaylistFlag = 0;
        }

        if (EditPlaylistFlag == 1) {
            // A missing current item throws, which ends this save inside the trap.
            ListItem* sel = ListView3->currentItem();
            if (!sel)
                throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
            const QString name = sel->text(0);
            colPlaylist& store = playlists();
            QString cover;
            // The cover is read before the old entries are removed, so the rebuilt playlist keeps
            // it.
            for (const auto& e : store)
                if (same(e->PlaylistName(), name)) {
                    cover = e->Cover();
                    break;
                }
            // Edit rewrites the whole playlist: the old entries go, then the list's rows are added
            // in order.
            removePlaylistEntries(store, name);
            for (size_t i = 0; i < rows.size(); ++i)
                store.Add(name, int16_t(i + 1), rows[i][0], rows[i][1], rows[i][2], cover, QString());
            store.SaveFile();
            addPlaylistSongs(rows, cover);
            EditPlaylistFlag = 0;
        }
    });
    // The flags and buttons are reset after the trap, so a failed save still returns the window to
    // idle.
    NewPlaylistFlag = 0;
    EditPlaylistFlag = 0;
    setIdleButtons();
}

void frmSongs::SSDelete_Click()
{
    Trap trap(kModule, QStringLiteral("SSDelete_Click"));
    if (ListView3->topLevelItemCount() == 0)
        return;
    ListItem* sel = ListView3->currentItem();
    if (!sel)
        return; // no playlist chosen: nothing to delete
    const QString name = sel->text(0);
    const QString question = QStringLiteral("Are you sure you want to delete the Play List called \"") + ShownPathName(name) +
                             QStringLiteral("\"?\nNote: MP3 songs in the Play List will not be deleted.");
    // Only an explicit Yes deletes anything.
    if (MsgBox(question, Mb::YesNo | Mb::Critical, kAppTitle) != Mb::Yes)
        return;
    // The store, the rows, pending marker saves and each marker file are handled in separate trap
    // calls, so a failing step does not stop the later ones.
    trap([&] {
        colPlaylist& store = playlists();
        removePlaylistEntries(store, name);
        store.SaveFile();
    });
    trap([&] {
        delete sel;
        ListView1->clear();
    });
    trap([&] { DropWaitingMarkerSaves(MusicFolder, DefaultMusicFolder, name); });
    trap([&] {
        // ListMarkerPath with an empty folder gives the bare marker name, which is looked up
        // ignoring case; a marker that exists but cannot be removed throws PathFileAccess.
        const QString lst = MusicFolder.isEmpty() ? QString() : findIgnoringCase(MusicFolder, ListMarkerPath({}, name));
        if (!lst.isEmpty() && PathIsFile(lst) && !RemovePath(lst))
            throw AppError(Err::PathFileAccess, QStringLiteral("Path/File access error: ") + lst);
    });
    trap([&] {
        const QString cdr =
            DefaultMusicFolder.isEmpty() ? QString() : findIgnoringCase(DefaultMusicFolder, CdMarkerPath({}, name));
        // The CD marker is looked for in DefaultMusicFolder, the same way as the list marker.
        if (!cdr.isEmpty() && PathIsFile(cdr) && !RemovePath(cdr))
            throw AppError(Err::PathFileAccess, QStringLiteral("Path/File access error: ") + cdr);
    });
}

// ---- Songs ----

void frmSongs::showEditedSong(const QStringList& texts)
{
    // Rewrites ListView2's current row, the one SSEditMP3_Click opened the editor for; missing
    // texts become empty.
    ListItem* row = ListView2->currentItem();
    if (!row)
        return;
    for (int i = 0; i < 5; ++i)
        row->setText(i, texts.value(i));
}

std::optional<QString> frmSongs::chosenPlaylist() const
{
    const ListItem* row = ListView3->currentItem();
    if (!row)
        return std::nullopt;
    return row->text(0);
}

void frmSongs::SSEditMP3_Click()
{
    Trap trap(kModule, QStringLiteral("SSEditMP3_Click"));
    ListItem* sel = ListView2->topLevelItemCount() > 0 ? ListView2->currentItem() : nullptr;
    if (sel) {
        const QStringList row = RowTexts(sel);
        // frmEdit reads these globals when saving, so they are set before the dialog is made.
        EditSongTitle = row[0];
        EditSongArtist = row[1];
        frmEdit* dlg = nullptr;
        // If getting or filling the dialog throws, dlg stays null and nothing more is shown.
        trap([&] {
            dlg = &Forms::get<frmEdit>();
            dlg->showSong(row);
        });
        if (dlg) {
            QString cover;
            trap([&] {
                if (SongLibrary)
                    for (const auto& s : *SongLibrary)
                        if (same(s->MP3Title(), row[0]) && same(s->artist(), row[1])) {
                            cover = s->Cover();
                            break;
                        }
            });
            // showCover's errors are caught here rather than by trap, so a missing cover file gets
            // its own message and the dialog still opens.
            try {
                dlg->showCover(cover);
            } catch (const AppError& e) {
                if (e.number == Err::FileNotFound)
                    MsgBox(QStringLiteral("Cannot Find The CD Cover For This Song. Be Sure The Graphic File Was "
                                          "Not Deleted."),
                           Mb::OKOnly | Mb::Exclamation, kAppTitle);
                else
                    LogError(kModule, QStringLiteral("SSEditMP3_Click"), e.number, e.description, e.source);
            }
            trap([&] { dlg->Show(true); });
        }
    }
    // The playlist view is refreshed afterwards, as the edit may have renamed songs it shows.
    trap([this] { ListView3_Click(); });
}

void frmSongs::SSDeleteMP3_Click()
{
    Trap trap(kModule, QStringLiteral("SSDeleteMP3_Click"));
    if (ListView2->topLevelItemCount() == 0)
        return;
    if (isCdRomMusicFolder()) {
        MsgBox(QStringLiteral("This file is on a CD-ROM. Can't delete file from CD-ROM"), Mb::OKOnly, kAppTitle);
        return;
    }
    ListItem* sel = ListView2->currentItem();
    if (!sel)
        return; // no song chosen: nothing to delete
    const QString title = sel->text(0);
    const QString artist = sel->text(1);
    if (MsgBox(QStringLiteral("Are you sure you want to delete \"") + ShownPathName(title) +
                   QStringLiteral("\" from the MP3 files lists, playlists AND FROM YOUR HARD DRIVE?"),
               Mb::YesNo | Mb::Critical, kAppTitle) != Mb::Yes)
        return;
    // The row goes first; later steps use the title and artist copied above, not the deleted item.
    trap([&] { delete sel; });
    trap([&] {
        if (!SongLibrary)
            return;
        const int n = SongLibrary->Count();
        // Only the first library record matching title and artist is removed; the library is saved
        // and the loop stops there.
        for (int i = 1; i <= n; ++i) {
            const auto s = SongLibrary->Item(i);
            if (same(s->MP3Title(), title) && same(s->artist(), artist)) {
                SongLibrary->Remove(i);
                SongLibrary->SaveFile();
                return;
            }
        }
    });
    trap([&] {
        colPlaylist& store = playlists();
        // Every playlist entry of the song, across all playlists, is removed, with the same index
        // rule as removePlaylistEntries.
        int i = 1;
        while (i <= store.Count()) {
            const auto e = store.Item(i);
            if (same(e->MP3Title(), title) && same(e->artist(), artist))
                store.Remove(i);
            else
                ++i;
        }
        store.SaveFile();
    });
    // The file is removed last; a missing file throws FileNotFound after the records are already
    // gone.
    trap([&] {
        const QString path = songFile(title);
        if (path.isEmpty())
            throw AppError(Err::FileNotFound, QStringLiteral("File not found"));
        if (!RemovePath(path))
            throw AppError(Err::PathFileAccess, QStringLiteral("Path/File access error"));
    });
    trap([this] { ListView3_Click(); });
}

void frmSongs::SSPicEdit_Click()
{
    Trap trap(kModule, QStringLiteral("SSPicEdit_Click"));
    const std::optional<QString> chosen = chosenPlaylist();
    if (!chosen)
        return; // no playlist chosen
    const QString name = *chosen;
    QString cover;
    // The cover is taken from the playlist's first entry, or stays empty when there is none.
    trap([&] {
        if (Playlists)
            for (const auto& e : *Playlists)
                if (same(e->PlaylistName(), name)) {
                    cover = e->Cover();
                    break;
                }
    });
    frmPlayListPic* dlg = nullptr;
    trap([&] { dlg = &Forms::get<frmPlayListPic>(); });
    if (!dlg)
        return;
    try {
        dlg->showPlaylist(name, cover);
    } catch (const AppError& e) {
        // A cover whose file is gone opens without a preview and without a message.
        if (e.number != Err::FileNotFound)
            LogError(kModule, QStringLiteral("SSPicEdit_Click"), e.number, e.description, e.source);
    }
    trap([&] { dlg->Show(true); });
}

// ---- Moving all MP3 files into the My Music folder ----

void frmSongs::sscmdMoveFiles_Click()
{
    // The example folder drops the trailing separator; with no default folder, a fixed example
    // path is shown.
    const QString example = DefaultMusicFolder.isEmpty() ? QStringLiteral("C:\\My Music")
                                                         : DefaultMusicFolder.left(DefaultMusicFolder.size() - 1);
    const QString text =
        QStringLiteral("Quillory can move all MP3 files on your hard drive on which Quillory is installed to the") +
        QStringLiteral(" My Music folder on that drive. For example, if Quillory is installed on your C: drive, all "
                       "MP3 files on your ") +
        QStringLiteral("C: drive will be moved to ") + example + QStringLiteral(". The MP3 files on your other ") +
        QStringLiteral("hard drives (if you have more than one hard drive) will be not be moved.") +
        QStringLiteral("\n\n") + QStringLiteral("This puts all your MP3 files in one folder to make") +
        QStringLiteral(" it easy to choose MP3s to use in the MP3 Player, Playlists etc. This ") +
        QStringLiteral(" also helps when you download files from the Internet. You don't have remember where ") +
        QStringLiteral("you downloaded them to. They will all be moved into the My Music folder for you.") +
        QStringLiteral("\n\n") +
        QStringLiteral("Click Yes if you wish to move the MP3 Files. Click No if you do not wish to move them");
    if (MsgBox(text, Mb::YesNo, kAppTitle) == Mb::Yes)
        MoveAllMP3Files();
}

void frmSongs::MoveAllMP3Files()
{
    Trap trap(kModule, QStringLiteral("MoveAllMP3Files"));
    // The wait cursor and the disabled window stay until the job's finished handler restores them.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    MusicMovePlan plan{AppDriveRoot, DefaultMusicFolder, {}};
    if (Playlists)
        for (const auto& e : *Playlists)
            plan.knownPlaylists << e->PlaylistName();
    // The job outlives this window (which it reloads at the end) and deletes itself once done.
    auto* job = new MusicMoveJob(std::move(plan));
    trap([job] {
        // The status window watches the job; a failure opening it does not stop the move.
        frmMoveStatus& status = Forms::get<frmMoveStatus>();
        status.Show();
        status.watch(job);
    });
    // Each failed step is logged under the procedure name the job gives.
    connect(job, &MusicMoveJob::stepFailed, job, [](const QString& procedure, const AppError& e) {
        LogError(kModule, procedure, e.number, e.description, e.source);
    });
    // QPointer lets the handler tell whether this window was closed during the move.
    connect(job, &Job::finished, job, [job, self = QPointer<frmSongs>(this)] {
        job->deleteLater();
        Trap trap(kModule, QStringLiteral("MoveAllMP3Files"));
        const bool reload = !Forms::gone(self);
        if (reload) {
            self->setEnabled(true);
            // Reload the window so that it lists the folder afresh; the main window stays hidden.
            Refreshing = 1;
            trap([&] { Forms::unload(self); });
            Refreshing = 0;
            trap([] { Forms::get<frmSongs>().Show(); });
        }
        // The status window closes and the cursor is restored whether or not this window survived;
        // the message shows only when it did.
        trap([] { Forms::unload<frmMoveStatus>(); });
        QApplication::restoreOverrideCursor();
        if (reload)
            MsgBox(QStringLiteral("MP3 Files moved to ") + AppDriveRoot + QStringLiteral("My Music Folder"), Mb::OKOnly,
                   kAppTitle);
    });
    job->start();
}

void frmSongs::CheckDuplicateMP3(const QString& targetFolder, const QString& sourceFolder, const QString& songFile,
                                 const QString& sourceName)
{
    // Failures of the move are logged under checkduplicatemp3 instead of being thrown.
    MoveSongInto(targetFolder, sourceFolder, songFile, sourceName, [](const AppError& e) {
        LogError(kModule, QStringLiteral("checkduplicatemp3"), e.number, e.description, e.source);
    });
}

// ---- Navigation and menus ----

void frmSongs::picPlayer_Click()
{
    // Refreshing is cleared before the player is opened.
    Refreshing = 0;
    FeatureForm::picPlayer_Click();
}

void frmSongs::picConvert_Click()
{
    // Each picture may be null, so each is checked before its border style is set.
    for (PictureBox* p : {picConvert, picEncoder, picExit})
        if (p)
            p->setBorderStyle(1);
    FeatureForm::picConvert_Click();
}

void frmSongs::SSCommand1_Click() { OpenSettings(); }

void frmSongs::Label28_MouseMove()
{
    Trap trap(kModule, QStringLiteral("Label28_MouseMove"));
    // The tooltip gets the full folder text, which the Ignored size policy may cut short on
    // screen.
    trap([this] { Label28->setToolTip(Label28->text()); });
}

void frmSongs::Label6_MouseMove()
{
    Trap trap(kModule, QStringLiteral("Label6_MouseMove"));
    trap([this] { Label6->setToolTip(Label28->text()); });
}
