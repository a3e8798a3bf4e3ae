// The writer: test mode, Eject, and what fits on the disc in it (asked before the decoding
// and again as the write starts).
#include <vector>

#include "burner/burnerinternal.h"
#include "burner/frmburner.h"
#include "burner/writerselect.h"
#include "controls/acdwrite.h"
#include "controls/mp3play.h"
#include "core/cdhelpers.h"
#include "core/globals.h"
#include "jobs/burnjob.h"
#include "platform/errors.h"
#include "platform/prompt.h"

using namespace burnerinternal;

int frmBurner::RowsThatFitTheDisc()
{
    Trap trap(kModule, QStringLiteral("RowsThatFitTheDisc"));
    const int rows = ListView2->topLevelItemCount();
    m_fitAsked = false;
    // Sample frames of each entry: a WAV's from its header, an MP3's from its length.
    std::vector<qint64> frames;
    for (int i = 0; i < rows; ++i) {
        ListItem* item = ListView2->topLevelItem(i);
        qint64 f = 0;
        trap([&] {
            if (IsMp3Row(item)) {
                QString name = item->data(0, kFileRole).toString();
                if (name.isEmpty())
                    name = item->text(0);
                if (Mp3Play1->Open(MusicFolder + name, QString()) == 0)
                    f = (qint64(Mp3Play1->LengthMs()) * 44100 + 999) / 1000;
                Mp3Play1->Close();
            } else {
                f = BurnTrackFrames(TrackFile(i));
            }
        });
        frames.push_back(f);
    }
    int fit = rows;
    trap([&] { fit = ACDWRITE1->TracksThatFit(frames); });
    if (fit >= rows)
        return rows;
    double mb = 0;
    trap([&] { mb = GetTotalBurnSize().toDouble(); });
    const QString question =
        mb > 700 ? BurnCdJob::overFullQuestion()
                 : QStringLiteral("The Files In The Burn List Do Not All Fit On The CD In Your CD Writer. The Last "
                                  "File(s) Will Not Be Burned. Select Yes To Continue. Select No To Stop.");
    if (MsgBox(question, Mb::YesNo, kAppTitle) != Mb::Yes)
        return 0;
    tellWhatStaysBehind(fit, rows);
    m_fitAsked = fit > 0;
    return fit;
}

void frmBurner::Burn()
{
    Trap trap(kModule, QStringLiteral("Burn"));
    if (m_preparing) {
        // Every MP3 has its temporary WAV: the preparation's window goes.
        trap([] { Forms::unload(FormKind::ProgMP3ToWAV); });
        m_preparing = false;
    }
    trap([this] { writers->DetermineDriver(); });
}

void frmBurner::tellWhatStaysBehind(int fit, int rows)
{
    QStringList titles;
    for (int i = 0; i < rows; ++i)
        if (ListItem* item = ListView2->topLevelItem(i))
            titles << item->text(0);
    MsgBox(BurnCdJob::staysBehindText(fit, titles), Mb::OKOnly, kAppTitle);
}

void frmBurner::Check1_Click()
{
    Trap trap(kModule, QStringLiteral("Check1_Click"));
    const bool test = Check1->isChecked();
    trap([&] { ACDWRITE1->TestMode(test); });
    Check2->setEnabled(!test);
    Label17->setEnabled(!test);
}

void frmBurner::sscmdEject_Click()
{
    // An eject takes seconds while the desktop unmounts the disc: the window says it works.
    const auto eject = [this](const QString& device) {
        return EjectCDNumber(device, [this](const QString& text) { lblLooking->setText(text); });
    };
    const QString device = writers->SelectedWriterDevice();
    if (!device.isEmpty()) {
        eject(device);
        return;
    }
    // No writer is listed while a disc in use holds it: each such writer is ejected (a refused
    // eject is told and the next is still tried), and once a disc is out the writers are
    // looked for again.
    bool opened = false;
    for (const QString& held : ACDWRITE1->DrivesInUse())
        opened = eject(held) || opened;
    if (opened && writers->LookForWriters() == 1) {
        m_writerReady = true;
        sscmdBurn->setEnabled(true);
    }
}
