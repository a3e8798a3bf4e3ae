#include "fixture.h"
#include "pixels.h"

#include "core/busylisting.h"

#include <QCursor>
#include <QDialog>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QSet>
#include <QImage>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace {

class BusyListingTest : public AppFixture {
protected:
    static void ticks(BusyListing& b, int n = 64)
    {
        for (int i = 0; i < n; ++i)
            b.tick();
    }
    // A click on the button and a key typed into the line, as the window system gives them.
    static void click(QPushButton& button)
    {
        const QPointF at = QRectF(button.rect()).center();
        for (const QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease})
            QCoreApplication::postEvent(&button, new QMouseEvent(type, at, button.mapToGlobal(at), Qt::LeftButton,
                                                                 type == QEvent::MouseButtonPress ? Qt::LeftButton
                                                                                                  : Qt::NoButton,
                                                                 Qt::NoModifier));
    }
    static void type(QLineEdit& line)
    {
        for (const QEvent::Type t : {QEvent::KeyPress, QEvent::KeyRelease})
            QCoreApplication::postEvent(&line, new QKeyEvent(t, Qt::Key_X, Qt::NoModifier, QStringLiteral("x")));
    }
    static bool waitCursor()
    {
        return QGuiApplication::overrideCursor() && QGuiApplication::overrideCursor()->shape() == Qt::WaitCursor;
    }
    // A window with a button that counts its clicks and a line that takes keys.
    struct InputWindow {
        QWidget window;
        QPushButton* button = new QPushButton(QStringLiteral("Convert"), &window);
        QLineEdit* line = new QLineEdit(&window);
        int clicks = 0;
        InputWindow()
        {
            window.resize(300, 200);
            button->setGeometry(10, 10, 100, 30);
            line->setGeometry(10, 60, 200, 30);
            window.show();
            QObject::connect(button, &QPushButton::clicked, [this] { ++clicks; });
        }
        // A click and a key, given after the listing: they act.
        void actsAgain()
        {
            click(*button);
            type(*line);
            QCoreApplication::processEvents();
            EXPECT_EQ(clicks, 1);
            EXPECT_EQ(line->text(), QStringLiteral("x"));
        }
    };
};

// A quick listing leaves the cursor and the event queue alone; one past half a second shows
// the wait cursor, lets queued work (paints) run, and puts the cursor back at its end.
TEST_F(BusyListingTest, WaitCursorAndPaintsOnlyOnceTheListingRunsLong)
{
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&] { ran = true; }, Qt::QueuedConnection);
    {
        BusyListing busy;
        ticks(busy);
        clock.advance(499);
        ticks(busy);
        EXPECT_FALSE(busy.busy());
        EXPECT_FALSE(waitCursor());
        EXPECT_FALSE(ran);
        clock.advance(1);
        ticks(busy);
        EXPECT_TRUE(busy.busy());
        EXPECT_TRUE(waitCursor());
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// Once busy, how far the reading is shows over the list, and goes with the listing's end. It
// stands over the list (not its window's middle), in light text on dark whatever colours the
// skin gave the window.
TEST_F(BusyListingTest, TheFigureShowsOverTheListOnceTheListingRunsLong)
{
    QWidget window;
    window.setGeometry(100, 100, 900, 400);
    QPalette skin = window.palette();
    skin.setColor(QPalette::Window, QColor(0, 0, 128));
    skin.setColor(QPalette::WindowText, Qt::black);
    window.setPalette(skin);
    auto* list = new QWidget(&window);
    list->setGeometry(500, 50, 380, 300);
    window.show();
    const auto figure = [&] { return window.findChild<QLabel*>(QStringLiteral("listingFigure")); };
    {
        BusyListing busy(list);
        busy.setProgress(5, 10);
        busy.idle();
        EXPECT_TRUE(busy.figure().isEmpty());
        EXPECT_EQ(figure(), nullptr);
        clock.advance(500);
        busy.idle();
        ASSERT_NE(figure(), nullptr);
        EXPECT_TRUE(figure()->isVisible());
        EXPECT_EQ(figure()->text(), QStringLiteral("Reading song files: 5 of 10"));
        const QPoint listCentre = QRect(list->mapToGlobal(QPoint(0, 0)), list->size()).center();
        EXPECT_LE((QRect(figure()->mapToGlobal(QPoint(0, 0)), figure()->size()).center() - listCentre).manhattanLength(), 2);
        EXPECT_FALSE(figure()->isWindow()) << "painted with the window it stands over";
        const QImage shown = figure()->grab().toImage();
        const QSet<QRgb> colours = ColoursOf(shown);
        EXPECT_TRUE(colours.contains(0xffffff)) << "light text";
        EXPECT_TRUE(colours.contains(0x202020)) << "on dark";
        EXPECT_FALSE(colours.contains(0x000080)) << "not the window's colours";
        busy.setProgress(1234, 50000);
        clock.advance(99);
        busy.idle(); // painted a moment ago
        EXPECT_EQ(figure()->text(), QStringLiteral("Reading song files: 5 of 10"));
        clock.advance(1);
        busy.idle();
        EXPECT_EQ(figure()->text(), QStringLiteral("Reading song files: 1,234 of 50,000"));
    }
    EXPECT_EQ(figure(), nullptr);
}

// A list whose window shows only once it is filled: its figure stands where the list will be,
// as a control of the window of ours in front there, or over the desktop as a window of its own.
TEST_F(BusyListingTest, TheFigureOfAWindowNotShownYetStandsOverWhatShowsThere)
{
    QWidget below;
    below.setGeometry(100, 100, 600, 400);
    below.show();
    for (const QPoint at : {QPoint(150, 150), QPoint(1000, 600)}) {
        SCOPED_TRACE(at.x());
        QWidget window;
        window.setGeometry(QRect(at, QSize(300, 200)));
        auto* list = new QWidget(&window);
        list->setGeometry(20, 20, 260, 160);
        const bool overOurs = below.geometry().contains(QRect(at, QSize(300, 200)).center());
        {
            BusyListing busy(list);
            busy.setProgress(1, 2);
            clock.advance(500);
            busy.idle();
            const auto* figure = overOurs ? below.findChild<QLabel*>(QStringLiteral("listingFigure"))
                                          : list->findChild<QLabel*>(QStringLiteral("listingFigure"));
            ASSERT_NE(figure, nullptr);
            EXPECT_TRUE(figure->isVisible());
            EXPECT_NE(figure->isWindow(), overOurs);
            const QPoint listCentre = QRect(list->mapToGlobal(QPoint(0, 0)), list->size()).center();
            EXPECT_LE((QRect(figure->mapToGlobal(QPoint(0, 0)), figure->size()).center() - listCentre).manhattanLength(), 2);
        }
        EXPECT_EQ(below.findChild<QLabel*>(QStringLiteral("listingFigure")), nullptr);
    }
}

// Clicks and keys given while the wait cursor shows are dropped, those the listing's last look
// did not reach too: nothing acts when the listing is over. A box that comes up meanwhile gets
// its answer, and once the listing is over input reaches the windows again.
TEST_F(BusyListingTest, InputGivenDuringTheListingNeverActsAfterItEnds)
{
    InputWindow in;
    QPushButton* button = in.button;
    QLineEdit* line = in.line;
    QWidget& window = in.window;
    bool answered = false;
    {
        BusyListing busy(&window);
        clock.advance(500);
        busy.idle();
        ASSERT_TRUE(busy.busy());
        click(*button);
        type(*line);
        // A question asked by other work meanwhile is answered with a click.
        QMetaObject::invokeMethod(
            qApp,
            [&] {
                QDialog box;
                auto* yes = new QPushButton(QStringLiteral("Yes"), &box);
                yes->setGeometry(0, 0, 80, 30);
                QObject::connect(yes, &QPushButton::clicked, &box, &QDialog::accept);
                QTimer::singleShot(0, yes, [yes] { click(*yes); });
                QTimer::singleShot(20000, &box, &QDialog::reject); // a guard only: the click never came
                answered = box.exec() == QDialog::Accepted;
            },
            Qt::QueuedConnection);
        clock.advance(100);
        busy.idle();
        EXPECT_TRUE(answered);
        click(*button); // after the last look
        type(*line);
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(in.clicks, 0);
    EXPECT_TRUE(line->text().isEmpty());
    in.actsAgain();
}

// However short the listing, a click and a key given during it never act after it; input
// given after it acts.
TEST_F(BusyListingTest, InputGivenDuringAShortListingIsDroppedToo)
{
    InputWindow in;
    QPushButton* button = in.button;
    QLineEdit* line = in.line;
    QWidget& window = in.window;
    QCoreApplication::processEvents();
    {
        BusyListing busy(&window);
        ticks(busy);
        click(*button);
        type(*line);
        clock.advance(210);
        ticks(busy);
        EXPECT_FALSE(busy.busy());
        EXPECT_FALSE(waitCursor());
    }
    QCoreApplication::processEvents();
    EXPECT_EQ(in.clicks, 0);
    EXPECT_TRUE(line->text().isEmpty());
    in.actsAgain();
}

// Run from a handler, as listings are: a window unloaded meanwhile (deleted later) is still
// there until the handler has returned.
TEST_F(BusyListingTest, NothingIsDeletedUnderTheListingsHandler)
{
    QEventLoop loop;
    auto* window = new QObject;
    QPointer<QObject> watched(window);
    bool aliveDuringListing = false;
    QTimer::singleShot(0, [&] {
        BusyListing busy;
        window->deleteLater();
        clock.advance(1000);
        ticks(busy, 256);
        aliveDuringListing = !watched.isNull() && busy.busy();
        loop.quit();
    });
    loop.exec();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(aliveDuringListing);
    EXPECT_TRUE(watched.isNull());
}

} // namespace
