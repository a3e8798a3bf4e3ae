/*
 * Registers each window class with Forms under its FormKind, then fills the hooks of the burner's
 * preparation view and of the shared WindowLinks, so other parts reach windows through these hooks
 * rather than calling the window classes directly. Most hooks call Forms::find and do nothing when
 * that window isn't loaded; mp3Stop and the preparation watch use Forms::get instead.
 */
#include "app/windows.h"

#include <QProgressBar>

#include "burner/frmburner.h"
#include "cd/frmcd.h"
#include "controls/mp3play.h"
#include "convert/frmconvertchoice.h"
#include "convert/frmmp3towav.h"
#include "convert/frmprogmp3towav.h"
#include "convert/frmwavtomp3.h"
#include "core/windowlinks.h"
#include "jobs/mp3towavjob.h"
#include "platform/controls.h"
#include "platform/forms.h"
#include "player/frmplay.h"
#include "shell/frmabout.h"
#include "shell/frmmain.h"
#include "shell/frmoptions.h"
#include "shell/frmskindir.h"
#include "songs/frmsongs.h"

// Main calls this first, before any window is shown; the hooks below are only stored here and run
// when some other part calls them.
void RegisterWindows()
{
    Forms::registerKind<frmMain>(FormKind::Main);
    Forms::registerKind<frmOptions>(FormKind::Options);
    Forms::registerKind<frmAbout>(FormKind::About);
    Forms::registerKind<frmSkinDir>(FormKind::SkinDir);
    Forms::registerKind<frmPlay>(FormKind::Play);
    Forms::registerKind<frmSongs>(FormKind::Songs);
    Forms::registerKind<frmCD>(FormKind::CD);
    Forms::registerKind<frmConvertChoice>(FormKind::ConvertChoice);
    Forms::registerKind<frmWAVToMP3>(FormKind::WAVToMP3);
    Forms::registerKind<frmMP3ToWAV>(FormKind::MP3ToWAV);
    Forms::registerKind<frmProgMP3ToWAV>(FormKind::ProgMP3ToWAV);
    Forms::registerKind<frmBurner>(FormKind::Burner);

    // The burner's preparation is shown by the MP3-to-WAV progress window.
    BurnPreparationView& prep = frmBurner::PreparationView();
    // The lambda looks the progress window up on each call, not once here.
    prep.watch = [](Mp3ToWavJob& job) { Forms::get<frmProgMP3ToWAV>().watch(job); };

    WindowLinks& links = Links();
    links.stopMp3ForCd = [] {
        // A null result means no player window exists, so there is nothing to stop.
        if (frmPlay* p = Forms::find<frmPlay>())
            p->stopForCd();
    };
    links.mp3Stop = [] { Forms::get<frmPlay>().Mp3Stop(); };
    links.stopCdPlayer = [] {
        if (frmCD* cd = Forms::find<frmCD>())
            cd->picStop_Click();
    };
    links.cdOutputMode = [](int mode) {
        if (frmCD* cd = Forms::find<frmCD>())
            cd->showOutputMode(mode);
    };
    links.cdEncoderSelection = [](const QString& selection) {
        if (frmCD* cd = Forms::find<frmCD>())
            cd->showEncoderSelection(selection);
    };
    links.wavEncoderSelection = [](const QString& selection) {
        if (frmWAVToMP3* w = Forms::find<frmWAVToMP3>())
            w->showEncoderSelection(selection);
    };
    links.showSettings = [](int tab) { frmOptions::ShowAtTab(tab, false); };
    links.showEditedSong = [](const QStringList& texts) {
        if (frmSongs* songs = Forms::find<frmSongs>())
            songs->showEditedSong(texts);
    };
    // Gives nullopt both when no song window exists and when the window itself reports no chosen
    // playlist.
    links.chosenPlaylist = []() -> std::optional<QString> {
        frmSongs* songs = Forms::find<frmSongs>();
        return songs ? songs->chosenPlaylist() : std::nullopt;
    };
}
