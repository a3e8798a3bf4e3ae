#include "cd/cddbclient.h"

#include "cd/frmcddbstatus.h"
#include "core/globals.h"
#include "platform/forms.h"
#include "platform/prompt.h"

namespace {
const QString kModule = QStringLiteral("frmCD");
const QString kCrLf = QStringLiteral("\r\n");

// Messages for failures that are not time-outs.
const QString kLostConnection = QStringLiteral("The connection to CDDB was lost");
const QString kReadFailed = QStringLiteral("Could not read the CD entry from CDDB");
const QString kNoDiscTitle = QStringLiteral("The CD entry from CDDB has no disc title");
const QString kHandshakeFailed = QStringLiteral("Could not perform handshake with CDDB");

// A server's answer as the user is shown it: its first line, without control characters,
// and not too long to read in a message box.
QString answerShown(const QString& reply)
{
    constexpr qsizetype kShown = 200;
    const qsizetype lf = reply.indexOf('\n');
    QString line = reply.left(std::min(lf < 0 ? reply.size() : lf, kShown + 1));
    for (QChar& c : line)
        if (c.unicode() < 32 || c.unicode() == 127)
            c = ' ';
    line = line.trimmed();
    if (line.size() > kShown)
        line = line.left(kShown) + QStringLiteral("...");
    return line;
}

// The text up to the first blank or line end.
QString firstWord(const QString& s)
{
    qsizetype e = 0;
    while (e < s.size() && s[e] != ' ' && s[e] != '\r' && s[e] != '\n')
        ++e;
    return s.left(e);
}

// Values go into the CD catalogue, whose fields are separated by the character 4.
QString storable(QString s) { return s.remove(QChar(4)); }
} // namespace

CDDBClient::CDDBClient(QObject* parent) : CddbLine(kModule, Cddb::LookupWaitMs, parent) {}

void CDDBClient::showStatus(const QString& text) { Forms::get<frmCDDBStatus>().showText(text); }

QString CDDBClient::TrimPreChar(QString& InString, const QString& Char)
{
    if (Char.size() != 1)
        return InString;
    qsizetype i = 0;
    while (i < InString.size() && QString::compare(InString.mid(i, 1), Char, Qt::CaseInsensitive) == 0)
        ++i;
    InString = InString.mid(i);
    return InString;
}

QString CDDBClient::TrimSufChar(QString& InString, const QString& Char)
{
    if (Char.size() != 1)
        return InString;
    qsizetype n = InString.size();
    while (n > 0 && QString::compare(InString.mid(n - 1, 1), Char, Qt::CaseInsensitive) == 0)
        --n;
    InString.truncate(n);
    return InString;
}

QString CDDBClient::RemoveTopLine(const QString& text)
{
    const qsizetype p = text.indexOf(kCrLf);
    if (p < 0)
        return text.mid(1);
    return text.mid(p + 2);
}

QString CDDBClient::PullData(QString& data, const QString& key)
{
    QString result;
    if (key.isEmpty())
        return result;
    // Walks the data by position and cuts it once at the end, so a reply of many lines
    // decodes in time linear in its size.
    qsizetype pos = 0;
    for (;;) {
        const qsizetype p = data.indexOf(key, pos, Qt::CaseInsensitive);
        if (p < 0)
            break;
        const qsizetype start = p + 1;
        const qsizetype e = data.indexOf(kCrLf, start);
        if (e < 0) {
            // A line without its CR LF is the last one: its value runs to the end of the
            // data, and nothing follows it. (Looking for the key again inside it would take
            // the rest of the data once for every occurrence.)
            result += QStringView(data).mid(start).mid(key.size() - 1);
            pos = data.size();
            break;
        }
        result += QStringView(data).mid(start, e - start).mid(key.size() - 1);
        pos = e + 2;
    }
    if (pos > 0)
        data.remove(0, pos);
    return result;
}

void CDDBClient::QueryMatchDecode(const QString& reply)
{
    // "200 category discid title": the second and third words.
    QString rest = reply;
    const qsizetype s1 = rest.indexOf(' ');
    rest = s1 < 0 ? QString() : rest.mid(s1 + 1);
    MatchCategory = firstWord(rest);
    const qsizetype s2 = rest.indexOf(' ');
    rest = (s2 < 0 || s2 > MatchCategory.size()) ? QString() : rest.mid(s2 + 1);
    MatchDiscId = firstWord(rest);
}

QString CDDBClient::ReadDecode(QString reply)
{
    TrackTitles = QStringList();
    for (int i = 0; i <= std::max<int>(TrackCount, 0); ++i)
        TrackTitles.append(QString());

    if (reply.left(3).compare(QStringLiteral("600"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Timed out trying to connect to CDDB");

    // The category is the second word of the first line: "210 category discid ...".
    const QString category = storable(firstWord(reply.mid(4)));
    const qint64 rev = LeadingNumber(PullData(reply, QStringLiteral("# Revision:")));
    const QString d = PullData(reply, QStringLiteral("DTITLE="));
    // An entry without a disc title is no entry: what the disc had stays.
    if (d.trimmed().isEmpty())
        return QStringLiteral("Failed");
    DiscCategory = category;
    DiscRevision = (rev >= INT16_MIN && rev <= INT16_MAX) ? static_cast<int16_t>(rev) : 0;
    // Artist and title are separated by " / "; an artist such as "AC/DC" has a slash of its
    // own, so the blank-slash-blank separator wins when there is one.
    qsizetype p = d.indexOf(QStringLiteral(" / "));
    if (p >= 0)
        ++p; // the slash itself
    else
        p = d.indexOf('/');
    if (p >= 0) {
        QString title = d.mid(p + 2); // the character after the slash is the separator blank
        QString artist = d.left(p);
        DiscTitle = storable(TrimPreChar(title, QStringLiteral(" ")));
        DiscArtist = storable(TrimSufChar(artist, QStringLiteral(" ")));
    } else {
        DiscTitle = storable(d);
        DiscArtist = storable(d);
    }

    // Titles beyond the disc's tracks have nowhere to go and are ignored.
    for (int i = 0; i <= TrackCount; ++i) {
        const QString key = QStringLiteral("TTITLE") + QString::number(i) + '=';
        if (!reply.contains(key, Qt::CaseInsensitive))
            break;
        TrackTitles[i] = storable(PullData(reply, key));
    }
    return QString();
}

// ---- The steps ----

int16_t CDDBClient::cddbConnect()
{
    switch (open()) {
    case End::Arrived: return -1;
    case End::TimedOut: MsgBox(QStringLiteral("Timed out waiting to connect"), Mb::OKOnly); return 0;
    default: return 0;
    }
}

int16_t CDDBClient::cddbHello()
{
    switch (hello()) {
    case End::Arrived: break;
    case End::TimedOut: MsgBox(QStringLiteral("Timed out waiting for hello Response"), Mb::OKOnly); return 0;
    default: return 0; // a lost connection is told by the failed handshake alone
    }
    // The code says whether the server took the hello: 200, or 402 when it already had one.
    const int16_t code = ResponseCode(ReplyText);
    return code == 200 || code == 402 ? -1 : 0;
}

QString CDDBClient::request(const QString& procedure, const QString& line, Reply reply, const QString& timeoutMessage)
{
    m_failureShown = false;
    switch (ask(procedure, line, reply)) {
    case End::Arrived: return ReplyText;
    case End::TimedOut: MsgBox(timeoutMessage, Mb::OKOnly); return ReplyText;
    case End::TooLong: break; // told already
    default: MsgBox(kLostConnection, Mb::OKOnly); break;
    }
    m_failureShown = true;
    return QString();
}

QString CDDBClient::cddbQuery(const QString& line)
{
    return request(QStringLiteral("cddbQuery"), line, Reply::Line, QStringLiteral("Timed out waiting for query Response"));
}

QString CDDBClient::cddbRead(const QString& category, const QString& discId)
{
    m_failureShown = false;
    if (category.isEmpty() && discId.isEmpty())
        return QString();
    const QString line = QStringLiteral("cddb read ") + OneLine(category) + ' ' + OneLine(discId) + kCrLf;
    return request(QStringLiteral("cddbRead"), line, Reply::MultiLine, QStringLiteral("Timed out waiting for read Response"));
}

void CDDBClient::cddbQuit() { quit(); }

QString CDDBClient::GetCddbUseQueryString(QString& QueryString)
{
    const QStringList args = QueryString.split(' ', Qt::SkipEmptyParts);
    if (args.size() >= 2) {
        bool ok = false;
        const int n = args[1].toInt(&ok);
        if (ok && n >= 0 && n <= INT16_MAX)
            TrackCount = static_cast<int16_t>(n);
    }
    QueryString = QStringLiteral("cddb query ") + OneLine(QueryString) + kCrLf;

    if (cddbConnect() == 0) {
        MsgBox(QStringLiteral("Failed to Connect To CDDB"), Mb::OKOnly, kAppTitle);
        return QStringLiteral("Failed");
    }
    // A step that ends the lookup: its message, then quit.
    const auto fail = [this](const QString& message) {
        MsgBox(message, Mb::OKOnly, kAppTitle);
        cddbQuit();
        return QStringLiteral("Failed");
    };
    if (cddbHello() == 0)
        return fail(kHandshakeFailed);
    const QString reply = cddbQuery(QueryString);
    // "600" marks this client's own time-out, whose message was shown; a server's 600 is
    // an answer like any other.
    const int16_t code = ResponseCode(reply);
    if (code == 600 && ReplyTimedOut != 0)
        return QStringLiteral("Failed");
    switch (code) {
    case 200: {
        QueryMatchDecode(reply);
        const QString entry = cddbRead(MatchCategory, MatchDiscId);
        QString result;
        if (ResponseCode(entry) == 210 || (entry.left(3) == QStringLiteral("600") && ReplyTimedOut != 0)) {
            result = ReadDecode(entry);
            if (result == QStringLiteral("Failed"))
                MsgBox(kNoDiscTitle, Mb::OKOnly, kAppTitle);
        } else {
            // No entry came back: an error reply, or nothing to ask for.
            if (!m_failureShown)
                MsgBox(kReadFailed, Mb::OKOnly, kAppTitle);
            result = QStringLiteral("Failed");
        }
        cddbQuit();
        return result;
    }
    case 211: return fail(QStringLiteral("Sorry, no exact match was found for the CD"));
    case 202: return fail(QStringLiteral("Sorry, no exact was match found for the CD"));
    case 403: return fail(QStringLiteral("Database entry may be corrupt"));
    case 409: return fail(kHandshakeFailed);
    default:
        // An answer this client has no use for (several exact matches, an error, a code of
        // the server's own): the user is told what it was. A connection that failed on the
        // way has told its own reason.
        if (m_failureShown) {
            cddbQuit();
            return QStringLiteral("Failed");
        }
        return fail(QStringLiteral("Unexpected answer from CDDB: ") + answerShown(reply));
    }
}
