// Writer detection and selection of the burner window, over image writers.
#include <QFileInfo>

#include "burner/writerselect.h"
#include "controls/acdwrite.h"
#include "imagewriter.h"
#include "fixture.h"
#include "platform/cddrives.h"
#include "platform/controls.h"
#include "testdrives.h"

namespace {

// Expected when InitWriter fails and Get_Burner_Drive returns 0: an OKOnly box, with no error log
// written.
const QString kNoWriter = QStringLiteral("No CD Writer Found or Could Not Initialize CD Writer\n"
                                         "If You Have A CD Writer, You May Need To Re-Install Drivers.");
// Shown by LoadBurnerCombo when the writer list is empty.
const QString kNoneListed = QStringLiteral("No CD Writer Found On Your Computer");
// Shown when no writer has a driver from 1 to 99. DetermineDriverForFirstCDR and
// CheckIfBurnerSelected add the exclamation icon; DetermineDriver shows it with OKOnly alone.
const QString kDriver = QStringLiteral("Could Not Determine Your CD Writer Driver.\n"
                                       "Make Sure You Have Selected Your CD Writer In The Drop Down List.");

// One injected image writer. Its driver number decides whether it is usable.
struct Writer {
    QString name;
    int driver;
};

class WriterSelectionTest : public AppFixture {
protected:
    void TearDown() override
    {
        // Clears the injected writers so that they do not carry into the next test.
        ImageWriters::setInjected({});
        AppFixture::TearDown();
    }
    // Image writers with these names and driver numbers, in this order.
    void inject(const std::vector<Writer>& writers)
    {
        std::vector<QString> cues;
        std::vector<ImageWriterSetup> specs;
        for (size_t i = 0; i < writers.size(); ++i) {
            ImageWriterSetup s;
            // The index gives the file name: w0.cue, w1.cue and so on. So the second writer's
            // device is expected to be w1.cue.
            s.cuePath = homeDir() + QStringLiteral("w%1.cue").arg(i);
            s.name = writers[i].name;
            s.driver = writers[i].driver;
            cues.push_back(s.cuePath);
            specs.push_back(s);
        }
        // The drive list gets the same cue paths in the same order, so every injected writer is
        // also a drive.
        TestCdDrives::setInjectedImages(cues);
        ImageWriters::setInjected(specs);
    }
    // The burner window's load: Get_Burner_Drive, then the list and the first usable writer.
    void load()
    {
        // A return of 1 means a writer was found. On 0 the list stays empty and only the kNoWriter
        // box appears.
        if (sel.Get_Burner_Drive() == 1) {
            sel.LoadBurnerCombo();
            sel.DetermineDriverForFirstCDR();
        }
    }
    QStringList entries() const
    {
        QStringList out;
        for (int i = 0; i < combo.count(); ++i)
            out << combo.itemText(i);
        return out;
    }

    ACDWRITE control;
    ComboBox combo;
    WriterSelection sel{control, combo};
};

TEST_F(WriterSelectionTest, EntryTextIsTheFirstTwentyCharactersWithoutTheFirstTab)
{
    // The tab sits at index 8. EntryText first cuts to 20 characters, "ABCDEFGH\tIJKLMNOPQRS",
    // then drops the tab, which leaves 19 characters.
    const QString tabbed = QStringLiteral("ABCDEFGH\tIJKLMNOPQRSTUVWXYZ0123").left(30);
    ASSERT_EQ(tabbed.size(), 30);
    EXPECT_EQ(WriterSelection::EntryText(tabbed), QStringLiteral("ABCDEFGHIJKLMNOPQRS"));
    EXPECT_EQ(WriterSelection::EntryText(QStringLiteral("1234567890123456789012345")),
              QStringLiteral("12345678901234567890"));
    // Only the first tab is removed, so the second one stays.
    EXPECT_EQ(WriterSelection::EntryText(QStringLiteral("A\tB\tC")), QStringLiteral("AB\tC"));
    // The tab is the 21st character, so the cut to 20 drops it before any tab is looked for.
    EXPECT_EQ(WriterSelection::EntryText(QStringLiteral("12345678901234567890\tX")),
              QStringLiteral("12345678901234567890"));

    inject({{tabbed, 1}, {QStringLiteral("Short"), 1}});
    load();
    EXPECT_EQ(entries(), (QStringList{QStringLiteral("ABCDEFGHIJKLMNOPQRS"), QStringLiteral("Short")}));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(WriterSelectionTest, TheFirstWriterWithAUsableDriverIsChosenAndHandedOver)
{
    // Driver 0 is unusable, so the second writer (index 1) is selected. Its index and driver 5 are
    // handed to the control.
    inject({{QStringLiteral("Zero"), 0}, {QStringLiteral("Five"), 5}});
    load();
    EXPECT_EQ(combo.currentIndex(), 1);
    EXPECT_EQ(control.SelectedWriter(), 1);
    EXPECT_EQ(control.Driver(), 5);
    EXPECT_TRUE(prompt.asked.empty());
    EXPECT_EQ(sel.SelectedWriterDevice(), homeDir() + QStringLiteral("w1.cue"));
}

TEST_F(WriterSelectionTest, DriverNumbersOneToNinetyNineAreUsable)
{
    struct Case {
        int driver;
        bool usable;
    };
    // Tests both edges of the usable range. 1 and 99 are inside it, while 0, 100 and a negative
    // number are not.
    for (const Case c : {Case{100, false}, Case{99, true}, Case{1, true}, Case{0, false}, Case{-3, false}}) {
        SCOPED_TRACE(c.driver);
        // Each phase counts only the boxes it raised itself.
        prompt.asked.clear();
        inject({{QStringLiteral("Writer"), c.driver}});
        load();
        EXPECT_EQ(prompt.asked.size(), c.usable ? 0u : 1u);
        if (!c.usable) {
            EXPECT_EQ(prompt.last().text, kDriver);
            EXPECT_EQ(prompt.last().style, Mb::OKOnly | Mb::Exclamation);
            EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
        }
        prompt.asked.clear();
        // CheckIfBurnerSelected returns 0 when a usable writer is selected. Otherwise it returns 1
        // and raises its own warning box, which is why two boxes are expected below.
        EXPECT_EQ(sel.CheckIfBurnerSelected(), c.usable ? 0 : 1);
        sel.DetermineDriver();
        if (c.usable) {
            EXPECT_EQ(control.Driver(), c.driver);
            EXPECT_TRUE(prompt.asked.empty());
        } else {
            // The gate warns with the exclamation icon, DetermineDriver without an icon.
            ASSERT_EQ(prompt.asked.size(), 2u);
            EXPECT_EQ(prompt.asked[0].style, Mb::OKOnly | Mb::Exclamation);
            EXPECT_EQ(prompt.asked[1].text, kDriver);
            EXPECT_EQ(prompt.asked[1].style, Mb::OKOnly);
        }
    }
}

TEST_F(WriterSelectionTest, NoWriterAtAllIsReportedWithoutAnErrorBox)
{
    // With nothing injected, InitWriter returns 1, yet Get_Burner_Drive reports no writer.
    EXPECT_EQ(control.InitWriter(), 1);
    EXPECT_EQ(sel.Get_Burner_Drive(), 0);
    ASSERT_EQ(prompt.asked.size(), 1u);
    EXPECT_EQ(prompt.last().text, kNoWriter);
    EXPECT_EQ(prompt.last().style, Mb::OKOnly);
    EXPECT_EQ(prompt.last().title, QStringLiteral("Quillory"));
    EXPECT_EQ(combo.count(), 0);
    EXPECT_FALSE(QFileInfo::exists(programFile(QStringLiteral("QuilloryError.log"))));

    // Filling the list anyway lists nothing and says so, then the driver message follows.
    prompt.asked.clear();
    // Called without the Get_Burner_Drive gate that load() applies, to show what an empty list
    // does.
    sel.LoadBurnerCombo();
    sel.DetermineDriverForFirstCDR();
    ASSERT_EQ(prompt.asked.size(), 2u);
    EXPECT_EQ(prompt.asked[0].text, kNoneListed);
    EXPECT_EQ(prompt.asked[0].style, Mb::OKOnly);
    EXPECT_EQ(prompt.asked[1].text, kDriver);
    EXPECT_EQ(prompt.asked[1].style, Mb::OKOnly | Mb::Exclamation);
    EXPECT_EQ(sel.CheckIfBurnerSelected(), 1);
    // With no writer selected, the device is an empty string rather than a drive's path.
    EXPECT_EQ(sel.SelectedWriterDevice(), QString());
    EXPECT_FALSE(QFileInfo::exists(programFile(QStringLiteral("QuilloryError.log"))));
}

TEST_F(WriterSelectionTest, ResetBurnerKeepsTheUsersChoice)
{
    inject({{QStringLiteral("One"), 1}, {QStringLiteral("Two"), 2}, {QStringLiteral("Three"), 3}});
    load();
    EXPECT_EQ(combo.currentIndex(), 0);
    // Changing the list alone leaves the control on the first writer's driver until ResetBurner
    // runs.
    combo.setCurrentIndex(2); // the user picks another writer; nothing reacts yet
    EXPECT_EQ(control.Driver(), 1);
    // ResetBurner refills the list while keeping index 2. It then hands that writer, with driver
    // 3, to the control.
    sel.ResetBurner();
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(entries().size(), 3);
    EXPECT_EQ(control.SelectedWriter(), 2);
    EXPECT_EQ(control.Driver(), 3);
    EXPECT_EQ(sel.SelectedWriterDevice(), homeDir() + QStringLiteral("w2.cue"));
    EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(WriterSelectionTest, TheWriterIsAddressedByItsOwnDeviceNotByDrivePosition)
{
    // A reading drive comes first in the drive list; the only writer is the second drive.
    const QString reader = homeDir() + QStringLiteral("reader.cue");
    const QString writer = homeDir() + QStringLiteral("writer.cue");
    // There are two drives but only one writer, so list index 0 matches drive position 1. The
    // device must therefore come from the writer's own cue path.
    TestCdDrives::setInjectedImages({reader, writer});
    ImageWriterSetup s;
    s.cuePath = writer;
    ImageWriters::setInjected({s});
    load();
    ASSERT_EQ(combo.count(), 1);
    EXPECT_EQ(combo.currentIndex(), 0);
    // Drive position 0 is the reader, so taking the device by list index would pick the wrong
    // drive.
    EXPECT_EQ(CdDrives::list().at(0).device, reader);
    EXPECT_EQ(sel.SelectedWriterDevice(), writer);
}

} // namespace
