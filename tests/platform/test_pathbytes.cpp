#include <QByteArray>
#include <QDir>
#include <fcntl.h>
#include <map>
#include <gtest/gtest.h>
#include <unistd.h>

#include "bytetempdir.h"
#include "platform/files.h"
#include "platform/pathbytes.h"

namespace {

// Every name a folder can give comes back as the same bytes; valid UTF-8 reads as Qt reads it.
TEST(PathBytes, EveryNameKeepsItsBytes)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        const char16_t* shown; // nullptr: as Qt decodes it
    };
    const std::vector<Case> cases{
        {"ASCII", "song.mp3", nullptr},
        {"UTF-8", "caf\xC3\xA9 \xF0\x9F\x8E\xB5.mp3", nullptr},
        {"Latin-1", "caf\xE9.mp3", u"café.mp3"},
        {"a cut sequence at the end", "a\xC3", u"aÃ"},
        {"an overlong slash", "a\xC0\xAF" "b", u"aÀ¯b"},
        {"an encoded surrogate", "\xED\xB2\x80", u"í²\u0080"},
        {"bytes never in UTF-8", "\xFF\xFE", u"ÿþ"},
        {"Latin-1 after an emoji", "\xF0\x9F\x8E\xB5\xE9", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = DecodePathBytes(c.bytes);
        EXPECT_EQ(EncodePath(name), c.bytes);
        if (c.shown) {
            EXPECT_EQ(ShownPathName(name), QString::fromUtf16(c.shown));
        } else if (QString::fromUtf8(c.bytes).toUtf8() == c.bytes) {
            EXPECT_EQ(name, QString::fromUtf8(c.bytes));
        }
    }
    EXPECT_EQ(ShownPathName(DecodePathBytes("\xF0\x9F\x8E\xB5\xE9")), QString::fromUtf8("\xF0\x9F\x8E\xB5\xC3\xA9"));
}

// A folder lists a name that is not UTF-8 so that the file opens by it.
TEST(PathBytes, AListedNameOpensItsFile)
{
    ByteTempDir dir;
    const QByteArray path = QFile::encodeName(dir.path()) + "/caf\xE9.mp3";
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    const QStringList names = FileNamesByName(dir.path());
    ASSERT_EQ(names.size(), 1);
    EXPECT_EQ(ShownPathName(names[0]), QStringLiteral("café.mp3"));
    EXPECT_EQ(::access(EncodePath(dir.path() + QLatin1Char('/') + names[0]).constData(), R_OK), 0);
}

// The file calls on such a name reach the file: its size, a rename that never replaces a
// file, a removal.
TEST(PathBytes, FileCallsOnANameThatIsNotUtf8ReachTheFile)
{
    ByteTempDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString song = folder + DecodePathBytes("caf\xE9.mp3");
    const QString other = folder + DecodePathBytes("na\xEFve.mp3");
    for (const QString& p : {song, other}) {
        const int fd = ::open(EncodePath(p).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, "12345", 5), 5);
        ::close(fd);
    }
    EXPECT_TRUE(PathIsFile(song));
    EXPECT_FALSE(PathIsFile(dir.path()));
    EXPECT_EQ(PathFileSize(song), 5);
    EXPECT_FALSE(RenamePath(song, other)) << "a taken name is never replaced";
    EXPECT_TRUE(PathExists(song));
    const QString moved = folder + DecodePathBytes("caf\xE9 2.mp3");
    EXPECT_TRUE(RenamePath(song, moved));
    EXPECT_FALSE(PathExists(song));
    EXPECT_EQ(::access((QFile::encodeName(folder) + "caf\xE9 2.mp3").constData(), F_OK), 0);
    EXPECT_TRUE(RemovePath(moved));
    EXPECT_TRUE(RemovePath(other));
    EXPECT_FALSE(PathExists(moved));
    EXPECT_EQ(PathFileSize(moved), 0);
}

// A character outside the basic plane whose second half lies in U+DC80..U+DCFF is no kept
// byte: HasKeptBytes, ShownPathName and EncodePath take every unit by the same rule.
TEST(PathBytes, CharactersOutsideTheBasicPlaneAreNeverKeptBytes)
{
    struct Case {
        const char* what;
        QByteArray bytes;
        bool kept;
    };
    const std::vector<Case> cases{
        {"U+1F4BF", "\xF0\x9F\x92\xBF Mix", false},       // U+D83D U+DCBF
        {"U+1F4AF", "\xF0\x9F\x92\xAF", false},           // U+D83D U+DCAF
        {"U+1F4C0", "\xF0\x9F\x93\x80", false},           // U+D83D U+DCC0
        {"U+20080", "\xF0\xA0\x82\x80 ideograph", false}, // U+D840 U+DC80
        {"a kept byte after U+1F4BF", "\xF0\x9F\x92\xBF\xE9", true},
        {"a kept byte before U+20080", "\xE9\xF0\xA0\x82\x80", true},
        {"two kept bytes", "\xE9\xE8", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString name = DecodePathBytes(c.bytes);
        EXPECT_EQ(HasKeptBytes(name), c.kept);
        EXPECT_EQ(EncodePath(name), c.bytes);
        // Shown: the valid characters as they are, each kept byte as its Latin-1 character.
        const QString expected = QString::fromUtf8(QByteArray(c.bytes).replace("\xE9", "\xC3\xA9").replace("\xE8", "\xC3\xA8"));
        EXPECT_EQ(ShownPathName(name), expected);
        int keptAt = 0;
        for (qsizetype i = 0; i < name.size(); ++i)
            keptAt += KeptByteAt(name, i) ? 1 : 0;
        EXPECT_EQ(keptAt, c.kept ? (c.bytes.count('\xE9') + c.bytes.count('\xE8')) : 0);
    }
}

// A name edited in its shown form keeps its own characters where the edit left it as shown.
TEST(PathBytes, AnEditedNameKeepsWhatWasLeftAsShown)
{
    const QString name = DecodePathBytes("Caf\xE9 Cr\xE8me");
    struct Case {
        const char* what;
        QString edited;
        QByteArray bytes;
    };
    const std::vector<Case> cases{
        {"unchanged", QStringLiteral("Café Crème"), "Caf\xE9 Cr\xE8me"},
        {"a word added", QStringLiteral("Café Crème Live"), "Caf\xE9 Cr\xE8me Live"},
        {"a word put in", QStringLiteral("Café au Crème"), "Caf\xE9 au Cr\xE8me"},
        {"all new", QStringLiteral("Tea"), "Tea"},
        {"an emoji put in", QStringLiteral("Café 💿 Crème"), "Caf\xE9 \xF0\x9F\x92\xBF Cr\xE8me"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(EncodePath(EditedPathName(name, c.edited)), c.bytes);
    }
    // A name that is UTF-8 throughout is what was typed.
    EXPECT_EQ(EditedPathName(QStringLiteral("💿 Mix"), QStringLiteral("💿 Mix 2")), QStringLiteral("💿 Mix 2"));
    EXPECT_EQ(EditedPathName(QStringLiteral("💿"), QStringLiteral("📀")), QStringLiteral("📀"));
}

// A folder's entries by their bytes, and a name found in it ignoring letter case.
TEST(PathBytes, FolderEntriesAndFindingANameUseTheBytes)
{
    ByteTempDir dir;
    const QString folder = dir.path() + QLatin1Char('/');
    const QString song = DecodePathBytes("Caf\xE9.mp3");
    const int fd = ::open(EncodePath(folder + song).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
    ASSERT_TRUE(QDir().mkpath(folder + QStringLiteral("sub")));
    ASSERT_EQ(::symlink("sub", QFile::encodeName(folder + QStringLiteral("link")).constData()), 0);
    std::map<QString, FolderEntry::Kind> kinds;
    for (const FolderEntry& e : FolderEntries(folder))
        kinds[e.name] = e.kind;
    EXPECT_EQ(kinds, (std::map<QString, FolderEntry::Kind>{
                         {song, FolderEntry::File}, {QStringLiteral("sub"), FolderEntry::Folder},
                         {QStringLiteral("link"), FolderEntry::Link}}));
    EXPECT_EQ(findIgnoringCase(folder, song), folder + song);
    EXPECT_EQ(findIgnoringCase(folder, DecodePathBytes("CAF\xE9.MP3")), folder + song);
    EXPECT_TRUE(existsIgnoringCase(folder + DecodePathBytes("caf\xE9.mp3")));
    const QByteArray bytes = ReadPathFile(folder + song);
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_TRUE(ReadPathFile(folder + QStringLiteral("none")).isEmpty());
}

} // namespace
