// A burn from the Burn button to the end: checks, temporary WAV preparation, the write to
// an image writer, the progress windows, abort, and the catalogue entry of the burned disc.
#include <QFileInfo>
#include <QPixmap>

#include "burner/frmburntocdinfo.h"
#include "burner/frmprogburn.h"
#include "jobs/burnjob.h"
#include "burnerfixture.h"
#include "core/cdaudio.h"
#include "core/discid.h"
#include "controls/mp3play.h"
#include "convert/frmprogmp3towav.h"
#include "discimage.h"
#include "platform/folderaccess.h"
#include "realbox.h"
#include "testdrives.h"

namespace {
// The message of a run that ends with the disc written; the tests tell a finished run from an
// aborted or failed one by whether this was asked.
const QString kFinished = QStringLiteral("Finished Burning Audio CD.");

// The disc id the CD player computes for the disc in device.
QString discIdOf(const QString& device)
{
    // The global drive is set before the player is made and readied. If ReadyDevice gives anything
    // but 0, the id is empty, and an empty id never equals the eight-character ids the tests
    // expect.
    CDDriveLetter = device;
    CDAudio cd;
    if (cd.ReadyDevice() != 0)
        return {};
    return CdDiscId(cd).GetCDID();
}
} // namespace

// Each test loads a burner window through the fixture, adds files from the music folder, and
// drives the run by its click handlers, pumping events until the run ends.
class BurnRunTest : public BurnerFixture {
protected:
    // Real burns (test mode off) at the given speed index; Check2 as given.
    frmBurner& loadForRealBurn(bool autoSave, int speedIndex = 0)
    {
        // Burner.ini gets two CRLF-ended lines, "0" and the speed index; with the file present the
        // run is real, while no file at all means test mode. For example, speedIndex 5 writes
        // "0\r\n5\r\n", and the first test then expects a writer speed of 10.
        writeAll(programFile(QStringLiteral("Burner.ini")), QByteArray("0\r\n") + QByteArray::number(speedIndex) + "\r\n");
        frmBurner& b = load();
        // Check2 decides whether the catalogue window comes up after a real burn.
        b.Check2->setChecked(autoSave);
        return b;
    }
    // Answers the catalogue window when it comes up modally: title typed, Save pressed.
    void answerCatalogueWindow(const QString& title)
    {
        // The timer belongs to guard, so it dies with the fixture. It polls every 5 ms because the
        // window opens during the burn, after the test has already handed control to the run.
        auto* timer = new QTimer(&guard);
        timer->setInterval(5);
        QObject::connect(timer, &QTimer::timeout, timer, [timer, title] {
            frmBurnToCDInfo* w = Forms::find<frmBurnToCDInfo>();
            if (!w || !w->isVisible())
                return;
            // Stopping first means Save is pressed once, even if the window is still visible on
            // the next tick.
            timer->stop();
            w->txtCDTitle->setText(title);
            w->Command1_Click();
        });
        timer->start();
    }
    // After a run that wrote the disc: the progress windows gone (the one asked about deleted
    // too), the window ready for the next run.
    template <class W> void expectBurnedAndIdle(frmBurner& b, const QPointer<W>& asked)
    {
        // Deferred deletes are flushed so that a QPointer to a window unloaded with deleteLater
        // reads null here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(asked.isNull());
        EXPECT_FALSE(Forms::isLoaded<frmProgMP3ToWAV>());
        EXPECT_FALSE(Forms::isLoaded<frmProgBurn>());
        // The cue file exists only when the image writer wrote a disc.
        EXPECT_TRUE(QFileInfo::exists(writer.cuePath));
        EXPECT_TRUE(b.sscmdBurn->isEnabled());
        EXPECT_EQ(ConversionRunning, 0);
    }
    // The context object for every timer and connection the tests make. When the fixture goes, it
    // takes with it the lambdas that capture test locals.
    QObject guard;
};

// A real burn of two WAVs with the catalogue box checked, answered with the title "My Burn".
TEST_F(BurnRunTest, WavBurnWritesTheDiscAndStoresItInTheCdCatalogue)
{
    wav(QStringLiteral("First Song.wav"), 3.0);
    wav(QStringLiteral("second.wav"), 2.0);
    frmBurner& b = loadForRealBurn(true, 5);
    // Added in reverse name order: the catalogue records follow list order, not file names.
    add(b, QStringLiteral("second.wav"));
    add(b, QStringLiteral("First Song.wav"));
    // This must be armed before the click, since the window appears only while the run is going.
    answerCatalogueWindow(QStringLiteral("My Burn"));
    b.sscmdBurn_Click();
    // These hold right after the click, while the run is still going: the window is locked, and
    // ConversionRunning is 1.
    EXPECT_EQ(b.ACDWRITE1->Speed(), 10);
    EXPECT_FALSE(b.ACDWRITE1->TestMode());
    EXPECT_TRUE(b.ACDWRITE1->RealWrite());
    EXPECT_EQ(ConversionRunning, 1);
    EXPECT_FALSE(b.sscmdBurn->isEnabled());
    EXPECT_FALSE(b.picPlayer->isEnabled());
    EXPECT_TRUE(b.Label3->isEnabled());
    ASSERT_TRUE(waitForEnd(b));
    // The timer's Save closes the catalogue window; waiting for that ensures the records exist.
    ASSERT_TRUE(pumpUntil([] { return !Forms::isLoaded<frmBurnToCDInfo>(); }));

    EXPECT_TRUE(asked(kFinished));
    EXPECT_EQ(errorBoxes(), 0) << prompt.messageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(ConversionRunning, 0);
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
    EXPECT_TRUE(b.picPlayer->isEnabled());
    EXPECT_FALSE(Forms::isLoaded<frmProgBurn>());
    ASSERT_TRUE(QFileInfo::exists(writer.cuePath));
    // After the burn, the player's drive points at the written image.
    EXPECT_EQ(CDDriveLetter, writer.cuePath);

    // The id read back from the written image must match the one stored in each record.
    const QString id = discIdOf(writer.cuePath);
    ASSERT_EQ(id.size(), 8);
    // One record per burned track, indexed from 1.
    ASSERT_EQ(CDLibrary->Count(), 2);
    const QStringList titles = {QStringLiteral("second"), QStringLiteral("First Song")};
    // The lengths come out as mm:ss: the 2.0 s "second" gives 00:02 and the 3.0 s "First Song"
    // gives 00:03.
    const QStringList lengths = {QStringLiteral("00:02"), QStringLiteral("00:03")};
    for (int i = 1; i <= 2; ++i) {
        auto r = CDLibrary->Item(i);
        EXPECT_EQ(r->CDID(), id);
        EXPECT_EQ(r->CDTitle(), QStringLiteral("My Burn"));
        EXPECT_EQ(r->artist(), QStringLiteral("Artist"));
        EXPECT_EQ(r->Category(), QStringLiteral("Category"));
        EXPECT_EQ(r->TrackTitle(), titles[i - 1]);
        EXPECT_EQ(r->TrackLength(), lengths[i - 1]);
        EXPECT_EQ(r->TrackSelected(), QStringLiteral("No"));
    }
    // The catalogue is also saved to the program folder.
    EXPECT_TRUE(QFileInfo::exists(programFile(QStringLiteral("cd.mpd"))));
    // The disc now holds audio: the next burn is refused before anything starts.
    prompt.asked.clear();
    // A second click is refused with exactly one message, and no run starts.
    b.sscmdBurn_Click();
    EXPECT_FALSE(b.BurnRunning());
    EXPECT_EQ(prompt.asked.size(), 1u);
}

// Three MP3 entries, one of them listed twice, around a plain WAV. Each MP3 is decoded into a
// temporary WAV for the burn and removed afterwards.
TEST_F(BurnRunTest, Mp3EntriesAreDecodedToTemporaryWavsThatAreBurnedAndRemoved)
{
    mp3(QStringLiteral("one.mp3"), 1.0);
    wav(QStringLiteral("two.wav"), 1.0);
    mp3(QStringLiteral("Three.MP3"), 1.0);
    frmBurner& b = loadForRealBurn(false);
    // Three.MP3 is added with a differently cased extension; the count of 4 shows both the casing
    // and the duplicate were taken.
    for (const char* n : {"one.mp3", "two.wav", "Three.mp3", "one.mp3"})
        add(b, QString::fromLatin1(n));
    ASSERT_EQ(b.ListView2->topLevelItemCount(), 4);
    // A WAV of the same name made by the user after the MP3 joined the list is left alone.
    wav(QStringLiteral("Three.wav"), 0.5);
    // The user's bytes are kept so the end of the test can prove the file was not touched.
    const QByteArray userWav = readAll(music + QStringLiteral("Three.wav"));

    QStringList steps;
    // At each decode's end this records what the progress window shows at that moment. It records
    // nothing once the window is gone.
    QObject::connect(b.Mp3Play1, &Mp3Play::ThreadEnded, &guard, [&steps] {
        if (frmProgMP3ToWAV* p = Forms::find<frmProgMP3ToWAV>())
            steps << p->lblProcess->text() + QStringLiteral(" ") + p->lblwave->text();
    });
    b.sscmdBurn_Click();
    frmProgMP3ToWAV* prep = Forms::find<frmProgMP3ToWAV>();
    ASSERT_NE(prep, nullptr);
    EXPECT_EQ(prep->Caption(), QStringLiteral("Burn Status: Converting MP3 Files To Temp WAV Files"));
    // The first of the three MP3 entries is being decoded; the WAV entry is not counted.
    EXPECT_EQ(prep->lblProcess->text(), QStringLiteral("Processing 1 of 3"));
    EXPECT_EQ(prep->lblMP3->text(), QStringLiteral("one.mp3"));
    EXPECT_EQ(prep->lblwave->text(), QStringLiteral("one.wav"));
    ASSERT_TRUE(waitForEnd(b));

    // The temporary WAVs are hidden files of the run: a name is only what each is shown by,
    // numbered past the user's own files, and the same MP3 twice shows the same name.
    EXPECT_EQ(steps, (QStringList{QStringLiteral("Processing 2 of 3 Three(1).wav"),
                                  QStringLiteral("Processing 3 of 3 one.wav")}));
    EXPECT_TRUE(asked(kFinished));
    EXPECT_EQ(errorBoxes(), 0);
    // DecodeAbort stays 0 on a run that nobody stopped; an abort sets it to -1.
    EXPECT_EQ(DecodeAbort, 0);
    EXPECT_FALSE(Forms::isLoaded<frmProgMP3ToWAV>());
    // one(1).wav is checked as well: the second one.mp3 entry got a file of its own, though the
    // window showed it as one.wav.
    for (const char* gone : {"one.wav", "one(1).wav", "Three(1).wav"})
        EXPECT_FALSE(QFileInfo::exists(music + QString::fromLatin1(gone))) << gone;
    EXPECT_EQ(readAll(music + QStringLiteral("Three.wav")), userWav);
    EXPECT_TRUE(QFileInfo::exists(music + QStringLiteral("two.wav")));
    CDDriveLetter = writer.cuePath;
    CDAudio cd;
    ASSERT_EQ(cd.ReadyDevice(), 0);
    // Four tracks: every list entry was burned, the duplicate included.
    EXPECT_EQ(cd.GetNumTracks(), 4);
}

TEST_F(BurnRunTest, TestRunWritesNothingMarksItsCaptionsAndOffersNoCatalogueWindow)
{
    wav(QStringLiteral("song.wav"), 1.0);
    // With no Burner.ini, the run is a test run.
    frmBurner& b = load(); // no Burner.ini: test mode
    b.Check2->setChecked(true);
    add(b, QStringLiteral("song.wav"));
    QStringList captions;
    // The window's caption is sampled at each writer message while the progress window is up.
    QObject::connect(b.ACDWRITE1, &ACDWRITE::InfoMessage, &guard, [&captions] {
        if (frmProgBurn* p = Forms::find<frmProgBurn>())
            captions << p->Caption();
    });
    b.sscmdBurn_Click();
    EXPECT_TRUE(b.ACDWRITE1->TestMode());
    EXPECT_FALSE(b.ACDWRITE1->RealWrite());
    ASSERT_TRUE(waitForEnd(b));
    ASSERT_FALSE(captions.isEmpty());
    for (const QString& c : captions)
        EXPECT_TRUE(c.startsWith(QStringLiteral("BURN STATUS: ")) && c.endsWith(QStringLiteral(" (Test Mode)")))
            << c.toStdString();
    EXPECT_TRUE(asked(kFinished));
    // Even with Check2 on, a test run never offers the catalogue window.
    EXPECT_FALSE(Forms::isLoaded<frmBurnToCDInfo>());
    // A test run writes no image.
    EXPECT_FALSE(QFileInfo::exists(writer.cuePath));
    // Enabling the window again keeps the catalogue box off while test mode is on.
    EXPECT_FALSE(b.Check2->isEnabled());
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
}

// The first decode finishes, the abort is confirmed during the second, and nothing gets burned.
TEST_F(BurnRunTest, AbortDuringThePreparationRemovesEveryTemporaryWavAndBurnsNothing)
{
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"})
        mp3(QString::fromLatin1(n), 1.0);
    frmBurner& b = loadForRealBurn(false);
    for (const char* n : {"a.mp3", "b.mp3", "c.mp3"})
        add(b, QString::fromLatin1(n));
    bool aborted = false;
    // The first ThreadEnded seen with the window up comes after the first decode. The flag makes
    // the abort click happen once.
    QObject::connect(b.Mp3Play1, &Mp3Play::ThreadEnded, &guard, [&aborted] {
        frmProgMP3ToWAV* p = Forms::find<frmProgMP3ToWAV>();
        if (aborted || !p)
            return;
        aborted = true; // during the second decode
        // No answer is queued for the question; the -1 checked at 217 shows it was taken as Yes.
        p->AbortButton_Click();
    });
    b.sscmdBurn_Click();
    ASSERT_TRUE(waitForEnd(b));
    EXPECT_TRUE(aborted);
    EXPECT_TRUE(asked(QStringLiteral("Are You Sure You Want To Abort Converting?")));
    EXPECT_FALSE(asked(kFinished));
    EXPECT_EQ(DecodeAbort, -1);
    EXPECT_EQ(ConversionRunning, 0);
    EXPECT_FALSE(Forms::isLoaded<frmProgMP3ToWAV>());
    EXPECT_FALSE(Forms::isLoaded<frmProgBurn>());
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
    // a.wav, decoded before the abort, is removed along with the others.
    for (const char* gone : {"a.wav", "b.wav", "c.wav"})
        EXPECT_FALSE(QFileInfo::exists(music + QString::fromLatin1(gone))) << gone;
    EXPECT_FALSE(QFileInfo::exists(writer.cuePath));
    EXPECT_EQ(errorBoxes(), 0);
}

// The abort question is answered No, then Yes; only Yes stops the write, and only once the writer
// takes its next step.
TEST_F(BurnRunTest, BurnAbortAnsweredNoGoesOnAndYesStopsWithoutTheFinishedMessage)
{
    // The clock does not move on its own here, so the writer stalls at its first paced step and
    // the run stays open for the test.
    writer.realTime = true; // paced by the manual clock, which does not move
    // Called after every change to writer settings, before the window is loaded.
    reinject();
    wav(QStringLiteral("long.wav"), 2.0);
    frmBurner& b = loadForRealBurn(true);
    add(b, QStringLiteral("long.wav"));
    b.sscmdBurn_Click();
    frmProgBurn* p = Forms::find<frmProgBurn>();
    ASSERT_NE(p, nullptr);
    // The track line appears once the writer has started the first track.
    ASSERT_TRUE(pumpUntil([p] { return !p->Label5->text().isEmpty(); }));
    EXPECT_EQ(p->Label1->text(), QStringLiteral("long.wav"));
    EXPECT_EQ(p->Label5->text(), QStringLiteral("Burning Track 1 of 1"));
    // The row being burned is selected in the list.
    EXPECT_TRUE(b.ListView2->topLevelItem(0)->isSelected());

    // The list being burned keeps its rows, so each track the writer names is still there.
    b.ListView2->setCurrentItem(b.ListView2->topLevelItem(0));
    b.ListView2_DblClick();
    add(b, QStringLiteral("long.wav"));
    EXPECT_EQ(column(b.ListView2, 0), QStringList{QStringLiteral("long.wav")});

    // Closing the window or the program mid-burn is refused.
    EXPECT_FALSE(Forms::unload<frmBurner>());
    EXPECT_EQ(ConversionRunning, 1);

    // No leaves BurnAbort at 0, and the run goes on.
    prompt.answers = {Mb::No};
    p->cmdAbort_Click();
    EXPECT_EQ(BurnAbort, 0);
    EXPECT_TRUE(b.BurnRunning());
    // Yes sets BurnAbort to -1; the writer only sees it at its next paced step.
    prompt.answers = {Mb::Yes};
    p->cmdAbort_Click();
    EXPECT_EQ(BurnAbort, -1);
    // This moves the stalled writer on to the step where it notices the abort.
    clock.advance(60000); // lets the paced writer reach its next step, where it sees the abort
    ASSERT_TRUE(waitForEnd(b));
    EXPECT_FALSE(asked(kFinished));
    EXPECT_FALSE(Forms::isLoaded<frmBurnToCDInfo>());
    EXPECT_FALSE(Forms::isLoaded<frmProgBurn>());
    // An aborted write leaves no image.
    EXPECT_FALSE(QFileInfo::exists(writer.cuePath));
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
    EXPECT_EQ(errorBoxes(), 0);
}

// The real abort questions of the preparation and of the burn, left open while the run ends by
// itself (its progress window is unloaded under the question), answered Yes only afterwards:
// the late answer finds nothing to stop, and nothing of the run is left behind.
TEST_F(BurnRunTest, ARunEndingUnderTheRealAbortQuestionLeavesEverythingWhole)
{
    // The long first MP3 keeps decoding while the abort question is open.
    mp3(QStringLiteral("a.mp3"), 5.0);
    mp3(QStringLiteral("b.mp3"), 1.0);
    frmBurner& b = loadForRealBurn(false);
    add(b, QStringLiteral("a.mp3"));
    add(b, QStringLiteral("b.mp3"));
    const QString question = QStringLiteral("Are You Sure You Want To Abort Converting?");
    // The real question box is shown and answered Yes only after the predicate reports the run
    // over.
    RealBoxes boxes(question, QMessageBox::Yes, {}, [&b] { return !b.BurnRunning(); });
    QPointer<frmProgMP3ToWAV> prep;
    // At each decoded frame, the preparation window's abort button is pressed if that window is in
    // front. prep is the pointer later required to be null.
    QObject::connect(b.Mp3Play1, &Mp3Play::ActFrame, &guard,
                     [&prep] { clickInFront(prep, &frmProgMP3ToWAV::AbortButton); });
    b.sscmdBurn_Click();
    // Exactly one box was answered: the late Yes.
    ASSERT_TRUE(pumpUntil([&] { return boxes.answered == 1; }));
    ASSERT_TRUE(waitForEnd(b));
    // The run finished normally: the question was seen, then the finished message.
    EXPECT_EQ(boxes.seen, (QStringList{question, kFinished}));
    // The late Yes found nothing to stop, so DecodeAbort is still 0.
    EXPECT_EQ(DecodeAbort, 0);
    for (const char* gone : {"a.wav", "b.wav"})
        EXPECT_FALSE(QFileInfo::exists(music + QString::fromLatin1(gone))) << gone;
    expectBurnedAndIdle(b, prep);
}

// The same as the previous test, for the abort question raised by the burn's progress window.
TEST_F(BurnRunTest, TheBurnEndingUnderTheRealAbortQuestionLeavesEverythingWhole)
{
    // The third RealBoxes argument advances the clock by 600000 ms while the box is open, letting
    // the paced burn finish under it.
    writer.realTime = true; // paced by the manual clock, which moves only while the question is open
    reinject();
    wav(QStringLiteral("long.wav"), 2.0);
    mp3(QStringLiteral("short.mp3"), 0.5);
    frmBurner& b = loadForRealBurn(false);
    add(b, QStringLiteral("long.wav"));
    add(b, QStringLiteral("short.mp3"));
    const QString question = QStringLiteral("Are You Sure You Want To Abort Burning?");
    RealBoxes boxes(
        question, QMessageBox::Yes, [this] { clock.advance(600000); }, [&b] { return !b.BurnRunning(); });
    QPointer<frmProgBurn> prog;
    QTimer watch;
    // This polls on every pass of the event loop until the track line is shown and the abort
    // button in front is clicked.
    QObject::connect(&watch, &QTimer::timeout, &guard, [&] {
        const frmProgBurn* p = Forms::find<frmProgBurn>();
        if (p && !p->Label5->text().isEmpty() && clickInFront(prog, &frmProgBurn::cmdAbort))
            watch.stop();
    });
    watch.start(0);
    b.sscmdBurn_Click();
    ASSERT_TRUE(pumpUntil([&] { return boxes.answered == 1; }));
    ASSERT_TRUE(waitForEnd(b));
    EXPECT_EQ(boxes.seen, (QStringList{question, kFinished}));
    // BurnAbort stays 0 because the Yes came after the run ended.
    EXPECT_EQ(BurnAbort, 0);
    // The temporary WAV of short.mp3 is gone, while the user's long.wav is kept.
    EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("short.wav")));
    EXPECT_TRUE(QFileInfo::exists(music + QStringLiteral("long.wav")));
    expectBurnedAndIdle(b, prog);
}

// The window is attached to the job directly, and the job's signals are emitted by hand, without a
// run.
TEST_F(BurnRunTest, ProgressEventsFillTheProgressWindow)
{
    wav(QStringLiteral("a.wav"), 0.5);
    wav(QStringLiteral("b.wav"), 0.5);
    wav(QStringLiteral("c.wav"), 0.5);
    frmBurner& b = load();
    for (const char* n : {"a.wav", "b.wav", "c.wav"})
        add(b, QString::fromLatin1(n));
    frmProgBurn& p = Forms::get<frmProgBurn>();
    p.watch(*b.burnJob);
    // Track 3 of 3 selects the third row, index 2.
    emit b.burnJob->nextTrack(3, 3);
    EXPECT_TRUE(b.ListView2->topLevelItem(2)->isSelected());
    // Only the current track stays selected: a row selected by hand is cleared by the next track
    // event.
    b.ListView2->topLevelItem(1)->setSelected(true);
    emit b.burnJob->nextTrack(3, 3);
    EXPECT_FALSE(b.ListView2->topLevelItem(1)->isSelected());
    EXPECT_EQ(p.Label5->text(), QStringLiteral("Burning Track 3 of 3"));
    // The text shows 120 as given, while the bar stops at 100.
    emit b.burnJob->percent(120);
    EXPECT_EQ(p.Label2->text(), QStringLiteral("120 %"));
    EXPECT_EQ(p.BurnProgress->value(), 100);
    // Once fixation starts, the abort button is disabled and the bar is hidden.
    emit b.burnJob->fixating();
    EXPECT_EQ(p.Caption(), QStringLiteral("BURN STATUS: Finalizing CD. Please Wait..."));
    EXPECT_EQ(p.Label1->text(), QStringLiteral("Finalizing CD. May Take 2-3 Minutes."));
    EXPECT_FALSE(p.cmdAbort->isEnabled());
    EXPECT_TRUE(p.BurnProgress->isHidden());
}

// Refusals come in order: an empty list first, then no disc in the writer. Neither locks the
// window.
TEST_F(BurnRunTest, BurnButtonRefusesInItsOrderAndChangesNothing)
{
    frmBurner& b = load();
    b.sscmdBurn_Click();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.last().text, QStringLiteral("You need to add files into the Burner list."));
    EXPECT_TRUE(b.Combo1->isEnabled());

    wav(QStringLiteral("w.wav"), 0.5);
    // Forms are reset and deferred deletes flushed, so the next load builds a new window with the
    // new writer setup.
    Forms::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    writer.fault = ImageWriterSetup::NoDisc;
    reinject();
    frmBurner& b2 = load();
    add(b2, QStringLiteral("w.wav"));
    prompt.asked.clear();
    b2.sscmdBurn_Click();
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.last().text, QStringLiteral("Please Insert A CD-R Disc Into Your CD Writer Drive!"));
    EXPECT_FALSE(b2.BurnRunning());
    EXPECT_TRUE(b2.Combo1->isEnabled());
}

// The check needs a fixed 21960000 bytes plus the listed size of each MP3 entry.
TEST_F(BurnRunTest, FreeSpaceCheckCountsTheMp3sAndAFixedReserve)
{
    frmBurner& b = load();
    // Builds a list row by hand: column 0 is the name, column 1 the size text, and UserRole the
    // name again.
    auto entry = [&](const QString& name, const QString& size) {
        auto* r = new ListItem(b.ListView2);
        r->setText(0, name);
        r->setText(1, size);
        r->setData(0, Qt::UserRole, name);
    };
    // With no entries, 21960000 free bytes pass and one byte less fails.
    EXPECT_EQ([&] { freeBytes = 21960000; return b.checkfreediskspaceConvert(); }(), 0);
    EXPECT_EQ([&] { freeBytes = 21959999; return b.checkfreediskspaceConvert(); }(), 1);
    EXPECT_TRUE(prompt.last().text.startsWith(QStringLiteral("You do not have enough space on your drive")));
    entry(QStringLiteral("a.wav"), QStringLiteral("500.0 MB")); // WAV entries need no room
    // A 1.0 MB MP3 adds 1048576 bytes, and the upper-case extension still counts.
    entry(QStringLiteral("b.MP3"), QStringLiteral("1.0 MB"));
    // Passing needs 21960000 + 1048576 = 23008576 bytes; 23008575 fails.
    EXPECT_EQ([&] { freeBytes = 21960000 + 1048576; return b.checkfreediskspaceConvert(); }(), 0);
    EXPECT_EQ([&] { freeBytes = 21960000 + 1048575; return b.checkfreediskspaceConvert(); }(), 1);
    prompt.asked.clear();
    // With no free-space value at all, the check fails with its own message.
    freeBytes.reset();
    EXPECT_EQ(b.checkfreediskspaceConvert(), 1);
    EXPECT_EQ(prompt.last().text, QStringLiteral("Could not find drive free space"));
}

TEST_F(BurnRunTest, OverSevenHundredMegabytesAsksAndNoEndsTheRun)
{
    const QString path = wav(QStringLiteral("big.wav"), 0.5);
    frmBurner& b = loadForRealBurn(false);
    add(b, QStringLiteral("big.wav"));
    QFile f(path);
    // 701 MiB is 735051776 bytes, past the 700 MB limit.
    ASSERT_TRUE(f.resize(701LL * 1048576)); // sparse: costs no disk
    // No ends the run before anything starts, and the file is left in place.
    prompt.answers = {Mb::No};
    b.sscmdBurn_Click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("Total Burn Size of All Files exceeds 700 MB. The Last File(s) May Not "
                                                 "Be Burned. Select Yes To Continue. Select No To Stop."));
    EXPECT_EQ(prompt.last().style, Mb::YesNo);
    EXPECT_FALSE(b.BurnRunning());
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
    EXPECT_FALSE(Forms::isLoaded<frmProgBurn>());
    EXPECT_TRUE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(writer.cuePath));
}

// The disc in the drive must match the list: 2 entries against 3 tracks is refused, and 3 against
// 3 is stored.
TEST_F(BurnRunTest, CatalogueWindowChecksTitleDiscAndTrackCount)
{
    DiscImage::Layout layout;
    for (int i = 0; i < 3; ++i)
        layout.tracks.push_back({DiscImage::tonePcm(75 * (i + 2), i), 0, false});
    // Returns the path of the written cue, which then serves as the drive.
    const QString cue = DiscImage::write(homeDir(), QStringLiteral("disc"), layout);
    TestCdDrives::setInjectedImages({cue});
    wav(QStringLiteral("x.wav"), 0.5);
    frmBurner& b = load();
    add(b, QStringLiteral("x.wav"));
    add(b, QStringLiteral("x.wav"));

    frmBurnToCDInfo& w = Forms::get<frmBurnToCDInfo>();
    EXPECT_EQ(w.DriveLetter->currentText(), cue);
    w.txtCDTitle->clear();
    w.Command1_Click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("You Must Enter A CD Title"));
    w.txtCDTitle->setText(QStringLiteral("T"));
    w.Command1_Click();
    EXPECT_EQ(prompt.last().text, QStringLiteral("The CD in the drive does not appear to be the CD you just burned. Please "
                                                 "insert the CD you just burned in the CD Writer (Drive ") +
                                      cue + QStringLiteral("), wait a few seconds and try again."));
    EXPECT_EQ(CDLibrary->Count(), 0);
    // The third entry makes the counts match, so the save goes through.
    add(b, QStringLiteral("x.wav"));
    w.Command1_Click();
    ASSERT_EQ(CDLibrary->Count(), 3);
    // The length is taken from the disc's track, not from the 0.5 s x.wav.
    EXPECT_EQ(CDLibrary->Item(3)->TrackLength(), QStringLiteral("00:04"));
    EXPECT_EQ(CDLibrary->Item(1)->CDID(), discIdOf(cue));
    EXPECT_FALSE(Forms::isLoaded<frmBurnToCDInfo>());
    EXPECT_EQ(errorBoxes(), 0);

    // No CD drive at all: the drive list is empty and the device does not open.
    TestCdDrives::setInjectedImages({});
    frmBurnToCDInfo& none = Forms::get<frmBurnToCDInfo>();
    EXPECT_EQ(none.DriveLetter->count(), 0);
    none.Command1_Click();
    EXPECT_EQ(CDDriveLetter, QString());
    EXPECT_TRUE(prompt.last().text.startsWith(QStringLiteral("Could not open Quillory CD Writer (Player).")));
    EXPECT_EQ(CDLibrary->Count(), 3);
}

TEST_F(BurnRunTest, Screenshots)
{
    // The folder comes from a build-time macro and is made if it is missing.
    QDir().mkpath(QStringLiteral(QUILLORY_SCREENSHOT_DIR));
    const QString dir = QStringLiteral(QUILLORY_SCREENSHOT_DIR) + '/';
    wav(QStringLiteral("Morning Light.wav"), 1.0);
    // Extra encoder options give the MP3 an artist and an album tag.
    mp3(QStringLiteral("Evening Song.mp3"), 1.0, {QStringLiteral("--ta"), QStringLiteral("The Quills"),
                                                  QStringLiteral("--tl"), QStringLiteral("First Light")});
    frmBurner& b = load();
    add(b, QStringLiteral("Morning Light.wav"));
    add(b, QStringLiteral("Evening Song.mp3"));
    b.Show();
    EXPECT_TRUE(b.grab().save(dir + QStringLiteral("burner-window.png")));
    frmProgBurn& p = Forms::get<frmProgBurn>();
    // A hand-made plan lets the progress window name a track without a run.
    BurnPlan plan;
    BurnPlan::Track shown;
    shown.fileName = shown.title = QStringLiteral("Morning Light.wav");
    plan.tracks = {shown};
    b.burnJob->setPlan(plan);
    p.watch(*b.burnJob);
    emit b.burnJob->nextTrack(1, 2);
    emit b.burnJob->percent(42);
    emit b.burnJob->infoMessage(QStringLiteral("Writing Tracks"), Job::Information);
    p.Show();
    EXPECT_TRUE(p.grab().save(dir + QStringLiteral("burner-progress.png")));
    frmProgMP3ToWAV& prep = Forms::get<frmProgMP3ToWAV>();
    prep.setCaption(QStringLiteral("Burn Status: Converting MP3 Files To Temp WAV Files"));
    prep.lblMP3->setText(QStringLiteral("Evening Song.mp3"));
    prep.lblwave->setText(QStringLiteral("Evening Song.wav"));
    prep.lblProcess->setText(QStringLiteral("Processing 1 of 1"));
    prep.Show();
    EXPECT_TRUE(prep.grab().save(dir + QStringLiteral("burner-prep.png")));
    frmBurnToCDInfo& info = Forms::get<frmBurnToCDInfo>();
    info.Show();
    EXPECT_TRUE(info.grab().save(dir + QStringLiteral("burner-cdinfo.png")));
}

// A write that fails mid-disc, and one refused before starting. Both give the unknown-error
// message and leave no temporary WAV or image.
TEST_F(BurnRunTest, FailedOrRefusedWritesSayWhyAndLeaveNothingBehind)
{
    const QString unknown = QStringLiteral("An Unknown Error Occured. Could Not Write Audio Track(s) to CD.\n");
    mp3(QStringLiteral("m.mp3"), 1.0);
    wav(QStringLiteral("w.wav"), 1.0);

    // The write fails part-way.
    writer.fault = ImageWriterSetup::WriteErrorAt;
    writer.errorSector = 10;
    reinject();
    frmBurner& b = loadForRealBurn(true);
    add(b, QStringLiteral("m.mp3"));
    add(b, QStringLiteral("w.wav"));
    b.sscmdBurn_Click();
    ASSERT_TRUE(waitForEnd(b));
    EXPECT_EQ(prompt.last().text, unknown + QStringLiteral("Write Error At Sector 10"));
    EXPECT_FALSE(asked(kFinished));
    EXPECT_FALSE(Forms::isLoaded<frmBurnToCDInfo>());
    EXPECT_FALSE(Forms::isLoaded<frmProgBurn>());
    // The temporary WAV is removed even though the write failed.
    EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("m.wav")));
    EXPECT_TRUE(b.sscmdBurn->isEnabled());

    // The writer refuses a track that is no longer a CD-audio WAV: nothing starts.
    Forms::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    writer.fault = ImageWriterSetup::NoFault;
    reinject();
    prompt.asked.clear();
    frmBurner& b2 = loadForRealBurn(true);
    add(b2, QStringLiteral("m.mp3"));
    add(b2, QStringLiteral("w.wav"));
    // The file is spoiled after it joined the list, so only the writer's own check catches it.
    writeAll(music + QStringLiteral("w.wav"), "not a wav any more");
    b2.sscmdBurn_Click();
    ASSERT_TRUE(waitForEnd(b2));
    ASSERT_FALSE(prompt.asked.empty());
    EXPECT_TRUE(prompt.last().text.startsWith(unknown)) << prompt.last().text.toStdString();
    EXPECT_FALSE(Forms::isLoaded<frmProgBurn>());
    EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("m.wav")));
    EXPECT_FALSE(QFileInfo::exists(writer.cuePath));
    EXPECT_TRUE(b2.sscmdBurn->isEnabled());
    EXPECT_EQ(ConversionRunning, 0);
}

// With the music folder read-only, the MP3 entries' temporary WAV files cannot be made: the
// user hears so, naming the folder, before anything starts. A list of WAV files alone needs
// no file in the folder and burns.
TEST_F(BurnRunTest, AReadOnlyMusicFolderStopsOnlyABurnThatMustDecode)
{
    mp3(QStringLiteral("m.mp3"), 0.5);
    wav(QStringLiteral("w.wav"), 0.5);
    // Every folder reports as not writable.
    setFolderWriteProbe([](const QString&) { return false; });
    // Restores the probe on leaving scope, even when an ASSERT returns early.
    struct ProbeBack {
        ~ProbeBack() { setFolderWriteProbe(nullptr); }
    } probeBack;
    frmBurner& b = loadForRealBurn(false);
    add(b, QStringLiteral("w.wav"));
    add(b, QStringLiteral("m.mp3"));
    prompt.asked.clear();
    b.sscmdBurn_Click();
    ASSERT_EQ(prompt.asked.size(), 1u);
    // music ends with a slash, and the message names the folder without it.
    EXPECT_TRUE(prompt.last().text.startsWith(QStringLiteral("Can't write temporary WAV files to the folder \"") +
                                              music.chopped(1) + '"'))
        << prompt.last().text.toStdString();
    EXPECT_FALSE(b.BurnRunning());
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
    EXPECT_FALSE(Forms::isLoaded<frmProgMP3ToWAV>());
    EXPECT_FALSE(QFileInfo::exists(music + QStringLiteral("m.wav")));
    EXPECT_FALSE(QFileInfo::exists(writer.cuePath));

    // Row 1 is m.mp3; removing it leaves only w.wav, which needs no temporary file.
    b.ListView2->setCurrentItem(b.ListView2->topLevelItem(1));
    b.ListView2_DblClick();
    b.sscmdBurn_Click();
    ASSERT_TRUE(waitForEnd(b));
    EXPECT_TRUE(asked(kFinished));
}

// Yes to the over-full question burns the entries that fit, in list order, and names the rest.
TEST_F(BurnRunTest, YesToAnOverFullDiscBurnsWhatFitsAndNamesTheRest)
{
    // The image's disc holds the first two tracks: 38 + 75 sectors.
    writer.capacitySectors = 120;
    // With capacity 120, 0.5 s (38 sectors) plus 1.0 s (75 sectors) makes 113 and fits; adding
    // c.wav would make 188 and does not.
    reinject();
    const QString big = wav(QStringLiteral("big.wav"), 0.5);
    wav(QStringLiteral("a.wav"), 1.0);
    wav(QStringLiteral("c.wav"), 1.0);
    wav(QStringLiteral("d.wav"), 1.0);
    frmBurner& b = loadForRealBurn(false);
    for (const char* n : {"big.wav", "a.wav", "c.wav", "d.wav"})
        add(b, QString::fromLatin1(n));
    // Sparse, past its own header's data in a chunk of its own: only asks the question.
    QFile f(big);
    // The end of the real sound data, taken before the file is grown.
    const qint64 soundEnd = f.size();
    ASSERT_TRUE(f.resize(701LL * 1048576));
    ASSERT_TRUE(f.open(QIODevice::ReadWrite) && f.seek(soundEnd));
    // The chunk length is the padding less its 8-byte header, so the padding reads as one JUNK
    // chunk and the sound stays 0.5 s.
    const quint32 junk = quint32(f.size() - soundEnd - 8);
    ASSERT_EQ(f.write("JUNK", 4), 4);
    ASSERT_EQ(f.write(reinterpret_cast<const char*>(&junk), 4), 4);
    f.close();
    // Yes answers the over-700 MB question, which is prompt 0; prompt 1 names the files left out.
    prompt.answers = {Mb::Yes};
    prompt.asked.clear();
    b.sscmdBurn_Click();
    ASSERT_TRUE(waitForEnd(b));
    ASSERT_GE(prompt.asked.size(), 3u) << prompt.messageTexts().join(QStringLiteral(" | ")).toStdString();
    EXPECT_EQ(prompt.asked[1].text,
              QStringLiteral("Only The First 2 Of 4 Files Fit On The CD. These Files Will Not Be Burned:\nc.wav\nd.wav"));
    EXPECT_TRUE(asked(kFinished));
    EXPECT_EQ(errorBoxes(), 0);
    CDDriveLetter = writer.cuePath;
    CDAudio cd;
    ASSERT_EQ(cd.ReadyDevice(), 0);
    // Only the two entries that fit are on the disc.
    EXPECT_EQ(cd.GetNumTracks(), 2);
    EXPECT_TRUE(b.sscmdBurn->isEnabled());
    EXPECT_EQ(ConversionRunning, 0);
}
