// Odd and hostile song files through the four windows that list the music folder's MP3
// files, a song whose name is not UTF-8 taken through both converters and a burn, and every
// place a name goes.
#include <QImage>
#include <QStandardPaths>
#include <QTimer>
#include <fcntl.h>
#include <functional>
#include <unistd.h>

#include "burnerfixture.h"
#include "burner/frmprogburn.h"
#include "controls/mp3play.h"
#include "convert/frmmp3towav.h"
#include "convert/frmprogmp3towav.h"
#include "convert/frmwavtomp3.h"
#include "core/driveinfo.h"
#include "core/mp3listing.h"
#include "core/mp3tags.h"
#include "core/musicfolder.h"
#include "core/playlistname.h"
#include "jobs/musicmovejob.h"
#include "oddsongs.h"
#include "platform/files.h"
#include "platform/pathbytes.h"
#include "player/frmplay.h"
#include "runjob.h"
#include "songs/filelist.h"
#include "songs/frmedit.h"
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

namespace {

// Every place a song's name goes, for a plain name, a name that is not UTF-8 (kept as its
// bytes) and names holding characters outside the basic plane: shown whole, found, and written
// back as the same bytes.
class Names : public OddSongs {
protected:
    void SetUp() override
    {
        OddSongs::SetUp();
        Playlists = std::make_unique<colPlaylist>();
        Playlists->setFileName(QStringLiteral("playlist.mpd"));
        RecentList = std::make_unique<colPlaylist>();
        RecentList->setFileName(QStringLiteral("recent.mpd"));
    }
    // Whether folder holds an entry of exactly these bytes.
    static bool holds(const QString& folder, const QByteArray& name)
    {
        return ::access((EncodePath(folder) + name).constData(), F_OK) == 0;
    }
    static void copyTo(const QString& from, const QString& to)
    {
        const QByteArray bytes = readAll(from);
        const int fd = ::open(EncodePath(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, bytes.constData(), size_t(bytes.size())), bytes.size());
        ::close(fd);
    }
    static void settle()
    {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QCoreApplication::processEvents();
        }
    }
    static void closeAll()
    {
        Forms::reset();
        settle();
        Mp3ListCache::instance().clear();
    }
    // The row of list whose text is text, and what the list shows for it.
    static QString shownRow(ListView* list, const QString& text)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (list->topLevelItem(i)->text(0) == text)
                return list->model()->index(i, 0).data().toString();
        return QStringLiteral("(not listed)");
    }
    static void select(ListView* list, const QString& text)
    {
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            list->topLevelItem(i)->setSelected(list->topLevelItem(i)->text(0) == text);
    }
    // Runs until the window T is up and its label shows something, and returns that.
    template <class T>
    static QString fileLineWhileRunning(const std::function<Label*(T&)>& label)
    {
        QString seen;
        pumpUntil([&] {
            if (T* w = Forms::find<T>(); w && seen.isEmpty())
                seen = label(*w)->text();
            return ConversionRunning == 0 && !seen.isEmpty();
        }, 30000);
        pumpUntil([] { return ConversionRunning == 0; }, 30000);
        return seen;
    }
    // Opens the song editor on the song row title and runs fn in it.
    void edit(const QString& title, const std::function<void(frmEdit&)>& fn)
    {
        frmSongs& w = Forms::get<frmSongs>();
        for (int i = 0; i < w.ListView2->topLevelItemCount(); ++i)
            if (w.ListView2->topLevelItem(i)->text(0) == title)
                w.ListView2->setCurrentItem(w.ListView2->topLevelItem(i));
        ASSERT_EQ(w.ListView2->currentItem()->text(0), title);
        QTimer::singleShot(0, [fn] {
            frmEdit* d = Forms::find<frmEdit>();
            ASSERT_NE(d, nullptr);
            fn(*d);
        });
        w.SSEditMP3_Click();
        settle();
    }
    QString messages() const { return prompt.messageTexts().join(u'|'); }
};

} // namespace

TEST_F(Names, EveryPlaceANameGoesShowsItWholeFindsItAndKeepsItsBytes)
{
    struct Case {
        const char* what;
        QByteArray bytes;      // the file name's bytes, less ".mp3"
        const char16_t* shown; // as every window shows it
    };
    const Case cases[] = {
        {"ASCII", "Blue Sky", u"Blue Sky"},
        {"Latin-1", "Caf\xE9 Cr\xE8me", u"Caf\u00E9 Cr\u00E8me"},
        {"U+1F4BF", "\xF0\x9F\x92\xBF Mix", u"\U0001F4BF Mix"},
        {"U+20080", "\xF0\xA0\x82\x80 Song", u"\U00020080 Song"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        closeAll();
        for (const FolderEntry& e : FolderEntries(music))
            RemovePath(music + e.name);
        SongLibrary = std::make_unique<colMp3>();
        SongLibrary->setFileName(QStringLiteral("MP3.mpd"));
        Playlists = std::make_unique<colPlaylist>();
        Playlists->setFileName(QStringLiteral("playlist.mpd"));
        prompt.asked.clear();
        const QString title = DecodePathBytes(c.bytes);
        const QString shown = QString::fromUtf16(c.shown);
        const QString mp3 = title + QStringLiteral(".mp3");
        copyTo(tone, music + mp3);

        // The four lists: each finds the file by its name and shows the name whole.
        {
            frmSongs& s = Forms::get<frmSongs>();
            EXPECT_EQ(shownRow(s.ListView2, title), shown) << "song window";
            frmPlay& p = Forms::get<frmPlay>();
            p.sscmdMP3_Click();
            EXPECT_EQ(shownRow(p.ListView2, title), shown) << "player";
            EXPECT_EQ(shownRow(Forms::get<frmMP3ToWAV>().ListView2, title), shown) << "MP3 to WAV";
            EXPECT_EQ(shownRow(load().ListView1, mp3), shown + QStringLiteral(".mp3")) << "burner";
            closeAll();
        }

        // The song editor shows the name whole; what it stores keeps the name. A cover picture
        // named by it is listed, shown and stored the same way.
        const QString cover = title + QStringLiteral(".bmp");
        {
            QImage picture(4, 4, QImage::Format_RGB32);
            picture.fill(Qt::red);
            ASSERT_TRUE(picture.save(homeDir() + QStringLiteral("cover.bmp")));
            ASSERT_TRUE(RenamePath(homeDir() + QStringLiteral("cover.bmp"), DefaultMusicFolder + cover));
        }
        QStringList covers, coverShown;
        bool pictureShown = false;
        edit(title, [&](frmEdit& d) {
            covers = d.fileCover->fileNames();
            ASSERT_EQ(d.fileCover->count(), 1) << d.fileCover->path().toStdString();
            d.fileCover->setCurrentRow(0);
            coverShown << d.fileCover->item(0)->text();
            d.fileCover_Click();
            coverShown << d.lblCDCover->text();
            pictureShown = !d.Image1->picture().isNull();
            d.txtCDTitle->setText(QStringLiteral("Album"));
            d.Command1_Click();
        });
        EXPECT_EQ(covers, QStringList{cover});
        EXPECT_EQ(coverShown, QStringList(2, shown + QStringLiteral(".bmp")));
        EXPECT_TRUE(pictureShown);
        ASSERT_EQ(SongLibrary->Count(), 1);
        EXPECT_EQ(SongLibrary->Item(1)->MP3Title(), title);
        EXPECT_EQ(SongLibrary->Item(1)->CDTitle(), QStringLiteral("Album"));
        EXPECT_EQ(SongLibrary->Item(1)->Cover(), cover);
        QString inBox;
        edit(title, [&inBox](frmEdit& d) {
            inBox = d.txtSong->text();
            d.Command2_Click();
        });
        EXPECT_EQ(inBox, shown);
        EXPECT_EQ(messages(), QString());
        closeAll();

        // A playlist named by it, with its marker, and the song in it.
        Playlists->Add(title, 1, title, QString(), QString(), QString(), QString());
        ASSERT_TRUE(SavePlaylistMarker(ListMarkerPath(music, title), QStringLiteral("test"), QStringLiteral("marker")));
        EXPECT_TRUE(holds(music, c.bytes + ".lst"));

        // The record files, saved and read as at the next start: the same records and bytes.
        SongLibrary->SaveFile();
        Playlists->SaveFile();
        const QByteArray songBytes = readAll(programFile(QStringLiteral("MP3.mpd")));
        const QByteArray listBytes = readAll(programFile(QStringLiteral("playlist.mpd")));
        EXPECT_TRUE(songBytes.contains(c.bytes + "\x04"));
        EXPECT_TRUE(listBytes.startsWith(songBytes.startsWith("\xEF\xBB\xBF") ? "\xEF\xBB\xBF" + c.bytes : c.bytes));
        SongLibrary = std::make_unique<colMp3>();
        SongLibrary->setFileName(QStringLiteral("MP3.mpd"));
        SongLibrary->OpenFile();
        Playlists = std::make_unique<colPlaylist>();
        Playlists->setFileName(QStringLiteral("playlist.mpd"));
        Playlists->OpenFile();
        ASSERT_EQ(SongLibrary->Count(), 1);
        EXPECT_EQ(SongLibrary->Item(1)->MP3Title(), title);
        ASSERT_EQ(Playlists->Count(), 1);
        EXPECT_EQ(Playlists->Item(1)->PlaylistName(), title);
        SongLibrary->SaveFile();
        Playlists->SaveFile();
        EXPECT_EQ(readAll(programFile(QStringLiteral("MP3.mpd"))), songBytes);
        EXPECT_EQ(readAll(programFile(QStringLiteral("playlist.mpd"))), listBytes);
        {
            frmSongs& s = Forms::get<frmSongs>();
            EXPECT_EQ(shownRow(s.ListView3, title), shown) << "the playlist";
            s.ListView3->setCurrentItem(s.ListView3->topLevelItem(0));
            s.ListView3_Click();
            EXPECT_EQ(shownRow(s.ListView1, title), shown) << "the playlist's song";
            closeAll();
        }

        // The player's now-playing line.
        {
            frmPlay& p = Forms::get<frmPlay>();
            p.sscmdMP3_Click();
            select(p.ListView2, title);
            p.sscmdMP3AddAll_Click();
            ASSERT_EQ(shownRow(p.ListView1, title), shown);
            p.ListView1->setCurrentItem(p.ListView1->topLevelItem(0));
            p.picPlay_Click();
            // The song's writer plays on the clock.
            EXPECT_TRUE(stepUntil(clock, 1, 100, [&] { return !p.Text3->text().isEmpty(); }));
            EXPECT_TRUE(p.Text3->text().startsWith(shown + QStringLiteral("   "))) << p.Text3->text().toStdString();
            EXPECT_FALSE(p.imgCover->pixmap().isNull()) << "the song's cover";
            p.picStop_Click();
            closeAll();
        }

        // MP3 to WAV: the progress window's file line, and the WAV under the name's bytes.
        {
            frmMP3ToWAV& w = Forms::get<frmMP3ToWAV>();
            select(w.ListView2, title);
            w.SSConvert_Click();
            EXPECT_EQ(fileLineWhileRunning<frmProgMP3ToWAV>([](frmProgMP3ToWAV& f) { return f.lblMP3; }), shown + ".mp3");
            EXPECT_TRUE(holds(music, c.bytes + ".wav")) << messages().toStdString();
            closeAll();
        }
        // The WAV checks of the WAV-to-MP3 window and the burner take it as the CD-format WAV it is.
        ASSERT_TRUE(RenamePath(music + mp3, homeDir() + mp3)); // no MP3 twin meanwhile
        {
            prompt.asked.clear();
            frmWAVToMP3& w = Forms::get<frmWAVToMP3>();
            const QString wav = title + QStringLiteral(".wav");
            EXPECT_EQ(shownRow(w.ListView2, wav), shown + QStringLiteral(".wav"));
            select(w.ListView2, wav);
            w.ListView2->setCurrentItem(w.ListView2->selectedItems().value(0));
            w.ListView2_Click();
            EXPECT_EQ(messages(), QString());
            EXPECT_EQ(w.ListView2->selectedItems().size(), 1);
            frmBurner& b = load();
            add(b, wav);
            EXPECT_EQ(b.ListView2->topLevelItemCount(), 1);
            EXPECT_EQ(messages(), QString());
            closeAll();
        }
        ASSERT_TRUE(RemovePath(music + title + QStringLiteral(".wav")));
        ASSERT_TRUE(RenamePath(homeDir() + mp3, music + mp3));

        // The burn's progress window names the song whole.
        {
            writeAll(programFile(QStringLiteral("Burner.ini")), "0\r\n0\r\n");
            QFile::remove(writer.cuePath); // a blank disc again
            QFile::remove(writer.cuePath.chopped(4) + QStringLiteral(".bin"));
            writer.realTime = true; // written as the clock moves, so that the file line is seen
            reinject();
            frmBurner& b = load();
            b.Check2->setChecked(false);
            add(b, mp3);
            QString line;
            b.sscmdBurn_Click();
            EXPECT_TRUE(pumpUntil([&] {
                if (frmProgBurn* f = Forms::find<frmProgBurn>(); f && !f->Label5->text().isEmpty())
                    line = f->Label1->text();
                return !line.isEmpty() || !b.BurnRunning();
            }, 30000));
            EXPECT_EQ(line, shown + QStringLiteral(".mp3")) << messages().toStdString();
            EXPECT_TRUE(stepUntil(clock, 1, 1000, [&] { return !b.BurnRunning(); }, 30000));
            EXPECT_TRUE(asked(QStringLiteral("Finished Burning Audio CD."))) << messages().toStdString();
            closeAll();
        }

        // A tag written to it.
        MP3WriteTag(music + mp3, title, QStringLiteral("Tag Artist"), QStringLiteral("Album"), QString(),
                    QStringLiteral("Rock"));
        {
            Mp3Play check;
            ASSERT_EQ(check.Open(music + mp3, QString()), 0);
            EXPECT_EQ(check.TagArtist(), QStringLiteral("Tag Artist"));
            check.Close();
        }

        // Renamed in the song editor: what was left as shown keeps the name's bytes.
        prompt.asked.clear();
        edit(title, [&shown](frmEdit& d) {
            d.txtSong->setText(shown + QStringLiteral(" 2"));
            d.Command1_Click();
        });
        const QString renamed = title + QStringLiteral(" 2");
        EXPECT_EQ(messages(), QString());
        EXPECT_TRUE(holds(music, c.bytes + " 2.mp3")) << messages().toStdString();
        EXPECT_FALSE(holds(music, c.bytes + ".mp3"));
        EXPECT_EQ(SongLibrary->Item(1)->MP3Title(), renamed);
        EXPECT_EQ(Playlists->Item(1)->MP3Title(), renamed);
        closeAll();

        // A file that is no MP3 under the name: the player tells it by the name shown whole.
        {
            copyTo(programFile(QStringLiteral("Burner.ini")), music + renamed + QStringLiteral(".mp3"));
            prompt.asked.clear();
            frmPlay& p = Forms::get<frmPlay>();
            p.sscmdMP3_Click();
            select(p.ListView2, renamed);
            p.sscmdMP3AddAll_Click();
            p.ListView1->setCurrentItem(p.ListView1->topLevelItem(0));
            p.picPlay_Click();
            EXPECT_TRUE(messages().startsWith(QStringLiteral("Could not play \"") + shown + QStringLiteral(" 2\"")))
                << messages().toStdString();
            closeAll();
        }

        // Deleted from the song window: the file, its record and its playlist entry go.
        {
            frmSongs& s = Forms::get<frmSongs>();
            s.ListView2->setCurrentItem(nullptr);
            for (int i = 0; i < s.ListView2->topLevelItemCount(); ++i)
                if (s.ListView2->topLevelItem(i)->text(0) == renamed)
                    s.ListView2->setCurrentItem(s.ListView2->topLevelItem(i));
            ASSERT_NE(s.ListView2->currentItem(), nullptr);
            prompt.answers = {Mb::Yes};
            s.SSDeleteMP3_Click();
            EXPECT_FALSE(holds(music, c.bytes + " 2.mp3"));
            EXPECT_EQ(SongLibrary->Count(), 0);
            EXPECT_EQ(Playlists->Count(), 0);
            closeAll();
        }

        // Moved into My Music from a folder named by it, with its playlist's marker.
        {
            const QString root = homeDir() + QStringLiteral("walk/");
            const QString from = root + title + QLatin1Char('/');
            const QString target = homeDir() + QStringLiteral("gathered/");
            ASSERT_TRUE(QDir().mkpath(root) && QDir().mkpath(target));
            ASSERT_EQ(::mkdir(EncodePath(from).constData(), 0755), 0);
            copyTo(tone, from + mp3);
            copyTo(music + title + QStringLiteral(".lst"), from + title + QStringLiteral(".lst"));
            MusicMoveJob job(MusicMovePlan{root, target, {title}});
            EXPECT_EQ(runJobToEnd(job).kind, JobOutcome::Done);
            EXPECT_TRUE(holds(target, c.bytes + ".mp3"));
            EXPECT_TRUE(holds(target, c.bytes + ".lst"));
            EXPECT_FALSE(holds(from, c.bytes + ".mp3"));
            EXPECT_EQ(::rmdir(EncodePath(from).constData()), 0) << "the folder named by it is left empty";
            QDir(root).removeRecursively();
            for (const FolderEntry& e : FolderEntries(target))
                RemovePath(target + e.name);
        }
    }
}
