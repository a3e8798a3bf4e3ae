// Odd and hostile song files through the four windows that list the music folder's MP3
// files, and a song whose name is not UTF-8 taken through both converters and a burn.
#include <QStandardPaths>
#include <functional>
#include <unistd.h>

#include "burnerfixture.h"
#include "convert/frmmp3towav.h"
#include "convert/frmwavtomp3.h"
#include "core/driveinfo.h"
#include "core/mp3listing.h"
#include "core/musicfolder.h"
#include "oddsongs.h"
#include "platform/files.h"
#include "platform/pathbytes.h"
#include "player/frmplay.h"
#include "songs/frmsongs.h"

namespace {

// Seconds of a shown length "m:ss"; -1 when the text is none.
int shownSeconds(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    bool okM = false, okS = false;
    const int m = text.left(colon).toInt(&okM);
    const int s = text.mid(colon + 1).toInt(&okS);
    return colon > 0 && okM && okS ? m * 60 + s : -1;
}

class OddSongs : public BurnerFixture {
protected:
    void SetUp() override
    {
        BurnerFixture::SetUp();
        if (QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty())
            GTEST_SKIP() << "lame is not installed";
        MusicFolder = music;
        SetMountTable(std::vector<MountEntry>{{QStringLiteral("/"), QStringLiteral("ext4"), QStringLiteral("/dev/sda1")}});
        clock.setAutoStep(50);
        tone = homeDir() + QStringLiteral("tone.mp3");
        ASSERT_TRUE(testaudio::makeMp3(tone, 44100, 2, 5.0, 128));
    }
    void TearDown() override
    {
        SetMountTable(std::nullopt);
        BurnerFixture::TearDown();
    }
    static bool exists(const QByteArray& name) { return ::access((EncodePath(MusicFolder) + name).constData(), F_OK) == 0; }
    static void select(ListView* list, const QString& text)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setSelected(list->topLevelItem(i)->text(0) == text);
    }
    QString tone;
};

} // namespace

// Every window lists each real MP3 once, with the length its decoding gives, and nothing
// else; a tag that inflates to 64 MB lists like a plain file.
TEST_F(OddSongs, EveryWindowListsEachRealMp3OnceWithItsLengthAndNothingElse)
{
    const QString vbr = homeDir() + QStringLiteral("vbr.mp3");
    const QString bare = homeDir() + QStringLiteral("vbr-bare.mp3");
    ASSERT_TRUE(oddsongs::makeVbrMp3(vbr, 20.0, true));
    ASSERT_TRUE(oddsongs::makeVbrMp3(bare, 20.0, false));
    const std::vector<oddsongs::OddFile> files = oddsongs::oddFiles(tone, vbr, bare);
    ASSERT_TRUE(oddsongs::writeOddFiles(MusicFolder, files));
    QHash<QString, int> seconds; // listed file name -> seconds its decoding gives
    for (const oddsongs::OddFile& f : files)
        if (!f.song.isEmpty())
            seconds.insert(DecodePathBytes(f.name), int(oddsongs::decodedMs(f.song) / 1000));

    struct Window {
        const char* name;
        std::function<ListView*()> open;
        bool titles; // rows named by title (the name less ".mp3"), else by file name
    };
    const std::vector<Window> windows{
        {"song window", [] { return Forms::get<frmSongs>().ListView2; }, true},
        {"player",
         [] {
             frmPlay& p = Forms::get<frmPlay>();
             p.sscmdMP3_Click();
             return p.ListView2;
         },
         true},
        {"MP3 to WAV", [] { return Forms::get<frmMP3ToWAV>().ListView2; }, true},
        {"burner", [] { return Forms::get<frmBurner>().ListView1; }, false},
    };
    const double before = oddsongs::peakMb();
    for (const Window& w : windows) {
        SCOPED_TRACE(w.name);
        Mp3ListCache::instance().clear();
        const ListView* list = w.open();
        QStringList listed;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const ListItem* row = list->topLevelItem(i);
            const QString name = row->text(0) + (w.titles ? QStringLiteral(".mp3") : QString());
            const auto it = std::find_if(seconds.keyBegin(), seconds.keyEnd(), [&](const QString& k) {
                return k.compare(name, Qt::CaseInsensitive) == 0;
            });
            ASSERT_NE(it, seconds.keyEnd()) << qPrintable(ShownPathName(name));
            listed << *it;
            EXPECT_NEAR(shownSeconds(row->text(2)), seconds.value(*it), 1) << qPrintable(ShownPathName(name));
        }
        listed.sort();
        QStringList all = seconds.keys();
        all.sort();
        EXPECT_EQ(listed, all);
        Forms::reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    EXPECT_LT(oddsongs::peakMb() - before, 100) << "no tag inflates";
}

// A Latin-1-named song goes to a WAV and back to an MP3 through lame, and burns, each file
// under its name's own bytes; the lists show the name as well as it can be shown.
TEST_F(OddSongs, ASongNamedInLatin1ConvertsBothWaysAndBurns)
{
    writeAll(homeDir() + QStringLiteral("plain.mp3"), readAll(tone));
    ASSERT_TRUE(RenamePath(homeDir() + QStringLiteral("plain.mp3"), MusicFolder + DecodePathBytes("caf\xE9.mp3")));
    const QString title = DecodePathBytes("caf\xE9");

    frmMP3ToWAV& toWav = Forms::get<frmMP3ToWAV>();
    ASSERT_EQ(toWav.ListView2->topLevelItemCount(), 1);
    EXPECT_EQ(toWav.ListView2->model()->index(0, 0).data().toString(), QStringLiteral("caf\u00E9"));
    select(toWav.ListView2, title);
    toWav.SSConvert_Click();
    ASSERT_TRUE(pumpUntil([] { return ConversionRunning == 0; }, 30000));
    ASSERT_TRUE(exists("caf\xE9.wav")) << prompt.messageTexts().join(u'|').toStdString();
    Forms::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The MP3 goes, so that the WAV is no twin of one, and comes back through the encoder.
    ASSERT_TRUE(RemovePath(MusicFolder + title + QStringLiteral(".mp3")));
    frmWAVToMP3& toMp3 = Forms::get<frmWAVToMP3>();
    select(toMp3.ListView2, title + QStringLiteral(".wav"));
    ASSERT_EQ(toMp3.ListView2->selectedItems().size(), 1);
    toMp3.SSConvert_Click();
    ASSERT_TRUE(pumpUntil([] { return ConversionRunning == 0; }, 30000));
    EXPECT_GT(PathFileSize(MusicFolder + title + QStringLiteral(".mp3")), 1000)
        << prompt.messageTexts().join(u'|').toStdString();
    Forms::reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The burn decodes the MP3 into its own WAV: the user's WAV goes first.
    ASSERT_TRUE(RemovePath(MusicFolder + title + QStringLiteral(".wav")));
    writeAll(programFile(QStringLiteral("Burner.ini")), "0\r\n0\r\n");
    frmBurner& b = load();
    b.Check2->setChecked(false);
    add(b, title + QStringLiteral(".mp3"));
    ASSERT_EQ(b.ListView2->topLevelItemCount(), 1);
    EXPECT_TRUE(frmBurner::IsMp3Row(b.ListView2->topLevelItem(0)));
    b.sscmdBurn_Click();
    ASSERT_TRUE(waitForEnd(b));
    EXPECT_TRUE(asked(QStringLiteral("Finished Burning Audio CD."))) << prompt.messageTexts().join(u'|').toStdString();
    EXPECT_EQ(errorBoxes(), 0);
    EXPECT_EQ(readAll(writer.cuePath).count("TRACK"), 1);
    EXPECT_FALSE(exists("caf\xE9.wav")) << "the burn's own WAV is gone";
}
