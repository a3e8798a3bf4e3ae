#pragma once
// The CD window's CDDB client: over the one CDDB line conversation (core/cddbline.h) it says
// hello, asks one query, reads an exact match and quits, and decodes the read reply into the
// disc's artist, title, category and track titles.
//
// It runs without the CD window: give GetCddbUseQueryString the query arguments (disc id,
// track count, track offsets, seconds) and read the decoded members afterwards. While it
// runs, the status window frmCDDBStatus shows the connect line or the last reply, and
// CDDBTrace reports every line sent and every piece of data received.
#include <QString>
#include <QStringList>
#include <cstdint>

#include "core/cddbline.h"

class CDDBClient : public CddbLine {
    Q_OBJECT
public:
    explicit CDDBClient(QObject* parent = nullptr);

    // ---- The decoded disc ----
    QString MatchCategory;
    QString MatchDiscId;
    QString DiscCategory;
    int16_t DiscRevision = 0;
    QString DiscArtist;
    QString DiscTitle;
    QStringList TrackTitles; // indexes 0 to TrackCount
    // The disc's track count; GetCddbUseQueryString takes it from the query arguments.
    int16_t TrackCount = 0;

    // Runs one whole lookup. QueryString holds the query arguments and on return the full
    // query line. Returns "" when the entry was read and decoded, "Failed", or
    // "Timed out trying to connect to CDDB" when the read timed out. Every failure has told
    // the user why, an answer the client has no use for with the server's own words.
    QString GetCddbUseQueryString(QString& QueryString);

    // Remove every leading (trailing) occurrence of the one character Char, ignoring case;
    // InString is changed too. Any other Char leaves the text as it is.
    static QString TrimPreChar(QString& InString, const QString& Char);
    static QString TrimSufChar(QString& InString, const QString& Char);

    // ---- The steps of a lookup ----
    int16_t cddbConnect();
    int16_t cddbHello();
    QString cddbQuery(const QString& line);
    QString cddbRead(const QString& category, const QString& discId);
    void cddbQuit();
    void QueryMatchDecode(const QString& reply);
    // "" when decoded; "Failed" for an entry without a disc title (the disc's members stay
    // as they were); the time-out text for a "600" reply.
    QString ReadDecode(QString reply);
    // Joins the values of every line holding key (found ignoring case) and consumes data
    // up to the end of the last such line. A line without CR LF is the data's last: its
    // value runs to the end and the data is consumed whole. Linear in the data's size.
    static QString PullData(QString& data, const QString& key);
    static QString RemoveTopLine(const QString& text);

protected:
    void showStatus(const QString& text) override;

private:
    // Sends one command line and waits for its reply. Returns the reply; "600 Timeout" after
    // a time-out (its message shown); "" when the connection failed (the user was told why).
    QString request(const QString& procedure, const QString& line, Reply reply, const QString& timeoutMessage);

    bool m_failureShown = false; // the last step already told the user why it failed
};
