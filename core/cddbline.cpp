#include "core/cddbline.h"

#include "core/globals.h"
#include "platform/errors.h"
#include "platform/prompt.h"
#include "platform/services.h"

namespace {
const QString kCrLf = QStringLiteral("\r\n");
} // namespace

QString CddbLine::DecodeText(const QByteArray& bytes)
{
    QStringDecoder d(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString s = d(bytes);
    if (d.hasError())
        return QString::fromLatin1(bytes);
    return s;
}

qint64 CddbLine::LeadingNumber(const QString& s)
{
    qsizetype i = 0;
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t'))
        ++i;
    bool neg = false;
    if (i < s.size() && (s[i] == '-' || s[i] == '+'))
        neg = s[i++] == '-';
    qint64 v = 0;
    for (; i < s.size() && s[i].isDigit() && s[i].unicode() < 128; ++i) {
        v = v * 10 + (s[i].unicode() - '0');
        if (v > 1'000'000'000)
            break;
    }
    return neg ? -v : v;
}

int16_t CddbLine::ResponseCode(const QString& reply) { return static_cast<int16_t>(LeadingNumber(reply.left(3))); }

QString CddbLine::OneLine(QString s)
{
    s.remove('\r');
    s.remove('\n');
    return s;
}

CddbLine::CddbLine(QString module, qint64 waitMs, QObject* parent)
    : QObject(parent), Winsock1(new Winsock(this)), Timer2Interval(waitMs), m_module(std::move(module)),
      m_decoder(QStringConverter::Utf8)
{
    connect(Winsock1, &Winsock::DataArrival, this, &CddbLine::Winsock1_DataArrival);
    connect(Winsock1, &Winsock::Closed, this, &CddbLine::Winsock1_Close);
    connect(Winsock1, &Winsock::Error, this, &CddbLine::Winsock1_Error);
}

void CddbLine::show(const QString& text)
{
    // A label cannot usefully show a whole megabyte; the start of the reply is what matters.
    constexpr qsizetype kShown = 16 * 1024;
    showStatus(text.size() > kShown ? text.left(kShown) : text);
}

// ---- The wait ----

CddbLine::End CddbLine::waitForReply(Reply reply)
{
    ReplyText.clear();
    m_bytes.clear();
    m_decoder.resetState();
    m_latin1 = false;
    m_end.reset();
    ReplyTerminator = reply == Reply::MultiLine ? QStringLiteral(".") : QString();
    // A reply line that arrived only in part before belongs to the earlier step.
    m_skipTail = m_midLine;
    m_skipped = 0;
    m_firstLineEnded = false;
    m_wait = reply;
    ReplyWaiting = -1;
    ReplyTimedOut = 0;
    Timer2Enabled = true;
    if (!Clocks().waitUntil([this] { return ReplyWaiting == 0 || m_end.has_value(); }, Timer2Interval))
        Timer2_Timer();
    Timer2Enabled = false;
    m_wait.reset();
    ReplyTerminator.clear();
    // A time-out or the user's end ends the step; otherwise a reply that arrived answers it,
    // also when the connection failed in the same wait.
    if (m_end == End::TimedOut || m_end == End::Ended)
        return *m_end;
    if (ReplyWaiting == 0 || !m_end)
        return End::Arrived;
    if (m_end == End::TooLong)
        MsgBox(Cddb::ReplyTooLong, Mb::OKOnly);
    return *m_end;
}

void CddbLine::endWait(End end)
{
    if (m_wait && !m_end)
        m_end = end;
}

void CddbLine::appendReply(const QByteArray& data)
{
    // The reply's first bytes replace the tail of an earlier line shown meanwhile.
    if (m_bytes.isEmpty())
        ReplyText.clear();
    m_bytes += data;
    if (m_latin1) {
        ReplyText += QString::fromLatin1(data);
        return;
    }
    const QString part = m_decoder(data);
    if (m_decoder.hasError()) {
        // Not UTF-8: the whole reply is taken as Latin-1, the protocol's older character set.
        m_latin1 = true;
        ReplyText = QString::fromLatin1(m_bytes);
    } else {
        ReplyText += part;
    }
}

void CddbLine::Winsock1_DataArrival(qint64 bytesTotal)
{
    const QByteArray arrived = Winsock1->GetData();
    if (arrived.isEmpty())
        return;
    m_midLine = !arrived.endsWith('\n');
    QByteArray data = arrived;

    if (m_wait && m_skipTail) {
        // The rest of an earlier reply line: shown, but it does not answer this step. It
        // counts towards the reply's size limit, so a line that never ends ends the wait.
        const qsizetype lf = data.indexOf('\n');
        const QByteArray tail = lf < 0 ? data : data.left(lf + 1);
        if (lf >= 0)
            m_skipTail = false;
        m_skipped += tail.size();
        ReplyText = DecodeText(tail);
        data = data.mid(tail.size());
        if (m_skipped > ReplyLimit) {
            endWait(End::TooLong);
            data.clear();
        } else if (!data.isEmpty()) {
            ReplyText.clear();
            m_decoder.resetState();
        }
    }

    if (!data.isEmpty()) {
        const qsizetype before = m_bytes.size();
        switch (m_wait.value_or(Reply::FirstData)) {
        case Reply::FirstData:
            // The first data that arrives is the whole reply (also one nobody waits for, as
            // the answer to "quit").
            ReplyText = DecodeText(data.left(ReplyLimit));
            if (m_wait)
                ReplyWaiting = 0;
            break;
        case Reply::Line:
            // Only the new data is searched: a line end that came before ended the wait.
            appendReply(data);
            if (data.contains('\n'))
                ReplyWaiting = 0;
            else if (ReplyWaiting != 0 && m_skipped + m_bytes.size() > ReplyLimit)
                endWait(End::TooLong);
            break;
        case Reply::MultiLine: {
            appendReply(data);
            const bool firstLineEnds = !m_firstLineEnded && data.contains('\n');
            m_firstLineEnded = m_firstLineEnded || firstLineEnds;
            if (m_bytes.indexOf("\r\n.\r\n", std::max<qsizetype>(0, before - 4)) >= 0) {
                ReplyWaiting = 0;
                ReplyTerminator.clear();
            } else if (firstLineEnds && ResponseCode(DecodeText(m_bytes.left(3))) != 210) {
                // A one-line answer: no list follows.
                ReplyWaiting = 0;
                ReplyTerminator.clear();
            } else if (m_skipped + m_bytes.size() > ReplyLimit) {
                endWait(End::TooLong);
            }
            break;
        }
        }
    }

    show(ReplyText);
    emit CDDBTrace(DecodeText(arrived), static_cast<qint32>(bytesTotal));

    if (m_end == End::TooLong) {
        // Nothing more of this reply is wanted.
        Winsock1->Close();
        m_bytes.clear();
        ReplyText.clear();
        m_midLine = false;
    }
}

void CddbLine::Winsock1_Close()
{
    Winsock1->Close();
    endWait(End::Lost);
}

void CddbLine::Winsock1_Error(int number, const QString& description)
{
    Q_UNUSED(number);
    Q_UNUSED(description);
    // A refused connection, an unknown host or a broken connection: nothing more can arrive.
    Winsock1->Close();
    endWait(End::Lost);
}

void CddbLine::Timer2_Timer()
{
    Winsock1->Close();
    m_midLine = false;
    emit CDDBTrace(QStringLiteral("Timeout"), 7);
    ReplyTimedOut = -1;
    ReplyTerminator.clear();
    endWait(End::TimedOut);
}

void CddbLine::end()
{
    endWait(End::Ended);
    Winsock1->Close();
    m_midLine = false;
    ReplyTimedOut = -1;
}

// ---- The steps ----

bool CddbLine::sendLine(const QString& procedure, const QString& line)
{
    emit CDDBTrace(line, static_cast<qint32>(line.size()));
    return Trap(m_module, procedure)([&] { Winsock1->SendData(line); });
}

CddbLine::End CddbLine::open()
{
    if (Winsock1->State() != Winsock::sckClosed || m_wait)
        return End::NotSent;
    // The fallbacks stay in the settings for the rest of the run.
    if (CDDBServer.trimmed().isEmpty())
        CDDBServer = Cddb::DefaultServer;
    if (CDDBPort == 0)
        CDDBPort = Cddb::DefaultPort;
    m_midLine = false;
    Winsock1->RemoteHost = CDDBServer;
    Winsock1->RemotePort = CDDBPort;
    if (!Trap(m_module, QStringLiteral("cddbConnect"))([&] { Winsock1->Connect(); }))
        return End::NotSent;
    const QString line = QStringLiteral("Connecting to: ") + CDDBServer + QStringLiteral(" Port: ") +
                         QString::number(CDDBPort) + kCrLf;
    show(line);
    emit CDDBTrace(line, static_cast<qint32>(line.size()));
    return waitForReply(Reply::FirstData);
}

CddbLine::End CddbLine::hello()
{
    if (Winsock1->State() != Winsock::sckConnected)
        return End::NotSent;
    const QString line = QStringLiteral("cddb hello ") + OneLine(CDDBEmail) + ' ' +
                         OneLine(Winsock1->LocalHostName()) + QStringLiteral(" test 1.0") + kCrLf;
    if (!sendLine(QStringLiteral("cddbHello"), line))
        return End::NotSent;
    return waitForReply(Reply::Line);
}

CddbLine::End CddbLine::ask(const QString& procedure, const QString& line, Reply reply)
{
    if (Winsock1->State() != Winsock::sckConnected || !sendLine(procedure, line))
        return End::NotSent;
    const End end = waitForReply(reply);
    if (end == End::TimedOut)
        ReplyText = QStringLiteral("600 Timeout");
    return end;
}

void CddbLine::quit()
{
    const int state = Winsock1->State();
    if (state == Winsock::sckConnected) {
        sendLine(QStringLiteral("cddbQuit"), QStringLiteral("quit") + kCrLf);
        ReplyText.clear();
        // The line is flushed before the connection ends, so a server that stays connected
        // cannot block the next conversation.
        Winsock1->Close();
    } else if (state != Winsock::sckClosed && !m_wait) {
        Winsock1->Close(); // a connection that broke is of no further use
    }
}
