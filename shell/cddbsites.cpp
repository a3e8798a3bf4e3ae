#include "shell/cddbsites.h"

#include <QAbstractButton>
#include <algorithm>
#include <QLabel>
#include <QLineEdit>

#include "core/globals.h"
#include "core/settings.h"
#include "platform/controls.h"
#include "platform/errors.h"
#include "platform/forms.h"
#include "platform/prompt.h"

namespace {
const QString kModule = QStringLiteral("frmOptions");
const QString kCrLf = QStringLiteral("\r\n");

CddbSites::SettingsReader& settingsReader()
{
    static auto& r = *new CddbSites::SettingsReader;
    return r;
}

int16_t readSettings(int16_t mode)
{
    return settingsReader() ? settingsReader()(mode) : funGetCDDBINI(mode);
}

// The port of a site line: leading blanks, then digits; 0 when there are none or the
// number is no port.
int32_t portOf(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && s[i] == ' ')
        ++i;
    int32_t v = 0;
    const qsizetype start = i;
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        v = v * 10 + (s[i].unicode() - '0');
        if (v > 65535)
            return 0;
    }
    return i == start ? 0 : v;
}
} // namespace

CddbSites::CddbSites() : CddbLine(kModule, Cddb::SiteListWaitMs) {}

CddbSites& CddbSites::instance() { return Forms::persistent<CddbSites>(); }

void CddbSites::setSettingsReader(SettingsReader reader) { settingsReader() = std::move(reader); }

void CddbSites::attach(const Controls& c)
{
    m_lvwSites = c.lvwSites;
    m_lblTitle = c.lblCDDBStatusTitle;
    m_lblStatus = c.lblCDDBStatus;
    m_txtEMail = c.txtEMail;
    m_txtAddress = c.txtAddress;
    m_txtPort = c.txtPort;
    // Attaching the same controls again must not double their handlers.
    for (QObject* sender : {static_cast<QObject*>(c.lvwSites), static_cast<QObject*>(c.cmdGetCDSites),
                            static_cast<QObject*>(c.cmdCDDBDefault)})
        if (sender)
            disconnect(sender, nullptr, this, nullptr);
    if (c.lvwSites) {
        c.lvwSites->setHeaderLabels({QStringLiteral("Address"), QStringLiteral("Port"), QStringLiteral("Location")});
        c.lvwSites->setRootIsDecorated(false);
        connect(c.lvwSites, &ListView::itemClicked, this, [this] { lvwSites_Click(); });
        connect(c.lvwSites, &ListView::itemActivated, this, [this] { lvwSites_Click(); });
    }
    // Server replies are shown as they came, never interpreted as markup.
    if (c.lblCDDBStatus)
        c.lblCDDBStatus->setTextFormat(Qt::PlainText);
    if (c.cmdGetCDSites)
        connect(c.cmdGetCDSites, &QAbstractButton::clicked, this, [this] { cmdGetCDSites_Click(); });
    if (c.cmdCDDBDefault)
        connect(c.cmdCDDBDefault, &QAbstractButton::clicked, this, [this] { cmdCDDBDefault_Click(); });
    setStatusVisible(m_fetching);
}

// ---- Controls ----

void CddbSites::setStatusVisible(bool visible)
{
    if (m_lblTitle)
        m_lblTitle->setVisible(visible);
    if (m_lblStatus)
        m_lblStatus->setVisible(visible);
}

void CddbSites::showStatus(const QString& text)
{
    if (m_lblStatus)
        m_lblStatus->setText(text);
}

void CddbSites::EndFetch()
{
    end();
    setStatusVisible(false);
}

// ---- Steps ----

bool CddbSites::answered(End end, const QString& message)
{
    if (end == End::Arrived)
        return true;
    if (end != End::NotSent)
        setStatusVisible(false);
    // A lost connection is told as the time-out it cut short; a reply too long was told, and
    // the user's OK or Cancel ends the fetch quietly.
    if (end == End::TimedOut || end == End::Lost)
        MsgBox(message, Mb::OKOnly);
    return false;
}

bool CddbSites::cddbConnect()
{
    return answered(open(), QStringLiteral("Timed out waiting to connect to connect to CDDB"));
}

bool CddbSites::cddbHello()
{
    return answered(hello(), QStringLiteral("Timed out waiting for Hello response from CDDB"));
}

QString CddbSites::cddbSites()
{
    if (!answered(ask(QStringLiteral("cddbSites"), QStringLiteral("sites") + kCrLf, Reply::MultiLine),
                  QStringLiteral("Timed Out Waiting For Response From CDDB")))
        return QStringLiteral("600 Timeout");
    const QString code = ReplyText.left(3);
    if (code == QStringLiteral("210")) {
        SiteCount = ParseSites(ReplyText, Sites);
        return QStringLiteral("210 Ok, site information follows.");
    }
    if (code == QStringLiteral("401"))
        return QStringLiteral("401 No site information available.");
    return ReplyText;
}

int16_t CddbSites::ParseSites(const QString& reply, std::array<SiteRecord, 101>& sites)
{
    int16_t n = 0;
    const QStringList lines = reply.split('\n');
    // The first line is the status line.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.startsWith('.'))
            break;
        if (n >= 100)
            break; // the list holds 100 sites; the rest is ignored
        const qsizetype sp = line.indexOf(' ');
        if (sp <= 0)
            continue; // no host, or nothing after it
        const QString rest = line.mid(sp + 1);
        // The port runs to the next blank, searched from its second character on.
        const qsizetype portEnd = rest.indexOf(' ', 1);
        const int32_t port = portOf(portEnd < 0 ? rest : rest.left(portEnd));
        if (port == 0)
            continue;
        // A host that could not be saved and read back as it is, or be sent in a line, is no host.
        const QString host = line.left(sp);
        if (std::any_of(host.begin(), host.end(), [](QChar c) {
                return c.unicode() < 0x20 || c.unicode() == 0x7F || c == u'"' || c == u'\'';
            }))
            continue;
        ++n;
        sites[n].Host = host;
        sites[n].Port = port;
        sites[n].Location = portEnd < 0 ? QString() : rest.mid(portEnd + 1);
    }
    return n;
}

int16_t CddbSites::GetSites()
{
    // A click during a fetch starts no second conversation.
    if (m_fetching)
        return 0;
    m_fetching = true;
    if (!cddbConnect()) {
        m_fetching = false;
        return 0;
    }
    int16_t count = 0;
    if (cddbHello()) {
        const QString result = cddbSites();
        if (result.startsWith(QStringLiteral("210")))
            count = SiteCount;
    }
    cddbQuit();
    m_fetching = false;
    return count;
}

void CddbSites::cddbQuit() { quit(); }

// ---- User actions ----

void CddbSites::cmdGetCDSites_Click()
{
    Trap trap(kModule, QStringLiteral("cmdGetCDSites_Click"));
    int16_t asked = 0;
    trap([&] { asked = readSettings(1); });
    if (asked == 1)
        return;
    trap([&] { setStatusVisible(true); });
    int16_t n = 0;
    trap([&] { n = GetSites(); });
    trap([&] {
        if (!m_lvwSites)
            return;
        for (int i = 1; i <= n; ++i)
            new ListItem(m_lvwSites, {Sites[i].Host, QString::number(Sites[i].Port), Sites[i].Location});
    });
    trap([&] { setStatusVisible(false); });
}

void CddbSites::lvwSites_Click()
{
    Trap trap(kModule, QStringLiteral("lvwSites_Click"));
    trap([&] {
        if (!m_lvwSites || m_lvwSites->topLevelItemCount() < 1)
            return;
        ListItem* item = m_lvwSites->currentItem();
        if (!item)
            return;
        if (m_txtAddress)
            m_txtAddress->setText(item->text(0));
        if (m_txtPort)
            m_txtPort->setText(item->text(1));
    });
}

void CddbSites::cmdCDDBDefault_Click()
{
    Trap trap(kModule, QStringLiteral("cmdCDDBDefault_Click"));
    trap([&] {
        if (m_txtEMail)
            m_txtEMail->setText(DefaultEmail);
        if (m_txtAddress)
            m_txtAddress->setText(DefaultSiteHost);
        if (m_txtPort)
            m_txtPort->setText(DefaultSitePort);
    });
}
