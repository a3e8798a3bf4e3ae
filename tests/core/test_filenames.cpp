/*
 * Tests the file name helpers that turn titles and user input into names the music folder can
 * hold. checkinvalid and AcceptNewPlaylistName judge names, removeinvalid rewrites them, and
 * checkduplmp3 and checkduplwav number them against entries already in MusicFolder. Limits are
 * checked both in characters and in UTF-8 bytes, since a name with its extension and a possible
 * "(n)" must fit 255 bytes. PAUSE and shortpathname are checked against the fixture's clock and
 * prompt record.
 */
#include "fixture.h"

#include "core/filenames.h"
#include "core/globals.h"
#include "core/playlistname.h"

#include <QDir>
#include <QTimer>

using FileNames = AppFixture;

TEST_F(FileNames, CheckInvalidRefusesTheNineCharactersAndLongNames)
{
    // checkinvalid gives 1 for a slash, question mark, backslash or bar and for more than 250
    // characters; "=" and the empty name pass with 0.
    const struct {
        QString name;
        int expected;
    } cases[] = {
        {QStringLiteral("My Song"), 0}, {QStringLiteral("AC/DC"), 1},         {QStringLiteral("What?"), 1},
        {QStringLiteral("a\\b"), 1},    {QStringLiteral("x|y"), 1},           {QStringLiteral("Me = You"), 0},
        {QString(), 0},                 {QString(250, QLatin1Char('a')), 0}, {QString(251, QLatin1Char('a')), 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(checkinvalid(c.name), c.expected) << c.name.toStdString();
}

TEST_F(FileNames, APlaylistNameIsAcceptedOnlyWhenItsMarkerCanBeMade)
{
    // Up to 250 characters, and the marker's whole name (".lst" added) within 255 bytes as
    // written: UTF-8, a kept byte of a name that is not UTF-8 one byte.
    const QString e(QChar(0x00E9));             // two bytes
    const QString cjk(QChar(0x97F3));           // three bytes
    const QString emoji = QString::fromUcs4(U"\U0001F3B5"); // four bytes, two units
    const QString kept(QChar(0xDCE9));          // one byte
    // Bytes with 4 for ".lst": 125 two-byte characters make 254 and are accepted, but 126 make
    // 256. 83 three-byte characters make 253 and 84 make 256. 62 emoji make 252 despite being 124
    // units, and 63 make 256. 125 two-byte characters plus 'a' or plus one kept byte reach exactly
    // 255. 246 two-byte characters are under 250 characters but far over in bytes.
    const struct {
        QString name;
        bool accepted;
    } cases[] = {
        {QString(250, u'x'), true},   {QString(251, u'x'), false},     {e.repeated(125), true},
        {e.repeated(126), false},     {e.repeated(246), false},        {e.repeated(125) + u'a', true},
        {cjk.repeated(83), true},     {cjk.repeated(84), false},       {emoji.repeated(62), true},
        {emoji.repeated(63), false},  {e.repeated(125) + kept, true}, {e.repeated(125) + kept + kept, false},
        {QStringLiteral("a/b"), false},
    };
    // The one refusal text, used for a bad character and for a too-long name alike.
    const QString tooLong = QStringLiteral(
        "You Cannot Use the Characters  \\ = /: * ? \" < > | In A PlayList Name\nOr Name Must Be Less Than 250 "
        "Characters Long.\nEnter A New Name.");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.size());
        prompt.asked.clear();
        ASSERT_EQ(AcceptNewPlaylistName(c.name), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(prompt.asked.empty());
            // Its marker is made, under either ending.
            EXPECT_TRUE(SavePlaylistMarker(ListMarkerPath(programDir(), c.name), QStringLiteral("Test"), {}));
            EXPECT_TRUE(SavePlaylistMarker(CdMarkerPath(programDir(), c.name), QStringLiteral("Test"), {}));
        } else {
            ASSERT_EQ(prompt.asked.size(), 1u);
            EXPECT_EQ(prompt.last().text, tooLong);
        }
    }
}

TEST_F(FileNames, RemoveInvalidMakesHostileTitlesSafeFileNames)
{
    // Each of / : ? < > " * and control characters such as tab, newline, NUL and DEL becomes _,
    // and so does a leading dot, so ".." ends as "_." and "../x" as "_._x"; an empty title becomes
    // Untitled.
    const struct {
        QString title;
        QString expected;
    } cases[] = {
        {QStringLiteral("AC/DC: Live?"), QStringLiteral("AC_DC_ Live_")},
        {QStringLiteral("../x"), QStringLiteral("_._x")},
        {QStringLiteral("a/b"), QStringLiteral("a_b")},
        {QStringLiteral(".Intro"), QStringLiteral("_Intro")},
        {QStringLiteral("."), QStringLiteral("_")},
        {QStringLiteral(".."), QStringLiteral("_.")},
        {QString(), QStringLiteral("Untitled")},
        {QStringLiteral("a\tb\nc") + QChar(0) + QStringLiteral("d") + QChar(127), QStringLiteral("a_b_c_d_")},
        {QStringLiteral("Song <Remix> \"Live\" *"), QStringLiteral("Song _Remix_ _Live_ _")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(removeinvalid(c.title), c.expected) << c.title.toStdString();
}

TEST_F(FileNames, RemoveInvalidKeepsLongNamesWithinTheFileSystemLimit)
{
    // One-byte characters: the first 250 are kept, and a clean name of 250 is unchanged
    // (with ".mp3" it fits 255 bytes; checkduplmp3 makes room for a number).
    EXPECT_EQ(removeinvalid(QString(300, QLatin1Char('x'))), QString(250, QLatin1Char('x')));
    EXPECT_EQ(removeinvalid(QString(250, QLatin1Char('x'))), QString(250, QLatin1Char('x')));

    // Multi-byte characters: cut so that name, a "(n)" suffix and the extension fit 255 bytes.
    const QString wide = removeinvalid(QString(300, QChar(0x00E9))); // two bytes each
    // Ten bytes are left spare, so the result is at most 245 bytes, which means at most 122 of
    // these two-byte characters, each kept whole.
    EXPECT_LE(wide.toUtf8().size() + 10, 255);
    EXPECT_EQ(wide, QString(wide.size(), QChar(0x00E9)));

    // Characters outside the basic plane are never split.
    QString emoji;
    for (int i = 0; i < 100; ++i)
        emoji += QString::fromUcs4(U"\U0001F3B5");
    const QString e = removeinvalid(emoji);
    // An even unit count means no emoji lost half of its surrogate pair; at 4 bytes each, at most
    // 61 fit within 245 bytes.
    EXPECT_EQ(e.size() % 2, 0);
    EXPECT_LE(e.toUtf8().size() + 10, 255);

    // A short name is left as it is.
    EXPECT_EQ(removeinvalid(QString(200, QLatin1Char('y'))), QString(200, QLatin1Char('y')));
}

TEST_F(FileNames, DuplicateNamesAreNumberedIgnoringCaseAndCountingFoldersAndHiddenFiles)
{
    // The duplicate checks look in MusicFolder, pointed here at the test home.
    MusicFolder = homeDir();
    EXPECT_EQ(checkduplmp3(QStringLiteral("Track 1.mp3")), QStringLiteral("Track 1.mp3"));

    writeAll(MusicFolder + QStringLiteral("Track 1.mp3"), "x");
    writeAll(MusicFolder + QStringLiteral("Track 1(1).mp3"), "x");
    // Numbering starts at (1) and skips numbers already taken, so with the plain name and (1)
    // present the next is (2).
    EXPECT_EQ(checkduplmp3(QStringLiteral("Track 1.mp3")), QStringLiteral("Track 1(2).mp3"));

    writeAll(MusicFolder + QStringLiteral("SONG.MP3"), "x");
    // The comparison ignores case.
    EXPECT_EQ(checkduplmp3(QStringLiteral("Song.mp3")), QStringLiteral("Song(1).mp3"));

    QDir(MusicFolder).mkdir(QStringLiteral("Album.mp3"));
    // A folder with the same name counts as taken.
    EXPECT_EQ(checkduplmp3(QStringLiteral("Album.mp3")), QStringLiteral("Album(1).mp3"));

    writeAll(MusicFolder + QStringLiteral(".hidden.wav"), "x");
    // The number goes before the last dot, so a hidden name keeps its leading dot.
    EXPECT_EQ(checkduplwav(QStringLiteral(".hidden.wav")), QStringLiteral(".hidden(1).wav"));

    writeAll(MusicFolder + QStringLiteral("Take.WAV"), "x");
    // The returned extension is lower case even when the input's is not.
    EXPECT_EQ(checkduplwav(QStringLiteral("Take.WAV")), QStringLiteral("Take(1).wav"));

    // A name at the limit gives up characters so that its numbered form still fits.
    const QString longName = removeinvalid(QString(300, QLatin1Char('z'))) + QStringLiteral(".mp3");
    writeAll(MusicFolder + longName, "x");
    const QString numberedLong = checkduplmp3(longName);
    EXPECT_TRUE(numberedLong.endsWith(QStringLiteral("(1).mp3")));
    EXPECT_LE(numberedLong.toUtf8().size(), 255);
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(FileNames, PauseLetsEventsRunUntilTheTimeHasPassed)
{
    // The fixture clock is set to step 50 ms on its own, so PAUSE(1000) can end; the zero-delay
    // timer's handler having run shows PAUSE processes events while it waits.
    clock.setAutoStep(50);
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    const qint64 start = clock.monotonicMs();
    PAUSE(1000);
    EXPECT_GE(clock.monotonicMs() - start, 1000);
    EXPECT_TRUE(handled);
}

TEST_F(FileNames, ShortPathNameIsThePathItselfOrAMessage)
{
    const QString withBlanks = homeDir() + QStringLiteral("My Song File.wav");
    writeAll(withBlanks, "x");
    // An existing path comes back unchanged, blanks kept, with no prompt; a missing one gives an
    // empty string and one information notice.
    EXPECT_EQ(shortpathname(withBlanks), withBlanks);
    EXPECT_TRUE(prompt.asked.empty());

    EXPECT_EQ(shortpathname(homeDir() + QStringLiteral("missing.wav")), QString());
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.last().text, QStringLiteral("Invalid Filename or Error=0"));
    EXPECT_EQ(prompt.last().style, Mb::OKOnly | Mb::Information);
    EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
}
