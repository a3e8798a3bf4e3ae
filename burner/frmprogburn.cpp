/*
 * Builds the burn dialog's fixed grid and hands its track label, percent label, bar and abort
 * question to a JobView, which keeps them current; watch() adds this form's own track name and
 * finalising display on top. The Abort button and the close box both end in cmdAbort_Click, which
 * sets BurnAbort to 0 when the burn goes on and to -1 just before the form unloads itself. Once
 * finalising disables Abort, the close box is refused without a question.
 */
#include "burner/frmprogburn.h"

#include <QCloseEvent>
#include <QGridLayout>

#include "core/globals.h"
#include "jobs/burnjob.h"
#include "platform/errors.h"
#include "platform/pathbytes.h"
#include "shell/jobview.h"
#include "shell/smallwindow.h"

namespace {
const QString kModule = QStringLiteral("frmProgBurn");
}

frmProgBurn::frmProgBurn() : Form(QStringLiteral("frmProgBurn"))
{
    setWindowTitle(QStringLiteral("Burn Status: Burning"));
    setWindowFlag(Qt::Dialog);
    auto* lay = new QGridLayout(this);
    Label3 = new Label(QStringLiteral("Burning Track:"), this);
    Label3->setObjectName(QStringLiteral("Label3"));
    Label1 = new Label(QString(), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setMinimumWidth(260);
    Label5 = new Label(QString(), this);
    Label5->setObjectName(QStringLiteral("Label5"));
    Label5->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    Label4 = new Label(QStringLiteral("Progress"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    BurnProgress = new QProgressBar(this);
    BurnProgress->setObjectName(QStringLiteral("BurnProgress"));
    BurnProgress->setRange(0, 100);
    BurnProgress->setValue(0);
    BurnProgress->setTextVisible(false);
    Label2 = new Label(QStringLiteral("%"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    Label2->setMinimumWidth(44);
    cmdAbort = new QPushButton(QStringLiteral("Abort"), this);
    cmdAbort->setObjectName(QStringLiteral("cmdAbort"));
    lay->addWidget(Label3, 0, 0);
    lay->addWidget(Label1, 0, 1, 1, 2);
    lay->addWidget(Label5, 0, 3, 1, 2);
    lay->addWidget(Label4, 1, 0);
    lay->addWidget(BurnProgress, 1, 1, 1, 2);
    lay->addWidget(Label2, 1, 3);
    lay->addWidget(cmdAbort, 1, 4);
    // Only column 2 stretches, so the track name and the bar take the extra width of the
    // fixed-size window.
    lay->setColumnStretch(2, 1);
    setFixedSize(520, 96);
    JobView::Parts parts;
    parts.track = Label5;
    parts.trackText = QStringLiteral("Burning Track %1 of %2");
    parts.percent = Label2;
    parts.percentSuffix = QStringLiteral(" %");
    parts.bar = BurnProgress;
    parts.abortQuestion = QStringLiteral("Are You Sure You Want To Abort Burning?");
    // The test-mode suffix is read from the job at each status; before watch() there is no job and
    // so no suffix.
    parts.onStatus = [this](const QString& text) {
        setCaption(QStringLiteral("BURN STATUS: ") + text +
                   (m_job && m_job->plan().testMode ? QStringLiteral(" (Test Mode)") : QString()));
    };
    m_view = new JobView(this, parts);
    connect(cmdAbort, &QPushButton::clicked, this, &frmProgBurn::cmdAbort_Click);
}

void frmProgBurn::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    ProgressPercent = 0;
    trap([this] { SmallWindow::centre(this); });
    trap([this] { SmallWindow::makeTopmost(this); });
}

void frmProgBurn::cmdAbort_Click()
{
    Trap trap(kModule, QStringLiteral("cmdAbort_Click"));
    // The abort question runs while other events go on, so the form can be deleted before it
    // returns; this pointer turns null then, and members must not be touched.
    QPointer<frmProgBurn> self(this);
    bool yes = false;
    trap([&] { yes = m_view->abort(); });
    // The burn may have ended while the question was open; then there is nothing left to stop.
    if (!self || isUnloaded())
        return;
    if (!yes) {
        // A No answer leaves the burn running and records 0.
        BurnAbort = 0;
        return;
    }
    // The disc may have gone into finalising while the question was open: the burn can no
    // longer be stopped and goes on to its end as if No had been answered.
    const bool stopped = !m_job || !m_job->running() || m_job->stopping();
    if (!stopped) {
        BurnAbort = 0;
        return;
    }
    // -1 is recorded before the unload, so it is set by the time the form goes.
    BurnAbort = -1;
    trap([this] { Forms::unload(this); });
}

void frmProgBurn::watch(BurnCdJob& job)
{
    // When the view does not take the job, nothing here changes: no job is kept and no signals are
    // connected.
    if (!m_view->watch(job))
        return;
    // A QPointer, so showTrack and the caption see null once the job is deleted.
    m_job = &job;
    // The view is the connections' context, so they end when the view is destroyed.
    connect(&job, &Job::nextTrack, m_view, [this](int n) { showTrack(n); });
    connect(&job, &BurnCdJob::fixating, m_view, [this] { showFixating(); });
    // Shows again what showFixating hides, for a job watched after an earlier finalising.
    Label4->setVisible(true);
    Label2->setVisible(true);
    BurnProgress->setVisible(true);
}

// The track being written, by the name the burn list shows it under.
void frmProgBurn::showTrack(int n)
{
    if (!m_job)
        return;
    const auto& tracks = m_job->plan().tracks;
    // n counts from 1: with two tracks, n = 1 reads tracks[0], and n = 0 or n = 3 is ignored.
    if (n < 1 || n > tracks.size())
        return;
    const BurnPlan::Track& t = tracks[n - 1];
    Label1->setText(ShownPathName(t.title.isEmpty() ? t.fileName : t.title));
}

// From now on the write can no longer be stopped: the window says so and Abort goes.
void frmProgBurn::showFixating()
{
    setCaption(QStringLiteral("BURN STATUS: Finalizing CD. Please Wait..."));
    Label1->setText(QStringLiteral("Finalizing CD. May Take 2-3 Minutes."));
    Label5->setText(QStringLiteral("Please Wait..."));
    Label2->setVisible(false);
    Label4->setVisible(false);
    BurnProgress->setVisible(false);
    // With Abort disabled, closeEvent also ignores the close box.
    cmdAbort->setEnabled(false);
}

void frmProgBurn::closeEvent(QCloseEvent* e)
{
    // The form's own unload closes it as usual.
    if (isUnloading()) {
        Form::closeEvent(e);
        return;
    }
    // Every other close is refused; the abort question decides whether the form unloads.
    e->ignore();
    if (cmdAbort->isEnabled())
        cmdAbort_Click();
}
