/*
 * Tells MP3 and WAV file names by their ending and keeps the case-fold keys of a folder's MP3
 * titles for lookups.
 */
#include "core/musicfolder.h"

bool IsMp3FileName(QStringView name) { return name.endsWith(QLatin1String(".mp3"), Qt::CaseInsensitive); }

bool IsWavFileName(QStringView name) { return name.endsWith(QLatin1String(".wav"), Qt::CaseInsensitive); }

Mp3TitlesInFolder::Mp3TitlesInFolder(const QString& folder)
{
    // An empty folder leaves the set empty, so contains is false for every title.
    if (folder.isEmpty())
        return;
    const FolderNames files = FolderFilesByName(folder);
    for (const QStringView name : files)
        if (IsMp3FileName(name))
            m_keys.insert(caseFoldKey(Mp3TitleOf(name).toString()));
}

bool Mp3TitlesInFolder::contains(const QString& title) const { return m_keys.contains(caseFoldKey(title)); }
