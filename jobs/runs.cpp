#include "jobs/runs.h"

#include <algorithm>
#include <array>

#include <QObject>

#include "platform/signalcleanup.h"

namespace {
// Never destroyed: exit() stops the runs after static objects made later are gone.
std::vector<LiveRun*>& held()
{
    static auto* jobs = new std::vector<LiveRun*>;
    return *jobs;
}

bool tellsPercent(RunKind kind) { return kind == RunKind::Decode || kind == RunKind::Burn; }

// The newest live run that matches, or none.
template <typename Match>
LiveRun* newest(Match match)
{
    const auto& runs = held();
    const auto it = std::find_if(runs.rbegin(), runs.rend(), [&](const LiveRun* r) { return match(*r); });
    return it == runs.rend() ? nullptr : *it;
}

// The run flags' answers, from the runs held and what the last run of each kind left.
class Flags final : public RunFlagSource {
public:
    bool conversionRunning() const override
    {
        return newest([](const LiveRun& r) { return r.runKind() != RunKind::Other; }) != nullptr;
    }
    int16_t progressPercent() const override
    {
        const LiveRun* run = newest([](const LiveRun& r) { return tellsPercent(r.runKind()); });
        return run ? run->runPercent() : m_percent;
    }
    void setProgressPercent(int16_t percent) override
    {
        if (LiveRun* run = newest([](const LiveRun& r) { return tellsPercent(r.runKind()); }))
            run->setRunPercent(percent);
        else
            m_percent = percent;
    }
    int16_t abortFlag(RunKind kind) const override
    {
        const LiveRun* run = newest([kind](const LiveRun& r) { return r.runKind() == kind; });
        return run ? run->abortFlag() : m_abort[index(kind)];
    }
    void setAbortFlag(RunKind kind, int16_t value) override
    {
        if (LiveRun* run = newest([kind](const LiveRun& r) { return r.runKind() == kind; }))
            run->setAbortFlag(value);
        else
            m_abort[index(kind)] = value;
    }
    // What a run leaving the registry leaves its flags at.
    void left(const LiveRun& run)
    {
        m_abort[index(run.runKind())] = run.abortFlag();
        if (tellsPercent(run.runKind()))
            m_percent = run.runPercent();
    }

private:
    static size_t index(RunKind kind) { return static_cast<size_t>(kind); }
    std::array<int16_t, 5> m_abort{};
    int16_t m_percent = 0;
};

Flags& flags()
{
    static auto* answers = new Flags;
    return *answers;
}

// The flags read the registry wherever it is linked in, from before the first run.
[[maybe_unused]] const bool g_flagsInstalled = [] {
    SetRunFlagSource(&flags());
    return true;
}();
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
    if (std::find(held().begin(), held().end(), &job) != held().end())
        return;
    job.setAbortFlag(0);
    job.setRunPercent(0);
    held().push_back(&job);
}

void Runs::remove(LiveRun& job)
{
    if (std::find(held().begin(), held().end(), &job) == held().end())
        return;
    flags().left(job);
    std::erase(held(), &job);
}

void Runs::stopAll()
{
    while (!held().empty()) {
        LiveRun* job = held().back();
        const std::function<void()> keep = job->atProgramEnd();
        // No window hears of a run stopped by the end: a window's work now may need what
        // exit() has destroyed (the toolkit's fonts), and nobody watches. What the owner
        // keeps of the run is its keep.
        if (auto* told = dynamic_cast<QObject*>(job))
            told->blockSignals(true);
        job->stopNow();
        // A run that could not end at once is let go all the same: its files go with the end.
        remove(*job);
        if (keep)
            keep();
    }
}
