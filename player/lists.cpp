// The play list's sources and commands: the recent list, the song browser of the music
// folder, the playlists found in it, and the Add All, Clear, Remove, OK and Search buttons.
#include <QDir>
#include <QHeaderView>
#include <QGuiApplication>
#include <QScreen>

#include "controls/mp3play.h"
#include "core/driveinfo.h"
#include "platform/errors.h"
#include "core/globals.h"
#include "core/busylisting.h"
#include "core/mp3listing.h"
#include "core/musicfolder.h"
#include "core/mp3tags.h"
#include "core/playlistname.h"
#include "platform/files.h"
#include "platform/prompt.h"
#include "player/frmplay.h"
#include "player/playerinternal.h"

using namespace playerinternal;

namespace {
// The playlist name under which the recent list's entries are stored. The playlist picker leaves
// this name out of the names it lists.
const QString kRecentName = QStringLiteral("*%#Recent List#%*");

// The files of a folder (no hidden ones), in name order ignoring letter case.
QStringList folderFiles(const QString& folder)
{
    return FileNamesByName(folder);
}
} // namespace

// ---- recent list ----

void frmPlay::LoadRecentList()
{
    // Rebuilds the play list from the stored recent list. Entries are read 1 to Count(), and only
    // those whose title is still in the music folder are kept. The number column is the count of
    // rows kept so far: with entries 1 and 3 present and 2 gone, the rows are numbered 1 and 2.
    // With no recent list the play list stays empty, but the total is still shown.
    Trap trap(kModule, QStringLiteral("LoadRecentList"));
    trap([this] { ListView1->clear(); });
    trap([this] {
        if (!RecentList)
            return;
        const int n = RecentList->Count();
        const Mp3TitlesInFolder songs(MusicFolder);
        for (int i = 1; i <= n; ++i) {
            const auto entry = RecentList->Item(i);
            if (!songs.contains(entry->MP3Title()))
                continue;
            appendSong(entry->MP3Title(), entry->artist(), entry->Length());
            ListView1->topLevelItem(ListView1->topLevelItemCount() - 1)
                ->setText(3, QString::number(ListView1->topLevelItemCount()));
        }
    });
    trap([this] { showTotal(); });
}

void frmPlay::SaveRecentList()
{
    // Replaces the stored list with the play list's rows in order: title, artist and length under
    // kRecentName, numbered from 1. Nothing is cleared or saved when there is no recent list.
    Trap trap(kModule, QStringLiteral("SaveRecentList"));
    if (!RecentList)
        return;
    trap([] { RecentList->Clear(); });
    trap([this] {
        const int n = ListView1->topLevelItemCount();
        for (int i = 1; i <= n; ++i) {
            const ListItem* it = ListView1->topLevelItem(i - 1);
            // The stored item number is 16-bit: rows beyond its range keep the largest number.
            const auto number = static_cast<int16_t>(std::min(i, 32767));
            RecentList->Add(kRecentName, number, it->text(0), it->text(1), it->text(2), QString(), QString());
        }
    });
    trap([] { RecentList->SaveFile(); });
}

// ---- song browser and playlist picker ----

namespace {
// Shared by clicks on the song browser and on a playlist's songs. The chosen song is added to the
// play list and to the hidden shuffle pool, which keeps the two in step. With Check2 ticked, a
// song whose title and artist already match a play-list row under sameText is not added. Every row
// is then renumbered 1 to n and the total play time recomputed.
void addOne(frmPlay& w, ListView* source, const QString& procedure)
{
    Trap trap(kModule, procedure);
    // A click that leaves no row selected (a Ctrl+click on the selected row) adds nothing.
    const ListItem* chosen = selectedRow(source);
    if (source->topLevelItemCount() == 0 || !chosen)
        return;
    const QString title = chosen->text(0);
    const QString artist = chosen->text(1);
    const QString length = chosen->text(2);
    if (w.Check2->isChecked())
        for (int k = 0; k < w.ListView1->topLevelItemCount(); ++k) {
            const ListItem* it = w.ListView1->topLevelItem(k);
            if (sameText(it->text(0), title) && sameText(it->text(1), artist))
                return;
        }
    auto* item = new RowItem({title, artist, length, QString()});
    w.ListView1->addTopLevelItem(item);
    trap([&] { w.ListView1->scrollToItem(item); });
    w.ListView5->addTopLevelItem(new ListItem({title, artist, length}));
    for (int k = 0; k < w.ListView1->topLevelItemCount(); ++k)
        w.ListView1->topLevelItem(k)->setText(3, QString::number(k + 1));
    trap([&] { w.Label2->setText(QStringLiteral("Total Play Time = ") + fncGetPlayTime(*w.ListView1)); });
}
} // namespace

void frmPlay::ListView2_Click() { addOne(*this, ListView2, QStringLiteral("ListView2_Click")); }
void frmPlay::ListView4_Click() { addOne(*this, ListView4, QStringLiteral("ListView4_Click")); }

// Adds every other browser song by the chosen row's artist, leaving out the chosen title itself.
// With rows A/X, B/X and C/Y and A chosen, only B/X is added. Each added song also goes to the
// shuffle pool. Numbering and the total are refreshed once, after the loop.
void frmPlay::ListView2_DblClick()
{
    Trap trap(kModule, QStringLiteral("ListView2_DblClick"));
    const ListItem* chosen = selectedRow(ListView2);
    if (ListView2->topLevelItemCount() == 0 || !chosen)
        return;
    const QString t = chosen->text(0);
    const QString a = chosen->text(1);
    const int n = ListView2->topLevelItemCount();
    for (int r = 0; r < n; ++r) {
        const ListItem* it = ListView2->topLevelItem(r);
        if (!sameText(it->text(1), a) || sameText(it->text(0), t))
            continue;
        if (Check2->isChecked() && inPlayList(it->text(0), a))
            continue;
        appendSong(it->text(0), a, it->text(2));
        ListView5->addTopLevelItem(new ListItem({it->text(0), a, it->text(2)}));
    }
    renumber();
    trap([this] { showTotal(); });
}

void frmPlay::ListView2_ColumnClick(int column)
{
    Trap trap(kModule, QStringLiteral("ListView2_ColumnClick"));
    // Columns arrive 1-based. Only 1 to 4 map to flags 0 to 3; anything else is ignored.
    const int k = column - 1;
    if (k < 0 || k > 3)
        return;
    trap([&] {
        // A column's flag starts false, so its first click sorts descending and the next
        // ascending. The flag flips even when the sort step fails.
        const Qt::SortOrder order = m_sortFlags[k] ? Qt::AscendingOrder : Qt::DescendingOrder;
        ListView2->header()->setSortIndicator(k, order);
        ListView2->setSortingEnabled(true);
        ListView2->sortItems(k, order);
    });
    m_sortFlags[k] = !m_sortFlags[k];
}

// Fills the song pane with the chosen playlist's entries whose titles are in the music folder, in
// stored order. The pane is cleared first, so it stays empty when there are no playlists.
void frmPlay::ListView3_Click()
{
    Trap trap(kModule, QStringLiteral("ListView3_Click"));
    const ListItem* chosen = selectedRow(ListView3);
    if (ListView3->topLevelItemCount() == 0 || !chosen)
        return;
    const QString name = chosen->text(0);
    ListView4->clear();
    trap([&] {
        if (!Playlists)
            return;
        const int n = Playlists->Count();
        const Mp3TitlesInFolder songs(MusicFolder);
        for (int j = 1; j <= n; ++j) {
            const auto e = Playlists->Item(j);
            if (sameText(e->PlaylistName(), name) && songs.contains(e->MP3Title()))
                ListView4->addTopLevelItem(new RowItem({e->MP3Title(), e->artist(), e->Length()}));
        }
    });
}

// Works in twips at 15 per pixel. Only the right edge is tested, and a window that runs past it is
// centred across the screen width. On a 1024-pixel screen (15360 twips), a 9300-twip window at x =
// 700 pixels ends at 19800 twips. It moves to (15360 - 9300) / 2 / 15 = 202 pixels.
void frmPlay::keepOnScreen()
{
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const int screenTw = s->geometry().width() * 15;
    const int leftTw = x() * 15;
    if (leftTw + m_wTw > screenTw)
        move(((screenTw - m_wTw) / 2) / 15, y());
}

void frmPlay::sscmdMP3_Click()
{
    // Turns the right-hand pane into the song browser: browser controls shown, playlist controls
    // hidden, list emptied. Then the folder's MP3s are listed.
    Trap trap(kModule, QStringLiteral("sscmdMP3_Click"));
    trap([this] {
        for (QWidget* w : std::initializer_list<QWidget*>{Label25, ListView2, Text1, sscmdSearch, sscmdMP3AddAll,
                                                          Label9, Label10, Label32})
            w->show();
        for (QWidget* w : std::initializer_list<QWidget*>{ListView3, ListView4, sscmdAddAll})
            w->hide();
        Label8->setText(QStringLiteral("Title"));
        ListView2->clear();
    });
    // The window takes the browser's width first, so that the list is seen while it is filled.
    trap([this] { setSizeTw(9300, m_hTw); });
    trap([this] { keepOnScreen(); });
    FolderNames files;
    trap([&] { files = FolderFilesByName(MusicFolder); });
    BusyListing busy(ListView2);
    // The rows go into the list at once when the listing ends: one insertion, not one per song.
    const QList<ListItem*> rows = ListMusicFolderMp3s<ListItem>(
        MusicFolder, files, SongLibrary.get(), busy,
        [&](QStringView, const clsMP3& rec) -> ListItem* {
            ListItem* row = nullptr;
            // If building the row fails, the trap reports it and null is returned.
            trap([&] { row = new RowItem({rec.MP3Title(), rec.artist(), rec.Length()}); });
            return row;
        },
        [](const QString& file, const Mp3ListFacts& facts) -> ListItem* {
            const Mp3ListEntry entry = Mp3ListEntryOf(facts);
            if (!entry.opened)
                return nullptr;
            return new RowItem({Mp3TitleOf(file).toString(), entry.artist,
                                entry.seconds != 0 ? MinutesSeconds(entry.seconds) : QString()});
        });
    ListView2->addTopLevelItems(rows);
}

void frmPlay::addAllSongs(const ListView* list, const QString& procedure)
{
    // The whole loop sits in one trap. Renumbering and the total each run in their own trap
    // afterwards. With Check2 ticked, rows already in the play list (title and artist) are
    // skipped, and so are never added to the shuffle pool either.
    Trap trap(kModule, procedure);
    trap([this, list] {
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            const ListItem* it = list->topLevelItem(r);
            if (Check2->isChecked() && inPlayList(it->text(0), it->text(1)))
                continue;
            appendSong(it->text(0), it->text(1), it->text(2));
            ListView5->addTopLevelItem(new ListItem({it->text(0), it->text(1), it->text(2)}));
        }
    });
    trap([this] { renumber(); });
    trap([this] { showTotal(); });
}

void frmPlay::sscmdMP3AddAll_Click() { addAllSongs(ListView2, QStringLiteral("sscmdMP3AddAll_Click")); }

void frmPlay::sscmdPlayLists_Click()
{
    // Turns the right-hand pane into the playlist picker, then lists playlist names by one of two
    // routes, chosen from the drive type of the music folder.
    Trap trap(kModule, QStringLiteral("sscmdPlayLists_Click"));
    trap([this] {
        ListView2->hide();
        ListView3->show();
        ListView4->show();
        ListView3->clear();
        ListView4->clear();
        setSizeTw(9300, m_hTw);
        sscmdAddAll->show();
        sscmdSearch->hide();
        sscmdMP3AddAll->hide();
        Text1->hide();
        Label8->setText(QStringLiteral("Playlists In Music Folder (Click To Reveal Songs)"));
        Label9->hide();
        Label10->hide();
        Label32->hide();
    });
    // The drive is asked once: a refused drive shows its message once.
    QString type;
    trap([&] { type = CheckDriveType(MusicFolder); });
    // The drive type text read as the number 3 selects the first route below. Any other value
    // selects the second.
    const bool cdrom = type.toInt() == 3;
    if (cdrom)
        trap([this] {
            const Mp3TitlesInFolder songs(MusicFolder);
            for (const QString& name : folderFiles(DefaultMusicFolder)) {
                if (!HoldsCdMarker(name))
                    continue;
                const QString list = MarkedPlaylist(name);
                bool complete = true;
                if (Playlists)
                    for (int j = 1; j <= Playlists->Count(); ++j) {
                        const auto e = Playlists->Item(j);
                        if (sameText(e->PlaylistName(), list) && !songs.contains(e->MP3Title()))
                            complete = false;
                    }
                if (complete)
                    ListView3->addTopLevelItem(new RowItem({list}));
            }
        });
    if (!cdrom)
        trap([this] {
            for (const QString& name : folderFiles(MusicFolder)) {
                if (!HoldsListMarker(name) || !Playlists)
                    continue;
                const QString marker = MarkedPlaylist(name);
                QString remembered;
                for (int j = 1; j <= Playlists->Count(); ++j) {
                    const QString pn = Playlists->Item(j)->PlaylistName();
                    if (sameText(pn, remembered))
                        continue;
                    remembered = pn;
                    if (sameText(marker, remembered) && remembered != kRecentName)
                        ListView3->addTopLevelItem(new RowItem({remembered}));
                }
            }
        });
    // When names were found, the first is selected unless one already is, and its songs are loaded
    // into the song pane.
    if (ListView3->topLevelItemCount() > 0) {
        trap([this] {
            if (selectedIndex(ListView3) == 0)
                selectRow(ListView3, 1);
        });
        ListView3_Click();
    }
    trap([this] { keepOnScreen(); });
}

// ---- play list commands ----

void frmPlay::sscmdAddAll_Click() { addAllSongs(ListView4, QStringLiteral("sscmdAddAll_Click")); }

void frmPlay::sscmdClear_Click()
{
    // Stops playback, then empties both the play list and the shuffle pool, the hidden title and
    // the status line, and resets the total.
    Trap trap(kModule, QStringLiteral("sscmdClear_Click"));
    trap([this] { Mp3Play1->Stop(); });
    trap([this] {
        ListView1->clear();
        ListView5->clear();
    });
    trap([this] {
        Text2->setText(QString());
        Text3->setText(QString());
    });
    trap([this] { Label2->setText(QStringLiteral("Total Play Time = 00:00")); });
}

void frmPlay::sscmdRemove_Click()
{
    // Every failure is skipped without a report.
    auto quietly = [](auto&& step) {
        try {
            step();
        } catch (const std::exception&) {
        }
    };
    // With no row selected (a click on the list's empty space clears it) there is nothing
    // to remove: the song playing goes on.
    if (ListView1->topLevelItemCount() > 0 && !selectedRow(ListView1))
        return;
    // The 1-based row removed, or 0 when the list was empty. removefromshuffle runs while that row
    // is still selected.
    int noted = 0;
    if (ListView1->topLevelItemCount() > 0) {
        removefromshuffle();
        quietly([&] {
            ListItem* sel = selected(ListView1);
            noted = ListView1->indexOfTopLevelItem(sel) + 1;
            delete ListView1->takeTopLevelItem(noted - 1);
            ListView1->clearSelection();
            ListView1->setCurrentItem(nullptr);
            ListView1->clearSelection();
        });
        renumber();
    }
    // Set before stopping playback, so that handling of the stop can see that a removal asked for
    // it.
    PlaySelectedNext = 1;
    quietly([this] { Mp3Play1->Stop(); });
    // When playback was not started or was stopped on purpose, the row now at the removed position
    // is selected and its title shown. Removing row 3 of 5 selects the former row 4.
    if (PlayerStarted != 1 || StoppedOnPurpose == 1)
        quietly([&] {
            selectRow(ListView1, noted);
            ListView1->scrollToItem(selected(ListView1));
            Text2->setText(selected(ListView1)->text(0));
        });
    if (ListView1->topLevelItemCount() == 0) {
        Text2->setText(QString());
        Text3->setText(QString());
    }
    quietly([this] { showTotal(); });
}

void frmPlay::sscmdDone_Click()
{
    // Narrows the window to 4700 twips, which closes the right-hand pane and leaves the full
    // player.
    Trap trap(kModule, QStringLiteral("sscmdDone_Click"));
    trap([this] { setSizeTw(4700, m_hTw); });
}

void frmPlay::sscmdSearch_Click()
{
    // Finds text case-insensitively in the browser's title or artist columns, from the first row
    // down. Each match is scrolled to, selected and focused, then the user is asked whether to go
    // on. After the last row the search reports "not found", even when earlier rows matched. With
    // matches at rows 2 and 5 of 6, answering Yes twice gives row 2, row 5, then "not found".
    // Empty text or an empty browser returns without a message.
    Trap trap(kModule, QStringLiteral("sscmdSearch_Click"));
    const QString text = Text1->text();
    const int n = ListView2->topLevelItemCount();
    if (text.isEmpty() || n == 0)
        return;
    const QString quoted = QLatin1Char('"') + text + QLatin1Char('"');
    int counter = 1;
    for (;;) {
        if (counter > n) {
            MsgBox(quoted + QStringLiteral(" not found."), Mb::OKOnly, kAppTitle);
            return;
        }
        ListItem* it = ListView2->topLevelItem(counter - 1);
        if (!it->text(0).contains(text, Qt::CaseInsensitive) && !it->text(1).contains(text, Qt::CaseInsensitive)) {
            ++counter;
            continue;
        }
        trap([&] {
            ListView2->scrollToItem(it);
            selectRow(ListView2, counter);
            ListView2->setFocus();
        });
        counter = counter + 1;
        if (MsgBox(quoted + QStringLiteral(" found. Search for Next Match?"), Mb::YesNo, kAppTitle) == Mb::No)
            return;
    }
}

// Forwards to OpenSettings, which reports errors under this button's procedure name.
void frmPlay::SSCommand1_Click() { OpenSettings(); }
