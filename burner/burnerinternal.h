#pragma once
// Names shared by the burner window's source files.
#include <QString>
#include <Qt>

namespace burnerinternal {
extern const QString kModule;
constexpr int kFileRole = Qt::UserRole;     // the file's real name in the music folder
constexpr int kTempRole = Qt::UserRole + 1; // the temporary WAV this run made for an MP3 row
} // namespace burnerinternal
