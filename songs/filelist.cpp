/*
 * FileListBox refills itself from a folder whenever its path or pattern is set, showing each file
 * as ShownPathName gives it and keeping the file's own name in the item's user data. The free
 * functions tie such a list to a cover label and a picture box, so that a cover dialog can show a
 * stored cover, take a newly chosen file from the default music folder, or clear it.
 */
#include "songs/filelist.h"

#include <QAbstractButton>
#include <QRegularExpression>

#include <algorithm>

#include "platform/errors.h"
#include "core/globals.h"
#include "platform/controls.h"
#include "platform/files.h"
#include "platform/pathbytes.h"

void FileListBox::refresh()
{
    // The list is cleared first, so an empty path leaves an empty list rather than the previous
    // folder's files.
    clear();
    if (m_path.isEmpty())
        return;
    QList<QRegularExpression> filters;
    // Each ';'-separated part, e.g. "*.bmp" and "*.jpg" from "*.bmp;*.jpg", becomes one
    // case-insensitive wildcard expression; empty parts are skipped, and with no parts at all
    // every file is listed.
    for (const QString& p : m_pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        filters << QRegularExpression(QRegularExpression::wildcardToRegularExpression(p.trimmed()),
                                      QRegularExpression::CaseInsensitiveOption);
    // Listed by the names' bytes: a name that is not UTF-8 is shown whole and kept as it is.
    // The patterns are matched against the shown name, which is whole UTF-16 as a pattern needs.
    for (const QStringView name : FolderFilesByName(m_path)) {
        const QString file = name.toString();
        const QString shown = ShownPathName(file);
        if (!filters.isEmpty() &&
            std::none_of(filters.begin(), filters.end(), [&](const QRegularExpression& f) { return f.match(shown).hasMatch(); }))
            continue;
        auto* item = new QListWidgetItem(shown, this);
        // The own name goes under UserRole, so fileNames and currentFileName give the file's real
        // name, not the shown one.
        item->setData(Qt::UserRole, file);
    }
}

QStringList FileListBox::fileNames() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->data(Qt::UserRole).toString();
    return out;
}

QString FileListBox::currentFileName() const
{
    return currentItem() ? currentItem()->data(Qt::UserRole).toString() : QString();
}

void SetCoverName(Label* name, const QString& cover)
{
    name->setText(ShownPathName(cover));
    // The real name is kept as a property beside the shown text, so CoverName returns it unchanged
    // even when the shown text differs.
    name->setProperty("coverFile", cover);
}

QString CoverName(const Label* name) { return name->property("coverFile").toString(); }

QPixmap LoadPicture(const QString& path)
{
    if (path.isEmpty())
        return QPixmap();
    if (!PathIsFile(path))
        throw AppError(Err::FileNotFound, QStringLiteral("File not found"));
    QPixmap p;
    if (!p.loadFromData(ReadPathFile(path)))
        throw AppError(481, QStringLiteral("Invalid picture"));
    return p;
}

void ShowStoredCover(const QString& cover, FileListBox* list, Label* name, PictureBox* picture)
{
    list->setPath(DefaultMusicFolder);
    SetCoverName(name, cover);
    if (cover.isEmpty()) {
        picture->setPicture(QPixmap());
        return;
    }
    // The stored name is looked up ignoring case; when nothing is found, the name as stored is
    // tried, so LoadPicture reports the file as missing.
    const QString found = findIgnoringCase(DefaultMusicFolder, cover);
    picture->setPicture(LoadPicture(found.isEmpty() ? DefaultMusicFolder + cover : found));
}

void ShowChosenCover(const QString& module, const FileListBox* list, Label* name, PictureBox* picture)
{
    Trap trap(module, QStringLiteral("fileCover_Click"));
    const QString file = list->currentFileName();
    // Two separate trap calls: a picture that fails to load still leaves the chosen name in the
    // label.
    trap([&] { SetCoverName(name, file); });
    trap([&] { picture->setPicture(LoadPicture(DefaultMusicFolder + file)); });
}

void ConnectCoverPicker(FileListBox* list, QAbstractButton* clear, const std::function<void()>& chosen,
                        const std::function<void()>& cleared)
{
    QObject::connect(clear, &QAbstractButton::clicked, list, cleared);
    QObject::connect(list, &QListWidget::itemClicked, list, chosen);
    QObject::connect(list, &QListWidget::itemActivated, list, chosen);
}
