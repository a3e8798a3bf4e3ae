#include "pulsedaemon.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <pulse/pulseaudio.h>
#include <vector>

namespace {
QString socketOf(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/run/native"); }
QString recorderSocketOf(const QTemporaryDir& dir) { return dir.path() + QStringLiteral("/run/recorder"); }
// The arguments of the module that lets clients in on a socket.
QByteArray clientsArgs(const QString& socket) { return "auth-anonymous=1 socket=" + QFile::encodeName(socket); }
} // namespace

PulseDaemon::PulseDaemon()
{
    m_hadServer = qEnvironmentVariableIsSet("PULSE_SERVER");
    m_oldServer = qgetenv("PULSE_SERVER");
    QDir().mkpath(m_dir.path() + QStringLiteral("/run"));
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The sink never rewinds: a stream that starts while the sink has run ahead would be mixed
    // into audio its monitor has already sent, so a recorder would miss it. The held script
    // opens only the recorders' socket.
    for (const bool held : {false, true}) {
        QFile script(m_dir.path() + (held ? QStringLiteral("/held.pa") : QStringLiteral("/null.pa")));
        if (script.open(QIODevice::WriteOnly))
            script.write("load-module module-null-sink sink_name=" + sink().toUtf8() + " rate=44100 norewinds=1\n"
                         "set-default-sink " + sink().toUtf8() + "\n" +
                         "load-module module-native-protocol-unix " +
                         clientsArgs(held ? recorderSocketOf(m_dir) : socketOf(m_dir)) + "\n");
    }
    qputenv("PULSE_SERVER", "unix:" + QFile::encodeName(socketOf(m_dir)));
    start();
}

PulseDaemon::~PulseDaemon()
{
    hang(false);
    kill();
    if (m_hadServer)
        qputenv("PULSE_SERVER", m_oldServer);
    else
        qunsetenv("PULSE_SERVER");
}

void PulseDaemon::awaitEnd()
{
    QElapsedTimer ending;
    ending.start();
    while (m_ending && m_ending->state() != QProcess::NotRunning && ending.elapsed() < 30000)
        m_ending->waitForFinished(100);
    m_ending.reset();
}

bool PulseDaemon::start(bool held)
{
    kill();
    // A daemon asked to end still holds its socket until it is gone.
    awaitEnd();
    // The daemon's own environment: everything of it lies in the temporary folder.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString run = m_dir.path() + QStringLiteral("/run");
    env.insert(QStringLiteral("HOME"), m_dir.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), run);
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("PULSE_RUNTIME_PATH"), run);
    env.insert(QStringLiteral("PULSE_STATE_PATH"), m_dir.path() + QStringLiteral("/state"));
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    // It runs as a child of the test, not as a daemon in a session of its own: the kernel shares
    // the processor between sessions, and a busy machine could leave a session that holds only
    // the sound server waiting for seconds while the test's session runs (the server then takes
    // nothing and sends the recorder nothing, though the test is not at fault). Run as root (CI),
    // it warns and goes on. It leaves on its own a minute after its last client, should the test
    // end without stopping it.
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(env);
    m_process->setStandardOutputFile(m_dir.path() + QStringLiteral("/log"), QIODevice::Append);
    m_process->setStandardErrorFile(m_dir.path() + QStringLiteral("/log"), QIODevice::Append);
    m_process->start(QStringLiteral("pulseaudio"),
                     {QStringLiteral("-n"), QStringLiteral("--daemonize=no"), QStringLiteral("--use-pid-file=no"),
                      QStringLiteral("--exit-idle-time=60"), QStringLiteral("--disallow-module-loading=no"),
                      QStringLiteral("--log-target=stderr"), QStringLiteral("--log-level=error"), QStringLiteral("-F"),
                      m_dir.path() + (held ? QStringLiteral("/held.pa") : QStringLiteral("/null.pa"))});
    if (!m_process->waitForStarted(30000)) {
        m_process.reset();
        return false;
    }
    // Started once it answers on its socket (a held one on the recorders' socket).
    QElapsedTimer answer;
    answer.start();
    while (!answers(held ? recorderServer().toUtf8() : QByteArray())) {
        if (m_process->state() != QProcess::Running || answer.elapsed() > 30000) {
            kill();
            return false;
        }
        QThread::msleep(5);
    }
    return true;
}

void PulseDaemon::kill()
{
    if (!m_process)
        return;
    m_process->kill();
    m_process->waitForFinished(30000);
    m_process.reset();
}

void PulseDaemon::hang(bool hung)
{
    if (m_process)
        ::kill(pid_t(m_process->processId()), hung ? SIGSTOP : SIGCONT);
}

namespace {
// One question to the daemon, asked as a sound panel asks it: over its own protocol
// (PULSE_SERVER), on a main loop of its own.
struct Ask {
    pa_mainloop* loop = pa_mainloop_new();
    pa_context* ctx = pa_context_new(pa_mainloop_get_api(loop), "test");
    Ask() = default;
    Ask(const Ask&) = delete;
    Ask& operator=(const Ask&) = delete;
    ~Ask()
    {
        pa_context_disconnect(ctx);
        pa_context_unref(ctx);
        pa_mainloop_free(loop);
    }
    bool connect(const QByteArray& server = QByteArray())
    {
        return pa_context_connect(ctx, server.isEmpty() ? nullptr : server.constData(), PA_CONTEXT_NOAUTOSPAWN, nullptr) >= 0 &&
               runUntil([&] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(ctx)) ||
                                     pa_context_get_state(ctx) == PA_CONTEXT_READY; }) &&
               pa_context_get_state(ctx) == PA_CONTEXT_READY;
    }
    // Runs the loop until done() or ten seconds have passed.
    bool runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > 10000 || pa_mainloop_prepare(loop, 100000) < 0 || pa_mainloop_poll(loop) < 0 ||
                pa_mainloop_dispatch(loop) < 0)
                return false;
        }
        return true;
    }
    bool finish(pa_operation* op)
    {
        const bool ok = op && runUntil([op] { return pa_operation_get_state(op) != PA_OPERATION_RUNNING; });
        if (op)
            pa_operation_unref(op);
        return ok;
    }
};

} // namespace

void PulseDaemon::terminate()
{
    if (m_process)
        m_process->terminate();
    m_ending = std::move(m_process);
}

bool PulseDaemon::answers(const QByteArray& server)
{
    Ask ask;
    return ask.connect(server);
}

int PulseDaemon::killStreams()
{
    Ask ask;
    struct Found {
        std::vector<uint32_t> streams;
        int killed = 0;
    } found;
    if (!ask.connect())
        return 0;
    const auto listed = [](pa_context*, const pa_sink_input_info* info, int eol, void* self) {
        if (eol == 0 && info)
            static_cast<Found*>(self)->streams.push_back(info->index);
    };
    if (!ask.finish(pa_context_get_sink_input_info_list(ask.ctx, listed, &found)))
        return 0;
    const auto ended = [](pa_context*, int success, void* self) { static_cast<Found*>(self)->killed += success ? 1 : 0; };
    for (const uint32_t index : found.streams)
        ask.finish(pa_context_kill_sink_input(ask.ctx, index, ended, &found));
    return found.killed;
}

QString PulseDaemon::recorderServer() const { return QStringLiteral("unix:") + recorderSocketOf(m_dir); }

bool PulseDaemon::openToClients()
{
    Ask ask;
    if (!ask.connect(recorderServer().toUtf8()))
        return false;
    // Once the recorder's stream is there.
    QElapsedTimer t;
    t.start();
    for (int recorders = 0; recorders == 0;) {
        const auto listed = [](pa_context*, const pa_source_output_info* info, int eol, void* self) {
            if (eol == 0 && info)
                ++*static_cast<int*>(self);
        };
        if (t.elapsed() > 10000 || !ask.finish(pa_context_get_source_output_info_list(ask.ctx, listed, &recorders)))
            return false;
        if (recorders == 0)
            QThread::msleep(5);
    }
    const QByteArray args = clientsArgs(socketOf(m_dir));
    bool loaded = false;
    const auto done = [](pa_context*, uint32_t index, void* self) { *static_cast<bool*>(self) = index != PA_INVALID_INDEX; };
    return ask.finish(pa_context_load_module(ask.ctx, "module-native-protocol-unix", args.constData(), done, &loaded)) && loaded;
}

QString PulseDaemon::sinkState()
{
    Ask ask;
    QString state;
    if (!ask.connect())
        return state;
    const auto told = [](pa_context*, const pa_sink_info* info, int eol, void* self) {
        if (eol != 0 || !info)
            return;
        auto* s = static_cast<QString*>(self);
        switch (info->state) {
        case PA_SINK_RUNNING: *s = QStringLiteral("RUNNING"); break;
        case PA_SINK_IDLE: *s = QStringLiteral("IDLE"); break;
        case PA_SINK_SUSPENDED: *s = QStringLiteral("SUSPENDED"); break;
        default: *s = QStringLiteral("OTHER"); break;
        }
    };
    ask.finish(pa_context_get_sink_info_by_name(ask.ctx, sink().toUtf8().constData(), told, &state));
    return state;
}

QString PulseDaemon::log() const
{
    QFile f(m_dir.path() + QStringLiteral("/log"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()) : QString();
}

bool SinkRecorder::start(const QString& server)
{
    if (!server.isEmpty()) {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PULSE_SERVER"), server);
        m_parec.setProcessEnvironment(env);
    }
    m_parec.start(QStringLiteral("parec"), {QStringLiteral("-d"), PulseDaemon::sink() + QStringLiteral(".monitor"),
                                            QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                            QStringLiteral("--rate=44100"), QStringLiteral("--channels=2")});
    // Recording has begun once the first (silent) audio arrives; on a held daemon, once its
    // stream is there (PulseDaemon::openToClients() waits for it).
    return m_parec.waitForStarted(10000) && (!server.isEmpty() || m_parec.waitForReadyRead(10000));
}

QByteArray SinkRecorder::take()
{
    m_parec.waitForReadyRead(0);
    return m_parec.readAllStandardOutput();
}

QByteArray SinkRecorder::stop()
{
    m_parec.terminate();
    m_parec.waitForFinished(10000);
    return m_parec.readAllStandardOutput();
}

SinkRecorder::Heard SinkRecorder::heard(const QByteArray& pcm)
{
    const auto* s = reinterpret_cast<const qint16*>(pcm.constData());
    const qsizetype samples = pcm.size() / 2;
    constexpr qsizetype kBlock = 441 * 2; // 10 ms of stereo
    constexpr int kLevel = 1000;
    Heard h;
    int blocks = 0;
    for (qsizetype b = 0; b + kBlock <= samples; b += kBlock) {
        int peak = 0;
        for (qsizetype i = b; i < b + kBlock; ++i)
            peak = std::max(peak, std::abs(int(s[i])));
        if (peak > kLevel) {
            ++blocks;
            h.last = double(b / kBlock) / 100.0;
            if (h.first < 0)
                h.first = h.last;
        }
    }
    h.seconds = blocks / 100.0;
    return h;
}
