/*
 * Works a CD-writing control and a writer list it does not own; both are bound at construction and
 * must outlive it. LoadBurnerCombo fills the list in the control's order, so list entry i always
 * names control writer i, and driverTest relies on that to select a writer by its list position.
 * LookForWriters chains initialisation, filling and the first driver test; DetermineDriver and
 * CheckIfBurnerSelected test the current entry again; ResetBurner rebuilds the list after a burn,
 * matching the old choice by device rather than by position.
 */
#include "burner/writerselect.h"

#include <QComboBox>

#include "controls/acdwrite.h"
#include "core/cdhelpers.h"
#include "platform/errors.h"
#include "platform/prompt.h"

namespace {
const QString kModule = QStringLiteral("frmBurner");

void driverMessage(int icon)
{
    MsgBox(QStringLiteral("Could Not Determine Your CD Writer Driver.\n"
                          "Make Sure You Have Selected Your CD Writer In The Drop Down List."),
           Mb::OKOnly | icon, kAppTitle);
}
} // namespace

QString WriterSelection::EntryText(const QString& writerName)
{
    // The cut comes before the tab is taken out: a 25-character name with a tab at position 5
    // gives 19 characters.
    QString text = writerName.left(20);
    const qsizetype tab = text.indexOf(QLatin1Char('\t'));
    if (tab >= 0)
        text.remove(tab, 1);
    return text;
}

bool WriterSelection::driverTest(int index)
{
    ACDWRITE1.SelectWriter(index);
    // Only driver numbers 1 to 99 count: 0, a negative number or 100 and above returns false with
    // no driver handed over, although the writer stays selected in the control.
    if (!(ACDWRITE1.WriterDriver() > 0))
        return false;
    if (!(ACDWRITE1.WriterDriver() < 100))
        return false;
    ACDWRITE1.SetDriver(ACDWRITE1.WriterDriver());
    return true;
}

int WriterSelection::Get_Burner_Drive()
{
    Trap trap(kModule, QStringLiteral("Get_Burner_Drive"));
    int result = 0;
    trap([&] {
        // InitWriter's 0 means success here, turned into this function's 1.
        if (ACDWRITE1.InitWriter() == 0) {
            result = 1;
            return;
        }
        // A writer held by a disc in use is reported instead of the general message; both leave 0.
        if (!ACDWRITE1.DrivesInUse().isEmpty()) {
            MsgBox(BurnText::inUse(ACDWRITE1.DrivesInUse()), Mb::OKOnly | Mb::Exclamation, kAppTitle);
            return;
        }
        MsgBox(QStringLiteral("No CD Writer Found or Could Not Initialize CD Writer\n"
                              "If You Have A CD Writer, You May Need To Re-Install Drivers.") +
                   CdAccessNote(),
               Mb::OKOnly, kAppTitle);
    });
    return result;
}

int WriterSelection::LookForWriters()
{
    // On a failed initialisation the list is left as it was.
    if (Get_Burner_Drive() != 1)
        return 0;
    LoadBurnerCombo();
    DetermineDriverForFirstCDR();
    // A listed writer gives 1 even when no driver was usable; that case only shows its message.
    return Combo2.count() > 0 ? 1 : 0;
}

void WriterSelection::LoadBurnerCombo()
{
    Trap trap(kModule, QStringLiteral("LoadBurnerCombo"));
    trap([&] { Combo2.clear(); });
    trap([&] {
        const int count = ACDWRITE1.WriterCount();
        for (int i = 1; i <= count; ++i) {
            Combo2.addItem(EntryText(ACDWRITE1.WriterName(i - 1)));
            // Set on every pass, so the first entry ends up current.
            Combo2.setCurrentIndex(0);
        }
    });
    trap([&] {
        if (Combo2.count() == 0)
            MsgBox(QStringLiteral("No CD Writer Found On Your Computer"), Mb::OKOnly, kAppTitle);
    });
}

void WriterSelection::DetermineDriverForFirstCDR()
{
    Trap trap(kModule, QStringLiteral("DetermineDriverForFirstCDR"));
    bool found = false;
    trap([&] {
        for (int i = 0; i < Combo2.count(); ++i) {
            // The first usable entry becomes current; entries after it are not tested.
            if (driverTest(i)) {
                Combo2.setCurrentIndex(i);
                found = true;
                return;
            }
        }
    });
    if (!found)
        trap([&] { driverMessage(Mb::Exclamation); });
}

void WriterSelection::DetermineDriver()
{
    Trap trap(kModule, QStringLiteral("DetermineDriver"));
    trap([&] {
        if (!driverTest(Combo2.currentIndex()))
            driverMessage(Mb::NoIcon);
    });
}

int WriterSelection::CheckIfBurnerSelected()
{
    Trap trap(kModule, QStringLiteral("CheckIfBurnerSelected"));
    // Starts as not ready, so every path that does not reach a usable driver reports 1.
    int result = 1;
    trap([&] {
        if (driverTest(Combo2.currentIndex())) {
            result = 0;
            return;
        }
        driverMessage(Mb::Exclamation);
    });
    return result;
}

void WriterSelection::ResetBurner()
{
    Trap trap(kModule, QStringLiteral("ResetBurner"));
    // After a burn the writers are looked for again without a word (a writer unplugged during
    // the burn was told by the burn's own message), and the list shows the writers there are
    // now; the chosen one stays chosen while it is there.
    QString chosen;
    // Read before Reset and InitWriter, which can change what each list position names.
    trap([&] { chosen = SelectedWriterDevice(); });
    trap([&] { ACDWRITE1.Reset(); });
    trap([&] { ACDWRITE1.InitWriter(); });
    trap([&] {
        Combo2.clear();
        // A chosen writer that is gone falls back to the first entry; when a device is listed
        // twice, the later one wins.
        int index = 0;
        for (int i = 0; i < ACDWRITE1.WriterCount(); ++i) {
            Combo2.addItem(EntryText(ACDWRITE1.WriterName(i)));
            if (ACDWRITE1.WriterDevice(i) == chosen)
                index = i;
        }
        if (Combo2.count() == 0)
            return;
        Combo2.setCurrentIndex(index);
        // The result is ignored so that the reset shows no message.
        driverTest(index);
    });
}

QString WriterSelection::SelectedWriterDevice() const
{
    return ACDWRITE1.WriterDevice(Combo2.currentIndex());
}
