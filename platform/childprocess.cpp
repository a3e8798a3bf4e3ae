#include "platform/childprocess.h"

#include <QProcess>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "platform/pathbytes.h"
#include "platform/signalcleanup.h"

int ChildProcessFactory::cores() { return std::max(1, QThread::idealThreadCount()); }

namespace {
class RealChildProcess : public ChildProcess {
public:
    bool start(const QString& program, const QStringList& args) override
    {
        m_proc.setProcessChannelMode(QProcess::MergedChannels);
        m_proc.setStandardOutputFile(QProcess::nullDevice());
        passBytes(program, args);
        // The child ends with the program however the program ends, a kill -9 too, so no
        // encoder goes on writing for a run that is gone. The death signal comes when the
        // thread that started it ends: the QProcess belongs to that thread, whose end kills the
        // child anyway. Set in the child before its program starts (and kept by exec); a
        // program that ended before it was set is no longer the parent, and the child goes.
        const pid_t parent = ::getpid();
        m_proc.setChildProcessModifier([this, parent] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            if (::getppid() != parent)
                ::_exit(127);
            if (!m_argv.empty())
                ::execvp(m_argv[0], m_argv.data());
        });
        m_proc.start(program, args, QIODevice::ReadOnly);
        m_started = m_proc.waitForStarted(10000);
        // Held until it is reaped: the end of the program ends it before the run's files go.
        if (m_started && m_proc.state() != QProcess::NotRunning)
            m_held = HoldChild(pid_t(m_proc.processId()));
        return m_started;
    }
    bool finished() override { return !m_started || m_proc.state() == QProcess::NotRunning; }
    int exitCode() override
    {
        if (!m_started || m_proc.state() != QProcess::NotRunning || m_proc.exitStatus() != QProcess::NormalExit)
            return -1;
        return m_proc.exitCode();
    }
    void kill() override
    {
        if (m_started && m_proc.state() != QProcess::NotRunning) {
            m_proc.kill();
            m_proc.waitForFinished(10000);
        }
    }
    bool notifyWhenFinished(std::function<void()> onEnd) override
    {
        QObject::connect(&m_proc, &QProcess::finished, &m_proc, [onEnd = std::move(onEnd)] { onEnd(); });
        return true;
    }
    RealChildProcess()
    {
        QObject::connect(&m_proc, &QProcess::stateChanged, &m_proc, [this](QProcess::ProcessState state) {
            if (state == QProcess::NotRunning)
                ForgetChild(std::exchange(m_held, -1));
        });
    }
    ~RealChildProcess() override
    {
        kill();
        ForgetChild(std::exchange(m_held, -1));
    }

private:
    // QProcess passes each argument as UTF-8, which cannot carry a kept byte of a file name.
    // When an argument holds one, the child starts the program itself with the arguments'
    // own bytes; should that fail, QProcess's start goes on and reports the failure.
    void passBytes(const QString& program, const QStringList& args)
    {
        bool kept = HasKeptBytes(program);
        for (const QString& a : args)
            kept = kept || HasKeptBytes(a);
        m_argBytes.clear();
        m_argv.clear();
        if (!kept)
            return;
        m_argBytes.push_back(EncodePath(program));
        for (const QString& a : args)
            m_argBytes.push_back(EncodePath(a));
        for (QByteArray& b : m_argBytes)
            m_argv.push_back(b.data());
        m_argv.push_back(nullptr);
    }

    int m_held = -1; // its place among the children the program's end kills (outlives m_proc)
    QProcess m_proc;
    bool m_started = false;
    std::vector<QByteArray> m_argBytes;
    std::vector<char*> m_argv;
};

class RealFactory : public ChildProcessFactory {
public:
    std::unique_ptr<ChildProcess> create() override { return std::make_unique<RealChildProcess>(); }
};

ChildProcessFactory* g_factory = nullptr;
} // namespace

ChildProcessFactory& ChildProcesses()
{
    static auto& real = *new RealFactory;
    return g_factory ? *g_factory : real;
}

void setChildProcesses(ChildProcessFactory* f) { g_factory = f; }
