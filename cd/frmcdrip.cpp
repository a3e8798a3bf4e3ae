/*
 * Builds the "MP3 Encode Status" window and drives it from a RipEncodeJob. The constructor lays
 * out the labels, hidden track box, progress bar and Abort button, and hands the track label,
 * percent label and bar to a JobView that also asks before aborting. watch() connects the job's
 * reading, encoding and percent signals, so the window swaps between its Ripping and Encoding
 * lines and shows itself whenever a read starts while it is hidden. Warnings from the view collect
 * in lblInexact, which the CD window reads back through inexactTracks() once the run ends.
 */
#include "cd/frmcdrip.h"

#include <QGridLayout>
#include <QProgressBar>

#include "controls/acd.h"
#include "platform/errors.h"
#include "core/globals.h"
#include "core/settings.h"
#include "jobs/ripencodejob.h"
#include "shell/jobview.h"

namespace {
const QString kModule = QStringLiteral("frmCDRip");
} // namespace

frmCDRip::frmCDRip() : Form(QStringLiteral("frmCDRip"))
{
    setWindowTitle(QStringLiteral("MP3 Encode Status"));
    setWindowFlag(Qt::WindowStaysOnTopHint);
    setWindowFlag(Qt::WindowMinimizeButtonHint, false);
    setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    setTag(this, QStringLiteral("Skin"));

    ACD1 = new ACD(this);
    auto* g = new QGridLayout(this);
    g->setContentsMargins(12, 12, 12, 12);
    g->setHorizontalSpacing(10);
    auto label = [this](const QString& name, const QString& text) {
        auto* l = new Label(text, this);
        l->setObjectName(name);
        l->setTextFormat(Qt::PlainText);
        return l;
    };
    lblProcess = label(QStringLiteral("lblProcess"), QString());
    QFont bold = lblProcess->font();
    bold.setBold(true);
    lblProcess->setFont(bold);
    Label10 = label(QStringLiteral("Label10"), QStringLiteral("Ripping"));
    lblwave = label(QStringLiteral("lblwave"), QString());
    Label11 = label(QStringLiteral("Label11"), QStringLiteral("Encoding"));
    lblMP3 = label(QStringLiteral("lblMP3"), QString());
    nCompleted = label(QStringLiteral("nCompleted"), QStringLiteral("%"));
    lblInexact = label(QStringLiteral("lblInexact"), QString());
    // Stays hidden until the first warning; inexactTracks() takes hidden to mean no inexact
    // tracks.
    lblInexact->hide();
    BeginSector = new TextBox(this);
    BeginSector->setObjectName(QStringLiteral("BeginSector"));
    BeginSector->setText(QStringLiteral("Text1"));
    BeginSector->hide(); // carries the track number only
    RipProgress = new QProgressBar(this);
    RipProgress->setObjectName(QStringLiteral("RipProgress"));
    RipProgress->setRange(0, 100);
    RipProgress->setTextVisible(false);
    AbortButton = new SSCommand(QStringLiteral("Abort"), this);
    AbortButton->setObjectName(QStringLiteral("AbortButton"));
    for (Label* l : {lblwave, lblMP3})
        l->setMinimumWidth(280);

    g->addWidget(lblProcess, 0, 0, 1, 2);
    g->addWidget(Label10, 1, 0);
    g->addWidget(lblwave, 1, 1);
    g->addWidget(Label11, 2, 0);
    g->addWidget(lblMP3, 2, 1);
    g->addWidget(RipProgress, 3, 0, 1, 2);
    auto* row = new QHBoxLayout();
    row->addWidget(nCompleted);
    row->addStretch(1);
    row->addWidget(AbortButton);
    g->addLayout(row, 4, 0, 1, 2);
    g->addWidget(lblInexact, 5, 0, 1, 2);
    g->setColumnStretch(1, 1);
    // The window starts on the ripping step; showStep swaps the two pairs of lines.
    Label11->hide();
    lblMP3->hide();

    JobView::Parts parts;
    parts.track = lblProcess;
    parts.percent = nCompleted;
    parts.bar = RipProgress;
    // Keeps the shown percentage at or below 95.
    parts.most = 95;
    parts.abortQuestion = QStringLiteral("Are You Sure You Want To Abort Ripping/Encoding?");
    parts.onWarning = [this](const QString& text) { listInexact(text); };
    m_view = new JobView(this, parts);
    connect(ACD1, &ACD::ReadComplete, this, &frmCDRip::ACD1_ReadComplete);
    connect(AbortButton, &QPushButton::clicked, this, &frmCDRip::AbortButton_Click);
}

frmCDRip::~frmCDRip() = default;

void frmCDRip::Form_Load()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    PercentDone = 0;
    trap([this] {
        adjustSize();
        // The 380 by 150 floor keeps the window usable while its labels are still empty.
        setFixedSize(sizeHint().expandedTo(QSize(380, 150)));
        centreOnScreen();
    });
}

void frmCDRip::Form_Unload(int& cancel)
{
    // Closing the window while the run goes on is an abort: ask first; the run then ends
    // and its owner unloads the window.
    if (running()) {
        // Cancelling keeps the window open; if the user confirms, the run ends and the CD window
        // unloads this window.
        cancel = 1;
        AbortButton_Click();
        return;
    }
    // With no run going on, unloading marks an abort and stops any read still under way on ACD1.
    RipAbort = -1;
    ACD1->StopRead();
}

// False before any job is watched.
bool frmCDRip::running() const { return m_view->job() && m_view->job()->running(); }

void frmCDRip::initrip()
{
    Trap trap(kModule, QStringLiteral("initrip"));
    trap([this] { (void)ACD1->InitStatus(); });
    trap([this] { ACD1->SelectDrive(static_cast<int16_t>(getdriveletterno() + 1)); });
}

void frmCDRip::watch(RipEncodeJob& job)
{
    // If the view does not take the job, nothing is connected; the connections use m_view as
    // context, so they end with the view.
    if (!m_view->watch(job))
        return;
    connect(&job, &RipEncodeJob::reading, m_view, [this](int track, const QString& wavName) {
        lblwave->setText(wavName);
        // The hidden box keeps the current track number as text.
        BeginSector->setText(QString::number(track));
        showStep(true);
        if (!isVisible())
            Show();
    });
    // ReadDone is 0 while a read goes on and becomes -1 in ACD1_ReadComplete.
    connect(&job, &RipEncodeJob::readStarted, m_view, [this] { ReadDone = 0; });
    connect(&job, &Job::percent, m_view, [this](int value) { PercentDone = static_cast<int16_t>(value); });
    connect(&job, &RipEncodeJob::encoding, m_view, [this](const QString& mp3Name) {
        lblMP3->setText(mp3Name);
        showStep(false);
    });
}

// A track whose read was not exact is told beside its name and stays listed for the run.
void frmCDRip::listInexact(const QString& text)
{
    const QString line = lblwave->text() + QStringLiteral(": ") + text;
    // Each warning adds one line named after the WAV being read: a second warning on "b.wav" after
    // "a.wav: x" gives "a.wav: x" newline "b.wav: y".
    lblInexact->setText(lblInexact->text().isEmpty() ? line : lblInexact->text() + QLatin1Char('\n') + line);
    lblInexact->show();
    // expandedTo(size()) lets the window grow for new lines but never shrink.
    setFixedSize(sizeHint().expandedTo(size()));
}

QString frmCDRip::inexactTracks() const { return lblInexact->isHidden() ? QString() : lblInexact->text(); }

void frmCDRip::showStep(bool ripping)
{
    // The trap is named after the step being shown.
    Trap trap(kModule, ripping ? QStringLiteral("StartRipping") : QStringLiteral("StartEncoding"));
    trap([&] {
        Label10->setVisible(ripping);
        lblwave->setVisible(ripping);
        Label11->setVisible(!ripping);
        lblMP3->setVisible(!ripping);
    });
}

void frmCDRip::ACD1_ReadComplete() { ReadDone = -1; }

void frmCDRip::AbortButton_Click()
{
    Trap trap(kModule, QStringLiteral("AbortButton_Click"));
    // The run takes no next step while the question is open.
    bool yes = false;
    // abort() gives whether the user confirmed; RipAbort is set only then.
    trap([&] { yes = m_view->abort(); });
    if (yes)
        RipAbort = -1;
}
