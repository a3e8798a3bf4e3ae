#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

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
    QTemporaryDir dir;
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
    QTemporaryDir dir;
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

} // namespace
