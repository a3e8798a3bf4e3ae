// The disc's names from a remote CDDB server, and the CD catalogue's records of the disc.
#include <QPointer>

#include "cd/cddbclient.h"
#include "cd/cdinternal.h"
#include "cd/frmcd.h"
#include "cd/frmcddbstatus.h"
#include "core/discid.h"
#include "core/globals.h"
#include "core/settings.h"
#include "platform/errors.h"

using namespace cdinternal;

void frmCD::picCDDB_Click()
{
    Trap trap(kModule, QStringLiteral("picCDDB_Click"));
    // One conversation at a time: a second press during a lookup does nothing.
    if (m_lookupRunning)
        return;
    // Starts as missing, so the lookup begins only when funGetCDDBINI answers something other than
    // 1.
    int16_t missing = 1;
    trap([&] { missing = funGetCDDBINI(1); });
    if (missing == 1)
        return;
    // Set before the status window shows and cleared only after it is unloaded, covering the whole
    // conversation.
    m_lookupRunning = true;
    QPointer<frmCD> self(this);
    trap([] { Forms::get<frmCDDBStatus>().Show(); });
    trap([this] { AccessCddb(); });
    trap([] { Forms::unload<frmCDDBStatus>(); });
    // The form can be deleted during the lookup; its member is written only while it still exists.
    if (self)
        m_lookupRunning = false;
}

void frmCD::removeDiscRecords()
{
    if (!CDLibrary)
        return;
    // The catalogue counts from 1; after Remove(i) the next record moves to i, so i advances only
    // past kept records: matches at 2 and 3 are both removed.
    qsizetype i = 1;
    while (i <= CDLibrary->Count()) {
        if (same(CDLibrary->Item(i)->CDID(), state().cdidb))
            CDLibrary->Remove(i);
        else
            ++i;
    }
}

void frmCD::AccessCddb()
{
    Trap trap(kModule, QStringLiteral("AccessCddb"));
    if (!disc || !cdplayer)
        return;
    QPointer<frmCD> self(this);
    QString result = QStringLiteral("Failed");
    trap([&] {
        QString query = disc->GetQueryString();
        // The disc id is stored first so that removeDiscRecords and Save work on this disc.
        state().cdidb = disc->cdidb;
        state().numtracks = disc->TrackCount;
        result = cddb->GetCddbUseQueryString(query);
    });
    if (Forms::gone(self))
        return;
    // Goes on only on an empty result, which is what a decoded entry gives; "Failed", a time-out
    // text or a reported time-out keeps the disc as it was.
    if (same(result, QStringLiteral("Failed")) || cddb->ReplyTimedOut == -1 || !result.isEmpty())
        return;
    const QString artist = clean(cddb->DiscArtist);
    const QString title = clean(cddb->DiscTitle);
    // The read entry's category is preferred, the query match's used when it is empty.
    const QString category = clean(cddb->DiscCategory.isEmpty() ? cddb->MatchCategory : cddb->DiscCategory);
    // Old records are removed first, so the disc keeps one set of tracks in the catalogue.
    trap([this] { removeDiscRecords(); });
    trap([this] { ListView1->clear(); });
    const int count = disc->TrackCount;
    for (int t = 1; t <= count; ++t) {
        trap([&] {
            // value() gives an empty title for a track the entry did not name.
            const QString name = clean(cddb->TrackTitles.value(t - 1));
            auto* item = new ListItem(ListView1);
            item->setFlags(item->flags() | Qt::ItemIsEditable);
            item->setText(0, name);
            item->setText(1, QString::number(t));
            QString len;
            // Without a table entry after track t, the length stays empty.
            if (t + 1 < static_cast<int>(disc->TrackToc.size()))
                len = framesText(framesOf(disc->TrackToc[t + 1]) - framesOf(disc->TrackToc[t]));
            item->setText(2, len);
            if (CDLibrary)
                CDLibrary->Add(state().cdidb, title, artist, name, len, category, QString(), QStringLiteral("No"));
        });
    }
    trap([] {
        if (CDLibrary)
            CDLibrary->SaveFile();
    });
    trap([&] {
        txtArtist->setText(artist);
        txtCDTitle->setText(title);
        txtcategory->setText(category);
    });
}

void frmCD::sscmdSave_Click()
{
    Trap trap(kModule, QStringLiteral("sscmdSave_Click"));
    // Save replaces this disc's records with one per list row, marked Yes when the row is
    // selected.
    trap([this] { removeDiscRecords(); });
    trap([this] {
        if (!CDLibrary)
            return;
        for (int r = 1; r <= rowCount(); ++r) {
            ListItem* it = ListView1->topLevelItem(r - 1);
            CDLibrary->Add(state().cdidb, clean(txtCDTitle->text()), clean(txtArtist->text()), clean(it->text(0)),
                           clean(it->text(2)), clean(txtcategory->text()), QString(),
                           it->isSelected() ? QStringLiteral("Yes") : QStringLiteral("No"));
        }
    });
    trap([] {
        if (CDLibrary)
            CDLibrary->SaveFile();
    });
    trap([this] { ListView1->setFocus(); });
}
