/*
 * Holds the program's folder and the home folder, each ending in a slash, in one slot shared by
 * the whole process. current() fills the slot from the running program on first use unless
 * setCurrent has already stored a context, and setCurrent replaces whatever the slot holds.
 */
#include "platform/appcontext.h"

#include <QCoreApplication>
#include <QDir>
#include <optional>

namespace {
QString withSlash(QString p)
{
    // A slash is added only when one is missing, so "a" and "a/" both become "a/".
    if (!p.endsWith('/'))
        p += '/';
    return p;
}
std::optional<AppContext>& slot()
{
    // Never destroyed: the program's end through exit() still uses it (programend.h).
    static auto* ctx = new std::optional<AppContext>;
    return *ctx;
}
} // namespace

AppContext::AppContext(QString programFolder, QString homeFolder)
    : m_program(withSlash(std::move(programFolder))), m_home(withSlash(std::move(homeFolder)))
{
}

AppContext& AppContext::current()
{
    if (!slot())
        slot() = fromRunningProgram();
    return *slot();
}

void AppContext::setCurrent(const AppContext& ctx) { slot() = ctx; }

AppContext AppContext::fromRunningProgram()
{
    QString prog = QCoreApplication::instance() ? QCoreApplication::applicationDirPath()
                                                : QDir::currentPath();
    QString home = qEnvironmentVariable("HOME", QDir::homePath());
    return AppContext(prog, home);
}
