#pragma once
// The desktop's "open" for tests: records each address and answers as told.
#include <QUrl>
#include <vector>

#include "platform/services.h"

class RecordingDesktop : public Desktop {
public:
    std::vector<QUrl> opened;
    bool result = true;
    bool openUrl(const QUrl& url) override
    {
        opened.push_back(url);
        return result;
    }
};
