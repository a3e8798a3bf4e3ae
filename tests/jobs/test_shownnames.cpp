// A name that is not UTF-8 (its stray bytes kept, platform/pathbytes.h) reads in every message
// as the lists show it, each kept byte as its Latin-1 character.
#include "fixture.h"

#include "core/encoderoptions.h"
#include "core/playlistname.h"
#include "core/writablefolder.h"
#include "jobs/burnjob.h"
#include "jobs/ripencodejob.h"
#include "platform/errors.h"
#include "platform/pathbytes.h"
#include "platform/savefile.h"

using ShownNames = AppFixture;

TEST_F(ShownNames, EveryMessageShowsANameThatIsNotUtf8AsTheListsDo)
{
    // Both strings carry bytes that are not valid UTF-8, so their decoded forms hold kept bytes.
    const QString name = DecodePathBytes("Caf\xE9 Cr\xE8me");
    const QString folder = DecodePathBytes("/music/M\xFCsik/");
    // Without kept bytes in the name, every case below would pass trivially.
    ASSERT_TRUE(HasKeptBytes(name));

    // A playlist's marker that cannot be saved: the run's error, and the exit box's line.
    QString markerError;
    // The marker's path lies in a folder this test expects not to exist, so the write throws
    // AppError and its description is kept; without a throw, markerError stays empty and its case
    // fails.
    try {
        WritePlaylistMarker(ListMarkerPath(programDir() + QStringLiteral("gone/"), name));
    } catch (const AppError& e) {
        markerError = e.description;
    }
    // Clearing the record first makes the size check count only the exit box raised for the failed
    // marker save.
    prompt.asked.clear();
    EXPECT_FALSE(SaveKeptAtEnd(EndTells::Box));
    ASSERT_EQ(prompt.asked.size(), 1u);
    const QString exitBox = prompt.last().text;
    // Drops the failed save so it does not outlive this test.
    ForgetKeptSaves();

    // Both the marker's error and the exit box must quote the name and its .lst file as the lists
    // show it.
    const QString marker =
        QStringLiteral("playlist \"Café Crème\" could not be saved in the file \"Café Crème.lst\"");
    const struct {
        const char* what;
        QString text;
        QString shows;
    } cases[] = {
        {"the burn's preparation", BurnCdJob::prepFailedText(name + QStringLiteral(".mp3"), {}),
         QStringLiteral("\"Café Crème.mp3\"")},
        {"the tracks left off a burn", BurnCdJob::staysBehindText(1, {QStringLiteral("A"), name}),
         QStringLiteral(":\nCafé Crème")},
        {"a marker's save", markerError, marker},
        {"the exit box", exitBox, marker},
        {"a settings file's save",
         SaveFailureText(QStringLiteral("The settings"), AtomicFile::Outcome::RenameFailed, folder + name),
         QStringLiteral("the file \"/music/Müsik/Café Crème\" could not be replaced")},
        {"a full disk", DiskFullText(folder, name + QStringLiteral(".mp3")),
         QStringLiteral("\"/music/Müsik\" to write \"Café Crème.mp3\"")},
        {"a file not written", FileNotWrittenText(folder + name + QStringLiteral(".mp3")),
         QStringLiteral("\"/music/Müsik/Café Crème.mp3\"")},
        {"a folder not writable", FolderNotWritableText(folder, QStringLiteral("MP3")),
         QStringLiteral("\"/music/Müsik\"")},
        {"a failed encoder", RipEncodeJob::encoderFailedText(name + QStringLiteral(".wav")),
         QStringLiteral("failed on Café Crème.wav")},
        {"a kept WAV", RipEncodeJob::wavKeptText(name + QStringLiteral(".wav"), 0),
         QStringLiteral("\"Café Crème.wav\"")},
        {"the encoder's command",
         BuildEncoderCommand(QStringLiteral("128"), folder + name + QStringLiteral(".wav"), QStringLiteral("/x.mp3"))
             .display,
         QStringLiteral("\"/music/Müsik/Café Crème.wav\"")},
    };
    // Each text must contain its expected shown form and no kept byte anywhere; the trace names
    // the failing case, and the streamed text prints what was actually produced.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.text.contains(c.shows)) << c.text.toStdString();
        EXPECT_FALSE(HasKeptBytes(c.text)) << c.text.toStdString();
    }
}
