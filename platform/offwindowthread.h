#pragma once
// Runs slow drive work (a scan, a disc check, an eject: seconds while a drive is busy or a disc
// spins up) on a worker thread. The window thread meanwhile keeps painting and taking queued
// events, but no user input, so no click starts a second run of the handler that is waiting
// here. Off the window thread the work simply runs.
#include <QCoreApplication>
#include <QEventLoop>
#include <QMetaObject>
#include <QThread>
#include <optional>
#include <thread>

#include "platform/forms.h"

template <class F>
auto offWindowThread(F work) -> decltype(work())
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return work();
    std::optional<decltype(work())> result;
    NestedLoopScope nested; // no window is deleted while this loop runs
    QEventLoop loop;
    std::thread worker([&] {
        result.emplace(work());
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    worker.join();
    return std::move(*result);
}
