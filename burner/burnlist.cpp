// The burn list and the file list it is built from: the music folder's WAV and MP3 files,
// their sizes, the double-clicks that add and remove entries, sorting and search.
#include <algorithm>
#include <cmath>

#include "burner/burnerinternal.h"
#include "burner/frmburner.h"
#include "controls/wavcheck.h"
#include "core/busylisting.h"
#include "core/cdaudio.h"
#include "core/filenames.h"
#include "core/globals.h"
#include "core/mp3listing.h"
#include "core/mp3tags.h"
#include "jobs/burnjob.h"
#include "core/musicfolder.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/pathbytes.h"
#include "platform/prompt.h"
#include "shell/frmoptions.h"
#include "shell/listsearch.h"

using namespace burnerinternal;

namespace {
// Sort directions of the file list's columns; they outlive the window's unloading.
struct BurnerSortFlags {
    int16_t flag[6] = {0, 0, 0, 0, 0, 0};
};

// A number with one decimal and no forced digit before the point: 0.5 -> ".5", 0 -> ".0".
QString oneDecimal(double v)
{
    QString s = QString::number(v, 'f', 1);
    if (s.startsWith(QLatin1String("0.")))
        s.remove(0, 1);
    else if (s.startsWith(QLatin1String("-0.")))
        s.remove(1, 1);
    return s;
}

QString burnSizeText(double mb) { return oneDecimal(mb) + QStringLiteral(" MB"); }

// Minutes and seconds; the seconds are rounded before they are split, so 59.6 s reads 1:00.
QString lengthText(double seconds) { return MinutesSeconds(std::llround(seconds)); }

// Seconds of a catalogue length "m:ss", as 16-bit arithmetic allows.
int16_t catalogueSeconds(const QString& length)
{
    if (length.size() < 3)
        throw AppError(Err::TypeMismatch, QStringLiteral("Type mismatch"));
    const int minutes = TextToInt16(length.left(length.size() - 3));
    const int seconds = TextToInt16(length.right(2));
    const int total = minutes * 60 + seconds;
    if (total > 32767 || total < -32768)
        throw AppError(Err::Overflow, QStringLiteral("Overflow"));
    return static_cast<int16_t>(total);
}
} // namespace

// ---------------------------------------------------------------- burn list

// The music folder's WAV files, then its MP3 files, each with length and burn size.
void frmBurner::listFolder()
{
    Trap trap(kModule, QStringLiteral("Form_Load"));
    FolderNames names;
    trap([&] { names = FolderFilesByName(MusicFolder); });
    for (const QStringView name : names) {
        if (!IsWavFileName(name))
            continue;
        trap([&] {
            auto* item = new ListItem(ListView1);
            item->setText(0, name.toString());
            item->setData(0, kFileRole, name.toString());
            const qint64 bytes = PathFileSize(MusicFolder + name.toString());
            const double seconds = double(bytes) / 44000.0 / 4.0;
            if (seconds != 0)
                item->setText(2, lengthText(seconds));
            item->setText(4, burnSizeText(double(bytes) / 1024.0 / 1024.0));
        });
    }
    BusyListing busy(ListView1);
    // The rows go into the list at once when the listing ends.
    const QList<ListItem*> rows = ListMusicFolderMp3s<ListItem>(
        MusicFolder, names, SongLibrary.get(), busy,
        [&](QStringView name, const clsMP3& song) {
            auto* item = new ListItem;
            item->setText(0, song.MP3Title() + QStringLiteral(".mp3"));
            item->setData(0, kFileRole, name.toString());
            item->setText(1, song.artist());
            item->setText(2, song.Length());
            item->setText(3, song.CDTitle());
            trap([&] {
                const int16_t seconds = catalogueSeconds(song.Length());
                item->setText(4, burnSizeText(seconds * 44.0 * 2.0 * 2000.0 / 1024.0 / 1024.0));
            });
            return item;
        },
        // Not in the catalogue: ask the file itself; a file that does not open is left out.
        [&](const QString& name, const Mp3ListFacts& facts) -> ListItem* {
            Mp3ListEntry e;
            trap([&] { e = Mp3ListEntryOf(facts); });
            if (!e.opened)
                return nullptr;
            auto* item = new ListItem;
            item->setText(0, name.left(name.size() - 4) + name.right(4).toLower());
            item->setData(0, kFileRole, name);
            if (e.seconds != 0) {
                item->setText(2, lengthText(e.seconds));
                item->setText(4, burnSizeText(e.seconds * 44.0 * 4.0 / 1000.0));
            }
            if (!e.artist.isEmpty())
                item->setText(1, e.artist);
            if (!e.album.isEmpty())
                item->setText(3, e.album);
            return item;
        });
    ListView1->addTopLevelItems(rows);
}

bool frmBurner::IsMp3Row(const ListItem* item)
{
    if (!item)
        return false;
    QString name = item->data(0, kFileRole).toString();
    if (name.isEmpty())
        name = item->text(0);
    return IsMp3FileName(name);
}

QStringList frmBurner::BurnListTitles() const
{
    QStringList titles;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        titles << ListView2->topLevelItem(i)->text(0);
    return titles;
}

QString frmBurner::TrackFile(int row) const
{
    const ListItem* item = ListView2->topLevelItem(row);
    if (!item)
        return {};
    if (IsMp3Row(item))
        return item->data(0, kTempRole).toString();
    QString name = item->data(0, kFileRole).toString();
    if (name.isEmpty())
        name = item->text(0);
    return MusicFolder + name;
}

void frmBurner::ListView1_DblClick()
{
    Trap trap(kModule, QStringLiteral("ListView1_DblClick"));
    if (ListView1->topLevelItemCount() == 0 || m_running)
        return; // a burn writes the list it started with
    ListItem* row = ListView1->currentItem();
    if (!row)
        return;
    const QString text = row->text(0);
    const QString name = row->data(0, kFileRole).toString();
    const QString path = MusicFolder + name;
    if (IsMp3Row(row)) {
        const QString twin = text.left(text.size() - 4) + QStringLiteral(".wav");
        if (!findIgnoringCase(MusicFolder, name.left(name.size() - 4) + QStringLiteral(".wav")).isEmpty()) {
            MsgBox(QStringLiteral("You Already Have a WAV file named \"") + ShownPathName(twin) +
                       QStringLiteral("\" in your current Music Folder. Select the WAV file instead of the MP3 file."),
                   Mb::OKOnly, kAppTitle);
            return;
        }
    } else {
        // Anything that is not an MP3 goes to the writer as it is, so it must be a CD-audio WAV.
        WavVerdict verdict = WavVerdict::NotCd;
        trap([&] { verdict = JudgeWav(shortpathname(path)); });
        if (verdict != WavVerdict::Good) {
            MsgBox(verdict == WavVerdict::SoundPastHeader
                       ? SoundPastHeaderText(ShownPathName(text), QStringLiteral("Burned"))
                       : QStringLiteral("This WAV File Is Not A Standard PCM 44,100 Hz, 16 Bit, Stereo File So It Can "
                                        "Not Be Burned"),
                   Mb::OKOnly, kAppTitle);
            return;
        }
    }
    trap([&] {
        auto* entry = new ListItem(ListView2);
        entry->setText(0, text);
        entry->setText(1, row->text(4));
        entry->setData(0, kFileRole, name);
    });
    trap([this] { Label3->setText(QStringLiteral("Total Burn File Size ") + GetTotalBurnSize() + QStringLiteral(" MB")); });
}

void frmBurner::ListView2_DblClick()
{
    Trap trap(kModule, QStringLiteral("ListView2_DblClick"));
    // While a burn runs the list is the disc being written, its tracks told by their rows.
    if (ListView2->topLevelItemCount() == 0 || m_running)
        return;
    trap([this] {
        ListItem* row = ListView2->currentItem();
        if (row)
            delete ListView2->takeTopLevelItem(ListView2->indexOfTopLevelItem(row));
    });
    trap([this] { Label3->setText(QStringLiteral("Total Burn File Size ") + GetTotalBurnSize() + QStringLiteral(" MB")); });
}

QString frmBurner::GetTotalBurnSize()
{
    Trap trap(kModule, QStringLiteral("GetTotalBurnSize"));
    double total = 0;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i) {
        trap([&] {
            const QString size = ListView2->topLevelItem(i)->text(1);
            if (size.isEmpty())
                return; // a file without a known length adds nothing
            bool ok = false;
            const double mb = size.left(size.size() - 3).toDouble(&ok);
            if (!ok)
                throw AppError(Err::TypeMismatch, QStringLiteral("Type mismatch"));
            total += mb;
        });
    }
    return oneDecimal(total);
}

double frmBurner::GetTotalWAVSize()
{
    Trap trap(kModule, QStringLiteral("GetTotalWAVSize"));
    QStringList files;
    for (int i = 0; i < ListView2->topLevelItemCount(); ++i)
        files << TrackFile(i);
    return BurnCdJob::totalMegabytes(files);
}

void frmBurner::EnableControls()
{
    Trap trap(kModule, QStringLiteral("EnableControls"));
    trap([this] { SetRunControlsEnabled(this, true); });
    // The window's own rules hold again: the catalogue box only outside test mode, and
    // Burn only when a writer was found.
    trap([this] {
        const bool on = !Check1->isChecked();
        Check2->setEnabled(on);
        Label17->setEnabled(on);
        sscmdBurn->setEnabled(m_writerReady);
    });
}

void frmBurner::ListView1_ColumnClick(int column)
{
    Trap trap(kModule, QStringLiteral("ListView1_ColumnClick"));
    trap([&] {
        const int key = column - 1;
        if (key < 0 || key > 5)
            throw AppError(Err::Subscript, QStringLiteral("Subscript out of range"));
        int16_t& flag = Forms::persistent<BurnerSortFlags>().flag[key];
        // The rows are ordered by the column's text, letter case ignored.
        // Taken from the end, so no take moves the rows after it.
        QList<ListItem*> rows;
        rows.reserve(ListView1->topLevelItemCount());
        for (int i = ListView1->topLevelItemCount() - 1; i >= 0; --i)
            rows << ListView1->takeTopLevelItem(i);
        std::reverse(rows.begin(), rows.end());
        const bool descending = flag == 0;
        std::stable_sort(rows.begin(), rows.end(), [&](ListItem* a, ListItem* b) {
            const int c = a->text(key).compare(b->text(key), Qt::CaseInsensitive);
            return descending ? c > 0 : c < 0;
        });
        ListView1->addTopLevelItems(rows);
        flag = flag == 0 ? int16_t(-1) : int16_t(0);
    });
}

void frmBurner::sscmdFolder_Click()
{
    Trap trap(kModule, QStringLiteral("sscmdFolder_Click"));
    trap([] { frmOptions::ShowAtTab(1); });
}

void frmBurner::SSSearch_Click()
{
    Trap trap(kModule, QStringLiteral("SSSearch_Click"));
    SearchRows(ListView1, text1->text(), TitleArtistOrAlbumHolds);
}
