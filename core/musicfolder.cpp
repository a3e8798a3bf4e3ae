#include "core/musicfolder.h"

bool IsMp3FileName(QStringView name) { return name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive); }
