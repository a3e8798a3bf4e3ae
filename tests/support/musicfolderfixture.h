#pragma once
// The program's fixture with an empty music folder in its home and no decode run flagged:
// where the tests of the decode runs start.
#include <QDir>
#include "core/globals.h"
#include "fixture.h"

class MusicFolderFixture : public AppFixture {
protected:
    void SetUp() override
    {
        AppFixture::SetUp();
        MusicFolder = homeDir() + QStringLiteral("Music/");
        QDir().mkpath(MusicFolder);
        DecodeAbort = 0;
        ProgressPercent = 0;
    }
};
