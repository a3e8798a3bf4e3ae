// Every save (record files, playlist markers, settings files, the skin choice), on a full disk
// and in a read-only folder: the user is told once an action, in one plain box naming each file,
// the folder and why; no program-error box shows, the program goes on, the files on disk stay as
// they were, and the next save once there is room writes what was kept. As the program ends, a
// save still kept is tried once more.
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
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
#include "platform/appcontext.h"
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

// What one failed save names: what the file holds, and the file.
struct Told {
    QString what;
    std::function<QString()> path;
};

// One way the user saves: what it does, and what must be told when its files cannot be saved.
struct SaveCase {
    const char* name;
    std::vector<Told> told; // each failure the one box names
    std::function<void(class Saves&)> act;
    // What the next save must have written (records, markers, settings).
    std::function<void(class Saves&)> kept;
    bool musicFolder = false; // the fault is on the music folder too
    std::function<void(class Saves&)> arrange = {}; // before the fault
};

// The song library's folders and catalogues (saved once), songs "a" and "b" in the music
// folder, the playlist "Mix" of both with its marker, a recent list, a CD catalogue, a cover
// picture and the settings files.
class Saves : public SongsFixture {
public:
    using AppFixture::prompt;
    using AppFixture::readAll;
    using AppFixture::writeAll;
    using SongsFixture::select;
    using SongsFixture::inModal;
    using SongsFixture::load;

    void SetUp() override
    {
        SongsFixture::SetUp();
        // The program folder on a disk of its own where one can be mounted: its full disk and
        // read-only folder are then real.
        disk = std::make_unique<SmallDisk>(programDir());
        RecordProperty("disk", disk->mounted() ? "tmpfs" : "file-system seam");
        clock.setAutoStep(100);
        // The settings as the options dialog writes them.
        writeAll(programFile(QStringLiteral("MWFolders.ini")), "MusicFolder=" + MusicFolder.chopped(1).toUtf8() + "\r\n");
        writeAll(programFile(QStringLiteral("cddb.ini")), "EMail=old@home.example\r\nServer=127.0.0.1\r\nPort=8880\r\n");
        writeAll(programFile(QStringLiteral("Skins/skinmain.ini")), "Maple\r\n 0 \r\n");
        writeAll(programFile(QStringLiteral("Burner.ini")), "0\r\n0\r\n");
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
        before = snapshot();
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

    // Every file of the program and music folders (the error log aside) with its bytes.
    std::map<QString, QByteArray> snapshot() const
    {
        std::map<QString, QByteArray> out;
        for (const QString& folder : {programDir(), MusicFolder}) {
            QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QString f = it.next();
                if (!f.endsWith(QLatin1String("QuilloryError.log")) && !f.endsWith(QLatin1String("/filler")))
                    out[f] = readAll(f);
            }
        }
        return out;
    }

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
    // The fault on the program folder, and on the music folder too.
    std::unique_ptr<ScopedDiskFault> fault(DiskFault f, bool music = false) const
    {
        QStringList folders = {programDir()};
        if (music)
            folders << MusicFolder;
        return std::make_unique<ScopedDiskFault>(f, folders, disk.get());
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

// The line of the box for a failed save of path.
QString toldLine(const QString& what, const QString& path, DiskFault fault)
{
    const QString folder = QDir::toNativeSeparators(QFileInfo(path).absolutePath());
    return what + QStringLiteral(" could not be saved in the file \"%1\": ").arg(QFileInfo(path).fileName()) +
           (fault == DiskFault::Full ? QStringLiteral("the disk that holds the folder \"%1\" is full.").arg(folder)
                                     : QStringLiteral("the folder \"%1\" is read-only.").arg(folder));
}

QString programPath(const char* name) { return Ctx().programFile(QString::fromLatin1(name)); }
Told songs() { return {QStringLiteral("The song catalogue"), [] { return programPath("MP3.mpd"); }}; }
Told lists() { return {QStringLiteral("The playlists"), [] { return programPath("playlist.mpd"); }}; }
Told recent() { return {QStringLiteral("The recent list"), [] { return programPath("recent.mpd"); }}; }
Told cds() { return {QStringLiteral("The CD catalogue"), [] { return programPath("cd.mpd"); }}; }
Told markerOf(const QString& name)
{
    return {QStringLiteral("The marker of the playlist \"%1\"").arg(name),
            [name] { return MusicFolder + name + QStringLiteral(".lst"); }};
}
Told setting(const char* what, const char* file)
{
    return {QString::fromLatin1(what), [file] { return programPath(file); }};
}

// A new playlist of song "b" named name.
void newPlaylist(Saves& t, const QString& name)
{
    frmSongs& w = t.load();
    w.SSAdd_Click();
    Saves::select(w.ListView2, 1);
    w.ListView2_Click();
    t.prompt.texts = {name};
    w.SSSave_Click();
}

const SaveCase kCases[] = {
    {"NewPlaylist", {lists(), songs(), markerOf(QStringLiteral("Road"))},
     [](Saves& t) { newPlaylist(t, QStringLiteral("Road")); },
     [](Saves& t) {
         EXPECT_TRUE(t.saved("playlist.mpd", "Road"));
         EXPECT_EQ(Saves::readAll(MusicFolder + QStringLiteral("Road.lst")), "1\r\n");
     }, true},
    {"EditedPlaylist", {lists(), songs()},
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
    {"DeletedPlaylist", {lists()},
     [](Saves& t) {
         frmSongs& w = t.load();
         Saves::select(w.ListView3, 0);
         t.prompt.answers = {Mb::Yes};
         w.SSDelete_Click();
     },
     [](Saves& t) { EXPECT_FALSE(t.saved("playlist.mpd", "Mix")); }},
    {"DeletedSong", {songs(), lists()},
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
    {"SongEditor", {songs(), lists(), recent()},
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
    {"PlaylistCover", {lists(), songs()},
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
    {"RecentList", {recent()},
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
    {"CdCatalogue", {cds()},
     [](Saves& t) {
         t.insertDisc();
         frmCD& cd = Forms::get<frmCD>();
         cd.Show();
         cd.Timer1->stop();
         cd.txtCDTitle->setText(QStringLiteral("New Disc"));
         cd.sscmdSave_Click();
     },
     [](Saves& t) { EXPECT_TRUE(t.saved("cd.mpd", "New Disc")); }},
    {"BurnedCdInfo", {cds()},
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
    {"RipRunEnd", {lists(), songs()},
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
    // The settings: kept like the records, and what the user typed stays in this run.
    {"OptionsDialog", {setting("The CDDB settings", "cddb.ini")},
     [](Saves&) {
         frmOptions& d = Forms::get<frmOptions>();
         d.SSTab1->setCurrentIndex(3);
         d.txtEMail->setText(QStringLiteral("me@home.example"));
         d.cmdOK->click();
         EXPECT_EQ(CDDBEmail, QStringLiteral("me@home.example"));
         Forms::get<frmOptions>().SSTab1->setCurrentIndex(3);
         EXPECT_EQ(Forms::get<frmOptions>().txtEMail->text(), QStringLiteral("me@home.example"));
     },
     [](Saves& t) {
         EXPECT_TRUE(Saves::readAll(programPath("cddb.ini")).startsWith("EMail=me@home.example\r\n"));
         // The music folder setting the user did not touch was not written at all.
         EXPECT_EQ(Saves::readAll(programPath("MWFolders.ini")), t.before[programPath("MWFolders.ini")]);
     }},
    {"SkinChoice", {setting("The skin setting", "Skins/skinmain.ini")},
     [](Saves&) {
         frmSkinDir& w = Forms::get<frmSkinDir>();
         w.Label1->setText(QStringLiteral("(No Skin)"));
         w.Command1_Click();
     },
     [](Saves&) { EXPECT_TRUE(Saves::readAll(programPath("Skins/skinmain.ini")).startsWith("(No Skin)\r\n")); }},
    {"BurnerSettings", {setting("The burner settings", "Burner.ini")},
     [](Saves&) {
         Forms::get<frmBurner>().Check1->setChecked(true);
         Forms::unload<frmBurner>();
     },
     [](Saves&) { EXPECT_TRUE(Saves::readAll(programPath("Burner.ini")).startsWith("1\r\n")); }},
    {"MissingMusicFolder", {setting("The music folder setting", "MWFolders.ini")},
     [](Saves&) { GetMWFolders(); },
     [](Saves&) {
         EXPECT_EQ(Saves::readAll(programPath("MWFolders.ini")), "MFolder=" + DefaultMusicFolder.toUtf8() + "\r\n");
     },
     false, [](Saves&) { Saves::writeAll(programPath("MWFolders.ini"), "MusicFolder=/nowhere/gone\r\n"); }},
};

} // namespace

class EverySave : public Saves, public ::testing::WithParamInterface<std::tuple<int, DiskFault>> {};

TEST_P(EverySave, IsToldOnceAnActionKeepsTheFileWholeAndIsWrittenOnceThereIsRoom)
{
    const SaveCase& c = kCases[std::get<0>(GetParam())];
    const DiskFault fault = std::get<1>(GetParam());
    if (QLatin1String(c.name) == QLatin1String("RipRunEnd") && !haveLame())
        GTEST_SKIP() << "lame is not installed";
    if (c.arrange) {
        c.arrange(*this);
        before = snapshot();
    }
    prompt.asked.clear();
    {
        const auto f = this->fault(fault, c.musicFolder);
        c.act(*this);
        settle();
        QCoreApplication::processEvents(); // a save outside any handler is told from the event loop
    }
    // One box for the action, a line a file.
    const QStringList told = prompt.messageTexts().filter(QStringLiteral(" could not be saved "));
    ASSERT_EQ(told.size(), 1) << told.join(" | ").toStdString();
    const QStringList lines = told[0].split(u'\n');
    EXPECT_EQ(lines.size(), qsizetype(c.told.size()) + 2) << told[0].toStdString();
    EXPECT_EQ(lines.last(), KeptSavesNote());
    for (const Told& t : c.told) {
        const QString line = toldLine(t.what, t.path(), fault);
        EXPECT_EQ(lines.count(line), 1) << line.toStdString() << "\n in: " << told[0].toStdString();
    }
    for (const PromptRecord& r : prompt.asked) {
        EXPECT_NE(r.title, QStringLiteral("Quillory Error")) << r.text.toStdString();
        EXPECT_FALSE(r.text.contains(QStringLiteral("Program Error"))) << r.text.toStdString();
        if (r.text.contains(QStringLiteral(" could not be saved "))) {
            EXPECT_EQ(Mb::buttonsOf(r.style), Mb::OKOnly);
        }
    }
    EXPECT_EQ(exitSeam.calls, 0);
    // Every file on the faulty disk stays as it was, and no temporary file is left; in the music
    // folder the action may delete (a song, a marker) and a run may make its songs.
    const std::map<QString, QByteArray> after = snapshot();
    const auto faulty = [&](const QString& f) { return f.startsWith(programDir()) || c.musicFolder; };
    for (const auto& [f, bytes] : before) {
        const auto it = after.find(f);
        if (it == after.end()) {
            EXPECT_FALSE(faulty(f)) << "gone: " << f.toStdString();
            continue;
        }
        EXPECT_EQ(it->second, bytes) << f.toStdString();
    }
    for (const auto& [f, bytes] : after)
        EXPECT_TRUE(before.count(f) || !faulty(f)) << "made: " << f.toStdString();
    EXPECT_EQ(UnfinishedFilesIn(programDir()), QStringList());
    QStringList kept;
    for (const Told& t : c.told)
        kept << t.what;
    kept.sort();
    QStringList keptNow = KeptSaves();
    keptNow.sort();
    EXPECT_EQ(keptNow, kept);

    // Room is made; the next save (here the CD catalogue's, or the song catalogue's) writes
    // what was kept, without a word.
    prompt.asked.clear();
    if (c.told.size() == 1 && c.told[0].what == cds().what)
        SongLibrary->SaveFile();
    else
        CDLibrary->SaveFile();
    settle();
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompt.asked.empty()) << prompt.messageTexts().join(" | ").toStdString();
    EXPECT_TRUE(KeptSaves().isEmpty()) << KeptSaves().join(", ").toStdString();
    c.kept(*this);
}

INSTANTIATE_TEST_SUITE_P(EveryFile, EverySave, everyFault(std::size(kCases)),
                         [](const auto& info) { return caseName(kCases[std::get<0>(info.param)].name, info); });

// A deleted playlist's marker that waits for room ends with the playlist: no later save
// writes it and the exit does not name it.
TEST_F(Saves, ADeletedPlaylistsWaitingMarkerNeverComesBack)
{
    {
        const auto full = fault(DiskFault::Full, true);
        newPlaylist(*this, QStringLiteral("Rock"));
        ASSERT_TRUE(KeptSaves().contains(markerOf(QStringLiteral("Rock")).what));
        full->restore();
        frmSongs& w = *Forms::find<frmSongs>();
        for (int i = 0; i < w.ListView3->topLevelItemCount(); ++i)
            if (w.ListView3->topLevelItem(i)->text(0) == QStringLiteral("Rock"))
                w.ListView3->setCurrentItem(w.ListView3->topLevelItem(i));
        prompt.answers = {Mb::Yes};
        w.SSDelete_Click();
    }
    EXPECT_TRUE(KeptSaves().isEmpty()) << KeptSaves().join(", ").toStdString();
    CDLibrary->SaveFile();
    prompt.asked.clear();
    prompt.answers = {Mb::Yes}; // "Do you want to exit Quillory?"
    int cancel = 0;
    EXPECT_THROW(Forms::get<frmMain>().Form_Unload(cancel), ProgramEnded);
    EXPECT_TRUE(prompt.messageTexts().filter(QStringLiteral("could not be saved")).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(MusicFolder + QStringLiteral("Rock.lst")));
    EXPECT_FALSE(saved("playlist.mpd", "Rock"));
}

// Exit: a save still kept is tried once more; when that fails too the user is told, once, and
// the program ends; with room it is written without a word.
class SavesAtExit : public Saves, public ::testing::WithParamInterface<bool> {};

TEST_P(SavesAtExit, TheExitTriesTheKeptSavesOnceMore)
{
    const bool room = GetParam();
    const auto full = fault(DiskFault::Full);
    entry(QStringLiteral("Late"), QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("0:01"));
    Playlists->SaveFile();
    ASSERT_EQ(KeptSaves(), QStringList{lists().what});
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
        EXPECT_EQ(told, QStringList{toldLine(lists().what, programFile(QStringLiteral("playlist.mpd")), DiskFault::Full) +
                                    "\n\nThe changes made since the last save that succeeded are lost."});
        EXPECT_EQ(readAll(programFile(QStringLiteral("playlist.mpd"))), before[programFile(QStringLiteral("playlist.mpd"))]);
    }
    EXPECT_EQ(errorBoxes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Exit, SavesAtExit, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "RoomMade" : "DiskStillFull");
                         });
