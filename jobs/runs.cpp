#include "jobs/runs.h"

#include <algorithm>

#include "platform/signalcleanup.h"

namespace {
// Never destroyed: exit() stops the runs after static objects made later are gone.
std::vector<LiveRun*>& held()
{
    static auto* jobs = new std::vector<LiveRun*>;
    return *jobs;
}
} // namespace

LiveRun::~LiveRun() { Runs::remove(*this); }

std::vector<LiveRun*> Runs::live() { return held(); }

void Runs::add(LiveRun& job)
{
    static const bool installed = [] {
        SetRunsStop(&Runs::stopAll);
        return true;
    }();
    (void)installed;
    if (std::find(held().begin(), held().end(), &job) == held().end())
        held().push_back(&job);
}

void Runs::remove(LiveRun& job) { std::erase(held(), &job); }

void Runs::stopAll()
{
    while (!held().empty()) {
        LiveRun* job = held().back();
        const std::function<void()> keep = job->atProgramEnd();
        job->stopNow();
        // A run that could not end at once is let go all the same: its files go with the end.
        remove(*job);
        if (keep)
            keep();
    }
}
