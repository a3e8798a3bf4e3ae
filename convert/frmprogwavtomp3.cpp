/*
 * Shows the progress of one WAV-to-MP3 encoding run. The constructor takes its controls from a
 * shared builder and gives them to a ConversionView. watch ties the job's fileStarted signal to
 * the two file-name labels. The Abort button and the close box both end in the view's abort.
 */
#include "convert/frmprogwavtomp3.h"

#include <QCloseEvent>
#include <QProgressBar>

#include "convert/convertsupport.h"
#include "platform/errors.h"
#include "platform/pathbytes.h"
#include "shell/jobview.h"

namespace {
const QString kModule = QStringLiteral("frmProgWAVToMP3");
} // namespace

frmProgWAVToMP3::frmProgWAVToMP3() : Form(QStringLiteral("frmProgWAVToMP3"))
{
    const ProgressControls c =
        BuildProgressControls(this, QStringLiteral("WAV To MP3  Conversion Status"), "lblwave", "lblMP3");
    Label11 = c.Label11;
    lblwave = c.first;
    lblProcess = c.lblProcess;
    Label1 = c.Label1;
    lblMP3 = c.second;
    Label8 = c.Label8;
    RipProgress = c.RipProgress;
    nCompleted = c.nCompleted;
    AbortButton = c.AbortButton;
    m_view = ConversionView(this, c);
    connect(AbortButton, &QPushButton::clicked, this, &frmProgWAVToMP3::AbortButton_Click);
}

void frmProgWAVToMP3::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    trap([this] { centreOnScreen(); });
    trap([this] { setWindowFlag(Qt::WindowStaysOnTopHint, true); });
}

void frmProgWAVToMP3::watch(WavToMp3Job& job)
{
    // If the view does not take the job, the labels are not connected to it either.
    if (!m_view->watch(job))
        return;
    // The view is the context object, so this connection ends when the view is destroyed.
    connect(&job, &WavToMp3Job::fileStarted, m_view, [this](int, const QString& wavName, const QString& mp3Name, qint64) {
        lblwave->setText(ShownPathName(wavName));
        Show();
        lblMP3->setText(ShownPathName(mp3Name));
    });
}

void frmProgWAVToMP3::AbortButton_Click()
{
    Trap trap(kModule, QStringLiteral("AbortButton_Click"));
    // While the question is open the file in hand stays in hand: Yes removes it, No goes on.
    trap([this] { m_view->abort(); });
}

void frmProgWAVToMP3::closeEvent(QCloseEvent* e)
{
    // The close is ignored in every case, so the close box never closes the window itself; outside
    // an unload it asks for an abort instead.
    e->ignore();
    if (!isUnloading())
        AbortButton_Click();
}
