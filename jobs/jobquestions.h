#pragma once
// The questions a run must put to the user. A job shows nothing itself: the view that watches
// it answers them (JobView, with the program's message boxes); tests script one handler.
#include <QString>

class JobQuestions {
public:
    virtual ~JobQuestions() = default;
    // Whether the run goes on past what question says: Yes goes on, No stops the run.
    virtual bool continueRun(const QString& question) = 0;
    // Something the run goes on past that the user reads first (OK).
    virtual void tell(const QString& text) = 0;
    // The Abort question: Yes stops the run.
    virtual bool abortRun(const QString& question) = 0;
};
