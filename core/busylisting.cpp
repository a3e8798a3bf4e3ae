#include "core/busylisting.h"

#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLabel>
#include <QLayout>
#include <QLocale>
#include <algorithm>

#include "platform/forms.h"
#include "platform/services.h"

namespace {
constexpr qint64 kBusyAfterMs = 500;
constexpr qint64 kPaintEveryMs = 100;
constexpr unsigned kTicksPerLook = 16; // the clock is read every so many entries

// Drops the clicks, keys and other input that reach the program while it lives, except
// while a box that came up meanwhile waits for its answer.
class InputDrop : public QObject {
public:
    InputDrop() : m_modal(QApplication::activeModalWidget()) { qApp->installEventFilter(this); }
    ~InputDrop() override { qApp->removeEventFilter(this); }
    InputDrop(const InputDrop&) = delete;
    InputDrop& operator=(const InputDrop&) = delete;

    bool eventFilter(QObject*, QEvent* e) override
    {
        if (QApplication::activeModalWidget() != m_modal)
            return false;
        switch (e->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::InputMethod:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TabletPress:
        case QEvent::TabletRelease:
            return true;
        default:
            return false;
        }
    }

private:
    QPointer<QWidget> m_modal;
};

// Paints and other queued work, as a nested loop; the input given meanwhile is dropped. A
// program without windows (a bench) has no input to drop.
void runEventsDroppingInput()
{
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
        DoEvents();
        return;
    }
    const InputDrop drop;
    DoEvents();
}
} // namespace

BusyListing::BusyListing(QWidget* list) : m_list(list), m_start(Clocks().monotonicMs()) {}

BusyListing::~BusyListing()
{
    delete m_figure.data();
    // What came in since the last look is dropped too, however short the listing was, before
    // input reaches the windows again.
    runEventsDroppingInput();
    if (m_busy)
        QGuiApplication::restoreOverrideCursor();
}

void BusyListing::tick()
{
    if (++m_ticks % kTicksPerLook != 0)
        return;
    look();
}

void BusyListing::idle() { look(); }

void BusyListing::look()
{
    const qint64 now = Clocks().monotonicMs();
    if (!m_busy) {
        if (now - m_start < kBusyAfterMs)
            return;
        m_busy = true;
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        m_lastPaint = now - kPaintEveryMs;
    }
    if (now - m_lastPaint < kPaintEveryMs)
        return;
    m_lastPaint = now;
    showFigure();
    // Paints and other queued work; clicks and keys given meanwhile are dropped (left
    // waiting, they would act when the listing is over), and no window is deleted meanwhile
    // (this is a nested loop).
    runEventsDroppingInput();
}

QString BusyListing::figure() const
{
    if (!m_busy || m_total <= 0)
        return {};
    const QLocale c(QLocale::English, QLocale::UnitedStates); // thousands grouped with ","
    return QStringLiteral("Reading song files: %1 of %2").arg(c.toString(m_done), c.toString(m_total));
}

void BusyListing::showFigure()
{
    const QString text = figure();
    if (text.isEmpty())
        return;
    // Where the list is, or will be when its window shows (a window may show only once its
    // list is filled); without a list, over the window in front.
    QWidget* over = m_list.data();
    if (!over)
        if (Form* front = Forms::foreground(); front && front->isVisible())
            over = front;
    if (!over)
        return;
    // Centred on the part of the list that lies inside its window; a window not shown yet
    // places its controls first, as it will when it shows.
    QWidget* window = over->window();
    if (!window->isVisible()) {
        QList<QWidget*> outer;
        for (QWidget* w = over->parentWidget(); w; w = w->isWindow() ? nullptr : w->parentWidget())
            outer.prepend(w);
        for (QWidget* w : outer)
            if (w->layout())
                w->layout()->activate();
    }
    QRect place(over->mapTo(window, QPoint(0, 0)), over->size());
    place &= window->rect();
    if (place.isEmpty())
        place = window->rect();
    const QPoint centre = window->mapToGlobal(place.center());
    // The figure is a control of the window it shows over, painted with it: the list's own
    // window, or while that does not show yet, the one of ours in front there. A window of its
    // own lying wholly over another window is left a black bar by an X server; one is made only
    // over what is not ours (the desktop).
    QWidget* host = window;
    if (!host->isVisible()) {
        host = QApplication::topLevelAt(centre);
        if (host == m_figure.data()) // the figure's own window, over the desktop
            host = nullptr;
        if (host && (!host->isVisible() || host->windowType() == Qt::ToolTip))
            host = nullptr;
    }
    const bool ownWindow = host == nullptr;
    if (m_figure && (m_figure->isWindow() != ownWindow || (!ownWindow && m_figure->parentWidget() != host))) {
        delete m_figure.data();
        m_figure = nullptr;
    }
    if (!m_figure) {
        // In colours of its own that every skin leaves readable.
        m_figure = ownWindow ? new QLabel(over, Qt::ToolTip | Qt::FramelessWindowHint) : new QLabel(host);
        m_figure->setObjectName(QStringLiteral("listingFigure"));
        m_figure->setStyleSheet(QStringLiteral("QLabel#listingFigure { color: #ffffff; background-color: #202020;"
                                               " border: 1px solid #c0c0c0; padding: 8px 14px; }"));
        QFont font = m_figure->font();
        font.setBold(true);
        font.setPointSizeF(std::max(10.0, font.pointSizeF()));
        m_figure->setFont(font);
        m_figure->setAlignment(Qt::AlignCenter);
    }
    m_figure->setText(text);
    m_figure->adjustSize();
    const QPoint at = ownWindow ? centre : host->mapFromGlobal(centre);
    m_figure->move(at - QPoint(m_figure->width() / 2, m_figure->height() / 2));
    m_figure->show();
    m_figure->raise();
}
