#pragma once
#include <QListWidget>
#include <QPixmap>
#include <QString>
#include <QStringList>
#include <functional>

class Label;
class PictureBox;
class QAbstractButton;

// A list of the files of one folder that match a pattern such as "*.bmp;*.jpg" (letter case
// ignored), sorted by name; hidden files are left out. Each is shown as ShownPathName shows
// it; the names it gives are the files' own.
class FileListBox : public QListWidget {
    Q_OBJECT
public:
    explicit FileListBox(QWidget* parent = nullptr) : QListWidget(parent) {}
    void setPattern(const QString& pattern) { m_pattern = pattern; refresh(); }
    const QString& pattern() const { return m_pattern; }
    // Lists folder (ending in "/").
    void setPath(const QString& folder) { m_path = folder; refresh(); }
    const QString& path() const { return m_path; }
    // The file names listed, in order.
    QStringList fileNames() const;
    // The name of the current file, or an empty text.
    QString currentFileName() const;

private:
    void refresh();
    QString m_path;
    QString m_pattern;
};

// The cover a cover dialog holds, shown in name (ShownPathName) and kept with it as it is.
void SetCoverName(Label* name, const QString& cover);
QString CoverName(const Label* name);

// A picture file as a pixmap: throws AppError 53 when the file does not exist and 481
// when it cannot be read as a picture. An empty path gives no picture.
QPixmap LoadPicture(const QString& path);

// Shows the current file of list, a picture in the default music folder, as the chosen cover:
// its name in name and the picture in picture. module names the window in the error log.
void ShowChosenCover(const QString& module, const FileListBox* list, Label* name, PictureBox* picture);

// Shows a stored cover in a cover dialog: the default music folder's pictures in list, the
// cover's name in name and its picture (the file found ignoring case) in picture; no cover
// clears the picture. Throws as LoadPicture does when the cover's file is gone or unreadable.
void ShowStoredCover(const QString& cover, FileListBox* list, Label* name, PictureBox* picture);

// The picture side of a cover dialog: a click or Enter on a file of list calls chosen, and
// the clear button calls cleared.
void ConnectCoverPicker(FileListBox* list, QAbstractButton* clear, const std::function<void()>& chosen,
                        const std::function<void()>& cleared);
