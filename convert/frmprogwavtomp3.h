#pragma once
#include <QPointer>
#include <QString>

#include "platform/controls.h"
#include "platform/forms.h"

#include "jobs/wavtomp3job.h"

class JobView;
class QProgressBar;

// The WAV-to-MP3 progress window: which file is being encoded into which, how far the
// MP3 has grown against its expected size (as the job tells it), and the Abort button. It
// watches one encoding run; its Abort asks, then stops that run.
class frmProgWAVToMP3 : public Form {
    Q_OBJECT
public:
    frmProgWAVToMP3();
    void Form_Load() override;

    Label* Label11; // "Converting "
    Label* lblwave; // the WAV file's name
    Label* lblProcess;
    Label* Label1; // "To"
    Label* lblMP3; // the MP3 file's name
    Label* Label8; // "Progress"
    QProgressBar* RipProgress;
    Label* nCompleted;
    SSCommand* AbortButton;

    // Shows job's files and progress from now on; Abort stops job.
    void watch(WavToMp3Job& job);
    void AbortButton_Click();

protected:
    JobView* m_view;

    // The close box asks for an abort like the Abort button.
    void closeEvent(QCloseEvent* e) override;
};
