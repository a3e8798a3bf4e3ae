/*
 * Forwards each run flag to the installed RunFlagSource. With no source installed, every read
 * gives 0 and every write is dropped. The flags themselves hold no state, apart from an
 * AbortFlag's kind.
 */
#include "core/runflags.h"

namespace {
RunFlagSource* g_source = nullptr;
} // namespace

void SetRunFlagSource(RunFlagSource* source) { g_source = source; }

// Gives 1 only when a source is installed and reports a live run.
RunningFlag::operator int16_t() const { return g_source && g_source->conversionRunning() ? 1 : 0; }

PercentFlag::operator int16_t() const { return g_source ? g_source->progressPercent() : 0; }

const PercentFlag& PercentFlag::operator=(int16_t percent) const
{
    if (g_source)
        g_source->setProgressPercent(percent);
    return *this;
}

AbortFlag::operator int16_t() const { return g_source ? g_source->abortFlag(m_kind) : 0; }

const AbortFlag& AbortFlag::operator=(int16_t value) const
{
    if (g_source)
        g_source->setAbortFlag(m_kind, value);
    return *this;
}
