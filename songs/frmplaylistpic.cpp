/*
 * Chooses one cover picture for a whole playlist. The library window calls showPlaylist with the
 * playlist's name and stored cover; the user picks a file from the list or clears it;
 * Command1_Click then asks the window links for the chosen playlist, sets the cover on each of its
 * entries and on the library song of the same title, saves both stores and closes. Names and
 * titles are compared ignoring letter case throughout.
 */
#include "songs/frmplaylistpic.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "platform/errors.h"
#include "core/globals.h"
#include "core/windowlinks.h"
#include "platform/prompt.h"
#include "platform/windowkeys.h"
#include "shell/smallwindow.h"
#include "songs/filelist.h"
#include "platform/pathbytes.h"

namespace {
const QString kModule = QStringLiteral("frmPlayListPic");
// Case-insensitive equality, used for playlist names and song titles.
bool same(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }
} // namespace

frmPlayListPic::frmPlayListPic() : Form(QStringLiteral("frmPlayListPic"))
{
    setWindowTitle(QStringLiteral("Display An Image With All Songs In PlayList"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setTag(this, QStringLiteral("Skin"));

    auto* top = new QVBoxLayout(this);
    lblPlayListName = new Label(QStringLiteral("PlayList ="), this);
    lblPlayListName->setObjectName(QStringLiteral("lblPlayListName"));
    lblPlayListName->setFontBold(true);
    top->addWidget(lblPlayListName);

    auto* mid = new QHBoxLayout;
    fileCover = new FileListBox(this);
    fileCover->setObjectName(QStringLiteral("fileCover"));
    fileCover->setPattern(QStringLiteral("*.bmp;*.jpg;*.gif;*.wmf"));
    fileCover->setFixedWidth(200);
    mid->addWidget(fileCover);
    auto* pic = new QVBoxLayout;
    Label3 = new Label(QStringLiteral("CD Cover Image "), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Image1 = new PictureBox(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setFixedSize(180, 180);
    Image1->setBorderStyle(1);
    lblCDCover = new Label(QString(), this);
    lblCDCover->setObjectName(QStringLiteral("lblCDCover"));
    lblCDCover->setFrameStyle(QFrame::Box | QFrame::Plain);
    pic->addWidget(Label3);
    pic->addWidget(Image1);
    pic->addWidget(lblCDCover);
    pic->addStretch(1);
    mid->addLayout(pic);
    top->addLayout(mid, 1);

    Label2 = new Label(QStringLiteral("Select An Image To Display With All Songs In This PlayList By Clicking On An "
                                      "Image File Name Above-Left. The File Name Will Automatically Be Entered. "),
                       this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setWordWrap(true);
    top->addWidget(Label2);

    auto* buttons = new QHBoxLayout;
    std::tie(Command1, Command2) = SmallWindow::saveCancel(this);
    Command3 = new QPushButton(QStringLiteral("Clear"), this);
    Command3->setObjectName(QStringLiteral("Command3"));
    buttons->addWidget(Command1);
    buttons->addWidget(Command2);
    buttons->addWidget(Command3);
    buttons->addStretch(1);
    top->addLayout(buttons);
    // The window is fixed at 430 by 340 or at the size its contents need, whichever is larger in
    // each direction.
    setFixedSize(sizeHint().expandedTo(QSize(430, 340)));

    connect(Command1, &QPushButton::clicked, this, &frmPlayListPic::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &frmPlayListPic::Command2_Click);
    // Escape cancels, as the Cancel button does.
    WindowKeys::install(this, {}, [this] { Command2_Click(); });
    ConnectCoverPicker(fileCover, Command3, [this] { fileCover_Click(); }, [this] { Command3_Click(); });
}

void frmPlayListPic::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] { centreOnScreen(); });
    // Centring comes before the topmost flag; each runs in its own trap call.
    trap([this] { setWindowFlag(Qt::WindowStaysOnTopHint, true); });
}

void frmPlayListPic::showPlaylist(const QString& name, const QString& cover)
{
    lblPlayListName->setText(QStringLiteral("PlayList = ") + ShownPathName(name));
    ShowStoredCover(cover, fileCover, lblCDCover, Image1);
}

void frmPlayListPic::fileCover_Click() { ShowChosenCover(kModule, fileCover, lblCDCover, Image1); }

void frmPlayListPic::Command3_Click()
{
    // The label's kept name becomes empty, so Save writes an empty cover to every entry of the
    // playlist.
    SetCoverName(lblCDCover, QString());
    Image1->setPicture(QPixmap());
}

// Cancel only unloads; nothing is written.
void frmPlayListPic::Command2_Click() { Forms::unload(this); }

void frmPlayListPic::Command1_Click()
{
    Trap trap(kModule, QStringLiteral("Command1_Click"));
    QString name;
    trap([&] {
        // An unset link and no chosen playlist end in the same AppError; trap catches it and name
        // stays empty.
        const std::optional<QString> chosen = Links().chosenPlaylist ? Links().chosenPlaylist() : std::nullopt;
        if (!chosen)
            throw AppError(91, QStringLiteral("Object variable or With block variable not set"));
        name = *chosen;
    });
    const QString cover = CoverName(lblCDCover);
    trap([&] {
        // With no store or no name this step does nothing, yet the saves and the unload below
        // still run.
        if (!Playlists || name.isEmpty())
            return;
        for (const auto& e : *Playlists) {
            // Every entry of the playlist takes the cover, one entry per song.
            if (!same(e->PlaylistName(), name))
                continue;
            e->setCover(cover);
            if (SongLibrary)
                for (const auto& s : *SongLibrary)
                    if (same(s->MP3Title(), e->MP3Title())) {
                        s->setCover(cover);
                        break;
                    }
        }
    });
    // Each store is saved in its own trap call, so a failure saving one does not stop the other.
    trap([] {
        if (Playlists)
            Playlists->SaveFile();
    });
    trap([] {
        if (SongLibrary)
            SongLibrary->SaveFile();
    });
    trap([this] { Forms::unload(this); });
}

