#pragma once
// Window sounds for tests: records each sound played.
#include <QString>
#include <vector>

#include "controls/uisound.h"

class RecordingUiSound : public UiSound {
public:
    struct Played {
        QString path;
        int flags;
    };
    std::vector<Played> played;
    bool play(const QString& path, int flags) override
    {
        played.push_back({path, flags});
        return true;
    }
};
