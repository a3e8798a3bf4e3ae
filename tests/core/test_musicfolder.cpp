#include "tonefixture.h"

#include "core/busylisting.h"
#include "core/musicfolder.h"

#include <QDir>
#include <QFile>
#include <mutex>

using namespace testaudio;

namespace {

// What is an MP3 file by its name: it ends in ".mp3", any letter case.
TEST(Mp3FileName, EndsInMp3AnyCase)
{
    const struct {
        const char* name;
        bool mp3;
    } cases[] = {{"a.mp3", true},       {"B.MP3", true},     {"c.Mp3", true},      {"x.mp3.mp3", true},
                 {"song.mp3.part", false}, {"x.mp3x", false}, {"t.mp3 ", false},    {"a.mp", false},
                 {"mp3", false},          {"a.wav", false},   {"a.mp3.wav", false}, {"a_mp3", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsMp3FileName(QString::fromLatin1(c.name)), c.mp3) << c.name;
}

class MusicFolderTest : public ToneMp3Fixture {
protected:
    void SetUp() override
    {
        ToneMp3Fixture::SetUp();
        folder = homeDir() + QStringLiteral("music/");
        QDir().mkpath(folder);
        Mp3ListCache::instance().clear();
        setMp3FactsReader([this](const QString& path) {
            {
                const std::lock_guard lock(m_mutex);
                read << path;
            }
            return ReadMp3FileFacts(path);
        });
    }
    void TearDown() override
    {
        setMp3FactsReader({});
        ToneMp3Fixture::TearDown();
    }
    QString folder;
    QStringList read; // the paths the listing read, in any order

private:
    std::mutex m_mutex;
};

// Only MP3 files are listed, in name order; a title the catalogue knows takes its first song
// (letter case ignored) without the file being read; the others are read by the name the
// folder gave, and a file that does not open is left out.
TEST_F(MusicFolderTest, ListsEachMp3FileOnceJoinedWithTheCatalogue)
{
    for (const char* name : {"b.MP3", "A.mp3", "c.Mp3", "song.mp3.part", "x.mp3x", "t.mp3 ", "known.MP3"})
        ASSERT_TRUE(QFile::copy(song, folder + QString::fromLatin1(name))) << name;
    writeAll(folder + QStringLiteral("broken.mp3"), "not audio");
    writeAll(folder + QStringLiteral("notes.txt"), "x");
    colMp3 catalogue;
    catalogue.Add(QStringLiteral("KNOWN"), QStringLiteral("First"), QStringLiteral("1:00"), {}, {}, {}, {});
    catalogue.Add(QStringLiteral("known"), QStringLiteral("Second"), QStringLiteral("2:00"), {}, {}, {}, {});

    BusyListing busy;
    const QList<QString*> rows = ListMusicFolderMp3s<QString>(
        folder, FolderFilesByName(folder), &catalogue, busy,
        [](QStringView name, const clsMP3& s) { return new QString(name.toString() + QStringLiteral(": ") + s.artist()); },
        [](const QString& name, const Mp3ListFacts& facts) {
            return facts.opened ? new QString(Mp3TitleOf(name).toString() + QStringLiteral(" %1 s").arg(facts.lengthMs / 1000))
                                : nullptr;
        });
    QStringList texts;
    for (QString* r : rows) {
        texts << *r;
        delete r;
    }
    EXPECT_EQ(texts, (QStringList{"A 5 s", "b 5 s", "c 5 s", "known.MP3: First"}));
    read.sort();
    EXPECT_EQ(read, (QStringList{folder + "A.mp3", folder + "b.MP3", folder + "broken.mp3", folder + "c.Mp3"}));

    // Whether a song's file is there, from the same rule.
    const Mp3TitlesInFolder titles(folder);
    for (const char* title : {"a", "B", "C", "Known", "broken"})
        EXPECT_TRUE(titles.contains(QString::fromLatin1(title))) << title;
    for (const char* title : {"song.mp3", "song", "x", "t", "notes", ""})
        EXPECT_FALSE(titles.contains(QString::fromLatin1(title))) << title;
    EXPECT_FALSE(Mp3TitlesInFolder(QString()).contains(QStringLiteral("a")));
}

} // namespace
