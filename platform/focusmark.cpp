#include "platform/focusmark.h"
#include "platform/controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QRadioButton>
#include <QRegion>
#include <algorithm>
#include <vector>

namespace {

constexpr int kOut = kFocusMarkGap + kFocusMarkWidth; // how far the ring reaches outside the control
constexpr int kCaptionGap = 12;

// The control that shows the focus of w: w itself when it is one of the kinds that wear the
// ring, the combo box of an editable combo box's text field; nullptr for anything else and for
// the lists of pop-ups (a combo box's drop-down list, a completer), which are marked by
// their own highlighted row.
QWidget* markedControl(QWidget* w)
{
    if (!w || w->isWindow() || w->window()->windowType() == Qt::Popup)
        return nullptr;
    if (auto* combo = qobject_cast<QComboBox*>(w->parentWidget()); combo && combo->lineEdit() == w)
        return combo;
    if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QAbstractItemView*>(w) || qobject_cast<QLineEdit*>(w) ||
        qobject_cast<QComboBox*>(w) || qobject_cast<QAbstractSlider*>(w) || qobject_cast<QAbstractSpinBox*>(w))
        return w;
    return nullptr;
}

// A box with a frame of its own (a list, a text or combo box, a spin box) wears the ring on its
// frame, so that nothing around it is covered; a button or a check box, whose face is all its
// own, wears it just outside.
bool ringOnFrame(const QWidget* control)
{
    return qobject_cast<const QAbstractScrollArea*>(control) || qobject_cast<const QLineEdit*>(control) ||
           qobject_cast<const QComboBox*>(control) || qobject_cast<const QAbstractSpinBox*>(control);
}

// The colour a control draws its caption or text with.
QColor textColour(const QWidget* control)
{
    QPalette::ColorRole role = QPalette::Text;
    if (qobject_cast<const QCheckBox*>(control) || qobject_cast<const QRadioButton*>(control))
        role = QPalette::WindowText;
    else if (qobject_cast<const QAbstractButton*>(control))
        role = QPalette::ButtonText;
    return control->palette().color(QPalette::Active, role);
}

// Of the control's own text colour, black and white, the colour to draw the ring with over
// the covered pixels: the text colour where nine in ten of them stand at least 4.5:1 against
// it, else the one of the three that stands out most against the tenth that stand out least.
QColor standingOut(const QColor& text, const std::vector<double>& covered)
{
    auto tenthWorst = [&](const QColor& c) {
        if (covered.empty())
            return 21.0;
        const double l = Luminance(c.rgb());
        std::vector<double> ratios;
        ratios.reserve(covered.size());
        for (double u : covered)
            ratios.push_back(ContrastRatio(l, u));
        const auto tenth = ratios.begin() + std::ptrdiff_t(ratios.size() / 10);
        std::nth_element(ratios.begin(), tenth, ratios.end());
        return *tenth;
    };
    if (tenthWorst(text) >= 4.5)
        return text;
    QColor best = text;
    double bestRatio = -1;
    for (const QColor& c : {text, QColor(Qt::black), QColor(Qt::white)})
        if (const double r = tenthWorst(c); r > bestRatio) {
            bestRatio = r;
            best = c;
        }
    return best;
}

// The captions that stand beside control on its row, each a label whose buddy it is, no farther
// than a layout's spacing: the control and they are ringed as one, so the ring runs round the
// caption, never over it.
std::vector<QLabel*> captionsBeside(QWidget* control)
{
    std::vector<QLabel*> captions;
    QWidget* window = control->window();
    const QRect at(control->mapTo(window, QPoint(0, 0)), control->size());
    for (QLabel* label : window->findChildren<QLabel*>()) {
        if (label->buddy() != control || !label->isVisibleTo(window))
            continue;
        const QRect l(label->mapTo(window, QPoint(0, 0)), label->size());
        const bool sameRow = std::abs(l.center().y() - at.center().y()) * 2 <= std::max(at.height(), l.height());
        const int gap = std::max(l.left() - at.right(), at.left() - l.right()) - 1;
        if (sameRow && gap <= kCaptionGap)
            captions.push_back(label);
    }
    return captions;
}

// The ring: a widget over the control's window, laid on the control's frame or just outside
// it, transparent for the pointer and see-through but for the ring itself. Being the window's
// own, it is cut only by the window's edge, not by the panel the control stands in. It follows
// the control as the control, its caption or a panel it stands in moves, changes size, shows
// or hides, and takes its colour afresh when the control or the window is dressed anew (a skin).
class FocusRing : public QWidget {
public:
    explicit FocusRing(QWidget* control) : QWidget(control->window()), m_control(control)
    {
        setObjectName(QStringLiteral("focusMark"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
        for (QWidget* w = control; w; w = w->parentWidget())
            w->installEventFilter(this);
        connect(control, &QObject::destroyed, this, &QWidget::hide);
        if (!ringOnFrame(control))
            for (QLabel* caption : captionsBeside(control)) {
                m_captions.emplace_back(caption);
                caption->installEventFilter(this);
            }
        follow();
    }
    QWidget* control() const { return m_control; }
    // Leaves its control: hidden now, deleted once the event loop runs.
    void retire()
    {
        m_control = nullptr;
        hide();
        deleteLater();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == parentWidget()) {
            if (e->type() == QEvent::PaletteChange)
                follow();
            return false;
        }
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::PaletteChange: follow(); break;
        default: break;
        }
        return false;
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), m_colour);
    }

private:
    // Lays the ring around the control and takes its colour from what it covers.
    void follow()
    {
        // Rendering what the ring covers may lay the window out, which moves the control.
        if (m_following)
            return;
        m_following = true;
        place();
        m_following = false;
    }
    void place()
    {
        hide();
        if (!m_control || !m_control->isVisibleTo(parentWidget()))
            return;
        QRect marked(m_control->mapTo(parentWidget(), QPoint(0, 0)), m_control->size());
        for (const QPointer<QLabel>& caption : m_captions)
            if (caption && caption->isVisibleTo(parentWidget()))
                marked |= QRect(caption->mapTo(parentWidget(), QPoint(0, 0)), caption->size());
        const int out = ringOnFrame(m_control) ? 0 : kOut;
        const QRect around = marked.adjusted(-out, -out, out, out);
        setGeometry(around);
        const QRect inside = rect().adjusted(kFocusMarkWidth, kFocusMarkWidth, -kFocusMarkWidth, -kFocusMarkWidth);
        const QRegion ring = QRegion(rect()) - QRegion(inside);
        setMask(ring);
        const QImage under = parentWidget()->grab(around).toImage();
        std::vector<double> covered;
        for (const QRect& r : ring)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (const QPoint at = (QPointF(x, y) * under.devicePixelRatio()).toPoint(); under.valid(at))
                        covered.push_back(Luminance(under.pixel(at)));
        m_colour = standingOut(textColour(m_control), covered);
        show();
        raise();
    }

    QPointer<QWidget> m_control;
    std::vector<QPointer<QLabel>> m_captions;
    QColor m_colour;
    bool m_following = false;
};

class FocusMarks;
FocusMarks* g_marks = nullptr;

// Moves the one ring of the program to the control that takes the focus.
class FocusMarks : public QObject {
public:
    FocusMarks() : QObject(qApp)
    {
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { markFocusOf(now); });
        markFocusOf(QApplication::focusWidget());
    }
    ~FocusMarks() override { g_marks = nullptr; }
    void markFocusOf(QWidget* focus)
    {
        QWidget* control = markedControl(focus);
        if (m_ring && m_ring->control() == control)
            return;
        // The focus moves while code walks a window's widgets (disabling them moves it): the
        // old ring is hidden now and deleted later, never under that walk.
        if (m_ring)
            m_ring->retire();
        if (control)
            m_ring = new FocusRing(control);
    }
    QWidget* ringOf(const QWidget* control) const
    {
        return m_ring && m_ring->control() == control && m_ring->isVisible() ? m_ring.data() : nullptr;
    }

private:
    QPointer<FocusRing> m_ring;
};

} // namespace

void ShowFocusMarks()
{
    if (!g_marks && qApp)
        g_marks = new FocusMarks;
}

QWidget* FocusMarkOf(const QWidget* control) { return g_marks ? g_marks->ringOf(control) : nullptr; }
