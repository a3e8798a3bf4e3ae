#pragma once
#include "platform/controls.h"
#include "platform/forms.h"

class FileListBox;

// The playlist cover dialog ("Display An Image With All Songs In PlayList"): one picture of the
// My Music folder for every song of the playlist selected in the song library window.
class frmPlayListPic : public Form {
    Q_OBJECT
public:
    frmPlayListPic();
    void Form_Load() override;
    // Shows the playlist's name and its stored cover; throws as LoadPicture does when the
    // cover's file cannot be shown (the name and the cover's name are shown by then).
    void showPlaylist(const QString& name, const QString& cover);

    FileListBox* fileCover;
    PictureBox* Image1;
    Label* lblCDCover;
    Label* lblPlayListName;
    Label* Label3;
    Label* Label2;
    QPushButton* Command1; // "Save"
    QPushButton* Command2; // "Cancel"
    QPushButton* Command3; // "Clear"

    void fileCover_Click();
    void Command1_Click();
    void Command2_Click();
    void Command3_Click();
};
