#pragma once
// A temporary folder removed by the bytes of its names when it goes: Qt's own removal misses
// names that are not UTF-8 and would leave them behind in the system's temporary folder.
#include <QTemporaryDir>
#include <cstdio>
#include <ftw.h>

#include "platform/pathbytes.h"

class ByteTempDir : public QTemporaryDir {
public:
    ~ByteTempDir()
    {
        if (!isValid())
            return;
        ::nftw(
            EncodePath(path()).constData(),
            [](const char* name, const struct stat*, int, FTW*) {
                std::remove(name); // what cannot go is left for QTemporaryDir's own removal
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }
};
