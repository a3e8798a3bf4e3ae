#pragma once
// Detached program starts for tests: records each and answers as told.
#include <QString>
#include <QStringList>
#include <vector>

#include "platform/services.h"

class RecordingProcessLauncher : public ProcessLauncher {
public:
    struct Start {
        QString program;
        QStringList args;
        QString workDir;
    };
    std::vector<Start> started;
    bool result = true;
    bool startDetached(const QString& program, const QStringList& args, const QString& workDir) override
    {
        started.push_back({program, args, workDir});
        return result;
    }
};
