/*
 * Turns failures into log records and messages, and tracks when a window action ends. The log path
 * and record are built here for writers that need the bytes ready in advance. WriteErrorLog
 * appends a record to the log, and the error box asks whether to continue, ending the program on
 * anything but Yes. RunStep and Trap run a step and turn any exception into a report. Each Trap on
 * the window thread counts itself as open at the current nested-loop depth; the functions
 * registered with AtActionEnd run once the last Trap at that depth closes, or on the next pass of
 * the event loop when none is open.
 */
#include "platform/errors.h"
#include "platform/errorlog.h"

#include "platform/appcontext.h"
#include "platform/prompt.h"
#include "platform/services.h"

#include <QApplication>
#include <QFile>
#include <QLocale>
#include <QThread>
#include <algorithm>
#include <exception>
#include <vector>

#include "platform/forms.h"

AppError::AppError(int n, QString d, QString s)
    : std::runtime_error(d.toStdString()), number(n), description(std::move(d)), source(std::move(s))
{
}

QString AppVersionText()
{
    // The build part is zero padded to four digits, so the text reads "1.60.0000".
    return QStringLiteral("1.60.") + QStringLiteral("%1").arg(0, 4, 10, QLatin1Char('0'));
}

namespace {
QString generalDateTime(const QDateTime& dt)
{
    const QLocale loc = QLocale::system();
    // Gives the date in the system locale's short form and the time as 24-hour HH:mm:ss.
    return loc.toString(dt.date(), QLocale::ShortFormat) + QLatin1Char(' ') +
           dt.time().toString(QStringLiteral("HH:mm:ss"));
}
} // namespace

QString ErrorLogPath()
{
    QString folder = Ctx().programFolder();
    // Adds a separator only when one is missing, so "/opt/q" and "/opt/q/" both give
    // "/opt/q/QuilloryError.log".
    if (!folder.endsWith('/'))
        folder += '/';
    return folder + QStringLiteral("QuilloryError.log");
}

QByteArray ErrorLogRecord(const QString& module, const QString& procedure, long number, const QString& description,
                          const QString& source)
{
    // Each line ends in CR LF whatever the platform. A record closes with 40 '=' and a blank line,
    // so appended records stay apart.
    const QString crlf = QStringLiteral("\r\n");
    QString rec;
    rec += QStringLiteral("***** Error event record *****") + crlf;
    rec += QStringLiteral("Event occured at: ") + generalDateTime(Clocks().now()) + crlf;
    rec += QStringLiteral("Program Version: ") + AppVersionText() + crlf;
    rec += QStringLiteral("Module Name : ") + module + crlf;
    rec += QStringLiteral("Procedure   : ") + procedure + crlf;
    rec += QStringLiteral("Error number: ") + QString::number(number) + crlf;
    rec += QStringLiteral("Error descr : ") + description + crlf;
    rec += QStringLiteral("Error Source: ") + source + crlf;
    rec += QString(40, QLatin1Char('=')) + crlf;
    rec += crlf;
    return rec.toUtf8();
}

void WriteErrorLog(const QString& module, const QString& procedure, long number, const QString& description,
                   const QString& source)
{
    // The logger's own failures are passed over: a record that cannot be written is lost.
    try {
        QFile log(ErrorLogPath());
        // Append mode keeps the earlier records. If the file cannot be opened, the record is
        // dropped without a message.
        if (log.open(QIODevice::WriteOnly | QIODevice::Append)) {
            log.write(ErrorLogRecord(module, procedure, number, description, source));
            log.close();
        }
    } catch (const std::exception&) {
    }
}

void LogError(const QString& module, const QString& procedure, long number, const QString& description,
              const QString& source)
{
    WriteErrorLog(module, procedure, number, description, source);
    ShowErrorMessage(module, procedure, number, description, source);
}

void LogAndTell(const QString& module, const QString& procedure, long number, const QString& description,
                const QString& source)
{
    WriteErrorLog(module, procedure, number, description, source);
    // Unlike LogError, this shows only the description with an OK button and never ends the
    // program.
    MsgBox(description, Mb::OKOnly | Mb::Exclamation);
}

QString ErrorBoxText(const QString& module, const QString& procedure, long number, const QString& description,
                     const QString& source)
{
    const QStringList lines = {
        QStringLiteral("Program Error"),
        QStringLiteral("Program Version: ") + AppVersionText(),
        QStringLiteral("Module Name : ") + module,
        QStringLiteral("Procedure    : ") + procedure,
        QStringLiteral("Error Source : ") + source,
        QStringLiteral("Error Number: ") + QString::number(number),
        QStringLiteral("Error Desc    : ") + description,
        QString(),
        QStringLiteral("Please e-mail above error information"),
        QStringLiteral("and/or the QuilloryError.log file from"),
        QStringLiteral("your Quillory Folder to"),
        kSupportEmail,
        QString(),
        QStringLiteral("You may be able to continue without "),
        QStringLiteral("problems or the program may behave  "),
        QStringLiteral("erratically, depending on the type of error. "),
        QString(),
        QStringLiteral("Do you wish to try to continue?"),
    };
    // The final line asks the question that ShowErrorMessage's Yes/No buttons answer.
    return lines.join(QStringLiteral("\r\n"));
}

void ShowErrorMessage(const QString& module, const QString& procedure, long number, const QString& description,
                      const QString& source)
{
    // A wait cursor left by the failing code must not stay.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
    // Starts at No, so a box that throws ends the program just as a No answer does.
    int answer = Mb::No;
    try {
        answer = MsgBox(ErrorBoxText(module, procedure, number, description, source), Mb::YesNo | Mb::Exclamation,
                        QStringLiteral("Quillory Error"));
    } catch (const std::exception&) {
        answer = Mb::No;
    }
    // No: the program ends as every end does, what the runs finished and the kept saves kept.
    if (answer != Mb::Yes)
        EndProgramInOrder(0);
}

bool RunStep(const std::function<void()>& step, const StepErrorReport& report)
{
    try {
        step();
        return true;
    } catch (const AppError& e) {
        report(e.number, e.description, e.source);
    } catch (const std::exception& e) {
        // Any other exception is reported as Err::InvalidCall with source "Quillory", its what()
        // text decoded from the local 8-bit encoding.
        report(Err::InvalidCall, QString::fromLocal8Bit(e.what()), QStringLiteral("Quillory"));
    }
    return false;
}

namespace {
bool onWindowThread()
{
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// The Traps open on the window thread, per nested loop.
std::vector<int>& openTraps()
{
    // Never destroyed: the program's end through exit() still uses it (programend.h).
    static auto* open = new std::vector<int>;
    return *open;
}

std::vector<void (*)()>& actionEnds()
{
    // Never destroyed: the program's end through exit() still uses it (programend.h).
    static auto* fns = new std::vector<void (*)()>;
    return *fns;
}

void runActionEnds()
{
    // Swapping the list out first lets a callback register new ends into a fresh list without
    // disturbing this loop. A callback that throws does not stop the ones after it.
    std::vector<void (*)()> fns;
    fns.swap(actionEnds());
    for (void (*fn)() : fns) {
        try {
            fn();
        } catch (const std::exception&) {
        }
    }
}

bool actionInHand()
{
    const size_t level = size_t(NestedLoopScope::depth());
    // The depth indexes openTraps. A depth the vector has not grown to yet counts as having no
    // open Trap.
    return openTraps().size() > level && openTraps()[level] > 0;
}
} // namespace

Trap::Trap(QString module, QString procedure) : m_module(std::move(module)), m_procedure(std::move(procedure))
{
    // Off the window thread the Trap is not counted and takes no part in running action ends.
    if (!onWindowThread())
        return;
    m_level = NestedLoopScope::depth();
    if (openTraps().size() <= size_t(m_level))
        openTraps().resize(size_t(m_level) + 1, 0);
    ++openTraps()[size_t(m_level)];
    // Stored so the destructor can tell whether it runs during stack unwinding.
    m_exceptions = std::uncaught_exceptions();
}

Trap::~Trap()
{
    // Only the last Trap to close at its depth runs the ends. For example, with two open at depth
    // 0, the first to close leaves the count at 1 and returns.
    if (m_level < 0 || --openTraps()[size_t(m_level)] > 0 || actionEnds().empty())
        return;
    // An action cut short by the program's end tells nothing more.
    if (std::uncaught_exceptions() > m_exceptions)
        return;
    runActionEnds();
}

void AtActionEnd(void (*fn)())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!onWindowThread()) {
        // A call from another thread is queued to the application object and registers itself
        // again on the window thread.
        if (app)
            QMetaObject::invokeMethod(app, [fn] { AtActionEnd(fn); }, Qt::QueuedConnection);
        return;
    }
    std::vector<void (*)()>& fns = actionEnds();
    // The same function is registered only once, however many times it is requested before the
    // ends run.
    if (std::find(fns.begin(), fns.end(), fn) != fns.end())
        return;
    fns.push_back(fn);
    if (actionInHand())
        return;
    // No action in hand: the event loop runs it.
    QMetaObject::invokeMethod(app, [] { runActionEnds(); }, Qt::QueuedConnection);
}

bool Trap::operator()(const std::function<void()>& step)
{
    // Failures are counted and logged, and the error box is shown, in which No ends the program.
    return RunStep(step, [this](int number, const QString& description, const QString& source) {
        ++m_failures;
        LogError(m_module, m_procedure, number, description, source);
    });
}
