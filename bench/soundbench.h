#pragma once
// What the sound benches share: the programs they need and their private sound server.
#include <QStandardPaths>
#include <cstdio>
#include <initializer_list>

#include "../tests/support/pulsedaemon.h"

// Whether every program is installed; each missing one is named.
inline bool haveSoundPrograms(const char* bench, std::initializer_list<const char*> programs)
{
    bool all = true;
    for (const char* p : programs)
        if (QStandardPaths::findExecutable(QString::fromLatin1(p)).isEmpty()) {
            std::printf("%s: the program \"%s\" is not installed; this bench needs it.\n", bench, p);
            all = false;
        }
    return all;
}

// Whether the private sound server started; why not is printed.
inline bool soundServerStarted(const char* bench, const PulseDaemon& server)
{
    if (!server.started())
        std::printf("%s: the sound server did not start:\n%s\n", bench, qPrintable(server.log()));
    return server.started();
}
