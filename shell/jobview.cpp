/*
 * Connects a progress window to one Job at a time. watch routes the job's signals to the show
 * methods and makes the view answer the job's questions, while answer does only the latter. m_job
 * and m_answered are tracked apart, so a view can answer a job before it watches it; both are
 * dropped when the job finishes.
 */
#include "shell/jobview.h"

#include <QProgressBar>
#include <QWidget>
#include <algorithm>

#include "platform/controls.h"
#include "platform/errors.h"
#include "platform/prompt.h"

JobView::JobView(QWidget* window, Parts parts) : QObject(window), m_window(window), m_parts(std::move(parts)) {}

JobView::~JobView() { stopAnswering(); }

void JobView::answer(Job& job)
{
    // Moving to another job first hands back the previous one. UniqueConnection keeps a repeated
    // call for the same job from connecting finished twice.
    if (m_answered != &job)
        stopAnswering();
    m_answered = &job;
    job.setQuestions(this);
    connect(&job, &Job::finished, this, &JobView::stopAnswering, Qt::UniqueConnection);
}

void JobView::stopAnswering()
{
    if (m_answered) {
        // The job's questions are cleared only if they still point here, since another view may
        // have taken them over. The watched job stays connected because its show signals must keep
        // arriving.
        if (m_answered->questions() == this)
            m_answered->setQuestions(nullptr);
        if (m_answered != m_job)
            disconnect(m_answered, nullptr, this, nullptr);
    }
    m_answered = nullptr;
}

bool JobView::continueRun(const QString& question) { return MsgBox(question, Mb::YesNo, kAppTitle) == Mb::Yes; }

void JobView::tell(const QString& text) { MsgBox(text, Mb::OKOnly, kAppTitle); }

bool JobView::abortRun(const QString& question) { return MsgBox(question, Mb::YesNo, kAppTitle) == Mb::Yes; }

bool JobView::watch(Job& job)
{
    if (m_job == &job)
        return false;
    // letGo drops the previous job's signals before the new ones are connected. m_job is set
    // before answer, so answer's clean-up disconnects any other job this view was answering.
    letGo();
    m_job = &job;
    answer(job);
    connect(&job, &Job::newTask, this, &JobView::showTask);
    connect(&job, &Job::nextTrack, this, &JobView::showTrack);
    connect(&job, &Job::percent, this, &JobView::showPercent);
    connect(&job, &Job::infoMessage, this, &JobView::showMessage);
    connect(&job, &Job::logError, this, &JobView::tellError);
    // A view whose window is gone but not yet deleted tells nothing of the job's next run.
    connect(&job, &Job::finished, this, &JobView::letGo);
    return true;
}

void JobView::letGo()
{
    if (m_answered == m_job)
        stopAnswering();
    if (m_job)
        disconnect(m_job, nullptr, this, nullptr);
    m_job = nullptr;
}

void JobView::showTask(const QString& text)
{
    if (m_parts.task)
        m_parts.task->setText(text);
    else
        m_window->setWindowTitle(text);
    m_shown = 0;
    if (m_parts.percent)
        m_parts.percent->setText(m_parts.percentSuffix);
    if (m_parts.bar)
        m_parts.bar->setValue(0);
}

void JobView::showTrack(int n, int of)
{
    if (m_parts.track)
        m_parts.track->setText(m_parts.trackText.arg(n).arg(of));
}

void JobView::showPercent(int value)
{
    // The cap applies to both the label and m_shown, and the bar is clamped again to 0..100. With
    // most set to 99, a value of 100 shows "99%" and a bar at 99; with no cap, 150 shows "150%"
    // and a full bar.
    m_shown = std::min(value, m_parts.most);
    if (m_parts.percent)
        m_parts.percent->setText(QString::number(m_shown) + m_parts.percentSuffix);
    if (m_parts.bar)
        m_parts.bar->setValue(std::clamp(m_shown, 0, 100));
}

void JobView::showMessage(const QString& text, Job::InfoKind kind)
{
    switch (kind) {
    case Job::Information:
        if (m_parts.onStatus)
            m_parts.onStatus(text);
        break;
    case Job::Warning:
        if (m_parts.onWarning)
            m_parts.onWarning(text);
        else
            MsgBox(text);
        break;
    case Job::Error:
        MsgBox(text, Mb::OKOnly | Mb::Exclamation);
        break;
    }
}

void JobView::tellError(const QString& procedure, int number, const QString& text, const QString& module)
{
    // The error is filed under the given module; failing that, under the watched job's module;
    // failing that, under none.
    const QString filedUnder = !module.isEmpty() ? module : m_job ? m_job->module() : QString();
    LogAndTell(filedUnder, procedure, number, text, kAppTitle);
}

bool JobView::abort()
{
    // The view or the job may go while the question is open, so both are held in QPointers and
    // checked before they are used again. The job is always released before it is cancelled.
    QPointer<JobView> self(this);
    QPointer<Job> job = m_job;
    // The run takes no step that cannot be undone while the question is open.
    if (job)
        job->hold();
    // When the job has its own answerer, that answerer puts the question; otherwise this view
    // asks.
    JobQuestions* answers = job && job->questions() ? job->questions() : this;
    const bool yes = answers->abortRun(m_parts.abortQuestion);
    if (job) {
        job->release();
        if (yes)
            job->cancel();
    }
    return yes && self;
}
