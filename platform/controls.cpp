/*
 * Widget helpers for a form laid out in twips, with its own list view. Colours pass between a
 * packed number and QColor. Geometry set with placeTwips is kept in the "_twips" property, so it
 * reads back exactly while the widget stays put. Label and PictureBox report mouse presses, moves
 * and clicks as signals. ListView is a QTreeView over a flat ListModel: the model owns every
 * ListItem through unique_ptr, and each item keeps its list (m_list) and row (m_row), which
 * insert, take and renumber keep in step. The model sorts stably, merges changes into one sort per
 * event-loop pass, and CaptionAligner keeps labels lined up over the view's columns.
 */
#include "platform/controls.h"
#include "platform/pathbytes.h"

#include <QApplication>
#include <QAbstractTableModel>
#include <QHeaderView>
#include <QSet>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStyleOptionButton>
#include <QVariant>
#include <optional>

// The low byte is red, the next green and the third blue, so 65535 gives red 255, green 255 and
// blue 0; bits above 24 are dropped.
QColor colorFromNumber(long n)
{
    return QColor(static_cast<int>(n & 0xFF), static_cast<int>((n >> 8) & 0xFF), static_cast<int>((n >> 16) & 0xFF));
}

// The inverse of colorFromNumber: red 255 with green 128 packs to 255 + 32768 = 33023.
long numberFromColor(const QColor& c) { return c.red() + 256L * c.green() + 65536L * c.blue(); }

// Each channel is first brought from the sRGB curve to linear light, then weighted; the result
// runs from 0 (black) to 1 (white).
double Luminance(QRgb c)
{
    auto lin = [](int v) {
        const double s = v / 255.0;
        return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * lin(qRed(c)) + 0.7152 * lin(qGreen(c)) + 0.0722 * lin(qBlue(c));
}

// The order of the arguments does not matter: white (1.0) against black (0.0) gives 1.05 / 0.05 =
// 21, and equal luminances give 1.
double ContrastRatio(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// A null object reads as an empty tag, not a crash; setTag, by contrast, needs a live object.
QString Tag(const QObject* o) { return o ? o->property("Tag").toString() : QString(); }
void setTag(QObject* o, const QString& tag) { o->setProperty("Tag", tag); }

namespace {
// Fifteen twips make one pixel, and the division truncates: a left of 100 twips lands on pixel 6.
QRect pxFromTwips(const QRect& t) { return QRect(t.x() / 15, t.y() / 15, t.width() / 15, t.height() / 15); }
// The design geometry in twips while the widget still stands where placeTwips put it.
std::optional<QRect> keptTwips(const QWidget* w)
{
    const QVariant v = w->property("_twips");
    if (!v.isValid())
        return std::nullopt;
    const QRect t = v.toRect();
    // Once the widget has been moved or resized by other means, the stored twips no longer
    // describe it and are ignored.
    if (pxFromTwips(t) != w->geometry())
        return std::nullopt;
    return t;
}
} // namespace

// The exact twips are stored next to the pixel geometry, because the pixel values alone cannot
// give them back: left 100 becomes pixel 6, which reads back as only 90.
void placeTwips(QWidget* w, int left, int top, int width, int height)
{
    const QRect t(left, top, width, height);
    w->setProperty("_twips", t);
    w->setGeometry(pxFromTwips(t));
}
int leftTwips(const QWidget* w)
{
    const auto t = keptTwips(w);
    // Without valid stored twips the value is rebuilt from pixels, which is a multiple of 15.
    return t ? t->x() : w->x() * 15;
}
int topTwips(const QWidget* w)
{
    const auto t = keptTwips(w);
    return t ? t->y() : w->y() * 15;
}
int widthTwips(const QWidget* w)
{
    const auto t = keptTwips(w);
    return t ? t->width() : w->width() * 15;
}
int heightTwips(const QWidget* w)
{
    const auto t = keptTwips(w);
    return t ? t->height() : w->height() * 15;
}

// Window, Base and Button are all set, so plain widgets, entry fields and buttons take the colour.
// Without autoFillBackground the Window colour would not be painted.
void setBackColor(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    p.setColor(QPalette::Window, c);
    p.setColor(QPalette::Base, c);
    p.setColor(QPalette::Button, c);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}

namespace {
// Sets the text colour roles; a disabled control shows the colour faded into its ground, so
// it looks disabled.
void setTextRoles(QPalette& p, const QColor& c, std::initializer_list<QPalette::ColorRole> roles)
{
    // The faded copy goes into the Disabled group only; Active and Inactive get the colour
    // unchanged.
    QColor faded = c;
    faded.setAlphaF(0.4);
    for (auto role : roles) {
        p.setColor(role, c);
        p.setColor(QPalette::Disabled, role, faded);
    }
}
} // namespace

void setForeColor(QWidget* w, const QColor& c)
{
    QPalette p = w->palette();
    setTextRoles(p, c, {QPalette::WindowText, QPalette::Text, QPalette::ButtonText});
    w->setPalette(p);
}

// Only the caption's WindowText takes the colour. Base and Text are then put back from the
// application palette in every group, whatever the button's palette held before.
void setCaptionColor(QAbstractButton* b, const QColor& c)
{
    QPalette p = b->palette();
    setTextRoles(p, c, {QPalette::WindowText});
    const QPalette program = QApplication::palette();
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        for (auto role : {QPalette::Base, QPalette::Text})
            p.setColor(group, role, program.color(group, role));
    b->setPalette(p);
}

// ---- Label ----
Label::Label(const QString& text, QWidget* parent) : QLabel(text, parent) { setMouseTracking(true); }
void Label::setFontBold(bool b)
{
    QFont f = font();
    f.setBold(b);
    setFont(f);
}
void Label::mousePressEvent(QMouseEvent* e)
{
    // The press is reported before QLabel handles it.
    emit mouseDown(e->button(), e->position().toPoint());
    QLabel::mousePressEvent(e);
}
void Label::mouseReleaseEvent(QMouseEvent* e)
{
    // A left release inside the label counts as a click.
    if (rect().contains(e->position().toPoint()) && e->button() == Qt::LeftButton)
        emit clicked();
    QLabel::mouseReleaseEvent(e);
}
void Label::mouseMoveEvent(QMouseEvent* e)
{
    emit mouseMoved(e->position().toPoint());
    QLabel::mouseMoveEvent(e);
}

// ---- PictureBox ----
PictureBox::PictureBox(QWidget* parent) : QLabel(parent)
{
    // Without mouse tracking, mouseMoved would come only while a button is held.
    setMouseTracking(true);
    setAlignment(Qt::AlignCenter);
}
void PictureBox::setPicture(const QPixmap& p)
{
    m_picture = p;
    refresh();
}
void PictureBox::setBorderStyle(int style)
{
    m_border = style;
    // A frame shrinks the contents rect, which is why refresh follows.
    setFrameStyle(style ? (QFrame::Panel | QFrame::Sunken) : QFrame::NoFrame);
    refresh();
}
// The picture is stretched to the contents rect without keeping its aspect ratio, so it is scaled
// again whenever that rect changes.
void PictureBox::refresh()
{
    if (m_picture.isNull()) {
        setPixmap(QPixmap());
        return;
    }
    setPixmap(m_picture.scaled(contentsRect().size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
void PictureBox::resizeEvent(QResizeEvent* e)
{
    // The base class handles the resize first, so contentsRect has its new size when refresh reads
    // it.
    QLabel::resizeEvent(e);
    refresh();
}
void PictureBox::mousePressEvent(QMouseEvent* e)
{
    // Marks that the press began on this box; a release counts as a click only after such a press.
    m_pressed = true;
    emit mouseDown(e->button(), e->position().toPoint());
}
void PictureBox::mouseReleaseEvent(QMouseEvent* e)
{
    // mouseUp fires on every release; clicked needs the press here, the left button and a release
    // still inside the box.
    emit mouseUp(e->button(), e->position().toPoint());
    if (m_pressed && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        m_pressed = false;
        emit clicked();
    }
    // Cleared on every release, so a later release without a press of its own is not a click.
    m_pressed = false;
}
void PictureBox::mouseMoveEvent(QMouseEvent* e) { emit mouseMoved(e->position().toPoint()); }

// ---- ListView ----

// The flat model behind a ListView: the rows in one vector, in the list's order.
class ListModel : public QAbstractTableModel {
public:
    explicit ListModel(ListView* view) : QAbstractTableModel(view), m_view(view) {}
    ~ListModel() override { forgetRows(); }

    // The list is flat: only the invisible root has rows, and no row has children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_columns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        const ListItem* item = itemAt(index);
        if (!item)
            return {};
        // A file name that is not UTF-8 is shown as well as it can be; the row keeps its bytes.
        if (role == Qt::DisplayRole && HasKeptBytes(item->text(index.column())))
            return ShownPathName(item->text(index.column()));
        return item->data(index.column(), role);
    }
    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        ListItem* item = itemAt(index);
        if (!item)
            return false;
        item->setData(index.column(), role, value);
        return true;
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        // The view asks for every row's flags when it lays the rows out: while all rows have
        // the usual flags, the rows themselves are not visited.
        if (m_unusualFlags == 0)
            return index.isValid() && index.model() == this && index.row() < int(rows.size())
                       ? ListItem::kDefaultFlags | Qt::ItemNeverHasChildren
                       : Qt::NoItemFlags;
        const ListItem* item = itemAt(index);
        return item ? item->flags() | Qt::ItemNeverHasChildren : Qt::NoItemFlags;
    }
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        if (orientation != Qt::Horizontal || section < 0 || section >= m_columns)
            return {};
        if (role == Qt::DisplayRole)
            return section < m_view->m_header.columnCount() ? m_view->m_header.text(section)
                                                            : QString::number(section + 1);
        return {};
    }
    void sort(int column, Qt::SortOrder order) override;

    ListItem* itemAt(const QModelIndex& index) const
    {
        // An index from another model, or one whose row is out of range, gives null rather than a
        // wrong row.
        if (!index.isValid() || index.model() != this || index.row() >= int(rows.size()))
            return nullptr;
        return rows[size_t(index.row())].get();
    }
    void setColumns(int columns)
    {
        // A negative count is taken as zero.
        columns = std::max(0, columns);
        // Adding or removing columns forgets how the rows stood sorted, so the next sort is done
        // in full.
        m_sorted.column = -1;
        if (columns > m_columns) {
            beginInsertColumns({}, m_columns, columns - 1);
            m_columns = columns;
            endInsertColumns();
        } else if (columns < m_columns) {
            beginRemoveColumns({}, columns, m_columns - 1);
            m_columns = columns;
            endRemoveColumns();
        }
    }
    void insert(int at, const QList<ListItem*>& items)
    {
        std::vector<std::unique_ptr<ListItem>> adding;
        adding.reserve(size_t(items.size()));
        // A row already in a list (or twice in items) is added once.
        for (ListItem* item : items)
            if (item && !item->m_list) {
                item->m_list = m_view;
                m_unusualFlags += item->m_flags != ListItem::kDefaultFlags;
                // From here the model's unique_ptr owns the item.
                adding.emplace_back(item);
            }
        if (adding.empty())
            return;
        // A place out of range is clamped, so -5 inserts at the top and a place past the end
        // appends.
        at = std::clamp(at, 0, int(rows.size()));
        beginInsertRows({}, at, at + int(adding.size()) - 1);
        rows.insert(rows.begin() + at, std::make_move_iterator(adding.begin()), std::make_move_iterator(adding.end()));
        m_sorted.column = -1;
        // Every row from the insertion point on moves down, so each m_row from at onward is set
        // again.
        renumber(at);
        endInsertRows();
        sortLater();
    }
    // Takes a row out of the list; the caller owns it.
    ListItem* take(int at)
    {
        if (at < 0 || at >= int(rows.size()))
            return nullptr;
        beginRemoveRows({}, at, at);
        // release() keeps the unique_ptr from deleting the item as it leaves the vector; the
        // caller (or ~ListItem) owns it now.
        ListItem* item = rows[size_t(at)].release();
        rows.erase(rows.begin() + at);
        item->m_list = nullptr;
        item->m_row = -1;
        // Keeps the count of unusual rows correct once this row is gone.
        m_unusualFlags -= item->m_flags != ListItem::kDefaultFlags;
        renumber(at);
        endRemoveRows();
        return item;
    }
    void clearRows()
    {
        beginResetModel();
        // The rows are forgotten before they are destroyed, so each ~ListItem sees no list and
        // does not call take while the vector is being cleared.
        forgetRows();
        rows.clear();
        rows.shrink_to_fit();
        m_unusualFlags = 0;
        m_sorted.column = -1;
        endResetModel();
    }
    void changed(const ListItem* item, int column)
    {
        // The row's own m_row is used, so the item must be in this model.
        const QModelIndex i = index(item->m_row, column);
        // A changed text in the sorted column means the rows may no longer stand sorted.
        if (column == m_sorted.column)
            m_sorted.column = -1;
        emit dataChanged(i, i);
        // Only a change in the header's sort column can move a row, so only then is a sort
        // scheduled.
        if (column == m_view->header()->sortIndicatorSection())
            sortLater();
    }
    // A row's flags change.
    void setFlags(ListItem* item, Qt::ItemFlags flags)
    {
        // Adds 1 when the flags move from the defaults to unusual ones, subtracts 1 for the
        // reverse, and adds 0 otherwise.
        m_unusualFlags += int(flags != ListItem::kDefaultFlags) - int(item->m_flags != ListItem::kDefaultFlags);
        item->m_flags = flags;
        changedRow(item);
    }
    void changedRow(const ListItem* item)
    {
        // The whole row is repainted; with no columns it still covers column 0.
        emit dataChanged(index(item->m_row, 0), index(item->m_row, std::max(0, m_columns - 1)));
    }

    std::vector<std::unique_ptr<ListItem>> rows;

private:
    // The rows lie scattered in memory, their texts elsewhere again: a walk over many rows asks
    // for those a few places ahead before it reaches them, so that it does not wait for each.
    static constexpr size_t kAhead = 16;
    static void prefetchRow(const ListItem* item)
    {
        const char* p = reinterpret_cast<const char*>(item);
        // Every 64-byte step of the item is prefetched, from its start to sizeof(ListItem).
        for (size_t at = 0; at < sizeof(ListItem); at += 64)
            __builtin_prefetch(p + at);
    }
    static const QString& textOf(const ListItem& item, int column)
    {
        // Created with new and never deleted, so the reference stays valid however late it is
        // used.
        static const auto& none = *new QString;
        return column < item.m_texts.size() ? item.m_texts.at(column) : none;
    }
    // Calls f with the text of column of each row, in order.
    template <class F>
    void visitTexts(int column, F&& f) const
    {
        const size_t n = rows.size();
        for (size_t i = 0; i < n; ++i) {
            // Rows are fetched 32 places ahead and their texts 16 places ahead, so a row's texts
            // are requested after its item has had time to arrive.
            if (i + 2 * kAhead < n)
                prefetchRow(rows[i + 2 * kAhead].get());
            if (i + kAhead < n)
                __builtin_prefetch(textOf(*rows[i + kAhead], column).constData());
            f(textOf(*rows[i], column));
        }
    }

public:
    // The first row from place from on that test accepts, or -1; the texts of the rows ahead
    // are asked for before they are tested.
    int findRow(int from, const std::function<bool(ListItem*)>& test) const
    {
        const size_t n = rows.size();
        // A negative start is taken as 0; a start past the end finds nothing and returns -1.
        for (size_t i = size_t(std::max(from, 0)); i < n; ++i) {
            if (i + 2 * kAhead < n)
                prefetchRow(rows[i + 2 * kAhead].get());
            if (i + kAhead < n)
                for (const QString& text : rows[i + kAhead]->m_texts)
                    __builtin_prefetch(text.constData());
            if (test(rows[i].get()))
                return int(i);
        }
        return -1;
    }

private:
    void renumber(int from)
    {
        // Brings each row's m_row back to its place in the vector, from the given row to the end.
        for (size_t i = size_t(from); i < rows.size(); ++i)
            rows[i]->m_row = int(i);
    }
    void forgetRows()
    {
        // Leaves the items unowned by any list, so their destructors do not come back into take.
        for (auto& item : rows)
            item->m_list = nullptr;
    }
    // While the list sorts itself, rows added or changed in the sort column are sorted in on
    // the next pass of the event loop, once for all of that pass's changes.
    void sortLater()
    {
        // A sort already pending for this pass covers the new change too; a list that does not
        // sort itself never schedules one.
        if (m_sortPending || !m_view->isSortingEnabled())
            return;
        m_sortPending = true;
        // The timer has the model as its context, so it is dropped if the model is destroyed
        // first. Sorting is checked again when it runs, because it may have been turned off
        // meanwhile.
        QTimer::singleShot(0, this, [this] {
            m_sortPending = false;
            if (m_view->isSortingEnabled())
                sort(m_view->header()->sortIndicatorSection(), m_view->header()->sortIndicatorOrder());
        });
    }

    ListView* m_view;
    int m_columns = 1;
    bool m_sortPending = false;
    int m_unusualFlags = 0; // rows whose flags are not the usual ones
    // How the rows stand sorted since the last sort (column -1: not known to be sorted); a
    // sort they already stand in leaves them as they are, so it is not made again.
    struct {
        int column = -1;
        Qt::SortOrder order = Qt::AscendingOrder;
        Qt::CaseSensitivity cs = Qt::CaseSensitive;
    } m_sorted;
};

namespace {
// A row's sort key laid out for comparing in place: the first kPrefix UTF-16 units of its
// text, the first in the highest bits and zeros after the text's end, then the text itself for
// texts that do not fit. Comparing keys gives the order of comparing the texts unit by unit.
constexpr qsizetype kPrefixWords = 4;
// Four 64-bit words of four 16-bit units each: 16 UTF-16 units sit in the prefix.
constexpr qsizetype kPrefix = 4 * kPrefixWords;
struct SortKey {
    quint64 prefix[kPrefixWords];
    // Points into a text that must outlive the key: the row's own text, or a folded copy.
    const QChar* text;
    quint32 length;
    quint32 row; // its place before the sort
};

SortKey sortKey(QStringView text, int row)
{
    SortKey k;
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    for (qsizetype w = 0; w < kPrefixWords; ++w) {
        quint64 v = 0;
        // Each unit is shifted into the word, so for "AB" the word holds 'A' in bits 48 to 63, 'B'
        // in bits 32 to 47 and zeros below. Against "ABC", the third unit 0 sorts before 'C', so
        // the shorter text comes first.
        for (qsizetype i = w * 4; i < w * 4 + 4; ++i)
            v = (v << 16) | (i < n ? p[i] : 0u);
        k.prefix[w] = v;
    }
    k.text = text.data();
    k.length = quint32(n);
    k.row = quint32(row);
    return k;
}

// <0, 0 or >0 as a's text sorts before, with or after b's.
int compareKeys(const SortKey& a, const SortKey& b)
{
    // The four words, compared as numbers, give the unit-by-unit order of the first 16 units.
    for (qsizetype w = 0; w < kPrefixWords; ++w)
        if (a.prefix[w] != b.prefix[w])
            return a.prefix[w] < b.prefix[w] ? -1 : 1;
    // Equal prefixes: texts that fit in them differ only in length.
    if (a.length <= kPrefix && b.length <= kPrefix)
        return int(a.length) - int(b.length);
    // At least one text is longer than 16 units, so the rest of the texts is compared in full.
    return QStringView(a.text, a.length).compare(QStringView(b.text, b.length));
}
} // namespace

void ListModel::sort(int column, Qt::SortOrder order)
{
    // A column out of range, or fewer than two rows, leaves the order untouched.
    if (column < 0 || column >= m_columns || rows.size() < 2)
        return;
    // The keys of the sort column, taken once: the texts themselves, or folded copies when
    // letter case is ignored. Equal keys keep their order: the place before the sort decides
    // between them, so the order is that of a stable sort.
    const Qt::CaseSensitivity cs = m_view->sortCaseSensitivity();
    // If the rows already stand sorted by this column, in this order and with this case rule,
    // nothing more is done.
    if (column == m_sorted.column && order == m_sorted.order && cs == m_sorted.cs)
        return;
    // Recorded before the check below, so rows already found in order also count as sorted.
    m_sorted = {column, order, cs};
    const size_t n = rows.size();
    std::vector<SortKey> keys;
    keys.reserve(n);
    std::vector<QString> foldedTexts;
    // The keys point into foldedTexts, so every folded copy is made before the first key is taken,
    // and the copies live until the sort ends.
    if (cs == Qt::CaseInsensitive) {
        foldedTexts.reserve(n);
        visitTexts(column, [&](const QString& text) { foldedTexts.push_back(text.toCaseFolded()); });
        for (size_t i = 0; i < n; ++i)
            keys.push_back(sortKey(foldedTexts[i], int(i)));
    } else {
        visitTexts(column, [&](const QString& text) { keys.push_back(sortKey(text, int(keys.size()))); });
    }
    const bool ascending = order == Qt::AscendingOrder;
    // Descending order flips only the text comparison; ties still go by the old row, so equal
    // texts keep their order both ways. Example, ascending: old rows "b", "a", "b" become a (old
    // 1), b (old 0), b (old 2).
    const auto less = [ascending](const SortKey& a, const SortKey& b) {
        const int c = compareKeys(a, b);
        return c != 0 ? (ascending ? c < 0 : c > 0) : a.row < b.row;
    };
    // Rows already in order emit no layout signals at all.
    if (std::is_sorted(keys.begin(), keys.end(), less))
        return;
    std::sort(keys.begin(), keys.end(), less);

    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::vector<int> place(n);
    std::vector<std::unique_ptr<ListItem>> sorted;
    sorted.reserve(n);
    for (size_t i = 0; i < n; ++i) {
        if (i + kAhead < n)
            prefetchRow(rows[keys[i + kAhead].row].get());
        // place maps each old row to its new row: keys in the order 1, 0, 2 give place[1] = 0,
        // place[0] = 1 and place[2] = 2.
        place[keys[i].row] = int(i);
        sorted.push_back(std::move(rows[keys[i].row]));
        // Each moved item gets its new row number at once, so m_row matches the vector again after
        // the swap.
        sorted.back()->m_row = int(i);
    }
    rows.swap(sorted);
    // The current and selected rows go with their records.
    const QModelIndexList from = persistentIndexList();
    QModelIndexList to;
    to.reserve(from.size());
    // Current and selected indexes move with their records: a selection on old row 0 moves to row
    // 1 in the example above.
    for (const QModelIndex& i : from)
        to.append(index(place[size_t(i.row())], i.column()));
    changePersistentIndexList(from, to);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The item starts outside any list; the texts are copied into its own storage.
ListItem::ListItem(const QStringList& texts) : m_texts(texts.begin(), texts.end()) {}
ListItem::ListItem(ListView* list, const QStringList& texts) : ListItem(texts)
{
    // The item is appended at the end of the list, which then owns it.
    if (list)
        list->addTopLevelItem(this);
}
ListItem::~ListItem()
{
    // Deleting an item that is still in a list first takes it out, so the list's unique_ptr gives
    // it up and does not delete it again.
    if (m_list)
        m_list->m_model->take(m_row);
}
void ListItem::setText(int column, const QString& text)
{
    if (column < 0)
        return;
    // Setting a column past the end fills the columns between with empty texts: setText(3, ...) on
    // a one-text row leaves texts 1 and 2 empty.
    if (column >= m_texts.size())
        m_texts.resize(column + 1);
    m_texts[column] = text;
    if (m_list)
        m_list->m_model->changed(this, column);
}
QVariant ListItem::data(int column, int role) const
{
    // Display and edit roles read the texts; a column with no text gives an invalid QVariant.
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return column >= 0 && column < m_texts.size() ? QVariant(m_texts.at(column)) : QVariant();
    // The other roles live in a vector made only when first needed and are searched in order, one
    // entry per column and role.
    if (m_values)
        for (const Value& v : *m_values)
            if (v.column == column && v.role == role)
                return v.value;
    return {};
}
void ListItem::setData(int column, int role, const QVariant& value)
{
    // Display and edit values go to the texts as strings, so text() and data() read the same
    // value.
    if (role == Qt::DisplayRole || role == Qt::EditRole) {
        setText(column, value.toString());
        return;
    }
    if (column < 0)
        return;
    if (!m_values)
        m_values = std::make_unique<std::vector<Value>>();
    auto kept = std::find_if(m_values->begin(), m_values->end(),
                             [&](const Value& v) { return v.column == column && v.role == role; });
    // A second value for the same column and role replaces the first instead of adding another
    // entry.
    if (kept != m_values->end())
        kept->value = value;
    else
        m_values->push_back({column, role, value});
    if (m_list)
        m_list->m_model->changed(this, column);
}
void ListItem::setFlags(Qt::ItemFlags flags)
{
    // In a list, the change goes through the model so its count of unusual rows stays right;
    // outside a list it is only stored.
    if (m_list)
        m_list->m_model->setFlags(this, flags);
    else
        m_flags = flags;
}
bool ListItem::isSelected() const
{
    // False outside a list, or while the view has no selection model.
    return m_list && m_list->selectionModel() && m_list->selectionModel()->isSelected(m_list->indexFromItem(this));
}
void ListItem::setSelected(bool select)
{
    if (!m_list || !m_list->selectionModel())
        return;
    // The whole row is selected or deselected, not only its first cell.
    m_list->selectionModel()->select(m_list->indexFromItem(this), (select ? QItemSelectionModel::Select
                                                                          : QItemSelectionModel::Deselect) |
                                                                      QItemSelectionModel::Rows);
}

ListView::ListView(QWidget* parent) : QTreeView(parent), m_model(new ListModel(this))
{
    // The model is parented to the view, so it is destroyed with it.
    setModel(m_model);
    // No root decoration and no expanding: the tree view looks like a flat list.
    setRootIsDecorated(false);
    setUniformRowHeights(true);
    setAllColumnsShowFocus(true);
    setItemsExpandable(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // What a click, a double click and Enter reach is the row.
    connect(this, &QAbstractItemView::clicked, this,
            [this](const QModelIndex& i) { emit itemClicked(itemFromIndex(i), i.column()); });
    connect(this, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& i) { emit itemDoubleClicked(itemFromIndex(i), i.column()); });
    connect(this, &QAbstractItemView::activated, this,
            [this](const QModelIndex& i) { emit itemActivated(itemFromIndex(i), i.column()); });
}
ListView::~ListView() { m_model->clearRows(); }
// Each new selection model is connected to itemSelectionChanged, so the signal keeps working after
// a model is replaced.
void ListView::setSelectionModel(QItemSelectionModel* selectionModel)
{
    QTreeView::setSelectionModel(selectionModel);
    if (selectionModel)
        connect(selectionModel, &QItemSelectionModel::selectionChanged, this, &ListView::itemSelectionChanged);
}
void ListView::setHeaderLabels(const QStringList& labels)
{
    // Labels can add columns but never remove them; extra columns keep their old labels or
    // numbers.
    if (columnCount() < labels.size())
        setColumnCount(int(labels.size()));
    for (int i = 0; i < labels.size(); ++i)
        m_header.setText(i, labels.at(i));
    // Every column's header is repainted, not only the ones just labelled.
    emit m_model->headerDataChanged(Qt::Horizontal, 0, std::max(0, columnCount() - 1));
}
void ListView::setColumnCount(int columns) { m_model->setColumns(columns); }
int ListView::columnCount() const { return m_model->columnCount(); }
int ListView::topLevelItemCount() const { return int(m_model->rows.size()); }
ListItem* ListView::topLevelItem(int index) const
{
    return index >= 0 && index < topLevelItemCount() ? m_model->rows[size_t(index)].get() : nullptr;
}
int ListView::indexOfTopLevelItem(const ListItem* item) const
{
    return item && item->m_list == this ? item->m_row : -1;
}
void ListView::addTopLevelItem(ListItem* item) { m_model->insert(topLevelItemCount(), {item}); }
void ListView::addTopLevelItems(const QList<ListItem*>& items) { m_model->insert(topLevelItemCount(), items); }
void ListView::insertTopLevelItem(int index, ListItem* item) { m_model->insert(index, {item}); }
ListItem* ListView::takeTopLevelItem(int index) { return m_model->take(index); }
void ListView::clear() { m_model->clearRows(); }
QList<ListItem*> ListView::findItems(const QString& text, Qt::MatchFlags flags, int column) const
{
    // Without MatchCaseSensitive, the fixed-string, contains, starts-with and ends-with tests
    // ignore case.
    const Qt::CaseSensitivity cs = flags & Qt::MatchCaseSensitive ? Qt::CaseSensitive : Qt::CaseInsensitive;
    const auto holds = [&](const QString& t) {
        switch (int(flags & Qt::MatchTypeMask)) {
        case Qt::MatchFixedString: return t.compare(text, cs) == 0;
        case Qt::MatchContains: return t.contains(text, cs);
        case Qt::MatchStartsWith: return t.startsWith(text, cs);
        case Qt::MatchEndsWith: return t.endsWith(text, cs);
        // MatchExactly and all other match types compare the whole text exactly, with case.
        default: return t == text;
        }
    };
    QList<ListItem*> found;
    for (const auto& item : m_model->rows)
        if (holds(item->text(column)))
            found.append(item.get());
    return found;
}
int ListView::findRow(int from, const std::function<bool(ListItem*)>& test) const { return m_model->findRow(from, test); }
ListItem* ListView::currentItem() const { return itemFromIndex(currentIndex()); }
void ListView::setCurrentItem(ListItem* item) { setCurrentIndex(indexFromItem(item)); }
void ListView::setCurrentItem(ListItem* item, int column, QItemSelectionModel::SelectionFlags command)
{
    selectionModel()->setCurrentIndex(indexFromItem(item, column), command);
}
QList<ListItem*> ListView::selectedItems() const
{
    // In the order the selection holds them, each row once.
    QList<ListItem*> items;
    const QItemSelection selection = selectionModel()->selection();
    QSet<int> seen;
    for (const QItemSelectionRange& range : selection)
        for (int r = range.top(); r <= range.bottom(); ++r) {
            ListItem* item = topLevelItem(r);
            // Rows are checked for repeats only when the selection has more than one range; one
            // range cannot hold a row twice.
            if (!item || (selection.size() > 1 && seen.contains(r)))
                continue;
            if (selection.size() > 1)
                seen.insert(r);
            items.append(item);
        }
    return items;
}
ListItem* ListView::itemFromIndex(const QModelIndex& index) const { return m_model->itemAt(index); }
QModelIndex ListView::indexFromItem(const ListItem* item, int column) const
{
    return item && item->m_list == this ? m_model->index(item->m_row, column) : QModelIndex();
}
QRect ListView::visualItemRect(const ListItem* item) const
{
    // Across the row's visible columns.
    const QModelIndex base = indexFromItem(item);
    // The logical columns at the left and right edges of what the header shows; the rect joins
    // that row's cells in those two columns.
    const int first = header()->logicalIndexAt(-header()->offset());
    const int last = header()->logicalIndexAt(header()->length() - header()->offset() - 1);
    return visualRect(base.sibling(base.row(), first)) | visualRect(base.sibling(base.row(), last));
}
void ListView::scrollToItem(const ListItem* item, QAbstractItemView::ScrollHint hint)
{
    if (const QModelIndex i = indexFromItem(item); i.isValid())
        scrollTo(i, hint);
}
void ListView::sortItems(int column, Qt::SortOrder order)
{
    // The header's indicator is set first, so it is right even when the model finds the rows
    // already sorted and does nothing.
    header()->setSortIndicator(column, order);
    m_model->sort(column, order);
}
int ListView::sortColumn() const { return header()->sortIndicatorSection(); }
void ListView::setBackgroundPicture(const QPixmap& p)
{
    m_back = p;
    applyBackground();
}
void ListView::applyBackground()
{
    // The rows are painted over the viewport, whose Base is the picture (or the view's back colour).
    QPalette pal = viewport()->palette();
    // Without a picture, the viewport takes the view's own Base brush, so a back colour set on the
    // view shows behind the rows.
    if (m_back.isNull())
        pal.setBrush(QPalette::Base, palette().brush(QPalette::Base));
    else
        pal.setBrush(QPalette::Base, QBrush(m_back));
    viewport()->setPalette(pal);
    viewport()->setAutoFillBackground(true);
}
void ListView::changeEvent(QEvent* e)
{
    QTreeView::changeEvent(e);
    // A new back colour of the view reaches the viewport too.
    if (e->type() == QEvent::PaletteChange)
        applyBackground();
}

// ---- SSCommand ----
SSCommand::SSCommand(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}
void SSCommand::setPicture(const QPixmap& p)
{
    m_picture = p;
    update();
}
void SSCommand::paintEvent(QPaintEvent* e)
{
    // Without a picture, the button is drawn by the style as usual.
    if (m_picture.isNull()) {
        QPushButton::paintEvent(e);
        return;
    }
    QPainter painter(this);
    // A disabled button's face is faded into the window behind it, as its caption is.
    if (!isEnabled())
        painter.setOpacity(0.45);
    // The picture is stretched to the whole button, whatever its aspect ratio.
    painter.drawPixmap(rect(), m_picture);
    painter.setOpacity(1.0);
    QStyleOptionButton opt;
    initStyleOption(&opt);
    // A pressed button is darkened with translucent black (alpha 50 of 255) over the picture.
    if (isDown())
        painter.fillRect(rect(), QColor(0, 0, 0, 50));
    // The focus shows as the ring of focusmark.h, as on every control.
    painter.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    // The caption is drawn over the picture; & marks show as underlined mnemonics.
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextShowMnemonic, text());
}

// ---- column captions ----
namespace {
class CaptionAligner : public QObject {
public:
    // The aligner is parented to the list, so it is destroyed with it; QPointer lets captions
    // destroyed earlier be skipped.
    CaptionAligner(ListView* list, const QList<QLabel*>& captions) : QObject(list), m_list(list)
    {
        for (QLabel* c : captions)
            m_captions.emplace_back(c);
        list->installEventFilter(this);
        for (QLabel* c : captions)
            if (c)
                c->installEventFilter(this);
        connect(list->header(), &QHeaderView::sectionResized, this, &CaptionAligner::align);
        connect(list->header(), &QHeaderView::geometriesChanged, this, &CaptionAligner::align);
        align();
    }
    bool eventFilter(QObject*, QEvent* e) override
    {
        switch (e->type()) {
        case QEvent::Move:
        case QEvent::Resize:
        case QEvent::Show:
        case QEvent::Hide:
        case QEvent::ParentChange:
            align();
            break;
        default: break;
        }
        // Events always go on to their targets; the filter only watches them.
        return false;
    }
    void align()
    {
        // Moving a caption sends it Move and Resize events, which come back here through the
        // filter; the flag stops that recursion.
        if (m_aligning)
            return;
        m_aligning = true;
        QWidget* top = m_list->window();
        // Everything is worked out in the window's coordinates, then mapped into each caption's
        // parent.
        const QPoint origin = m_list->mapTo(top, m_list->contentsRect().topLeft());
        const int listRight = m_list->mapTo(top, m_list->contentsRect().topRight()).x() + 1;
        const QHeaderView* h = m_list->header();
        const int margin = ListTextMargin(m_list);
        // A list hidden behind another stands for no columns: a caption shown meanwhile (as the
        // pane's caption) reaches from the list's left edge to its right edge.
        const bool columns = m_list->isVisibleTo(top);
        for (int i = 0; i < static_cast<int>(m_captions.size()); ++i) {
            QLabel* c = m_captions[i];
            if (!c || !c->parentWidget())
                continue;
            // A caption reaches from its column's left edge to the next shown column's left edge,
            // or to the list's right edge. Example: list content at x 10, column 0 of width 120
            // and column 1 shown: caption 0 spans x 10 to 130, 120 pixels wide.
            const int left = origin.x() + h->sectionViewportPosition(i);
            int right = listRight;
            for (int j = i + 1; j < h->count() && columns; ++j)
                if (!h->isSectionHidden(j)) {
                    right = std::min(right, origin.x() + h->sectionViewportPosition(j));
                    break;
                }
            const QPoint at = c->parentWidget()->mapFrom(top, QPoint(left, 0));
            // Only x and width change; the caption keeps its own y and height.
            c->setGeometry(at.x(), c->y(), std::max(0, right - left), c->height());
            QMargins m = c->contentsMargins();
            m.setLeft(0);
            c->setContentsMargins(m);
            c->setAlignment((c->alignment() & ~Qt::AlignHorizontal_Mask) | Qt::AlignLeft);
            // The caption's left margin is set to zero and its indent made up to the cell margin,
            // so its text starts where the cells' text does; with no columns shown it starts at
            // the edge.
            c->setIndent(columns ? std::max(0, margin - c->contentsRect().left()) : 0);
        }
        m_aligning = false;
    }

private:
    QPointer<ListView> m_list;
    std::vector<QPointer<QLabel>> m_captions;
    bool m_aligning = false;
};
} // namespace

int ListTextMargin(const QWidget* list)
{
    // As the item delegate draws a cell's text: the focus frame's margin and one pixel more.
    return list->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, list) + 1;
}

void LineUpCaptions(ListView* list, const QList<QLabel*>& captions)
{
    for (int i = 0; i < captions.size(); ++i)
        if (QLabel* c = captions[i]) {
            // Each caption records its list and column, so other code can find from a label the
            // column it names.
            c->setProperty("captionOf", QVariant::fromValue(static_cast<QObject*>(list)));
            c->setProperty("captionColumn", i);
        }
    // The aligner is parented to the list and lives as long as it does; it lines the captions up
    // at once and again after each change.
    new CaptionAligner(list, captions);
}
