/*
 * Implements the parts every job shares: begin and finish keep running() and the live-run list in
 * step, tryStep turns a thrown error into a logError signal, and settleOutput names a finished
 * file without replacing another.
 */
#include "jobs/job.h"

#include <algorithm>
#include <cmath>

#include "core/filenames.h"
#include "platform/errors.h"
#include "platform/pathbytes.h"

Job::Job(RunKind kind, QObject* parent) : QObject(parent), LiveRun(kind)
{
    qRegisterMetaType<JobOutcome>();
}

void Job::begin()
{
    m_running = true;
    Runs::add(*this);
}

void Job::finish(const JobOutcome& outcome)
{
    // Only the first end removes the run and emits finished; later calls stop here.
    if (!m_running)
        return;
    m_running = false;
    Runs::remove(*this);
    emit finished(outcome);
}

bool Job::tryStep(const QString& procedure, const std::function<void()>& step, const QString& module)
{
    return RunStep(step, [this, &procedure, &module](int number, const QString& description, const QString&) {
        emit logError(procedure, number, description, module);
    });
}

int16_t EncodePercent(qint64 length, qint64 expected)
{
    if (expected <= 0)
        return 0;
    // For example, 1 byte of 8 expected gives 12.5, which rounds to even as 12; anything nearer
    // completion is held at 95.
    const double percent = std::nearbyint(double(length) / double(expected) * 100.0);
    return int16_t(std::min(percent, 95.0));
}

QString Job::settleOutput(const QString& partPath, const QString& folder, const QString& name)
{
    // A rename never replaces a file: a name taken since it was chosen gets a number.
    if (RenamePath(partPath, folder + name))
        return name;
    // The rename failed although the name is free, so a number would not help.
    if (!PathExists(folder + name))
        return {};
    const QString other =
        name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) ? checkduplmp3(name) : checkduplwav(name);
    return other != name && RenamePath(partPath, folder + other) ? other : QString();
}
