// The program as its executable runs it, traced for tests that start it for real: windows
// shown and hidden are written to standard output with the milliseconds since start, and
// message boxes are written there too and answered with their default button, as nobody is
// there to press it. A test puts this executable in the place of the program's own.
#include <QApplication>
#include <QElapsedTimer>
#include <QWidget>
#include <cstdio>

#include "app/startup.h"
#include "platform/prompt.h"
#include "scriptedprompt.h"

namespace {
QElapsedTimer g_started;

void traceLine(const QString& line)
{
    std::fprintf(stdout, "%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

class TraceWindows : public QObject {
public:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::Show || e->type() == QEvent::Hide) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w->isWindow() && !w->objectName().isEmpty())
                traceLine(QStringLiteral("%1 %2 %3")
                              .arg(e->type() == QEvent::Show ? QStringLiteral("shown") : QStringLiteral("hidden"))
                              .arg(w->objectName())
                              .arg(g_started.elapsed()));
        }
        return false;
    }
};

class TracePrompt : public ScriptedPrompt {
protected:
    Answer ask(const PromptRecord& q) override
    {
        if (q.kind == PromptRecord::Message)
            traceLine(QStringLiteral("message %1 %2 [%3] %4")
                          .arg(g_started.elapsed())
                          .arg(q.style)
                          .arg(q.title, QString(q.text).replace(QLatin1Char('\n'), QStringLiteral("\\n"))));
        return ScriptedPrompt::ask(q);
    }
};
} // namespace

int main(int argc, char** argv)
{
    g_started.start();
    TraceWindows traceWindows;
    TracePrompt tracePrompt;
    return RunQuillory(argc, argv, [&](QApplication& app) {
        app.installEventFilter(&traceWindows);
        setPrompts(&tracePrompt);
    });
}
