#include "songs/filelist.h"

#include <QAbstractButton>
#include <QDir>
#include <QFileInfo>

#include "platform/errors.h"
#include "core/globals.h"
#include "platform/controls.h"
#include "platform/files.h"

void FileListBox::refresh()
{
    clear();
    if (m_path.isEmpty())
        return;
    QDir dir(m_path);
    QStringList filters;
    for (const QString& p : m_pattern.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        filters << p.trimmed();
    if (!filters.isEmpty())
        dir.setNameFilters(filters);
    addItems(dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase));
}

QStringList FileListBox::fileNames() const
{
    QStringList out;
    for (int i = 0; i < count(); ++i)
        out << item(i)->text();
    return out;
}

QString FileListBox::currentFileName() const { return currentItem() ? currentItem()->text() : QString(); }

QPixmap LoadPicture(const QString& path)
{
    if (path.isEmpty())
        return QPixmap();
    if (!QFileInfo(path).isFile())
        throw AppError(Err::FileNotFound, QStringLiteral("File not found"));
    QPixmap p;
    if (!p.load(path))
        throw AppError(481, QStringLiteral("Invalid picture"));
    return p;
}

void ShowStoredCover(const QString& cover, FileListBox* list, Label* name, PictureBox* picture)
{
    list->setPath(DefaultMusicFolder);
    name->setText(cover);
    if (cover.isEmpty()) {
        picture->setPicture(QPixmap());
        return;
    }
    const QString found = findIgnoringCase(DefaultMusicFolder, cover);
    picture->setPicture(LoadPicture(found.isEmpty() ? DefaultMusicFolder + cover : found));
}

void ShowChosenCover(const QString& module, const FileListBox* list, Label* name, PictureBox* picture)
{
    Trap trap(module, QStringLiteral("fileCover_Click"));
    const QString file = list->currentFileName();
    trap([&] { name->setText(file); });
    trap([&] { picture->setPicture(LoadPicture(DefaultMusicFolder + file)); });
}

void ConnectCoverPicker(FileListBox* list, QAbstractButton* clear, const std::function<void()>& chosen,
                        const std::function<void()>& cleared)
{
    QObject::connect(clear, &QAbstractButton::clicked, list, cleared);
    QObject::connect(list, &QListWidget::itemClicked, list, chosen);
    QObject::connect(list, &QListWidget::itemActivated, list, chosen);
}
