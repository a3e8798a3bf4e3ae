/*
 * Keeps one instance of each window class in a registry keyed by its type, with the load order,
 * the front order and per-type persistent values beside it. Unloading runs the window's unload
 * handler and then retires the window: it is hidden, dropped from the registry and queued. A
 * Sweeper, deleted through deleteLater, deletes the queued windows only while no NestedLoopScope
 * is open, and the last scope to close schedules the next sweep. A modal Show runs its own event
 * loop inside such a scope, which it leaves when the window hides or is destroyed. Kinds map an
 * enum value to a registered class, so callers need not name the class.
 */
#include "platform/forms.h"
#include "platform/focusmark.h"
#include "platform/placement.h"
#include "platform/stacking.h"

#include <QApplication>
#include <algorithm>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

namespace {
// Each new Form takes the next value, so ids start at 1 and 0 stays free.
int32_t g_nextId = 1;
// Counts the NestedLoopScope objects alive now; while it is above 0, no retired window is deleted.
int g_loopDepth = 0;

// Unloaded windows waiting for the moment no nested loop runs.
std::vector<QPointer<Form>>& retired()
{
    // Allocated and never destroyed, so calls made while static objects are torn down still find
    // it.
    static auto& v = *new std::vector<QPointer<Form>>;
    return v;
}

// Deletes the unloaded windows when its own deferred delete is delivered, unless a nested
// loop runs then (Qt delivers deferred deletes inside nested loops too): the last nested loop
// to end schedules the next sweep. Being a deferred delete, it also goes with the deferred
// deletes a test sends at its end.
class Sweeper : public QObject {
public:
    ~Sweeper() override;
};
// The one pending sweeper, or nullptr; scheduleSweep makes at most one at a time.
Sweeper* g_sweeper = nullptr;

Sweeper::~Sweeper()
{
    // Cleared first, so a scheduleSweep during the deletes below can queue a new sweeper.
    g_sweeper = nullptr;
    // A nested loop is running, so the windows stay queued; the last NestedLoopScope to close
    // calls scheduleSweep again.
    if (g_loopDepth > 0)
        return;
    // Moved out before deleting, so anything retired while these windows are deleted goes to a
    // fresh list and waits for the next sweep.
    const std::vector<QPointer<Form>> doomed = std::move(retired());
    // A moved-from vector is valid but unspecified; clear makes it surely empty.
    retired().clear();
    // A QPointer is null for a window already deleted elsewhere, and deleting nullptr does
    // nothing.
    for (const QPointer<Form>& f : doomed)
        delete f.data();
}

// Windows in the order they came to the front, most recent last.
std::vector<QPointer<Form>>& frontOrder()
{
    static auto& v = *new std::vector<QPointer<Form>>;
    return v;
}
} // namespace

// Every window is top-level and named by its form name. Closing never deletes it, because deletion
// belongs to the sweep. ShowFocusMarks acts only on its first call.
Form::Form(const QString& formName, QWidget* parent)
    : QWidget(parent, Qt::Window), m_formName(formName), m_id(g_nextId++)
{
    setObjectName(formName);
    setAttribute(Qt::WA_DeleteOnClose, false);
    ShowFocusMarks();
}

Form::~Form()
{
    // A window destroyed while shown modal quits Show's loop, so that call returns; Show's
    // QPointer then finds it gone and skips its cleanup.
    if (m_modalLoop)
        m_modalLoop->quit();
}

void Form::makeDialog()
{
    // Only the stays-on-top bit of the current flags survives; every other flag, minimize and
    // maximize hints included, is replaced.
    setWindowFlags((windowFlags() & Qt::WindowStaysOnTopHint) | Qt::Dialog | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
}

void Form::tellWindowManager()
{
    // A fixed-size window cannot grow, so it drops the maximize hint.
    if (minimumSize() == maximumSize() && windowFlags().testFlag(Qt::WindowMaximizeButtonHint))
        setWindowFlag(Qt::WindowMaximizeButtonHint, false);
    if (windowType() != Qt::Dialog)
        return;
    // Nothing is done when DialogOwner gives no owner, or the owner has no native window yet.
    QWidget* owner = DialogOwner(this, Forms::foreground());
    if (!owner || !owner->windowHandle())
        return;
    winId(); // creates the window so that it can be made transient
    if (QWindow* window = windowHandle())
        window->setTransientParent(owner->windowHandle());
}

void Form::setVisible(bool visible)
{
    // Runs only on the hidden-to-shown step, so repeated show calls leave the flags alone.
    if (visible && !isVisible())
        tellWindowManager();
    QWidget::setVisible(visible);
}

void Form::Show(bool modal)
{
    // The flags are settled before anything below makes the window transient.
    if (!isVisible())
        tellWindowManager();
    Forms::noteFront(this);
    if (!modal) {
        show();
        raise();
        activateWindow();
        return;
    }
    // Set before show, so the window is modal from its first appearance.
    setWindowModality(Qt::ApplicationModal);
    // Decided only when the window is not yet shown; madeOnTop records whether StandAboveOwner
    // added stays-on-top, which is undone below.
    const bool madeOnTop = !isVisible() && StandAboveOwner(*this, Forms::foreground());
    show();
    raise();
    activateWindow();
    QEventLoop loop;
    // Lets the destructor quit this loop.
    m_modalLoop = &loop;
    // Becomes null if the window is deleted during the loop, after which no member may be touched.
    QPointer<Form> self(this);
    // Leaves when the window is hidden (Hide or unload) or destroyed.
    struct Watcher : QObject {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* e) override
        {
            // A Hide event quits the loop; destruction quits it through the destructor. The filter
            // never consumes the event.
            if (e->type() == QEvent::Hide)
                loop->quit();
            return false;
        }
    } watcher;
    watcher.loop = &loop;
    installEventFilter(&watcher);
    // If the window was hidden again during show, no exec runs, since nothing would quit the loop.
    if (isVisible()) {
        // Counts as a nested loop, so a window unloaded meanwhile, this one included, is deleted
        // only after exec returns.
        NestedLoopScope nested;
        loop.exec();
    }
    if (self) {
        removeEventFilter(&watcher);
        m_modalLoop = nullptr;
        setWindowModality(Qt::NonModal);
        // The window stood above the one it was opened from for this showing only.
        if (QWindow* window = windowHandle())
            window->setTransientParent(nullptr);
        // Only a window now hidden loses stays-on-top; one still shown keeps it.
        if (madeOnTop && !isVisible())
            setWindowFlag(Qt::WindowStaysOnTopHint, false);
    }
}

void Form::centreOnScreen()
{
    // Falls back to the primary screen; with no screen at all the window stays where it is.
    const QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    move(CentredPlacement(frameGeometry().size(), s->geometry(), s->availableGeometry()));
}

int Form::WindowState() const
{
    // Minimized is tested first, so a window both minimized and maximized reports Minimized.
    if (windowState() & Qt::WindowMinimized)
        return WinState::Minimized;
    if (windowState() & Qt::WindowMaximized)
        return WinState::Maximized;
    return WinState::Normal;
}

void Form::setWindowStateValue(int state)
{
    switch (state) {
    case WinState::Minimized: setWindowState(Qt::WindowMinimized); break;
    case WinState::Maximized: setWindowState(Qt::WindowMaximized); break;
    // Any other value, Normal included, clears the state.
    default: setWindowState(Qt::WindowNoState); break;
    }
}

void Form::changeEvent(QEvent* e)
{
    // ActivationChange comes on both gaining and losing activation; only gaining records the
    // window as in front.
    if (e->type() == QEvent::ActivationChange && isActiveWindow())
        Forms::noteFront(this);
    QWidget::changeEvent(e);
}

void Form::closeEvent(QCloseEvent* e)
{
    // The close box unloads the window through the registry, which runs the unload handler.
    e->ignore();
    if (!m_unloading)
        Forms::unload(this);
}

std::map<std::type_index, QPointer<Form>>& Forms::instances()
{
    static auto& m = *new std::map<std::type_index, QPointer<Form>>;
    return m;
}
std::vector<std::type_index>& Forms::order()
{
    static auto& v = *new std::vector<std::type_index>;
    return v;
}
std::map<std::type_index, std::shared_ptr<void>>& Forms::states()
{
    static auto& m = *new std::map<std::type_index, std::shared_ptr<void>>;
    return m;
}

void Forms::add(std::type_index t, Form* f)
{
    instances()[t] = f;
    order().push_back(t);
}

std::vector<Form*> Forms::loaded()
{
    std::vector<Form*> out;
    for (const auto& t : order()) {
        auto it = instances().find(t);
        // Skips deleted windows and those being unloaded, so a window whose unload handler is
        // running is no longer listed.
        if (it != instances().end() && it->second && !it->second->m_unloading)
            out.push_back(it->second.data());
    }
    return out;
}

Form* Forms::findByCaption(const QString& caption)
{
    // The first match in load order wins.
    for (Form* f : loaded())
        if (f->windowTitle().compare(caption, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Form* Forms::findByName(const QString& name)
{
    for (Form* f : loaded())
        if (f->formName().compare(name, Qt::CaseInsensitive) == 0)
            return f;
    return nullptr;
}

Form* Forms::byId(int32_t id)
{
    for (Form* f : loaded())
        if (f->windowId() == id)
            return f;
    return nullptr;
}

void Forms::noteFront(Form* f)
{
    auto& v = frontOrder();
    // Drops f and deleted windows before appending, so f appears once, at the end, and dead
    // entries do not pile up.
    std::erase_if(v, [f](const QPointer<Form>& p) { return !p || p == f; });
    v.push_back(f);
}

Form* Forms::foreground()
{
    // Visible, not unloading and still registered; the loaded() check rules out a window retired
    // but not yet deleted.
    auto isOurs = [](Form* f) {
        if (!f || f->m_unloading || !f->isVisible())
            return false;
        const auto all = loaded();
        return std::find(all.begin(), all.end(), f) != all.end();
    };
    // The active window may not be a Form; qobject_cast then gives nullptr, and the front order
    // decides.
    if (auto* active = qobject_cast<Form*>(QApplication::activeWindow()); isOurs(active))
        return active;
    const auto& v = frontOrder();
    for (auto it = v.rbegin(); it != v.rend(); ++it)
        if (isOurs(it->data()))
            return it->data();
    return nullptr;
}

void Forms::restore(Form* f)
{
    if (!f)
        return;
    // show alone leaves a minimised window minimised; showNormal restores it.
    if (f->windowState() & Qt::WindowMinimized)
        f->showNormal();
    else
        f->show();
    f->raise();
    f->activateWindow();
    noteFront(f);
}

bool Forms::unload(Form* f)
{
    // A null window, or one already unloading, counts as done, and its handler does not run again.
    if (!f || f->m_unloading)
        return true;
    int cancel = 0;
    // Set before the handler, so a close during it, loaded() and foreground() all treat the window
    // as going.
    f->m_unloading = true;
    f->Form_Unload(cancel);
    if (cancel) {
        f->m_unloading = false;
        return false;
    }
    retire(f);
    return true;
}

void Forms::retire(Form* f)
{
    // From here gone() is true for this window.
    f->m_unloaded = true;
    f->hide();
    // Searched by value, since the map is keyed by type.
    for (auto it = instances().begin(); it != instances().end(); ++it) {
        if (it->second == f) {
            const auto t = it->first;
            instances().erase(it);
            std::erase(order(), t);
            break;
        }
    }
    retired().push_back(f);
    scheduleSweep();
}

void Forms::scheduleSweep()
{
    // At most one sweeper; none while a nested loop runs, since the last scope's end calls this
    // again; none when nothing waits.
    if (g_sweeper || g_loopDepth > 0 || retired().empty())
        return;
    g_sweeper = new Sweeper;
    // The sweep happens in the destructor, which runs when the event loop delivers the deferred
    // delete.
    g_sweeper->deleteLater();
}

std::map<FormKind, Forms::KindEntry>& Forms::kinds()
{
    static auto& m = *new std::map<FormKind, KindEntry>;
    return m;
}

const Forms::KindEntry& Forms::kindEntry(FormKind k)
{
    const auto it = kinds().find(k);
    // Every kind is registered at start-up; a missing one is a fault of the program's wiring.
    Q_ASSERT_X(it != kinds().end(), "Forms", "window kind not registered");
    // Q_ASSERT acts only in debug builds; qFatal stops release builds too.
    if (it == kinds().end())
        qFatal("window kind %d not registered", static_cast<int>(k));
    return it->second;
}

Form& Forms::get(FormKind k)
{
    // load is registerKind's lambda calling get<T>, so it returns the same instance as get<T>().
    return *kindEntry(k).load();
}

Form* Forms::find(FormKind k)
{
    // kindEntry stops the program on an unregistered kind, so this only looks up registered ones.
    const auto it = instances().find(kindEntry(k).type);
    return it == instances().end() ? nullptr : it->second.data();
}

bool Forms::unload(FormKind k)
{
    Form* f = find(k);
    // A window that is not loaded counts as unloaded.
    return f ? unload(f) : true;
}

void Forms::reset()
{
    // Collected first, because retire erases from instances() while walking it.
    std::vector<Form*> all;
    for (const auto& [t, f] : instances())
        if (f)
            all.push_back(f.data());
    for (Form* f : all) {
        // Marked as unloading, so no handler runs and loaded() skips it; deletion still waits for
        // the sweep.
        f->m_unloading = true;
        retire(f);
    }
    instances().clear();
    order().clear();
    // Persistent values are dropped too, so the next persistent<S>() makes a fresh S.
    states().clear();
    frontOrder().clear();
}

NestedLoopScope::NestedLoopScope() { ++g_loopDepth; }

NestedLoopScope::~NestedLoopScope()
{
    // The last scope to close sweeps the windows retired while loops ran.
    if (--g_loopDepth == 0)
        Forms::scheduleSweep();
}

int NestedLoopScope::depth() { return g_loopDepth; }

void DoEvents(QEventLoop::ProcessEventsFlags flags)
{
    // processEvents may run handlers that unload windows; the scope keeps those windows until it
    // returns.
    NestedLoopScope nested;
    QCoreApplication::processEvents(flags);
}
