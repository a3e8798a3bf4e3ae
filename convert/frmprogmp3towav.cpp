/*
 * Builds the MP3-to-WAV progress window from the shared progress controls and hands them to a
 * JobView. The view keeps the count, the percent and the bar current, and owns the Abort question.
 * watch adds the names of the files on top of that view, and the window shows itself each time a
 * file starts.
 */
#include "convert/frmprogmp3towav.h"

#include <QCloseEvent>
#include <QProgressBar>

#include "convert/convertsupport.h"
#include "jobs/mp3towavjob.h"
#include "platform/errors.h"
#include "platform/pathbytes.h"
#include "core/globals.h"
#include "shell/jobview.h"

namespace {
const QString kModule = QStringLiteral("frmProgMP3ToWAV");
} // namespace

frmProgMP3ToWAV::frmProgMP3ToWAV() : Form(QStringLiteral("frmProgMP3ToWAV"))
{
    const ProgressControls c =
        BuildProgressControls(this, QStringLiteral("MP3 To WAV Conversion Status"), "lblMP3", "lblwave");
    Label11 = c.Label11;
    lblMP3 = c.first;
    lblProcess = c.lblProcess;
    Label1 = c.Label1;
    lblwave = c.second;
    Label8 = c.Label8;
    RipProgress = c.RipProgress;
    nCompleted = c.nCompleted;
    AbortButton = c.AbortButton;
    m_view = ConversionView(this, c);
    connect(AbortButton, &QPushButton::clicked, this, &frmProgMP3ToWAV::AbortButton_Click);
}

void frmProgMP3ToWAV::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] { centreOnScreen(); });
    trap([this] { setWindowFlag(Qt::WindowStaysOnTopHint, true); });
}

void frmProgMP3ToWAV::AbortButton_Click()
{
    Trap trap(kModule, QStringLiteral("AbortButton_Click"));
    trap([this] { m_view->abort(); });
}

void frmProgMP3ToWAV::watch(Mp3ToWavJob& job)
{
    // Nothing is connected when the view declines the job.
    if (!m_view->watch(job))
        return;
    // m_view is the connection's context object, so the connection ends when the view is
    // destroyed.
    connect(&job, &Mp3ToWavJob::fileStarted, m_view, [this](int, const QString& mp3Name, const QString& wavName) {
        lblwave->setText(ShownPathName(wavName));
        Show();
        lblMP3->setText(ShownPathName(mp3Name));
    });
}

void frmProgMP3ToWAV::closeEvent(QCloseEvent* e)
{
    e->ignore();
    if (!isUnloading())
        AbortButton_Click();
}
