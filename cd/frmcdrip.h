#pragma once
// "MP3 Encode Status": shows the CD window's rip-and-encode run (a RipEncodeJob it watches):
// which track of how many, the WAV being read or the MP3 being encoded, a percentage (never
// above 95) and a progress bar, and the tracks read with sectors that could not be read
// exactly. Abort asks first, then cancels the run. Its reading control `ACD1` is the one the
// run reads with.
#include <QString>
#include <cstdint>

#include "platform/controls.h"
#include "platform/forms.h"

class ACD;
class JobView;
class QProgressBar;
class RipEncodeJob;

class frmCDRip : public Form {
    Q_OBJECT
public:
    frmCDRip();
    ~frmCDRip() override;
    void Form_Load() override;
    void Form_Unload(int& cancel) override;

    ACD* ACD1;
    SSCommand* AbortButton;
    TextBox* BeginSector;
    Label* lblProcess;
    Label* Label10; // "Ripping"
    Label* lblwave;
    Label* Label11; // "Encoding"
    Label* lblMP3;
    Label* nCompleted;
    Label* lblInexact; // the run's tracks that could not be read exactly
    QProgressBar* RipProgress;

    int16_t PercentDone = 0; // the percent the run told last
    int16_t ReadDone = 0;

    void initrip();
    // Shows `job`'s steps from now on, and lets Abort cancel it.
    void watch(RipEncodeJob& job);
    // The run's tracks read with sectors that could not be read exactly, one a line as the
    // window lists them; empty when there were none.
    QString inexactTracks() const;

    void ACD1_ReadComplete();
    void AbortButton_Click();

private:
    void showStep(bool ripping);
    void listInexact(const QString& text);
    bool running() const;

    JobView* m_view;
};
