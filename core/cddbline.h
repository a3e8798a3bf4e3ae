#pragma once
// The one CDDB line conversation, used by the CD window's lookup and by the settings dialog's
// site list: connect and take the server's banner, say hello, send a command line and wait for
// its reply, quit. Lines go out ended by CR LF; a reply is the first data that arrives (the
// banner), one line, or several lines ended by a line holding a single ".".
//
// Every wait ends one of five ways (End): its reply arrived, the time-out, the connection
// failed, the reply grew past the size limit, or the user ended the conversation. A reply
// that grew too long is told to the user here, the same way for every step; the caller tells
// the other ends in its own words. Waits run the event pump (Clocks().waitUntil), so the
// socket's events and the window's other handlers run while one is under way.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringDecoder>
#include <cstdint>
#include <optional>

#include "controls/winsock.h"

namespace Cddb {
// The server and port used when the settings hold none.
inline const QString DefaultServer = QStringLiteral("gnudb.gnudb.org");
inline constexpr int32_t DefaultPort = 8880;
// The limits of every wait: its time-out in milliseconds of the clock seam (the site list of
// the settings dialog waits longer), and the most bytes a reply may grow to.
inline constexpr qint64 LookupWaitMs = 30000;
inline constexpr qint64 SiteListWaitMs = 60000;
inline constexpr qsizetype ReplyLimit = 1024 * 1024;
// The message of a reply that grew past the limit.
inline const QString ReplyTooLong = QStringLiteral("The reply from CDDB is too long");
} // namespace Cddb

class CddbLine : public QObject {
    Q_OBJECT
public:
    // What ends the wait for a reply.
    enum class Reply { FirstData, Line, MultiLine };
    // How a step ended. NotSent: nothing was started (a connection already open, a refused
    // connect call, or a line that could not be sent).
    enum class End { Arrived, TimedOut, Lost, TooLong, Ended, NotSent };

    // module names the conversation in the error log; waitMs is the time-out of every wait.
    CddbLine(QString module, qint64 waitMs, QObject* parent = nullptr);

    // UTF-8 where the bytes are valid UTF-8, else Latin-1 (older servers send Latin-1).
    static QString DecodeText(const QByteArray& bytes);
    // The number at the start of a text: leading blanks, an optional sign, digits.
    static qint64 LeadingNumber(const QString& s);
    // The three-digit code at the start of a reply; 0 when there is none.
    static int16_t ResponseCode(const QString& reply);
    // A protocol field with its line breaks removed, so it cannot break the line it is sent in.
    static QString OneLine(QString s);

    // ---- Controls ----
    Winsock* Winsock1;
    qint64 Timer2Interval;    // the per-wait time-out in milliseconds of the clock seam
    bool Timer2Enabled = false; // true only while a wait runs
    qsizetype ReplyLimit = Cddb::ReplyLimit;

    // ---- Conversation state ----
    QString ReplyText;         // the reply of the last wait, as text
    int16_t ReplyWaiting = 0;  // -1 while a reply is awaited
    QString ReplyTerminator;   // "." while a multi-line reply is collected
    int16_t ReplyTimedOut = 0; // -1 when the last wait ended by time-out or by the user

    // ---- Steps ----
    // Connects to CDDBServer:CDDBPort, storing the built-in fallbacks into an empty setting, and
    // waits for the banner. The connect line shows as the status.
    End open();
    // Sends "cddb hello" with the user's e-mail address and this machine's name and waits for
    // the reply line; its code is the caller's to judge.
    End hello();
    // Sends one command line and waits for its reply. After a time-out ReplyText is
    // "600 Timeout".
    End ask(const QString& procedure, const QString& line, Reply reply);
    // Says "quit" on an open connection and closes it; a broken one is closed.
    void quit();
    // Ends the conversation at once, quietly: a running wait ends as Ended, the connection
    // closes, and ReplyTimedOut becomes -1.
    void end();
    bool waiting() const { return m_wait.has_value(); }

    // ---- Event handlers ----
    void Winsock1_DataArrival(qint64 bytesTotal);
    void Winsock1_Close();
    void Winsock1_Error(int number, const QString& description);
    void Timer2_Timer();

signals:
    // Every line sent (with its length), the connect line, every piece of data received (with
    // its byte count), and "Timeout" with 7.
    void CDDBTrace(const QString& Data, qint32 bytesTotal);

protected:
    // Shows the connect line or the reply as it arrives (at most its first 16 KiB).
    virtual void showStatus(const QString& text) = 0;

private:
    End waitForReply(Reply reply);
    void endWait(End end);
    void appendReply(const QByteArray& data);
    void show(const QString& text);
    bool sendLine(const QString& procedure, const QString& line);

    QString m_module;
    std::optional<Reply> m_wait;  // what the running wait waits for
    std::optional<End> m_end;     // how the running wait ended, when not by its reply
    QByteArray m_bytes;           // the reply being collected, as received
    QStringDecoder m_decoder;
    bool m_latin1 = false;
    bool m_midLine = false;       // the last byte received did not end a line
    bool m_skipTail = false;      // the running wait first skips the rest of an earlier line
    qsizetype m_skipped = 0;      // bytes of that rest skipped in the running wait
    bool m_firstLineEnded = false; // the first line of the multi-line reply has come whole
};
