#pragma once
// Escape and Return of a window: the one place every window of the program and of the order
// program gets them. The window answers a key only when it reaches the window untaken: a drop-
// down list, menu or completer that is open holds the keyboard and closes itself on Escape (the
// window stays, with the choices made in it) or picks its item on Return, and a control that
// answers the key itself (a default button, a link) keeps it. So Escape closes the innermost
// thing that is open. Header only, so that the order program, which links nothing of this
// program, uses the same code.
#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>
#include <QPushButton>
#include <QWidget>
#include <functional>
#include <utility>

namespace WindowKeys {

// Watches the key presses that come up to its window.
class KeyRule : public QObject {
public:
    KeyRule(QWidget* window, std::function<void()> onReturn, std::function<void()> onEscape)
        : QObject(window), m_window(window), m_onReturn(std::move(onReturn)), m_onEscape(std::move(onEscape))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_window || event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        // Keys held with Shift, Ctrl or Alt are another key's.
        if (key->modifiers() & ~Qt::KeypadModifier)
            return false;
        const std::function<void()>* rule = nullptr;
        if (key->key() == Qt::Key_Escape)
            rule = &m_onEscape;
        else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)
            rule = &m_onReturn;
        if (!rule || !*rule)
            return false;
        key->accept();
        // A copy: the rule may close the window, and this watcher with it.
        const std::function<void()> run = *rule;
        run();
        return true;
    }

private:
    QWidget* m_window;
    std::function<void()> m_onReturn;
    std::function<void()> m_onEscape;
};

// The window runs onReturn on Return or Enter, and onEscape on Escape, when the key reaches it
// untaken (see above). An empty function leaves that key alone.
inline void install(QWidget* window, std::function<void()> onReturn, std::function<void()> onEscape)
{
    new KeyRule(window, std::move(onReturn), std::move(onEscape));
}

// The keys of a dialog: Return presses the focused push button, or ok when the focus is elsewhere
// (no Return rule when ok is nullptr, so that a focused link keeps the key); Escape presses
// cancel. A button that is disabled is not pressed.
inline void dialogKeys(QWidget* window, QAbstractButton* ok, QAbstractButton* cancel)
{
    std::function<void()> onReturn;
    if (ok)
        onReturn = [window, ok] {
            auto* focused = qobject_cast<QPushButton*>(window->focusWidget());
            QAbstractButton* pressed = focused && focused->isVisible() && focused->isEnabled() ? focused : ok;
            if (pressed->isEnabled())
                pressed->click();
        };
    std::function<void()> onEscape;
    if (cancel)
        onEscape = [cancel] {
            if (cancel->isEnabled())
                cancel->click();
        };
    install(window, std::move(onReturn), std::move(onEscape));
}

} // namespace WindowKeys
