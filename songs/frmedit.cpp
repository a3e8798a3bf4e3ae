/*
 * Edits one song's record: the library window fills the dialog through showSong and showCover,
 * then Command1_Click checks the title, renames the song's file in the music folder, and writes
 * the new fields into SongLibrary and the new title and artist into every matching playlist and
 * recent-list entry. The globals EditSongTitle and EditSongArtist name the song as it was; they
 * must be set before saving, since every record is matched on both. The edited texts go back to
 * the library window, and the dialog unloads itself. The cover side reuses the filelist helpers
 * for choosing and clearing a picture.
 */
#include "songs/frmedit.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "core/driveinfo.h"
#include "platform/errors.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/windowlinks.h"
#include "platform/files.h"
#include "platform/prompt.h"
#include "platform/windowkeys.h"
#include "shell/smallwindow.h"
#include "songs/filelist.h"
#include "platform/pathbytes.h"

namespace {
const QString kModule = QStringLiteral("frmEdit");

// Gives every entry of a store that belongs to the edited song its new title and artist,
// then saves the store.
void renameEntries(colPlaylist* store, const QString& title, const QString& artist)
{
    // A store that is not loaded has nothing to rename, and nothing is saved.
    if (!store)
        return;
    for (const auto& e : *store)
        if (e->MP3Title() == EditSongTitle && e->artist() == EditSongArtist) {
            e->setMP3Title(title);
            e->setArtist(artist);
        }
    // The store is saved even when no entry matched.
    store->SaveFile();
}
} // namespace

frmEdit::frmEdit() : Form(QStringLiteral("frmEdit"))
{
    setWindowTitle(QStringLiteral("Edit MP3 Info"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setTag(this, QStringLiteral("Skin"));

    auto* top = new QHBoxLayout(this);
    auto* left = new QVBoxLayout;

    Frame1 = new QGroupBox(QStringLiteral("Type In Song Information"), this);
    Frame1->setObjectName(QStringLiteral("Frame1"));
    auto* g = new QGridLayout(Frame1);
    auto box = [this](const QString& name) {
        auto* t = new TextBox(Frame1);
        t->setObjectName(name);
        t->setMinimumWidth(260);
        return t;
    };
    txtSong = box(QStringLiteral("txtSong"));
    txtArtist = box(QStringLiteral("txtArtist"));
    txtCDTitle = box(QStringLiteral("txtCDTitle"));
    txtCategory = box(QStringLiteral("txtCategory"));
    int r = 0;
    // Each caption label is made the buddy of its box; r counts the grid rows from 0 to 3, one per
    // pair.
    for (auto [caption, edit] : {std::pair{QStringLiteral("Song"), txtSong}, std::pair{QStringLiteral("Artist"), txtArtist},
                                 std::pair{QStringLiteral("CD Title"), txtCDTitle},
                                 std::pair{QStringLiteral("Category"), txtCategory}}) {
        auto* l = new Label(caption, Frame1);
        l->setBuddy(edit);
        g->addWidget(l, r, 0);
        g->addWidget(edit, r++, 1);
    }
    txtlength = new TextBox(this);
    txtlength->setObjectName(QStringLiteral("txtlength"));
    txtlength->hide();
    left->addWidget(Frame1);

    auto* coverRow = new QHBoxLayout;
    coverRow->addWidget(new Label(QStringLiteral("CD Cover Image "), this));
    lblCDCover = new Label(QString(), this);
    lblCDCover->setObjectName(QStringLiteral("lblCDCover"));
    lblCDCover->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblCDCover->setMinimumWidth(160);
    coverRow->addWidget(lblCDCover, 1);
    Command3 = new QPushButton(QStringLiteral("Clear"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    coverRow->addWidget(Command3);
    left->addLayout(coverRow);

    auto* hint = new Label(QStringLiteral("Select An Image To Display With This Song By Clicking On An Image File In "
                                          "The List At The Right.  The File Name Will Be Automatically Entered."),
                           this);
    hint->setWordWrap(true);
    left->addWidget(hint);
    left->addStretch(1);

    auto* buttons = new QHBoxLayout;
    // std::tie unpacks the returned pair into Command1 (Save) and Command2 (Cancel) before they
    // are placed in the row.
    std::tie(Command1, Command2) = SmallWindow::saveCancel(this);
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addStretch(1);
    left->addLayout(buttons);
    top->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    Image1 = new PictureBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(160, 160);
    Image1->setBorderStyle(1);
    fileCover = new FileListBox(this);
    fileCover->setObjectName(QStringLiteral("fileCover"));
    fileCover->setPattern(QStringLiteral("*.bmp;*.jpg;*.gif;*.wmf"));
    fileCover->setFixedWidth(160);
    right->addWidget(Image1);
    right->addWidget(fileCover, 1);
    top->addLayout(right);

    // Tab runs through the four fields, then Clear, Save, Cancel and finally the file list.
    setTabOrder(txtSong, txtArtist);
    setTabOrder(txtArtist, txtCDTitle);
    setTabOrder(txtCDTitle, txtCategory);
    setTabOrder(txtCategory, Command3);
    setTabOrder(Command3, Command1);
    setTabOrder(Command1, Command2);
    setTabOrder(Command2, fileCover);

    // The window is fixed at 560 by 300 or at the size its contents need, whichever is larger in
    // each direction.
    setFixedSize(sizeHint().expandedTo(QSize(560, 300)));

    connect(Command1, &QPushButton::clicked, this, &frmEdit::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmEdit::Command2_Click);
    // Escape cancels, as the Cancel button does.
    WindowKeys::install(this, {}, [this] { Command2_Click(); });
    // Clicking or activating a file shows it as the cover; the Clear button empties the cover name
    // and picture.
    ConnectCoverPicker(fileCover, Command3, [this] { fileCover_Click(); }, [this] { Command3_Click(); });
}

void frmEdit::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    // Centring, topmost and the drive check run in separate trap calls, so one failing step does
    // not skip the others.
    trap([this] { centreOnScreen(); });
    trap([this] { setWindowFlag(Qt::WindowStaysOnTopHint, true); });
    trap([this] {
        // When CheckDriveType gives 3 for the music folder, the title box is disabled;
        // Command1_Click tests isEnabled and then skips both the title checks and the file rename.
        if (CheckDriveType(MusicFolder).toInt() == 3) {
            MsgBox(QStringLiteral("This (Song) file is on a CD-ROM. Can't change the (Song) file name on a CD-ROM. "
                                  "The rest of the Song's data can be edited."),
                   Mb::OKOnly, kAppTitle);
            txtSong->setEnabled(false);
        } else {
            txtSong->setEnabled(true);
        }
    });
}

void frmEdit::showSong(const QStringList& texts)
{
    // Only the title goes through ShownPathName; texts.value gives an empty text for a missing
    // entry, so a shorter list leaves the later boxes empty.
    txtSong->setText(ShownPathName(texts.value(0)));
    txtArtist->setText(texts.value(1));
    txtlength->setText(texts.value(2));
    txtCDTitle->setText(texts.value(3));
    txtCategory->setText(texts.value(4));
}

void frmEdit::showCover(const QString& cover) { ShowStoredCover(cover, fileCover, lblCDCover, Image1); }

void frmEdit::Command1_Click()
{
    Trap trap(kModule, QStringLiteral("Command1_Click"));
    // What the box left as it was shown keeps the song's own name, bytes that are not UTF-8 included.
    const QString title = EditedPathName(EditSongTitle, txtSong->text());
    // The enabled state read here decides both the title checks and the rename below.
    const bool titleEditable = txtSong->isEnabled();
    if (titleEditable) {
        if (title.isEmpty()) {
            MsgBox(QStringLiteral("You Must Enter A Song Name"), Mb::OKOnly, kAppTitle);
            return;
        }
        // A result of 1 from checkinvalid rejects the title; the message names the barred
        // characters and the length limit.
        if (checkinvalid(title) == 1) {
            MsgBox(QStringLiteral("You Cannot Use the Characters  \\ = /: * ? \" < > | In A Song Name (File) Or Name "
                                  "Must Be Less Than 250 Characters Long"),
                   Mb::OKOnly, kAppTitle);
            return;
        }
        // Only a changed title is checked for a clash, and the lookup of an existing file ignores
        // letter case.
        if (title != EditSongTitle) {
            const QString existing = findIgnoringCase(MusicFolder, title + QStringLiteral(".mp3"));
            if (PathIsFile(existing)) {
                MsgBox(QStringLiteral("A Song File by That Name Already Exists, Enter A New Song Name"), Mb::OKOnly,
                       kAppTitle);
                return;
            }
        }
    }

    // The file is renamed first: when that fails nothing is stored, so the catalogue never
    // names a file that is not there, and the dialog stays open.
    if (titleEditable && title != EditSongTitle) {
        const bool renamed = trap([&] {
            // The old file is found ignoring case, while the new path is MusicFolder plus the
            // title as typed plus ".mp3".
            const QString oldPath = findIgnoringCase(MusicFolder, EditSongTitle + QStringLiteral(".mp3"));
            if (!PathIsFile(oldPath))
                throw AppError(Err::FileNotFound, QStringLiteral("File not found: ") +
                                                      ShownPathName(MusicFolder + EditSongTitle) +
                                                      QStringLiteral(".mp3"));
            // A failed rename throws PathFileAccess, so the trap call reports failure and the save
            // stops before any store is touched.
            if (!RenamePath(oldPath, MusicFolder + title + QStringLiteral(".mp3")))
                throw AppError(Err::PathFileAccess,
                               QStringLiteral("Path/File access error: ") + ShownPathName(oldPath));
        });
        if (!renamed)
            return;
    }

    // The field texts are read once, so the library, the stores and the library window all receive
    // the same values.
    const QString artist = txtArtist->text();
    const QString length = txtlength->text();
    const QString cdTitle = txtCDTitle->text();
    const QString category = txtCategory->text();
    // CoverName gives the real file name kept beside the label, not its shown text.
    const QString cover = CoverName(lblCDCover);

    trap([&] {
        // A library that is not loaded yet is created empty under MP3.mpd, so the edit is still
        // stored, as a new record.
        if (!SongLibrary) {
            SongLibrary = std::make_unique<colMp3>();
            SongLibrary->setFileName(QStringLiteral("MP3.mpd"));
        }
        bool found = false;
        // The first record matching the old title and artist takes all six fields; when none
        // matches, a new record is added under the new title.
        for (const auto& s : *SongLibrary)
            if (s->MP3Title() == EditSongTitle && s->artist() == EditSongArtist) {
                s->setMP3Title(title);
                s->setLength(length);
                s->setArtist(artist);
                s->setCDTitle(cdTitle);
                s->setCategory(category);
                s->setCover(cover);
                found = true;
                break;
            }
        if (!found)
            SongLibrary->Add(title, artist, length, cdTitle, category, cover, QString(), QString());
        SongLibrary->SaveFile();
    });
    // Playlist and recent-list entries only take the new title and artist; their other fields stay
    // as they were.
    trap([&] { renameEntries(Playlists.get(), title, artist); });
    trap([&] { renameEntries(RecentList.get(), title, artist); });
    // The five texts are passed in the column order that frmSongs::showEditedSong writes into its
    // current row.
    trap([&] { runLink(Links().showEditedSong, QStringList{title, artist, length, cdTitle, category}); });
    // Unloading comes last, in its own trap call, so the dialog closes even when an earlier store
    // failed to save.
    trap([this] { Forms::unload(this); });
}

void frmEdit::Command2_Click()
{
    Trap trap(kModule, QStringLiteral("Command2_Click"));
    trap([this] { Forms::unload(this); });
}

void frmEdit::Command3_Click()
{
    Trap trap(kModule, QStringLiteral("Command3_Click"));
    trap([this] {
        // Both the kept name and the picture are emptied, so a later Save stores an empty cover.
        SetCoverName(lblCDCover, QString());
        Image1->setPicture(QPixmap());
    });
}

// The chosen file must lie in DefaultMusicFolder, since ShowChosenCover joins that folder and the
// file name.
void frmEdit::fileCover_Click() { ShowChosenCover(kModule, fileCover, lblCDCover, Image1); }

