// The rip and encode run: the auto-created playlist, the free-space check, and the run as a job
// its progress window watches, from the Encode button to what the run made being saved.
#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>

#include "cd/cdinternal.h"
#include "cd/frmcd.h"
#include "cd/frmcdrip.h"
#include "core/cdaudio.h"
#include "core/driveinfo.h"
#include "core/globals.h"
#include "core/playlistname.h"
#include "core/writablefolder.h"
#include "jobs/ripencodejob.h"
#include "platform/errors.h"
#include "platform/freespace.h"
#include "platform/prompt.h"
#include "shell/frmoptions.h"

using namespace cdinternal;

void frmCD::chkAutoCreate_Click()
{
    Trap trap(kModule, QStringLiteral("chkAutoCreate_Click"));
    if (SkipAutoCreateClick == 1) {
        SkipAutoCreateClick = 0;
        return;
    }
    for (;;) {
        AutoPlaylistName = InputBox(QStringLiteral("Do You Want Quillory To Auto-Create A Playlist Of The Selected Songs "
                                                   "After They Are Encoded? If So, Enter Name Of Playlist To Save As..."),
                                    kTitle, txtCDTitle->text());
        if (AutoPlaylistName.isEmpty()) {
            SkipAutoCreateClick = 1;
            trap([this] { chkAutoCreate->setChecked(false); });
            return;
        }
        // The name becomes the marker file's name: the playlist name rule applies.
        bool accepted = false;
        trap([&] { accepted = AcceptNewPlaylistName(AutoPlaylistName); });
        if (!accepted)
            continue;
        SkipAutoCreateClick = 1;
        return;
    }
}

// ===================================================================== rip and encode

void frmCD::checkfreediskspace(int16_t& result)
{
    Trap trap(kModule, QStringLiteral("checkfreediskspace"));
    result = 0;
    qint64 freeBytes = -1;
    trap([&] { freeBytes = FreeBytesOf(MusicFolder); });
    if (freeBytes < 0) {
        MsgBox(QStringLiteral("Could not find hard drive free space"), Mb::OKOnly, kTitle);
        result = 1;
        return;
    }
    int rate = 0;
    if (Opt320->isChecked())
        rate = 320;
    if (Opt256->isChecked())
        rate = 256;
    if (Opt192->isChecked())
        rate = 192;
    if (Opt128->isChecked())
        rate = 128;
    if (Opt64->isChecked())
        rate = 64;
    double total = 0;
    double longest = 0;
    double second = 0; // the second longest
    for (int r = 1; r <= rowCount(); ++r) {
        if (!rowSelected(r))
            continue;
        trap([&] {
            const QString len = ListView1->topLevelItem(r - 1)->text(2);
            if (len.size() <= 3)
                return;
            const double secs = double(TextToInt32(len.left(len.size() - 3))) * 60 + TextToInt32(len.right(2));
            total += secs;
            if (secs > longest) {
                second = longest;
                longest = secs;
            } else {
                second = std::max(second, secs);
            }
        });
    }
    // WAV: 44,100 samples of 4 bytes a second; MP3: the bit rate in kbit/s.
    constexpr double wavPerSec = 176400.0;
    const double mp3PerSec = rate * 1000.0 / 8.0;
    double needed = 0;
    switch (EncodeOutputMode) {
    // While one track encodes the next is read ahead: two WAVs exist at once.
    case 1: needed = (longest + second) * wavPerSec + total * mp3PerSec; break;
    case 2: needed = total * wavPerSec; break;
    case 3: needed = total * wavPerSec + total * mp3PerSec; break;
    default: break;
    }
    if (needed + 21960000.0 > double(freeBytes)) {
        MsgBox(QStringLiteral("You do not have enough space on your hard drive for the the encoded files (after leaving "
                              "100MB free for Windows use).\n\nPlease select fewer files to encode or delete unneeded "
                              "files on your hard drive and try again."),
               Mb::OKOnly, kTitle);
        result = 1;
    }
}

void frmCD::setRunning(bool running)
{
    if (running) {
        m_disabledWidgets.clear();
        m_disabledActions.clear();
        for (QWidget* w : findChildren<QWidget*>()) {
            const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) ||
                                 qobject_cast<ListView*>(w) || qobject_cast<PictureBox*>(w) ||
                                 qobject_cast<QComboBox*>(w);
            if (control && w->isEnabled()) {
                w->setEnabled(false);
                m_disabledWidgets.push_back(w);
            }
        }
        for (QMenu* m : findChildren<QMenu*>())
            for (QAction* a : m->actions())
                if (!a->isSeparator() && !a->menu() && a->isEnabled()) {
                    a->setEnabled(false);
                    m_disabledActions.push_back(a);
                }
    } else {
        for (QWidget* w : m_disabledWidgets)
            w->setEnabled(true);
        for (QAction* a : m_disabledActions)
            a->setEnabled(true);
        m_disabledWidgets.clear();
        m_disabledActions.clear();
    }
}

void frmCD::sscmdEncode_Click()
{
    Trap trap(kModule, QStringLiteral("sscmdEncode_Click"));
    if (ConversionRunning == 1 && !m_disabledWidgets.empty())
        return;
    int selected = 0;
    for (int r = 1; r <= rowCount(); ++r)
        if (rowSelected(r))
            ++selected;
    if (selected == 0)
        return;
    QString type;
    trap([&] { type = CheckDriveType(MusicFolder); });
    if (type == QLatin1String("3")) {
        MsgBox(QStringLiteral("Can't write WAV to a CD Drive. Please select another drive using the Options button"),
               Mb::OKOnly, kTitle);
        return;
    }
    if (!CheckFolderWritable(MusicFolder, QStringLiteral("WAV"), sscmdOptions->text()))
        return;
    int16_t noRoom = 0;
    checkfreediskspace(noRoom);
    if (noRoom == 1)
        return;
    trap([] { Forms::get<frmCDRip>().initrip(); });
    Timer1->stop();
    setRunning(true);
    setWindowTitle(QStringLiteral("CD Player / MP3 Encoder - Encoding in Progress"));

    startEncodeRun();
}

void frmCD::startEncodeRun()
{
    frmCDRip* rip = nullptr;
    Trap trap(kModule, QStringLiteral("sscmdEncode_Click"));
    trap([&] { rip = &Forms::get<frmCDRip>(); });
    if (!rip) {
        encodeRunEnded(JobOutcome::aborted());
        return;
    }
    // The run reads with the progress window's control; it ends in encodeRunEnded, taken once
    // the job has left its last step.
    m_ripJob = new RipEncodeJob(ripPlan(), *rip->ACD1, this);
    m_songsBefore = SongLibrary ? SongLibrary->Count() : 0;
    m_entriesBefore = Playlists ? Playlists->Count() : 0;
    connect(m_ripJob, &Job::finished, this, &frmCD::encodeRunEnded, Qt::QueuedConnection);
    // Ended with the program (jobs/runs.h), the run's songs and playlist are saved all the same.
    m_ripJob->setAtProgramEnd([this] { saveWhatTheRunMade(); });
    rip->watch(*m_ripJob);
    m_ripJob->start();
}

void frmCD::encodeRunEnded(const JobOutcome& outcome)
{
    Trap trap(kModule, QStringLiteral("sscmdEncode_Click"));
    // The songs and playlist entries the run added are saved as it ends, done or not (or as
    // the program's end stops it): nothing else saves them before the program ends.
    saveWhatTheRunMade();
    QPointer<frmCD> self(this);
    if (outcome.kind == JobOutcome::Failed && !outcome.reason.isEmpty())
        MsgBox(outcome.reason, Mb::OKOnly, kTitle);
    if (Forms::gone(self))
        return;
    // The tracks whose read was not exact are told once more: the progress window that
    // listed them closes now, and a user back from a long rip would not know otherwise.
    QString inexact;
    if (frmCDRip* rip = Forms::find<frmCDRip>())
        inexact = rip->inexactTracks();
    if (!inexact.isEmpty()) {
        MsgBox(inexact, Mb::OKOnly | Mb::Exclamation, kTitle);
        if (Forms::gone(self))
            return;
    }

    RipAbort = -1;
    trap([] { Forms::unload<frmCDRip>(); });
    RipAbort = 0;
    AutoPlaylistName.clear();
    if (chkAutoCreate->isChecked()) {
        SkipAutoCreateClick = 1;
        chkAutoCreate->setChecked(false);
    }
    setRunning(false);
    if (EncodeOutputMode == 2)
        trap([] { turnoffEncOptions(); });
    setWindowTitle(Check1->isChecked() ? kCaptionSelected : kCaption);
    Timer1->start();
    if (m_ripJob)
        m_ripJob->deleteLater();
    m_ripJob = nullptr;
}

RipPlan frmCD::ripPlan() const
{
    RipPlan plan;
    plan.folder = MusicFolder;
    plan.outputMode = EncodeOutputMode;
    plan.bitRate = BitRateOption();
    plan.artist = clean(txtArtist->text());
    plan.album = clean(txtCDTitle->text());
    plan.category = clean(txtcategory->text());
    plan.playlist = AutoPlaylistName;
    for (int r = 1; r <= rowCount(); ++r)
        if (rowSelected(r)) {
            const ListItem* it = ListView1->topLevelItem(r - 1);
            plan.tracks.push_back({static_cast<int16_t>(r), it->text(0), it->text(2)});
        }
    return plan;
}

// Playlists first, as the playlist editor saves.
void frmCD::saveWhatTheRunMade()
{
    Trap trap(kModule, QStringLiteral("sscmdEncode_Click"));
    if (Playlists && Playlists->Count() != m_entriesBefore)
        trap([] { Playlists->SaveFile(); });
    if (SongLibrary && SongLibrary->Count() != m_songsBefore)
        trap([] { SongLibrary->SaveFile(); });
}

void frmCD::sscmdOptions_Click()
{
    Trap trap(kModule, QStringLiteral("sscmdOptions_Click"));
    OptionsFromCD = -1;
    trap([] { frmOptions::ShowAtTab(0); });
}
