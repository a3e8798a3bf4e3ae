// The burn run: the Burn button builds the job's plan and starts it; the run's steps, its
// end however it ends, and the temporary WAV files of its MP3 entries.
#include <algorithm>
#include <cmath>

#include "burner/burnerinternal.h"
#include "burner/frmburner.h"
#include "burner/frmburntocdinfo.h"
#include "burner/frmprogburn.h"
#include "burner/writerselect.h"
#include "controls/acdwrite.h"
#include "core/cdhelpers.h"
#include "core/globals.h"
#include "core/windowlinks.h"
#include "core/writablefolder.h"
#include "jobs/burnjob.h"
#include "jobs/mp3towavjob.h"
#include "platform/errors.h"
#include "platform/freespace.h"
#include "platform/prompt.h"
#include "shell/jobview.h"

using namespace burnerinternal;

namespace {
constexpr qint64 kTempReserve = 21960000;   // bytes kept free beside the temporary WAV files
} // namespace

// ---------------------------------------------------------------- Burn button

void frmBurner::sscmdBurn_Click()
{
    Trap trap(kModule, QStringLiteral("sscmdBurn_Click"));
    if (m_running)
        return;
    if (ListView2->topLevelItemCount() == 0) {
        MsgBox(QStringLiteral("You need to add files into the Burner list."), Mb::OKOnly, kAppTitle);
        return;
    }
    if (Combo2->count() == 0 && writers->LookForWriters() != 1)
        return;
    if (writers->CheckIfBurnerSelected() == 1)
        return;
    int disc = DiscNone;
    trap([&] { disc = ACDWRITE1->CheckDisc(); });
    if (disc == DiscInUse) {
        // A disc mounted since the window looked holds the writer (Eject frees it), or another
        // program does (it is let finish: an eject is refused under it).
        QString text = BurnText::inUse({writers->SelectedWriterDevice()});
        if (!ACDWRITE1->DiscNote().isEmpty())
            text += QStringLiteral("\n") + ACDWRITE1->DiscNote();
        MsgBox(text, Mb::OKOnly | Mb::Exclamation, kAppTitle);
        return;
    }
    if (disc == DiscNotBlank) {
        // The writer itself knows the disc is not blank: say so, whatever its label reads.
        MsgBox(QStringLiteral("You Have An Audio CD Or A Used CD-R In Your CD Writer.\n"
                              "Please Insert A New Blank CD-R In Your CD Writer And Try Again."),
               Mb::OKOnly, kAppTitle);
        return;
    }
    if (disc != 0) {
        MsgBox(QStringLiteral("Please Insert A CD-R Disc Into Your CD Writer Drive!"), Mb::OKOnly, kAppTitle);
        return;
    }
    int16_t used = 0;
    trap([&] { used = CheckCDMedia(writers->SelectedWriterDevice()); });
    if (used == 1)
        return;
    bool mp3Rows = false;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        mp3Rows = mp3Rows || IsMp3Row(ListView2->topLevelItem(i));
    // The temporary WAV files of the MP3 entries are made in the music folder.
    if (mp3Rows && !CheckFolderWritable(MusicFolder, QStringLiteral("temporary WAV"), sscmdFolder->text()))
        return;
    if (checkfreediskspaceConvert() == 1)
        return;
    const int rows = RowsThatFitTheDisc();
    if (rows == 0)
        return;

    // The plan: every entry that fits in list order; an MP3 entry is decoded into a WAV of its title.
    BurnPlan plan;
    plan.folder = MusicFolder;
    trap([&] {
        const int index = Combo1->currentIndex();
        plan.speed = index == 0 ? 1 : index * 2;
    });
    plan.testMode = Check1->isChecked();
    MP3Total = 0;
    m_prepRows.clear();
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        ListView2->topLevelItem(i)->setData(0, kTempRole, QString());
    for (int i = 0; i < rows; ++i) {
        ListItem* item = ListView2->topLevelItem(i);
        BurnPlan::Track track;
        track.title = item->text(0);
        track.fileName = item->data(0, kFileRole).toString();
        if (track.fileName.isEmpty())
            track.fileName = item->text(0);
        track.mp3 = IsMp3Row(item);
        if (track.mp3) {
            const QString text = item->text(0);
            track.wavName = text.left(text.size() - 4) + QStringLiteral(".wav");
            m_prepRows.push_back(i);
            ++MP3Total;
        }
        plan.tracks.push_back(track);
    }
    trap([this] { SetRunControlsEnabled(this, false); });
    // From here until the run ends the program must not exit nor this window close.
    m_running = true;
    m_burnCount = 0;
    plan.onlyWhatFits = m_fitAsked;
    burnJob->setPlan(plan);
    // The run's questions before its progress window comes are this window's to answer.
    m_questions->answer(*burnJob);
    if (MP3Total > 0) {
        NextBurnItem = 1;
        MP3Number = 1;
        m_preparing = true;
        ConvertMP3();
    }
    burnJob->start();
}

void frmBurner::endRun()
{
    m_burnCount = 0;
    m_running = false;
    m_preparing = false;
    m_fitAsked = false;
}

// ---------------------------------------------------------------- burn run

// The write starts: its progress window comes up and follows it.
void frmBurner::writeStarting(int tracks)
{
    Trap trap(kModule, QStringLiteral("Burn"));
    m_burnCount = tracks;
    trap([this] {
        frmProgBurn& p = Forms::get<frmProgBurn>();
        p.watch(*burnJob);
        p.Show();
    });
}

void frmBurner::burnFinished(const JobOutcome& outcome)
{
    Trap trap(kModule, QStringLiteral("ACDWRITE1_BurningProcessComplete"));
    if (burnJob->writeStarted()) {
        if (outcome.kind == JobOutcome::Aborted)
            ACDWRITE1_UserStop();
        ACDWRITE1_BurningProcessComplete(outcome);
        return;
    }
    // The run ended before the write: a preparation that failed or a write the writer refused
    // says why first; nothing of the run is left behind.
    if (outcome.kind == JobOutcome::Failed)
        MsgBox(outcome.reason, Mb::OKOnly, kAppTitle);
    trap([this] { EnableControls(); });
    trap([this] { DeleteTempWAVFiles(); });
    trap([] { Forms::unload(FormKind::ProgMP3ToWAV); });
    trap([] { Forms::unload<frmProgBurn>(); });
    endRun();
}

void frmBurner::ACDWRITE1_ActTrack(int track)
{
    Trap trap(kModule, QStringLiteral("ACDWRITE1_ActTrack"));
    ListItem* entry = ListView2->topLevelItem(track - 1);
    trap([&] {
        if (!entry)
            throw AppError(35600, QStringLiteral("Index out of bounds"));
        entry->setSelected(true);
        if (track > 1)
            if (ListItem* before = ListView2->topLevelItem(track - 2))
                before->setSelected(false);
        ListView2->scrollToItem(entry);
    });
}

void frmBurner::ACDWRITE1_BurningProcessComplete(const JobOutcome& outcome)
{
    Trap trap(kModule, QStringLiteral("ACDWRITE1_BurningProcessComplete"));
    trap([this] { EnableControls(); });
    trap([this] { writers->ResetBurner(); });
    // Every end leaves nothing of the run behind: no temporary WAV, no progress window.
    trap([this] { DeleteTempWAVFiles(); });
    trap([] { Forms::unload<frmProgBurn>(); });
    endRun();
    if (outcome.kind == JobOutcome::Aborted)
        return;
    if (outcome.kind == JobOutcome::Failed) {
        MsgBox(outcome.reason, Mb::OKOnly, kAppTitle);
        return;
    }
    MsgBox(QStringLiteral("Finished Burning Audio CD."), Mb::OKOnly, kAppTitle);
    // A test run puts nothing on the disc, so there is nothing to catalogue after it.
    if (burnJob->writeOutcome().kind == BurnOutcome::Written && Check2->isChecked() && !Check1->isChecked())
        trap([] { Forms::get<frmBurnToCDInfo>().Show(true); });
}

void frmBurner::ACDWRITE1_UserStop()
{
    Trap trap(kModule, QStringLiteral("ACDWRITE1_UserStop"));
    trap([this] { writers->ResetBurner(); });
    trap([this] { DeleteTempWAVFiles(); });
    trap([] { Forms::unload<frmProgBurn>(); });
}

// Deletes the temporary WAV files this run made, and only those: the job knows them.
void frmBurner::DeleteTempWAVFiles()
{
    Trap trap(kModule, QStringLiteral("DeleteTempWAVFiles"));
    trap([this] { burnJob->removeMadeWavs(); });
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        ListView2->topLevelItem(i)->setData(0, kTempRole, QString());
}

// ---------------------------------------------------------------- temporary WAV preparation

int16_t frmBurner::checkfreediskspaceConvert()
{
    Trap trap(kModule, QStringLiteral("checkfreediskspaceConvert"));
    qint64 free = -1;
    trap([&] { free = FreeBytesOf(MusicFolder); });
    if (free < 0) {
        MsgBox(QStringLiteral("Could not find drive free space"), Mb::OKOnly, kAppTitle);
        return 1;
    }
    double mb = 0;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        ListItem* item = ListView2->topLevelItem(i);
        if (!IsMp3Row(item))
            continue;
        const QString size = item->text(1);
        bool ok = false;
        const double v = size.left(size.size() - 3).toDouble(&ok);
        if (ok)
            mb += v;
    }
    const double needed = mb * 1024.0 * 1024.0 + double(kTempReserve);
    if (needed > double(free)) {
        const qint64 shortMb = static_cast<qint64>(std::ceil((needed - double(free)) / 1048576.0));
        MsgBox(QStringLiteral("You do not have enough space on your drive for the temporary WAV files that is required "
                              "for converting MP3 files to WAV files before burning(after leaving 100MB free for "
                              "Windows use).\n\nPlease select fewer files to burn or delete unneeded files on your "
                              "hard drive and create space for ") +
                   QString::number(shortMb) + QStringLiteral("MB"),
               Mb::OKOnly, kAppTitle);
        return 1;
    }
    return 0;
}

void frmBurner::ConvertMP3()
{
    Trap trap(kModule, QStringLiteral("ConvertMP3"));
    trap([this] { runLink(PreparationView().watch, burnJob->preparation()); });
}

void frmBurner::prepFileStarted(int index, const QString&, const QString&)
{
    MP3Number = static_cast<int16_t>(index + 1);
    const int row = index < int(m_prepRows.size()) ? m_prepRows[size_t(index)] : -1;
    NextBurnItem = static_cast<int16_t>(row + 2);
    // Recorded before the decode starts: the file the WAV-size check looks at.
    if (ListItem* item = ListView2->topLevelItem(row))
        item->setData(0, kTempRole, burnJob->preparation().madeWavs().value(index));
}
