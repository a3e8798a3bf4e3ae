#pragma once
// The one view of a run in a progress window: it watches a Job and shows what the job reports
// (its task, "Processing n of m", the percent and its bar, its messages by kind), runs the one
// Abort flow (the job held while the user is asked, then cancelled on Yes), answers the job's
// questions (jobquestions.h) with message boxes and tells each error the job logs once. A
// progress window gets its content only from the jobs it watches.
#include <QObject>
#include <QPointer>
#include <QString>
#include <climits>
#include <functional>

#include "jobs/job.h"
#include "jobs/jobquestions.h"

class Label;
class QProgressBar;
class QWidget;

class JobView : public QObject, public JobQuestions {
    Q_OBJECT
public:
    // Where the window shows what; a part left out is not shown.
    struct Parts {
        // newTask: in task, or else as the window's caption.
        Label* task = nullptr;
        // nextTrack, as trackText with the number and the count.
        Label* track = nullptr;
        QString trackText = QStringLiteral("Processing %1 of %2");
        // percent: the value (at most most) followed by percentSuffix, and the bar (0..100).
        Label* percent = nullptr;
        QString percentSuffix = QStringLiteral("%");
        QProgressBar* bar = nullptr;
        int most = INT_MAX;
        // The question Abort puts.
        QString abortQuestion;
        // infoMessage by kind: an Information is the run's state (nothing shown without
        // onStatus); a Warning is told in a box unless onWarning shows it; an Error is told
        // in a box.
        std::function<void(const QString&)> onStatus;
        std::function<void(const QString&)> onWarning;
    };

    JobView(QWidget* window, Parts parts);
    ~JobView() override;

    // Shows job from now on, until it has finished, and answers its questions; the job watched
    // before is let go. False when the view already watches job. A window that shows more of the job connects it with
    // the view as the receiver, so that those connections go when the view lets the job go.
    bool watch(Job& job);
    Job* job() const { return m_job; }
    // The percent shown last (after the cap); 0 before any and at each new task.
    int shownPercent() const { return m_shown; }

    // Answers job's questions from now on, until a view watches it or it has finished, without
    // showing it: the run's owner window answers what the run asks before its progress window
    // comes.
    void answer(Job& job);

    // The one Abort: asks the question through the job's questions (the job held meanwhile);
    // Yes cancels the job. True when the answer was Yes; false for No, and when the view went
    // while the question was open.
    bool abort();

    // The questions, each in a message box with the program's title.
    bool continueRun(const QString& question) override;
    void tell(const QString& text) override;
    bool abortRun(const QString& question) override;

private:
    void showTask(const QString& text);
    void showTrack(int n, int of);
    void showPercent(int value);
    void showMessage(const QString& text, Job::InfoKind kind);
    void tellError(const QString& procedure, int number, const QString& text, const QString& module);
    void letGo();
    void stopAnswering();

    QWidget* m_window;
    Parts m_parts;
    QPointer<Job> m_job;
    QPointer<Job> m_answered; // the job whose questions this view answers
    int m_shown = 0;
};
