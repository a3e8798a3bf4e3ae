#pragma once
// A private PulseAudio daemon for the tests that play real sound: its own runtime folder and
// socket in a temporary folder, one null sink, no system service and nothing of the
// machine's own sound setup. While it lives, this process talks to it alone (PULSE_SERVER).
// A recorder of the sink's monitor shows what reached the "speakers".
#include <QByteArray>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <memory>

class PulseDaemon {
public:
    // Starts the daemon; started() tells whether it answers.
    PulseDaemon();
    ~PulseDaemon(); // stops it and restores the environment

    // Starts it (again); true once it has loaded its sink and answers. Its log on failure: log().
    // Held: it lets in only recorders (on recorderServer()) until openToClients(), so a
    // recorder started first hears everything played on it.
    bool start(bool held = false);
    QString recorderServer() const;
    // Lets every client in once a recorder's stream is there.
    bool openToClients();
    // Kills it at once, as a crashed server goes.
    void kill();
    // Asks it to end (SIGTERM), as a server being shut down goes, without waiting for it. A
    // start() right after waits for it to be gone.
    void terminate();
    // Waits until a daemon asked to end is gone (the limit only ends a hang).
    void awaitEnd();
    // Stops (true) or continues (false) it: a server that hangs.
    void hang(bool hung);
    // Ends every playback stream, as the server does when a user ends one in a sound panel;
    // the number ended.
    int killStreams();
    // The state of its sink as the server tells it ("RUNNING", "IDLE", "SUSPENDED"); empty when
    // it does not answer.
    QString sinkState();
    bool started() const { return m_process != nullptr; }
    QString log() const;
    static QString sink() { return QStringLiteral("testnull"); }

private:
    // Whether a daemon answers on the server (empty: PULSE_SERVER's).
    static bool answers(const QByteArray& server);
    QTemporaryDir m_dir;
    std::unique_ptr<QProcess> m_process;
    std::unique_ptr<QProcess> m_ending; // a daemon asked to end, until it is gone
    QByteArray m_oldServer;
    bool m_hadServer = false;
};

// Records the null sink's monitor (the recorder's default latency) as 44,100 Hz 16-bit stereo.
class SinkRecorder {
public:
    // Starts recording on the daemon's server (true once the first, silent, audio arrived), or
    // on a held daemon's recorderServer() (true once started).
    bool start(const QString& server = QString());
    // What arrived since the last take() (or the start).
    QByteArray take();
    // Ends the recording and returns what it heard.
    QByteArray stop();
    // The sound in a recording, counted in 10-ms blocks whose loudest sample passes a level:
    // seconds of it, and where the first and the last such block begin (-1 when none).
    struct Heard {
        double seconds = 0, first = -1, last = -1;
    };
    static Heard heard(const QByteArray& pcm);

private:
    QProcess m_parec;
};
