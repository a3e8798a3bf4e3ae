/*
 * Drives the player window through its layouts, saves a PNG of each into the screenshot directory,
 * and checks layout rules along the way. Each test first seeds the shipped skins, sample songs, a
 * playlist and a fixed mount table. Then it fetches the window with player() and clicks through
 * the views. Layouts uses one skin and checks how the silent-output line shares room with the play
 * list. EverySkin repeats its checks for each shipped skin, resetting the forms between skins.
 * Both tests end by requiring that no error box was raised.
 */
#include "playerfixture.h"

#include <QImage>

namespace {
// Creates the directory on every call and returns it with a trailing slash, so callers only append
// a file name.
QString shotDir()
{
    QDir().mkpath(QStringLiteral(QUILLORY_SCREENSHOT_DIR));
    return QStringLiteral(QUILLORY_SCREENSHOT_DIR) + '/';
}
} // namespace

using PlayerShots = PlayerFixture;

// The player's layouts in a shipped skin, written to the build tree.
TEST_F(PlayerShots, Layouts)
{
    copyShipped(QStringLiteral("Skins"));
    copyShipped(QStringLiteral("SysImage.bmp"));
    const QStringList skins = QDir(programFile(QStringLiteral("Skins"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Falls back to "(No Skin)" when the shipped skins lack Maple, so the test still runs.
    const QString skin = skins.contains(QStringLiteral("Maple")) ? QStringLiteral("Maple") : QStringLiteral("(No Skin)");
    // The ini file and SkinName are both set before player() builds the window below.
    writeAll(programFile(QStringLiteral("Skins/skinmain.ini")), (skin + QStringLiteral("\r\n 0 \r\n")).toUtf8());
    SkinName = skin;
    addFiles({QStringLiteral("Morning Light"), QStringLiteral("Harbour Song"), QStringLiteral("Slow River")});
    QImage cover(64, 64, QImage::Format_RGB32);
    cover.fill(QColor(200, 120, 40));
    // Only Morning Light names this cover in the library; Harbour Song has none, which the
    // default-picture check further down relies on.
    cover.save(DefaultMusicFolder + QStringLiteral("cover.bmp"));
    SongLibrary->Add(QStringLiteral("Morning Light"), QStringLiteral("The Early Birds"), QStringLiteral("3:12"), {}, {},
                     QStringLiteral("cover.bmp"), {});
    Playlists->Add(QStringLiteral("Evening"), 1, QStringLiteral("Slow River"), QStringLiteral("Delta"),
                   QStringLiteral("4:05"), {}, {});
    writeAll(MusicFolder + QStringLiteral("Evening.lst"), "1\r\n");
    // Pins the mount table to a single ext4 root, so the rendering does not depend on the host's
    // drives.
    ScopedMountTable fixed({{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), false}});

    frmPlay& w = player();
    w.Show();
    fill(w, {{"Morning Light", "The Early Birds", "3:12"}, {"Harbour Song", "Quay Street", "2:48"}});
    w.picPlay_Click();
    w.Text3->setText(frmPlay::StatusLine(w.Text2->text(), QStringLiteral("The Early Birds"), QStringLiteral("3:12"), 42));
    EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-full.png")));
    // The song plays on silently: the line under the play list, which gives it room.
    const QRect list = w.ListView1->geometry();
    w.Mp3Play1_SilentOutput(true);
    EXPECT_TRUE(w.lblNoSound->isVisible());
    // The list gives up exactly the label's height, e.g. a list ending at y 300 with a 20 px label
    // must end at y 280.
    EXPECT_EQ(w.ListView1->geometry().bottom() + w.lblNoSound->height(), list.bottom());
    // The label must be tall enough for its wrapped text at its current width.
    EXPECT_GE(w.lblNoSound->height(), w.lblNoSound->heightForWidth(w.lblNoSound->width()));
    EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-no-sound.png")));
    w.Mp3Play1_SilentOutput(false);
    EXPECT_FALSE(w.lblNoSound->isVisible());
    EXPECT_EQ(w.ListView1->geometry(), list);
    w.sscmdMP3_Click();
    EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-browser.png")));
    w.sscmdPlayLists_Click();
    EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-playlists.png")));
    w.picUpDown_Click();
    EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-mini.png")));
    w.picPic_Click();
    EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-cover.png")));
    w.Text2->setText(QStringLiteral("Harbour Song")); // no cover of its own: the default picture
    EXPECT_FALSE(w.imgCover->pixmap().isNull());
    EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-cover-default.png")));
    EXPECT_EQ(errorBoxes(), 0);
}

// In every skin: every button of the player wears the skin's button picture, the captions
// of the buttons and of the check boxes fit their places, and the playlist pane's caption is
// whole. Each skin's layouts are written to the build tree.
TEST_F(PlayerShots, EverySkin)
{
    copyShipped(QStringLiteral("Skins"));
    copyShipped(QStringLiteral("SysImage.bmp"));
    const QStringList skins = QDir(programFile(QStringLiteral("Skins"))).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // With fewer than two skins the loop would compare nothing across skins.
    ASSERT_GE(skins.size(), 2);
    addFiles({QStringLiteral("Morning Light"), QStringLiteral("Harbour Song")});
    Playlists->Add(QStringLiteral("Evening"), 1, QStringLiteral("Morning Light"), QStringLiteral("Delta"),
                   QStringLiteral("4:05"), {}, {});
    writeAll(MusicFolder + QStringLiteral("Evening.lst"), "1\r\n");
    ScopedMountTable fixed({{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1"), false}});
    for (const QString& skin : skins) {
        SCOPED_TRACE(qPrintable(skin));
        writeAll(programFile(QStringLiteral("Skins/skinmain.ini")), (skin + QStringLiteral("\r\n 0 \r\n")).toUtf8());
        SkinName = skin;
        frmPlay& w = player();
        w.Show();
        fill(w, {{"Morning Light", "The Early Birds", "3:12"}});
        w.sscmdMP3_Click();
        EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-%1-browser.png").arg(skin)));
        for (const SSCommand* b : w.findChildren<SSCommand*>()) {
            EXPECT_FALSE(b->picture().isNull()) << qPrintable(b->objectName());
            // Each caption needs 8 px of room beyond its text: a caption 60 px wide needs a button
            // of at least 68 px.
            EXPECT_LE(b->fontMetrics().horizontalAdvance(b->text()) + 8, b->width()) << qPrintable(b->objectName());
        }
        const QRect clear = w.sscmdClear->geometry();
        const Label* noDuplicates = w.Label18;
        // The end of Label18's text must not pass Clear's left edge.
        EXPECT_LE(noDuplicates->x() + noDuplicates->fontMetrics().horizontalAdvance(noDuplicates->text()), clear.left())
            << "No Duplicates runs into Clear";
        w.sscmdPlayLists_Click();
        EXPECT_TRUE(w.grab().save(shotDir() + QStringLiteral("player-%1-playlists.png").arg(skin)));
        // The text must fit in the width that remains after the indent.
        EXPECT_GE(w.Label8->contentsRect().width() - w.Label8->indent(),
                  w.Label8->fontMetrics().horizontalAdvance(w.Label8->text()))
            << qPrintable(w.Label8->text());
        // Tears down the forms before the next skin is written and the window is fetched again.
        Forms::reset();
        settle();
    }
    EXPECT_EQ(errorBoxes(), 0);
}
