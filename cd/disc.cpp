// The disc and its track list: reading the disc (from the CD catalogue, else its table of
// contents), the list's selection, and the transport with its once-a-second tick.
#include <QMouseEvent>
#include <QPointer>

#include "cd/cdinternal.h"
#include "cd/frmcd.h"
#include "core/cdaudio.h"
#include "core/cdhelpers.h"
#include "core/discid.h"
#include "core/globals.h"
#include "core/windowlinks.h"
#include "platform/errors.h"
#include "platform/prompt.h"

using namespace cdinternal;

// Rows of the track list are numbered from 1 like tracks, and row n is list item n - 1. CDInfo
// fills the list from every CD catalogue record whose CDID matches the disc, or else from
// LoadCDInfo's numbered rows with lengths from the table of contents. The transport handlers drive
// cdplayer and keep CDPlayState as "Play", "Pause", "Stop" or "Eject". Timer1_Timer polls the
// device mode and, when a track has ended, sets state().endflag and calls picPlay_Click, so that
// one handler both starts play and moves on. m_readingDisc, m_ejecting and m_inTick keep the disc
// reading, the eject and the tick from running inside one another.
int frmCD::rowCount() const { return ListView1->topLevelItemCount(); }

bool frmCD::rowSelected(int row) const
{
    // Any row outside 1..rowCount gets no item, so row 0, or a track number past a shorter list,
    // reads as unselected, and setRowSelected ignores it.
    ListItem* it = row >= 1 && row <= rowCount() ? ListView1->topLevelItem(row - 1) : nullptr;
    return it && it->isSelected();
}

void frmCD::setRowSelected(int row, bool on)
{
    if (ListItem* it = row >= 1 && row <= rowCount() ? ListView1->topLevelItem(row - 1) : nullptr)
        it->setSelected(on);
}

// ===================================================================== the disc

void frmCD::CDInfo()
{
    // A disc reading lets events run; a tick or click inside it must not start a second one.
    if (m_readingDisc || !cdplayer)
        return;
    m_readingDisc = true;
    // DoEvents and message boxes can destroy the window; each later Forms::gone(self) check
    // returns before any member is touched.
    QPointer<frmCD> self(this);
    Trap trap(kModule, QStringLiteral("CDInfo"));
    // Starts at 1, so if GetNumTracks does not assign a count inside the trap, the one-track
    // warning is shown as well.
    int16_t tracks = 1;
    trap([&] { tracks = cdplayer->GetNumTracks(); });
    if (tracks == 1)
        trap([] {
            MsgBox(QStringLiteral("There is only one track on the current CD. The CD may be a data CD, not an audio CD."),
                   Mb::OKOnly | Mb::Exclamation, kTitle);
        });
    if (Forms::gone(self))
        return;
    trap([this] {
        // cdidb is what the catalogue loop below matches records against; numtracks bounds the
        // transport's track searches and the tick's position checks.
        state().cdidb = disc->GetCDID();
        state().numtracks = disc->TrackCount;
    });
    trap([this] { Check1->setChecked(false); });
    bool found = false;
    trap([this] { ListView1->clear(); });
    int row = 1;
    // Count() is read again on every pass, and checked again after DoEvents, because events let
    // other code change or clear the catalogue before Item(i) is read.
    for (qsizetype i = 1; CDLibrary && i <= CDLibrary->Count(); ++i) {
        DoEvents();
        if (Forms::gone(self))
            return;
        if (!CDLibrary || i > CDLibrary->Count())
            break;
        trap([&] {
            // Each matching record becomes one row in catalogue order, so three matches give rows
            // 1, 2 and 3. Artist, title and category are set again on every match, so the last
            // match's values are the ones shown.
            const auto rec = CDLibrary->Item(i);
            if (!same(rec->CDID(), state().cdidb))
                return;
            txtArtist->setText(rec->artist());
            txtCDTitle->setText(rec->CDTitle());
            txtcategory->setText(rec->Category());
            auto* item = new ListItem(ListView1);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setText(0, rec->TrackTitle());
            item->setText(1, QString::number(row));
            item->setText(2, rec->TrackLength());
            const bool yes = same(rec->TrackSelected(), QStringLiteral("Yes"));
            if (yes)
                item->setSelected(true);
            // Only row 1 gets an explicit deselect when its record is not "Yes"; later rows are
            // left as they were created.
            if (row == 1 && !yes)
                item->setSelected(false);
            found = true;
            ++row;
        });
    }
    // With no catalogue record for this disc, the fields go back to their placeholders and
    // LoadCDInfo builds the rows from the table of contents.
    if (!found) {
        trap([this] {
            txtArtist->setText(QStringLiteral("Artist"));
            txtCDTitle->setText(QStringLiteral("CD Title"));
            ListView1->clear();
        });
        trap([this] { LoadCDInfo(); });
    }
    CDPlayState = QStringLiteral("Stop");
    m_readingDisc = false;
}

void frmCD::LoadCDInfo()
{
    Trap trap(kModule, QStringLiteral("LoadCDInfo"));
    // Without a disc object the count is 0 and the list stays empty.
    const int count = disc ? disc->TrackCount : 0;
    for (int n = 1; n <= count; ++n) {
        auto* item = new ListItem(ListView1);
        item->setFlags(item->flags() | Qt::ItemIsEditable);
        item->setText(0, QStringLiteral("Track No. ") + QString::number(n));
        item->setText(1, QString::number(n));
    }
    for (int n = 1; n <= count; ++n) {
        // Track n's length is the gap from TrackToc[n] to TrackToc[n + 1], so a 10-track disc
        // needs TrackToc[11]; rows without both entries keep an empty length.
        if (n + 1 >= static_cast<int>(disc->TrackToc.size()) || n > rowCount())
            continue; // no such row or table entry: nothing to show
        trap([&] {
            // Example: entries 02:00:00 and 05:30:15 give 9000 and 24765 frames; the difference of
            // 15765 frames shows as "03:30".
            const qint64 len = framesOf(disc->TrackToc[n + 1]) - framesOf(disc->TrackToc[n]);
            ListView1->topLevelItem(n - 1)->setText(2, framesText(len));
        });
    }
}

bool frmCD::eventFilter(QObject* o, QEvent* e)
{
    // Only mouse releases on the list's viewport are forwarded; the event still goes on to the
    // base filter, so the list handles the click itself as well.
    if (o == ListView1->viewport() && e->type() == QEvent::MouseButtonRelease) {
        auto* me = static_cast<QMouseEvent*>(e);
        // Shift sets bit 1 and Ctrl sets bit 2, so both together give 3.
        int shift = 0;
        if (me->modifiers() & Qt::ShiftModifier)
            shift |= 1;
        if (me->modifiers() & Qt::ControlModifier)
            shift |= 2;
        ListView1_MouseUp(static_cast<int>(me->button()), shift);
    }
    return FeatureForm::eventFilter(o, e);
}

void frmCD::ListView1_MouseUp(int, int shift)
{
    Trap trap(kModule, QStringLiteral("listview1_MouseUp"));
    // plain is true with no modifier and also with Shift and Ctrl together (3); it is false for
    // Shift alone or Ctrl alone. A plain click turns selected-tracks-only mode off.
    const bool plain = shift != 1 && shift != 2;
    if (Check1->isChecked() && plain)
        trap([this] { Check1->setChecked(false); });
    if (same(CDPlayState, QStringLiteral("Play")) && plain) {
        trap([this] {
            ListItem* it = ListView1->currentItem();
            if (!it || !cdplayer)
                return;
            // While playing, a plain click seeks to the clicked item's track, which is its list
            // index + 1.
            currenttrack = static_cast<int16_t>(ListView1->indexOfTopLevelItem(it) + 1);
            cdplayer->SeekCDtoX(currenttrack);
        });
    }
}

// ===================================================================== selected tracks only

void frmCD::Check1_Click()
{
    Trap trap(kModule, QStringLiteral("Check1_Click"));
    if (Check1->isChecked()) {
        trap([this] { setWindowTitle(kCaptionSelected); });
        // Ticking the box during play goes through picPlay_Click, which looks for the first
        // selected track from currenttrack onward.
        if (same(CDPlayState, QStringLiteral("Play")))
            trap([this] { picPlay_Click(); });
    } else {
        trap([this] { setWindowTitle(kCaption); });
    }
}

// ===================================================================== transport

void frmCD::picPlay_Click()
{
    Trap trap(kModule, QStringLiteral("picPlay_Click"));
    if (!cdplayer)
        return;
    CdWindowState& s = state();
    // Read before anything else: it is true only when the call comes from Timer1_Timer, which
    // alone counts as a track ending by itself.
    const bool fromTick = m_inTick;
    // If the MP3 player has started, it is stopped through stopMp3ForCd and StoppedOnPurpose is
    // set first.
    if (PlayerStarted == 1) {
        StoppedOnPurpose = 1;
        trap([] { runLink(Links().stopMp3ForCd); });
    }
    // Resuming from a pause keeps the track and the position.
    if (same(CDPlayState, QStringLiteral("Pause"))) {
        trap([this] { cdplayer->StartPlay(); });
        CDPlayState = QStringLiteral("Play");
        return;
    }
    if (same(CDPlayState, QStringLiteral("Stop")))
        currenttrack = 1;
    if (!Check1->isChecked()) {
        trap([this] { cdplayer->SetTrack(currenttrack); });
        // When the tick found the device stopped (endflag 1) on the last track or past it, play
        // ends instead of starting again. For example, with 12 tracks and currenttrack 12 the
        // state becomes "Stop".
        if (s.endflag == 1 && currenttrack >= s.numtracks) {
            s.endflag = 0;
            CDPlayState = QStringLiteral("Stop");
            return;
        }
        trap([this] { cdplayer->StartPlay(); });
        CDPlayState = QStringLiteral("Play");
        return;
    }
    // Selected tracks only. After a track has ended by itself the search goes on after it.
    const int start = fromTick && s.endflag == 1 ? currenttrack + 1 : currenttrack;
    int found = 0;
    for (int i = std::max(start, 1); i <= s.numtracks; ++i)
        if (rowSelected(i)) {
            found = i;
            break;
        }
    // No selected track at or after start: play stops, and endflag is cleared only on the tick
    // path.
    if (found == 0) {
        if (fromTick)
            s.endflag = 0;
        CDPlayState = QStringLiteral("Stop");
        return;
    }
    if (s.endflag == 1 && currenttrack >= s.numtracks) {
        s.endflag = 0;
        trap([this] { cdplayer->StopPlay(); });
        CDPlayState = QStringLiteral("Stop");
        return;
    }
    // currenttrack is set before the call, so the tick and Next/Prev step from the new track; the
    // disc's last track goes through PlayLastTrack and every other track through PlayTrack.
    currenttrack = static_cast<int16_t>(found);
    trap([&] {
        if (found == s.numtracks)
            cdplayer->PlayLastTrack(static_cast<int16_t>(found));
        else
            cdplayer->PlayTrack(static_cast<int16_t>(found));
    });
    CDPlayState = QStringLiteral("Play");
}

void frmCD::picStop_Click()
{
    Trap trap(kModule, QStringLiteral("picStop_Click"));
    CDPlayState = QStringLiteral("Stop");
    trap([this] {
        if (cdplayer)
            cdplayer->StopPlay();
    });
}

void frmCD::picNext_Click()
{
    Trap trap(kModule, QStringLiteral("picNext_Click"));
    if (!cdplayer)
        return;
    if (!Check1->isChecked()) {
        // Without selected-only mode this only seeks; currenttrack stays as it is until the tick
        // reads the new track from CDPosTrack while the device plays.
        trap([this] { cdplayer->SeekCDtoX(static_cast<int16_t>(currenttrack + 1)); });
        return;
    }
    const int n = state().numtracks;
    // In selected-only mode, the next selected track after currenttrack is played; when none is
    // selected, nothing changes.
    for (int i = currenttrack + 1; i <= n; ++i)
        if (rowSelected(i)) {
            currenttrack = static_cast<int16_t>(i);
            trap([&] {
                if (i == n)
                    cdplayer->SeekCDtoX(static_cast<int16_t>(i));
                else
                    cdplayer->PlayTrack(static_cast<int16_t>(i));
            });
            return;
        }
}

void frmCD::picPrev_Click()
{
    Trap trap(kModule, QStringLiteral("PicPrev_Click"));
    if (!cdplayer)
        return;
    if (!Check1->isChecked()) {
        trap([this] { cdplayer->SeekCDtoX(static_cast<int16_t>(currenttrack - 1)); });
        return;
    }
    // The search runs back from currenttrack - 1 to track 1; when no earlier track is selected,
    // nothing happens.
    for (int i = currenttrack - 1; i >= 1; --i)
        if (rowSelected(i)) {
            currenttrack = static_cast<int16_t>(i);
            trap([&] { cdplayer->PlayTrack(static_cast<int16_t>(i)); });
            return;
        }
}

void frmCD::picPause_Click()
{
    Trap trap(kModule, QStringLiteral("picPause_Click"));
    trap([this] {
        if (cdplayer)
            cdplayer->PausePlay();
    });
    CDPlayState = QStringLiteral("Pause");
}

void frmCD::picEject_Click()
{
    Trap trap(kModule, QStringLiteral("picEject_Click"));
    if (!cdplayer || m_ejecting)
        return;
    // The tick waits meanwhile: its questions to the device would wait behind the eject.
    m_ejecting = true;
    QPointer<frmCD> self(this);
    trap([this] {
        // The Now Playing line says the eject works, and is as it was after it.
        const QString before = txtPlaying->text();
        // RunEject gets the eject as a call on the raw player and a text callback; an empty text
        // puts the earlier Now Playing line back.
        RunEject([player = cdplayer.get()] { return player->EjectCD(); },
                 [this, before](const QString& text) { txtPlaying->setText(text.isEmpty() ? before : text); });
    });
    // The window can be destroyed during the eject; the flag is written only while it still
    // exists.
    if (self)
        m_ejecting = false;
}

void frmCD::ssCmdSelect_Click()
{
    Trap trap(kModule, QStringLiteral("ssCmdSelect_Click"));
    trap([this] {
        for (int i = 1; i <= rowCount(); ++i)
            setRowSelected(i, true);
        ListView1->setFocus();
    });
}

void frmCD::ssCmdDesel_Click()
{
    Trap trap(kModule, QStringLiteral("ssCmdDesel_Click"));
    trap([this] {
        for (int i = 1; i <= rowCount(); ++i)
            setRowSelected(i, false);
    });
}

void frmCD::Timer1_Timer()
{
    // One tick at a time: an error box inside a tick must not let further ticks stack up,
    // and a tick waits while the disc is being read or ejected.
    if (m_inTick || m_readingDisc || m_ejecting || !cdplayer)
        return;
    m_inTick = true;
    QPointer<frmCD> self(this);
    Trap trap(kModule, QStringLiteral("Timer1_Timer"));
    CdWindowState& s = state();
    auto mode = [this] { return cdplayer ? cdplayer->Mode() : QString(); };
    auto is = [](const QString& a, const char* b) { return same(a, QString::fromLatin1(b)); };

    // The position is read only while the list has one row per track and currenttrack is within
    // 1..numtracks, so every row lookup below hits an item.
    if (s.numtracks == rowCount() && currenttrack >= 1 && currenttrack <= s.numtracks) {
        QString m;
        trap([&] { m = mode(); });
        if (is(m, "Play")) {
            CDPlayState = QStringLiteral("Play");
            trap([this] { cdplayer->GetCDPosition(); });
            // A play that ended between the two questions left the position at its end, the
            // next track's start: the position counts only when the device still plays.
            trap([&] { m = mode(); });
        }
        if (is(m, "Play")) {
            // In all-tracks mode the highlight follows play: the lasttrack row is deselected and
            // currenttrack's row selected. currenttrack is still the value from before it is read
            // from CDPosTrack below, so the highlight moves one tick after a track change.
            if (!Check1->isChecked() && lasttrack != currenttrack) {
                setRowSelected(lasttrack, false);
                lasttrack = currenttrack;
                setRowSelected(currenttrack, true);
            }
            trap([this] { currenttrack = TextToInt16(CDPosTrack); });
            trap([this] {
                ListItem* it =
                    currenttrack >= 1 && currenttrack <= rowCount() ? ListView1->topLevelItem(currenttrack - 1) : nullptr;
                // Example: "Track No. 3   01:07", the title column, three spaces, then two-digit
                // minutes and seconds.
                txtPlaying->setText((it ? it->text(0) : QString()) + QStringLiteral("   ") +
                                    twoDigits(TextToInt16(CDPosMin)) + QLatin1Char(':') + twoDigits(TextToInt16(CDPosSec)));
            });
        }
    }
    QString m;
    // The mode is asked again before each check, because picPlay_Click and the steps above can
    // change what the device reports.
    trap([&] { m = mode(); });
    // The device stopped while the window says Play: a track ended by itself, so endflag is set
    // and picPlay_Click decides whether play goes on.
    if (!Forms::gone(self) && is(m, "Stop") && same(CDPlayState, QStringLiteral("Play"))) {
        s.endflag = 1;
        picPlay_Click();
    }
    trap([&] { m = mode(); });
    // Ready while the window is stopped takes the same endflag path through picPlay_Click.
    if (!Forms::gone(self) && is(m, "Ready") && same(CDPlayState, QStringLiteral("Stop"))) {
        s.endflag = 1;
        picPlay_Click();
    }
    trap([&] { m = mode(); });
    if (!Forms::gone(self) && is(m, "Eject")) {
        CDPlayState = QStringLiteral("Eject");
        trap([this] {
            txtPlaying->clear();
            txtCDTitle->setText(QStringLiteral("No Audio CD"));
            txtArtist->setText(QStringLiteral("No Audio CD"));
            txtcategory->clear();
            ListView1->clear();
            chkAutoCreate->setChecked(false);
        });
        // Cleared after the auto-create box has been unticked above, whose toggle runs the click
        // handler.
        SkipAutoCreateClick = 0;
    }
    trap([&] { m = mode(); });
    if (!Forms::gone(self) && is(m, "Stop") && same(CDPlayState, QStringLiteral("Eject"))) {
        // Cleared before CDInfo, which runs DoEvents and may end with the window gone, so no
        // member is written after it.
        m_inTick = false;
        trap([this] { CDInfo(); });
        return;
    }
    if (!Forms::gone(self))
        m_inTick = false;
}
