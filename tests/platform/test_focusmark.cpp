// The focus mark: a ring around the control that holds the focus, that goes with the focus and
// with its control, rings a control's caption beside it too, leaves pop-ups and plain widgets
// alone and takes a colour that stands out against what it covers.
#include <QApplication>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <gtest/gtest.h>

#include "platform/controls.h"
#include "platform/focusmark.h"
#include "platform/forms.h"

namespace {
class Window : public Form {
public:
    Window() : Form(QStringLiteral("FocusWindow")) { resize(320, 220); }
};

constexpr int kOut = kFocusMarkGap + kFocusMarkWidth;

// Where the ring of a button or check box (and its caption) lies in the window.
QRect ringAround(const QWidget* control, const QWidget* caption = nullptr)
{
    QRect r(control->mapTo(control->window(), QPoint(0, 0)), control->size());
    if (caption)
        r |= QRect(caption->mapTo(caption->window(), QPoint(0, 0)), caption->size());
    return r.adjusted(-kOut, -kOut, kOut, kOut);
}

// Where the ring of a framed box lies: on its frame.
QRect ringOn(const QWidget* box) { return QRect(box->mapTo(box->window(), QPoint(0, 0)), box->size()); }

void showActive(Form& w)
{
    w.show();
    QApplication::setActiveWindow(&w);
    QCoreApplication::processEvents();
}

// The rings shown in a window (one at most).
int ringsShown(const QWidget& w)
{
    int n = 0;
    for (const QWidget* r : w.findChildren<QWidget*>(QStringLiteral("focusMark")))
        n += r->isVisible();
    return n;
}
} // namespace

TEST(FocusMark, GoesWithTheFocusAndWithItsControl)
{
    Window w;
    auto* panel = new QWidget(&w);
    panel->setGeometry(10, 10, 200, 60);
    auto* button = new SSCommand(QStringLiteral("Play"), panel);
    button->setGeometry(0, 0, 80, 24); // at the panel's edge: the ring is the window's, so it shows whole
    auto* list = new ListView(&w);
    list->setGeometry(20, 90, 200, 80);
    auto* plain = new QWidget(&w);
    plain->setFocusPolicy(Qt::StrongFocus);
    plain->setGeometry(260, 20, 20, 20);
    showActive(w);

    button->setFocus();
    QWidget* ring = FocusMarkOf(button);
    ASSERT_TRUE(ring);
    EXPECT_EQ(ring->parentWidget(), &w);
    EXPECT_EQ(ring->geometry(), ringAround(button));
    EXPECT_TRUE(ring->testAttribute(Qt::WA_TransparentForMouseEvents));

    button->setGeometry(30, 5, 90, 26);
    EXPECT_EQ(FocusMarkOf(button)->geometry(), ringAround(button));
    panel->move(40, 30);
    EXPECT_EQ(FocusMarkOf(button)->geometry(), ringAround(button));

    list->setFocus();
    EXPECT_FALSE(FocusMarkOf(button));
    ASSERT_TRUE(FocusMarkOf(list));
    EXPECT_EQ(FocusMarkOf(list)->geometry(), ringOn(list));
    EXPECT_EQ(ringsShown(w), 1);

    // A widget that is none of the controls wears no ring.
    plain->setFocus();
    EXPECT_FALSE(FocusMarkOf(list));
    EXPECT_EQ(ringsShown(w), 0);

    // Disabling the focused control moves the focus, often while code walks the window's
    // widgets: the ring it wore is hidden at once and outlives that walk, and stays hidden.
    list->setFocus();
    QPointer<QWidget> old = FocusMarkOf(list);
    ASSERT_TRUE(old);
    list->setEnabled(false);
    ASSERT_TRUE(old);
    EXPECT_FALSE(old->isVisible());
    list->move(list->pos() + QPoint(1, 1));
    EXPECT_FALSE(old->isVisible());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(old);
    list->setEnabled(true);

    // A control that goes while it holds the focus leaves no ring behind.
    list->setFocus();
    delete list;
    QCoreApplication::processEvents();
    QWidget* now = QApplication::focusWidget();
    EXPECT_EQ(ringsShown(w), now && FocusMarkOf(now) ? 1 : 0);
}

TEST(FocusMark, RingsACaptionBesideItsControlButLeavesPopUpsAlone)
{
    Window w;
    auto* box = new CheckBox(&w);
    box->setGeometry(10, 10, 17, 17);
    auto* caption = new Label(QStringLiteral("Shuffle Play"), &w);
    caption->setGeometry(28, 12, 80, 14);
    caption->setBuddy(box);
    auto* farBox = new CheckBox(&w);
    farBox->setGeometry(10, 50, 17, 17);
    auto* heading = new Label(QStringLiteral("Above, not beside"), &w);
    heading->setGeometry(10, 32, 120, 14);
    heading->setBuddy(farBox);
    auto* combo = new ComboBox(&w);
    combo->setEditable(true);
    combo->addItems({QStringLiteral("1X"), QStringLiteral("2X")});
    combo->setGeometry(10, 90, 120, 24);
    showActive(w);

    box->setFocus();
    ASSERT_TRUE(FocusMarkOf(box));
    EXPECT_EQ(FocusMarkOf(box)->geometry(), ringAround(box, caption));
    farBox->setFocus();
    ASSERT_TRUE(FocusMarkOf(farBox));
    EXPECT_EQ(FocusMarkOf(farBox)->geometry(), ringAround(farBox));

    // An editable combo box's text field takes the focus; the ring is the combo box's.
    combo->lineEdit()->setFocus();
    ASSERT_TRUE(FocusMarkOf(combo));
    EXPECT_EQ(FocusMarkOf(combo)->geometry(), ringOn(combo));

    // Its drop-down list shows its choice by its highlighted row.
    combo->showPopup();
    QCoreApplication::processEvents();
    ASSERT_EQ(QApplication::focusWidget(), combo->view());
    EXPECT_FALSE(FocusMarkOf(combo->view()));
    EXPECT_EQ(ringsShown(w), 0);
    combo->hidePopup();
}

// The ring wears the control's text colour where that stands out against what it covers, and
// black or white where it would not.
TEST(FocusMark, TakesAColourThatStandsOut)
{
    Window w;
    setBackColor(&w, QColor(20, 24, 48));
    auto* light = new SSCommand(QStringLiteral("Light"), &w);
    light->setGeometry(20, 20, 90, 26);
    setForeColor(light, QColor(210, 225, 255));
    auto* dark = new SSCommand(QStringLiteral("Dark"), &w);
    dark->setGeometry(20, 70, 90, 26);
    setForeColor(dark, QColor(40, 30, 30));
    showActive(w);

    const struct {
        SSCommand* button;
        QColor ring;
    } cases[] = {{light, QColor(210, 225, 255)}, {dark, QColor(Qt::white)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.button->text().toStdString());
        c.button->setFocus();
        ASSERT_TRUE(FocusMarkOf(c.button));
        const QImage shot = w.grab().toImage();
        const QRect ring = ringAround(c.button);
        for (const QPoint at : {QPoint(ring.center().x(), ring.top()), QPoint(ring.center().x(), ring.top() + 1),
                                QPoint(ring.left(), ring.center().y()), QPoint(ring.right() - 1, ring.center().y()),
                                QPoint(ring.center().x(), ring.bottom())})
            EXPECT_EQ(shot.pixelColor(at).rgb(), c.ring.rgb()) << at.x() << "," << at.y();
        // Inside the ring, between it and the control, the window shows as it was.
        EXPECT_EQ(shot.pixelColor(ring.left() + kFocusMarkWidth, ring.center().y()).rgb(), QColor(20, 24, 48).rgb());
    }
    // Dressed anew on a light ground, the window's focused control wears its own dark text colour.
    setBackColor(&w, QColor(250, 240, 220));
    const QRect ring = ringAround(dark);
    EXPECT_EQ(w.grab().toImage().pixelColor(ring.center().x(), ring.top()).rgb(), QColor(40, 30, 30).rgb());
}
