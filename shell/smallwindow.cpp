/*
 * Helpers for the program's small dialogs: centre moves a window using CentredPlacement,
 * makeTopmost sets the stays-on-top flag while keeping a shown window shown, and saveCancel
 * creates two buttons parented to the dialog, which the dialog then lays out.
 */
#include "shell/smallwindow.h"

#include <QGuiApplication>
#include <QPushButton>
#include <QScreen>
#include <QWidget>

#include "platform/errors.h"
#include "platform/placement.h"

void SmallWindow::centre(QWidget* w)
{
    // A window not placed on any screen falls back to the primary screen; if there is none either,
    // the call throws InvalidCall and the window is not moved.
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        throw AppError(Err::InvalidCall, QStringLiteral("No screen"));
    // The frame size is used, so the title bar and borders count in the centring.
    w->move(CentredPlacement(w->frameGeometry().size(), screen->geometry(), screen->availableGeometry(),
                             Centring::Rounded));
}

void SmallWindow::makeTopmost(QWidget* w)
{
    const bool visible = w->isVisible();
    w->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    // Changing the flags hides a shown window; bring it back as it was.
    if (visible)
        w->show();
}

std::pair<QPushButton*, QPushButton*> SmallWindow::saveCancel(QWidget* w)
{
    auto* save = new QPushButton(QStringLiteral("Save"), w);
    save->setObjectName(QStringLiteral("Command1"));
    save->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"), w);
    cancel->setObjectName(QStringLiteral("Command2"));
    return {save, cancel};
}
