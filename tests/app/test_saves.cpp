// Every save of a record file, on a full disk and in a read-only program folder: the user is
// told in plain words what was not saved and why, no program-error box shows, the program goes
// on, the file on disk stays as it was, and the next save once there is room writes what was
// kept. As the program ends, a save still kept is tried once more. The settings files are told
// in the same words.
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QStandardPaths>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>

#include "burner/frmburner.h"
#include "burner/frmburntocdinfo.h"
#include "cd/frmcd.h"
#include "imagewriter.h"
#include "core/cdaudio.h"
#include "core/driveinfo.h"
#include "core/globals.h"
#include "../songs/songsfixture.h"
#include "audiofiles.h"
#include "discimage.h"
#include "diskfaults.h"
#include "platform/cddrives.h"
#include "platform/forms.h"
#include "platform/savefile.h"
#include "player/frmplay.h"
#include "player/playerinternal.h"
#include "core/settings.h"
#include "shell/frmmain.h"
#include "shell/frmoptions.h"
#include "shell/frmskindir.h"
#include "songs/filelist.h"
#include "songs/frmedit.h"
#include "songs/frmplaylistpic.h"
#include "songs/frmsongs.h"
#include "testdrives.h"

namespace {

// One way the user saves: what it does, and what must be told when its files cannot be saved.
struct SaveCase {
    const char* name;
    QStringList whats; // what each told failure names
    std::function<void(class Saves&)> act;
    // The records the next save must have written (title, playlist name or disc title).
    std::function<void(class Saves&)> kept;
};

// The song library's folders and catalogues (saved once), songs "a" and "b" in the music
// folder, the playlist "Mix" of both with its marker, a recent list, a CD catalogue and a
// cover picture.
class Saves : public SongsFixture {
public:
    using AppFixture::prompt;
    using AppFixture::readAll;
    using SongsFixture::select;
    using SongsFixture::inModal;
    using SongsFixture::load;

    void SetUp() override
    {
        SongsFixture::SetUp();
        // The program folder on a disk of its own where one can be mounted: its full disk and
        // read-only folder are then real.
        disk = std::make_unique<SmallDisk>(programDir());
        if (disk->mounted())
            writeAll(programFile(QStringLiteral("Skins/skinmain.ini")), "(No Skin)\r\n 0 \r\n");
        RecordProperty("disk", disk->mounted() ? "tmpfs" : "file-system seam");
        clock.setAutoStep(100);
        writeAll(programFile(QStringLiteral("MWFolders.ini")), "MusicFolder=" + MusicFolder.toUtf8() + "\r\n");
        CDLibrary = std::make_unique<colCD>();
        CDLibrary->setFileName(QStringLiteral("cd.mpd"));
        Categories = std::make_unique<colCategory>();
        Categories->Add(QStringLiteral("17"), QStringLiteral("Rock"));
        for (const QString& title : {QStringLiteral("a"), QStringLiteral("b")}) {
            song(title, title.toUpper(), QStringLiteral("0:01"));
            entry(QStringLiteral("Mix"), title, title.toUpper(), QStringLiteral("0:01"));
            file(title);
        }
        marker(QStringLiteral("Mix"));
        RecentList->Add(QStringLiteral("*%#Recent List#%*"), 1, QStringLiteral("a"), QStringLiteral("A"),
                        QStringLiteral("0:01"), QString(), QString());
        CDLibrary->Add(QStringLiteral("old"), QStringLiteral("Old Disc"), QStringLiteral("X"), QStringLiteral("T"),
                       QStringLiteral("1:00"), QString(), QString(), QStringLiteral("No"));
        QImage cover(8, 8, QImage::Format_RGB32);
        cover.fill(Qt::red);
        cover.save(DefaultMusicFolder + QStringLiteral("front.bmp"));
        saveAll();
        for (const QString& f : files())
            before[f] = readAll(programFile(f));
    }
    void TearDown() override
    {
        Forms::reset();
        CDAudio().UnloadAll();
        settle();
        disk.reset();
        SongsFixture::TearDown();
    }

    static void saveAll()
    {
        SongLibrary->SaveFile();
        Playlists->SaveFile();
        RecentList->SaveFile();
        CDLibrary->SaveFile();
    }
    static QStringList files() { return {"MP3.mpd", "playlist.mpd", "recent.mpd", "cd.mpd"}; }

    // A file's records, each as "field|field|...".
    QStringList records(const QString& file) const
    {
        QStringList out;
        for (const QByteArray& r : readAll(programFile(file)).split('\x04'))
            out << QString::fromUtf8(r);
        return out;
    }
    bool saved(const QString& file, const QString& field) const { return records(file).contains(field); }
    void runUntil(const std::function<bool()>& done) { clock.waitUntil(done, -1); }

    // A disc of three short tracks in the one drive.
    QString insertDisc()
    {
        DiscImage::Layout layout;
        for (int i = 0; i < 3; ++i)
            layout.tracks.push_back({DiscImage::tonePcm(150, i + 1), 0, false});
        const QString cue = DiscImage::write(homeDir(), QStringLiteral("disc"), layout);
        TestCdDrives::setInjectedImages({cue});
        return cue;
    }
    // The fault on the program folder.
    std::unique_ptr<ScopedDiskFault> fault(DiskFault f) const
    {
        return std::make_unique<ScopedDiskFault>(f, programDir(), disk.get());
    }

    std::map<QString, QByteArray> before;
    std::unique_ptr<SmallDisk> disk;
};

// Every case of a table on each fault, and the test's name for one.
auto everyFault(size_t cases)
{
    return ::testing::Combine(::testing::Range(0, int(cases)),
                              ::testing::Values(DiskFault::Full, DiskFault::ReadOnlyFolder));
}
std::string caseName(const char* name, const ::testing::TestParamInfo<std::tuple<int, DiskFault>>& info)
{
    return std::string(name) + (std::get<1>(info.param) == DiskFault::Full ? "_FullDisk" : "_ReadOnlyFolder");
}

bool haveLame() { return !QStandardPaths::findExecutable(QStringLiteral("lame")).isEmpty(); }

const QString kSongs = QStringLiteral("The song catalogue");
const QString kLists = QStringLiteral("The playlists");
const QString kRecent = QStringLiteral("The recent list");
const QString kCds = QStringLiteral("The CD catalogue");

const SaveCase kCases[] = {
    {"NewPlaylist", {kLists, kSongs},
     [](Saves& t) {
         frmSongs& w = t.load();
         w.SSAdd_Click();
         Saves::select(w.ListView2, 1);
         w.ListView2_Click();
         t.prompt.texts = {QStringLiteral("Road")};
         w.SSSave_Click();
     },
     [](Saves& t) {
         EXPECT_TRUE(t.saved("playlist.mpd", "Road"));
         EXPECT_EQ(Saves::readAll(MusicFolder + QStringLiteral("Road.lst")), "1\r\n");
     }},
    {"EditedPlaylist", {kLists, kSongs},
     [](Saves& t) {
         frmSongs& w = t.load();
         Saves::select(w.ListView3, 0);
         w.ListView3_Click();
         w.SSEdit_Click();
         Saves::select(w.ListView1, 0);
         w.ListView1_DblClick(); // "a" leaves the playlist
         w.SSSave_Click();
     },
     [](Saves& t) { EXPECT_EQ(t.records("playlist.mpd").count(QStringLiteral("Mix")), 1); }},
    {"DeletedPlaylist", {kLists},
     [](Saves& t) {
         frmSongs& w = t.load();
         Saves::select(w.ListView3, 0);
         t.prompt.answers = {Mb::Yes};
         w.SSDelete_Click();
     },
     [](Saves& t) { EXPECT_FALSE(t.saved("playlist.mpd", "Mix")); }},
    {"DeletedSong", {kSongs, kLists},
     [](Saves& t) {
         frmSongs& w = t.load();
         Saves::select(w.ListView2, 1);
         t.prompt.answers = {Mb::Yes};
         w.SSDeleteMP3_Click();
     },
     [](Saves& t) {
         EXPECT_FALSE(t.saved("MP3.mpd", "b"));
         EXPECT_FALSE(t.saved("playlist.mpd", "b"));
     }},
    {"SongEditor", {kSongs, kLists, kRecent},
     [](Saves& t) {
         frmSongs& w = t.load();
         Saves::select(w.ListView2, 0);
         Saves::inModal([] {
             frmEdit& d = *Forms::find<frmEdit>();
             d.txtArtist->setText(QStringLiteral("Ann Two"));
             d.Command1_Click();
         });
         w.SSEditMP3_Click();
     },
     [](Saves& t) {
         for (const char* f : {"MP3.mpd", "playlist.mpd", "recent.mpd"})
             EXPECT_TRUE(t.saved(QString::fromLatin1(f), "Ann Two")) << f;
     }},
    {"PlaylistCover", {kLists, kSongs},
     [](Saves& t) {
         frmSongs& w = t.load();
         Saves::select(w.ListView3, 0);
         w.ListView3_Click();
         Saves::inModal([] {
             frmPlayListPic& d = *Forms::find<frmPlayListPic>();
             d.fileCover->setCurrentRow(0);
             d.fileCover_Click();
             d.Command1_Click();
         });
         w.SSPicEdit_Click();
     },
     [](Saves& t) {
         EXPECT_TRUE(t.saved("playlist.mpd", "front.bmp"));
         EXPECT_TRUE(t.saved("MP3.mpd", "front.bmp"));
     }},
    {"RecentList", {kRecent},
     [](Saves&) {
         frmPlay& w = Forms::get<frmPlay>();
         w.ListView1->clear();
         w.ListView1->addTopLevelItem(new playerinternal::RowItem({"b", "B", "0:01"}));
         w.SaveRecentList();
     },
     [](Saves& t) {
         EXPECT_TRUE(t.saved("recent.mpd", "b"));
         EXPECT_FALSE(t.saved("recent.mpd", "a"));
     }},
    {"CdCatalogue", {kCds},
     [](Saves& t) {
         t.insertDisc();
         frmCD& cd = Forms::get<frmCD>();
         cd.Show();
         cd.Timer1->stop();
         cd.txtCDTitle->setText(QStringLiteral("New Disc"));
         cd.sscmdSave_Click();
     },
     [](Saves& t) { EXPECT_TRUE(t.saved("cd.mpd", "New Disc")); }},
    {"BurnedCdInfo", {kCds},
     [](Saves& t) {
         t.insertDisc();
         for (const char* n : {"1.wav", "2.wav", "3.wav"})
             testaudio::writeWav(MusicFolder + QString::fromLatin1(n), 44100, 2, 0.5);
         frmBurner& b = Forms::get<frmBurner>();
         for (int i = 0; i < b.ListView1->topLevelItemCount(); ++i)
             if (b.ListView1->topLevelItem(i)->text(0).endsWith(QLatin1String(".wav"))) {
                 b.ListView1->setCurrentItem(b.ListView1->topLevelItem(i));
                 b.ListView1_DblClick();
             }
         frmBurnToCDInfo& w = Forms::get<frmBurnToCDInfo>();
         w.txtCDTitle->setText(QStringLiteral("Burned"));
         w.Command1_Click();
     },
     [](Saves& t) { EXPECT_TRUE(t.saved("cd.mpd", "Burned")); }},
    {"RipRunEnd", {kLists, kSongs},
     [](Saves& t) {
         EncodeOutputMode = 1;
         t.insertDisc();
         frmCD& cd = Forms::get<frmCD>();
         cd.Show();
         cd.Timer1->stop();
         cd.ListView1->topLevelItem(0)->setText(0, QStringLiteral("Ripped"));
         cd.ListView1->topLevelItem(0)->setSelected(true);
         t.prompt.texts = {QStringLiteral("Trip")};
         cd.chkAutoCreate->click();
         cd.sscmdEncode_Click();
         t.runUntil([&cd] { return !cd.encodeRunning(); });
     },
     [](Saves& t) {
         EXPECT_TRUE(t.saved("MP3.mpd", "Ripped"));
         EXPECT_TRUE(t.saved("playlist.mpd", "Trip"));
     }},
};

} // namespace

class EverySave : public Saves, public ::testing::WithParamInterface<std::tuple<int, DiskFault>> {};

TEST_P(EverySave, IsToldPlainlyKeepsTheFileWholeAndIsWrittenOnceThereIsRoom)
{
    const SaveCase& c = kCases[std::get<0>(GetParam())];
    const DiskFault fault = std::get<1>(GetParam());
    if (QLatin1String(c.name) == QLatin1String("RipRunEnd") && !haveLame())
        GTEST_SKIP() << "lame is not installed";
    const QString why = fault == DiskFault::Full
                            ? QStringLiteral("the disk is full.")
                            : QStringLiteral("the folder \"%1\" is read-only.")
                                  .arg(QDir::toNativeSeparators(programDir().chopped(1)));
    prompt.asked.clear();
    {
        const auto f = this->fault(fault);
        c.act(*this);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    const QStringList told = prompt.messageTexts().filter(QStringLiteral(" could not be saved: "));
    for (const QString& what : c.whats) {
        const QString line = what + QStringLiteral(" could not be saved: ") + why;
        EXPECT_EQ(told.filter(line).size(), 1) << line.toStdString() << "\n in: " << told.join(" | ").toStdString();
    }
    for (const PromptRecord& r : prompt.asked) {
        EXPECT_NE(r.title, QStringLiteral("Quillory Error")) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QStringLiteral("Program Error"))) << r.text.toStdString();
        if (r.text.contains(QStringLiteral(" could not be saved: "))) {
            EXPECT_EQ(Mb::buttonsOf(r.style), Mb::OKOnly);
        }
    }
    EXPECT_EQ(exitSeam.calls, 0);
    for (const QString& f : files())
        EXPECT_EQ(readAll(programFile(f)), before[f]) << f.toStdString();
    EXPECT_TRUE(QDir(programDir()).entryList({QStringLiteral("*.tmp")}, QDir::Files).isEmpty());
    for (const QString& what : c.whats)
        EXPECT_TRUE(KeptSaves().contains(what)) << what.toStdString();

    // Room is made; the next save (here the CD catalogue's, or the song catalogue's) writes
    // what was kept, without a word.
    prompt.asked.clear();
    if (c.whats.contains(kCds))
        SongLibrary->SaveFile();
    else
        CDLibrary->SaveFile();
    EXPECT_TRUE(prompt.asked.empty()) << prompt.messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(KeptSaves().isEmpty()) << KeptSaves().join(", ").toStdString();
    c.kept(*this);
}

INSTANTIATE_TEST_SUITE_P(RecordFiles, EverySave, everyFault(std::size(kCases)),
                         [](const auto& info) { return caseName(kCases[std::get<0>(info.param)].name, info); });

// The settings files: the same plain words, and the file keeps what it held. A settings file is
// read back as it stands, so its save is told but not kept.
struct SettingsCase {
    const char* name;
    std::vector<std::pair<QString, QByteArray>> files; // what they hold before; <music>: the music folder
    QStringList whats;
    std::function<void()> act;
};

const SettingsCase kSettings[] = {
    {"OptionsDialog",
     {{"cddb.ini", "EMail=old@home.example\r\nServer=127.0.0.1\r\nPort=8880\r\n"}, {"MWFolders.ini", "MusicFolder=<music>\r\n"}},
     {"The CDDB settings", "The music folder setting"},
     [] {
         frmOptions& d = Forms::get<frmOptions>();
         d.SSTab1->setCurrentIndex(3);
         d.txtEMail->setText(QStringLiteral("me@home.example"));
         d.cmdOK->click();
     }},
    {"SkinChoice", {{"Skins/skinmain.ini", "Maple\r\n 0 \r\n"}}, {"The skin setting"},
     [] {
         frmSkinDir& w = Forms::get<frmSkinDir>();
         w.Label1->setText(QStringLiteral("(No Skin)"));
         w.Command1_Click();
     }},
    {"BurnerSettings", {{"Burner.ini", "0\r\n5\r\n"}}, {"The burner settings"},
     [] {
         Forms::get<frmBurner>();
         Forms::unload<frmBurner>();
     }},
    {"MissingMusicFolder", {{"MWFolders.ini", "MusicFolder=/nowhere/gone\r\n"}}, {"The music folder setting"},
     [] { GetMWFolders(); }},
};

class EverySettingsSave : public Saves, public ::testing::WithParamInterface<std::tuple<int, DiskFault>> {};

TEST_P(EverySettingsSave, IsToldPlainlyAndTheFileKeepsWhatItHeld)
{
    const SettingsCase& c = kSettings[std::get<0>(GetParam())];
    const DiskFault fault = std::get<1>(GetParam());
    std::vector<std::pair<QString, QByteArray>> files = c.files;
    for (auto& [f, bytes] : files) {
        bytes.replace("<music>", MusicFolder.toUtf8());
        writeAll(programFile(f), bytes);
    }
    const QString why = fault == DiskFault::Full
                            ? QStringLiteral("the disk is full.")
                            : QStringLiteral("the folder \"%1\" is read-only.");
    prompt.asked.clear();
    {
        const auto f = this->fault(fault);
        c.act();
        settle();
    }
    const QStringList told = prompt.messageTexts().filter(QStringLiteral(" could not be saved: "));
    ASSERT_EQ(told.size(), c.whats.size()) << told.join(" | ").toStdString();
    for (int i = 0; i < told.size(); ++i) {
        const QString folder = QDir::toNativeSeparators(QFileInfo(programFile(c.files[i].first)).absolutePath());
        EXPECT_EQ(told[i], c.whats[i] + QStringLiteral(" could not be saved: ") +
                               (fault == DiskFault::Full ? why : why.arg(folder)));
    }
    EXPECT_EQ(errorBoxes(), 0) << prompt.messageTexts().join(" | ").toStdString();
    EXPECT_EQ(exitSeam.calls, 0);
    for (const auto& [f, bytes] : files)
        EXPECT_EQ(readAll(programFile(f)), bytes) << f.toStdString();
    EXPECT_TRUE(KeptSaves().isEmpty());
}

INSTANTIATE_TEST_SUITE_P(SettingsFiles, EverySettingsSave, everyFault(std::size(kSettings)),
                         [](const auto& info) { return caseName(kSettings[std::get<0>(info.param)].name, info); });

// Exit: a save still kept is tried once more; when that fails too the user is told, once, and
// the program ends; with room it is written without a word.
class SavesAtExit : public Saves, public ::testing::WithParamInterface<bool> {};

TEST_P(SavesAtExit, TheExitTriesTheKeptSavesOnceMore)
{
    const bool room = GetParam();
    const auto full = fault(DiskFault::Full);
    entry(QStringLiteral("Late"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("0:01"));
    Playlists->SaveFile();
    ASSERT_EQ(KeptSaves(), QStringList{kLists});
    if (room)
        full->restore();
    prompt.asked.clear();
    prompt.answers = {Mb::Yes}; // "Do you want to exit Quillory?"
    int cancel = 0;
    EXPECT_THROW(Forms::get<frmMain>().Form_Unload(cancel), ProgramEnded);
    EXPECT_EQ(exitSeam.calls, 1);
    const QStringList told = prompt.messageTexts().filter(QStringLiteral("could not be saved"));
    if (room) {
        EXPECT_TRUE(told.isEmpty());
        EXPECT_TRUE(saved("playlist.mpd", "Late"));
    } else {
        EXPECT_EQ(told, QStringList{"The playlists could not be saved: the disk is full.\n\nThe changes made since the "
                                    "last save that succeeded are lost."});
        EXPECT_EQ(readAll(programFile(QStringLiteral("playlist.mpd"))), before["playlist.mpd"]);
    }
    EXPECT_EQ(errorBoxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Exit, SavesAtExit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "RoomMade" : "DiskStillFull");
                         });
