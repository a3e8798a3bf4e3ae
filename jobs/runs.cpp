#include "jobs/runs.h"

#include <algorithm>

#include "jobs/job.h"
#include "platform/signalcleanup.h"

namespace {
// Never destroyed: exit() stops the runs after static objects made later are gone.
std::vector<Job*>& held()
{
    static auto* jobs = new std::vector<Job*>;
    return *jobs;
}
} // namespace

std::vector<Job*> Runs::live() { return held(); }

void Runs::add(Job& job)
{
    static const bool installed = [] {
        SetRunsStop(&Runs::stopAll);
        return true;
    }();
    (void)installed;
    if (std::find(held().begin(), held().end(), &job) == held().end())
        held().push_back(&job);
}

void Runs::remove(Job& job) { std::erase(held(), &job); }

void Runs::stopAll()
{
    while (!held().empty()) {
        Job* job = held().back();
        const std::function<void()> keep = job->atProgramEnd();
        job->stopNow();
        // A run that could not end at once is let go all the same: its files go with the end.
        remove(*job);
        if (keep)
            keep();
    }
}
