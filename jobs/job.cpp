#include "jobs/job.h"

#include <QFile>

#include "core/filenames.h"
#include "platform/errors.h"

Job::Job(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<JobOutcome>();
}

void Job::finish(const JobOutcome& outcome)
{
    if (!m_running)
        return;
    m_running = false;
    emit finished(outcome);
}

bool Job::tryStep(const QString& procedure, const std::function<void()>& step)
{
    return RunStep(step, [this, &procedure](int number, const QString& description, const QString&) {
        emit logError(procedure, number, description);
    });
}

QString Job::settleOutput(const QString& partPath, const QString& folder, const QString& name)
{
    // A rename never replaces a file: a name taken since it was chosen gets a number.
    if (QFile::rename(partPath, folder + name))
        return name;
    if (!QFile::exists(folder + name))
        return {};
    const QString other =
        name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive) ? checkduplmp3(name) : checkduplwav(name);
    return other != name && QFile::rename(partPath, folder + other) ? other : QString();
}
