#pragma once
// A long run (rip and encode, conversion, burn, moving music files) apart from the windows.
// A job never creates a widget and never waits in a nested event loop: it is driven by the
// events of the controls it uses (a read done, a child process ended, a writer's report) and
// tells what it does through one set of signals that any progress window can show.
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>

#include "jobs/runs.h"

// How a job ended: done, stopped by the user, or failed with a reason for the user.
struct JobOutcome {
    enum Kind { Done, Aborted, Failed };
    Kind kind = Failed;
    QString reason; // for Failed: what went wrong, in words for the user

    bool done() const { return kind == Done; }
    static JobOutcome finishedWell() { return {Done, {}}; }
    static JobOutcome aborted() { return {Aborted, {}}; }
    static JobOutcome failed(const QString& why) { return {Failed, why}; }
};
Q_DECLARE_METATYPE(JobOutcome)

class JobQuestions;

class Job : public QObject, public LiveRun {
    Q_OBJECT
public:
    enum InfoKind { Information, Warning, Error };

    // kind: which of the run flags the run sets (core/runflags.h).
    explicit Job(RunKind kind, QObject* parent = nullptr);

    // Starts the run; its events follow from the event loop. Starting a running job does nothing.
    virtual void start() = 0;
    // Asks the run to stop at its next step; finished(Aborted) follows. Safe to call twice,
    // and after the end.
    virtual void cancel() = 0;

    // Ends the run at once, as cancel() and the end of its Abort do but without their pauses,
    // because the program ends (jobs/runs.h): on return its threads are joined, its child
    // processes ended, what it finished has its name, what it left half made is removed, and
    // finished(Aborted) was emitted. A job whose steps all run on the window thread may only
    // cancel: its files go with the end's removal. What its owner keeps of it then:
    // setAtProgramEnd (runs.h).
    void stopNow() override { cancel(); }

    // While held (the user is being asked whether to stop the run) the run takes no next step
    // that cannot be undone; release() lets it go on. A job without such a step ignores both.
    virtual void hold() {}
    virtual void release() {}

    bool running() const { return m_running; }

    // Who answers the run's questions (jobquestions.h): the view that watches it. Without one
    // the run asks nothing and goes on as planned (a burn writes every track).
    void setQuestions(JobQuestions* answers) { m_questions = answers; }
    JobQuestions* questions() const { return m_questions; }

    // The module its logged errors are filed under when the report names none.
    QString module() const { return m_module; }
    void setModule(const QString& module) { m_module = module; }

signals:
    // The task in hand, in words (a progress window's caption or task line); a new task starts
    // from no percent.
    void newTask(const QString& text);
    void nextTrack(int n, int of);
    void percent(int value); // 0..100 of the item in hand
    // Information: the run's state in words (the writer's status). Warning: something the user
    // must hear about the item in hand, past which the run goes on (a read that was not exact,
    // a file that was not made). Error: a failure of the item in hand past which the run goes on.
    void infoMessage(const QString& text, Job::InfoKind kind);
    void finished(const JobOutcome& outcome);
    // A failure for the error log, under module (empty: the job's module()) and procedure: the
    // view that watches the job logs it and tells the user once; a job never shows anything.
    void logError(const QString& procedure, int number, const QString& text, const QString& module = QString());

protected:
    // Marks the run as started and holds it among the live runs (jobs/runs.h); a job calls it
    // first thing in start().
    void begin();
    // Ends the run once: clears running() and emits finished(). Later calls do nothing.
    void finish(const JobOutcome& outcome);
    // Runs step; an error it throws is reported through logError under procedure (and module,
    // empty: the job's) and the run goes on. False when the step failed.
    bool tryStep(const QString& procedure, const std::function<void()>& step, const QString& module = QString());
    // Gives a finished output, written under an unfinished-file name (partPath), its name in
    // folder (ending in "/"): name, or a numbered one when name was taken meanwhile. Returns
    // the name it took; "" when the file could not be renamed (it is then left as it was).
    static QString settleOutput(const QString& partPath, const QString& folder, const QString& name);

private:
    bool m_running = false;
    JobQuestions* m_questions = nullptr;
    QString m_module;
};

// The percent of an output file of length bytes expected to reach expected bytes: rounded to
// whole numbers (halves to even), at most 95; 0 when nothing is expected.
int16_t EncodePercent(qint64 length, qint64 expected);
