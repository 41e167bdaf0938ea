/*
 * Lays out and shows a scrolling list of sections and rows with headers, footers, separators, a
 * section index and row selection. rebuildLayout asks the data source and delegate for counts and
 * heights and flattens them into items_: for each section one header item, its rows, then one
 * footer item, each with its y and height, while sections_ records where each section's header
 * item sits. updateVisible runs on every content offset change. It binary-searches items_ for what
 * is on screen, makes header and footer views, asks the data source for row cells, and returns
 * rows that scrolled away to a pool keyed by reuse identifier, which
 * dequeueReusableCellWithIdentifier draws from. Selection and press highlighting are tracked by
 * index path, and the first reloadData waits until the table is first shown.
 */
#include "TableView.h"

#include "Animation.h"
#include "Label.h"
#include "SystemFont.h"
#include "Touch.h"
#include "ViewHelpers.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {
// The line under a row: half a point, drawn at the bottom of its one point high strip.
class SeparatorLine : public QWidget {
public:
    explicit SeparatorLine(QWidget *parent) : QWidget(parent)
    {
        // Presses pass through the line to the cell and on to the table, whose own handlers track
        // taps.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    // Set by TableViewCell, first in its constructor and then by every setSeparator call from the
    // table.
    QColor color;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        // The strip is one point high (see TableViewCell::layoutSubviews), so this half point
        // covers only its lower half.
        p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), color);
    }
};

// The disclosure chevron and the check mark at the right of a row.
class AccessoryView : public QWidget {
public:
    explicit AccessoryView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }
    // None draws nothing; the cell also hides the view then.
    TableViewCell::AccessoryType type = TableViewCell::AccessoryType::None;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Both shapes are drawn around the centre: the chevron is 6 wide and 13 high with its tip
        // at the centre, and the check runs down-right and then up to the right.
        const QPointF c = rect().center();
        if (type == TableViewCell::AccessoryType::DisclosureIndicator) {
            p.setPen(QPen(QColor(199, 199, 204), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({c + QPointF(-3, -6.5), c + QPointF(3, 0), c + QPointF(-3, 6.5)}));
        } else if (type == TableViewCell::AccessoryType::Checkmark) {
            p.setPen(QPen(QColor(0, 122, 255), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            p.drawPolyline(QPolygonF({c + QPointF(-6, 0), c + QPointF(-2, 4.5), c + QPointF(6, -5)}));
        }
    }
};

// The section index along the right edge: a touch on a title shows its section.
class SectionIndexView : public QWidget {
public:
    SectionIndexView(QWidget *parent, std::function<void(int)> choose) : QWidget(parent), choose_(std::move(choose))
    {
        setObjectName(QStringLiteral("sectionIndex"));
    }
    QStringList titles;
    QColor color = QColor(0, 122, 255);
    QColor background = Qt::transparent;

    // Titles stack in 14-point rows centred vertically. Example: height 200 and 10 titles give top
    // = (200 - 140) / 2 = 30, so y = 75 gives floor(45 / 14) = 3. A y above or below the block
    // clamps to the first or last title, so -1 comes back only when there are no titles.
    int indexAt(double y) const
    {
        if (titles.isEmpty())
            return -1;
        const double rowH = 14;
        const double top = (height() - rowH * titles.size()) / 2;
        const int i = int(std::floor((y - top) / rowH));
        return std::clamp(i, 0, int(titles.size()) - 1);
    }
    // Uses the same 14-point geometry as indexAt, so a press lands on the title drawn under it.
    QRectF titleRect(int i) const
    {
        const double rowH = 14;
        const double top = (height() - rowH * titles.size()) / 2;
        return QRectF(0, top + i * rowH, width(), rowH);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), background);
        p.setPen(color);
        p.setFont(boldSystemFont(11));
        for (int i = 0; i < titles.size(); ++i)
            p.drawText(titleRect(i), Qt::AlignCenter, titles.at(i));
    }
    // Presses and drags are accepted so they do not propagate to the table beneath and start its
    // row tap handling.
    void mousePressEvent(QMouseEvent *e) override
    {
        choose_(indexAt(e->position().y()));
        e->accept();
    }
    // With the button held, sliding along the strip keeps choosing, so the list follows the finger
    // section by section.
    void mouseMoveEvent(QMouseEvent *e) override
    {
        if (e->buttons() & Qt::LeftButton)
            choose_(indexAt(e->position().y()));
        e->accept();
    }
    void mouseReleaseEvent(QMouseEvent *e) override { e->accept(); }

private:
    std::function<void(int)> choose_;
};

// Rounds to the nearest whole point, with halves away from zero (std::lround), so widgets get
// integer geometry.
int roundPoint(double v) { return int(std::lround(v)); }
} // namespace

// --- TableViewCell ------------------------------------------------------------------------------

TableViewCell::TableViewCell(const QString &reuseIdentifier, Style style, QWidget *parent)
    : QWidget(parent), reuseIdentifier_(reuseIdentifier), style_(style)
{
    // The reuse identifier doubles as the object name, so cells can be found by it.
    setObjectName(reuseIdentifier);
    contentView_ = new QWidget(this);
    contentView_->setObjectName(QStringLiteral("contentView"));
    // Hidden until setAccessoryType picks a shape other than None.
    accessoryView_ = new AccessoryView(this);
    accessoryView_->hide();
    auto *line = new SeparatorLine(this);
    line->color = QColor(200, 199, 204);
    separator_ = line;
    // A starting size only: resizeEvent lays the subviews out again once the table places the
    // cell.
    resize(320, 44);
}

// Made on first use, so a cell whose label is never asked for lays out without it. Layout runs
// before showing so the label appears in place. Subtitle uses 16 points, the other styles 17.
QLabel *TableViewCell::textLabel()
{
    if (!textLabel_) {
        textLabel_ = new Label(contentView_);
        textLabel_->setObjectName(QStringLiteral("textLabel"));
        textLabel_->setFont(systemFont(style_ == Style::Subtitle ? 16 : 17));
        layoutSubviews();
        textLabel_->show();
    }
    return textLabel_;
}

// Subtitle uses a 12-point black line under the text. Other styles use 17-point grey, and Value1
// aligns it right because layout pins it to the right edge.
QLabel *TableViewCell::detailTextLabel()
{
    if (!detailTextLabel_) {
        detailTextLabel_ = new Label(contentView_);
        detailTextLabel_->setObjectName(QStringLiteral("detailTextLabel"));
        detailTextLabel_->setFont(systemFont(style_ == Style::Subtitle ? 12 : 17));
        QPalette pal = detailTextLabel_->palette();
        pal.setColor(QPalette::WindowText, style_ == Style::Subtitle ? QColor(0, 0, 0) : QColor(142, 142, 147));
        detailTextLabel_->setPalette(pal);
        if (style_ == Style::Value1)
            detailTextLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        layoutSubviews();
        detailTextLabel_->show();
    }
    return detailTextLabel_;
}

// Scaled contents let the label fit its pixmap into the box that layoutSubviews derives from the
// pixmap's size. The image takes space only while it holds a pixmap.
QLabel *TableViewCell::imageView()
{
    if (!imageView_) {
        imageView_ = new Label(contentView_);
        imageView_->setObjectName(QStringLiteral("imageView"));
        imageView_->setScaledContents(true);
        layoutSubviews();
        imageView_->show();
    }
    return imageView_;
}

// The cell keeps the type for layout, which reserves 33 points for any type but None, and the view
// keeps it for drawing.
void TableViewCell::setAccessoryType(AccessoryType type)
{
    accessoryType_ = type;
    static_cast<AccessoryView *>(accessoryView_)->type = type;
    accessoryView_->setVisible(type != AccessoryType::None);
    layoutSubviews();
}

void TableViewCell::setSelectionStyle(SelectionStyle style)
{
    selectionStyle_ = style;
    updateSelectedBackground();
}

// The cell owns the view: the previous one is deleted, and the new one is reparented, sized to the
// cell and lowered behind the content. Passing null removes it, after which
// updateSelectedBackground makes a grey default the next time one is needed.
void TableViewCell::setSelectedBackgroundView(QWidget *view)
{
    if (selectedBackground_ == view)
        return;
    delete selectedBackground_.data();
    selectedBackground_ = view;
    if (view) {
        view->setParent(this);
        view->setGeometry(rect());
        view->lower();
    }
    updateSelectedBackground();
}

void TableViewCell::setBackgroundColor(const QColor &color)
{
    background_ = color;
    update();
}

void TableViewCell::setSelected(bool selected, bool animated)
{
    // The change is immediate; there is no transition.
    Q_UNUSED(animated);
    selected_ = selected;
    updateSelectedBackground();
}

void TableViewCell::setHighlighted(bool highlighted)
{
    highlighted_ = highlighted;
    updateSelectedBackground();
}

// The background shows while the cell is selected or highlighted, unless the selection style is
// None. A grey default is made on first need and then kept. lower() keeps it behind the content
// view and labels.
void TableViewCell::updateSelectedBackground()
{
    const bool show = (selected_ || highlighted_) && selectionStyle_ != SelectionStyle::None;
    if (show && !selectedBackground_) {
        auto *view = new QWidget(this);
        View::setBackgroundColor(view, QColor(217, 217, 217));
        view->setGeometry(rect());
        view->lower();
        selectedBackground_ = view;
    }
    if (selectedBackground_)
        selectedBackground_->setVisible(show);
}

void TableViewCell::setSeparatorInset(const QMargins &inset)
{
    separatorInset_ = inset;
    // From now on the cell's own inset wins over whatever inset the table passes in setSeparator.
    ownSeparatorInset_ = true;
    layoutSubviews();
}

QMargins TableViewCell::separatorInset() const { return ownSeparatorInset_ ? separatorInset_ : tableSeparatorInset_; }

// Called by the table's configureCell each time a cell is shown or the table's separator settings
// change; tableInset is used only while the cell has no inset of its own.
void TableViewCell::setSeparator(bool shown, const QColor &color, const QMargins &tableInset)
{
    static_cast<SeparatorLine *>(separator_)->color = color;
    separator_->setVisible(shown);
    tableSeparatorInset_ = tableInset;
    layoutSubviews();
    separator_->update();
}

void TableViewCell::resizeEvent(QResizeEvent *) { layoutSubviews(); }

// Example with w = 320, h = 44 and a disclosure indicator: the content is 287 wide, and the
// accessory sits at x 287 with width 23, leaving 10 points of margin. right stays at 287, since
// the 15-point right margin applies only without an accessory. Value1 gives the detail at most
// half of the text span, and the text stops 8 points to its left. Subtitle puts the text in the
// top half plus 2 and the detail in the lower half minus 4.
void TableViewCell::layoutSubviews()
{
    const int w = width();
    const int h = height();
    const int accessoryW = accessoryType_ == AccessoryType::None ? 0 : 33;
    contentView_->setGeometry(0, 0, w - accessoryW, h);
    if (accessoryW)
        accessoryView_->setGeometry(w - accessoryW, 0, accessoryW - 10, h);
    const int cw = contentView_->width();
    // The plain styles keep their text 15 points in, whatever the margins.
    int x = 15;
    if (imageView_ && imageView_->pixmap().isNull() == false) {
        // The pixmap's size in points is its pixel size over its device pixel ratio: 60 x 60
        // pixels at ratio 2 give 30 x 30. boundedTo caps width and height separately at the row
        // height, so a 30 x 30 image in a 44-point row sits at y 7 and moves the text to x = 15 +
        // 30 + 15 = 60.
        QSizeF s = QSizeF(imageView_->pixmap().size()) / imageView_->pixmap().devicePixelRatio();
        s = s.boundedTo(QSizeF(h, h));
        imageView_->setGeometry(x, roundPoint((h - s.height()) / 2), roundPoint(s.width()), roundPoint(s.height()));
        x += roundPoint(s.width()) + 15;
    }
    const int right = cw - (accessoryW ? 0 : 15);
    if (style_ == Style::Subtitle) {
        if (textLabel_)
            textLabel_->setGeometry(x, 0, right - x, detailTextLabel_ ? h / 2 + 2 : h);
        if (detailTextLabel_)
            detailTextLabel_->setGeometry(x, h / 2, right - x, h / 2 - 4);
    } else {
        int textRight = right;
        if (detailTextLabel_ && style_ == Style::Value1) {
            const int dw = std::min(detailTextLabel_->sizeHint().width(), (right - x) / 2);
            detailTextLabel_->setGeometry(right - dw, 0, dw, h);
            textRight = right - dw - 8;
        }
        if (textLabel_)
            textLabel_->setGeometry(x, 0, std::max(0, textRight - x), h);
    }
    if (selectedBackground_)
        selectedBackground_->setGeometry(rect());
    const QMargins inset = separatorInset();
    // The line spans the cell minus the left and right insets in the bottom point. It is raised
    // above the selected background and the content so it stays visible in a highlighted row.
    separator_->setGeometry(inset.left(), h - 1, std::max(0, w - inset.left() - inset.right()), 1);
    separator_->raise();
}

void TableViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), background_);
}

// --- TableView ----------------------------------------------------------------------------------

TableView::TableView(Style style, QWidget *parent) : ScrollView(parent), style_(style)
{
    setObjectName(QStringLiteral("tableView"));
    // Grouped tables get a light grey behind their sections; plain tables get white.
    background_ = style == Style::Grouped ? QColor(239, 239, 244) : QColor(Qt::white);
    // A chosen title is mapped to a section by the data source. Out-of-range answers are ignored,
    // and otherwise the section's top is scrolled to, clamped to the scrollable range and not
    // animated.
    auto *index = new SectionIndexView(this, [this](int i) {
        auto *view = static_cast<SectionIndexView *>(sectionIndex_);
        if (i < 0 || i >= view->titles.size() || !dataSource_)
            return;
        const int section = dataSource_->sectionForSectionIndexTitle(this, view->titles.at(i), i);
        if (section < 0 || section >= sections_.size())
            return;
        setContentOffset(QPointF(0, std::clamp(rectForSection(section).top(), minimumContentOffset().y(),
                                               maximumContentOffset().y())));
    });
    sectionIndex_ = index;
    index->hide();
}

TableView::~TableView() = default;

void TableView::setDataSource(TableViewDataSource *dataSource)
{
    // Before the first show the data source is only stored; showEvent does the first load.
    dataSource_ = dataSource;
    if (loaded_)
        reloadData();
}

void TableView::setDelegate(TableViewDelegate *delegate)
{
    delegate_ = delegate;
    // The same object also becomes the ScrollView's delegate, so scroll callbacks reach it too.
    setDelegate(static_cast<ScrollViewDelegate *>(delegate));
    if (loaded_)
        reloadData();
}

void TableView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The rows are asked for when the table first shows, after its screen has set itself up.
    if (!loaded_)
        reloadData();
}

int TableView::numberOfRowsInSection(int section) const
{
    // Reflects the last rebuildLayout rather than asking the data source, and gives 0 for any
    // section out of range.
    return (section >= 0 && section < sections_.size()) ? sections_.at(section).rows : 0;
}

// A negative fixed height means automatic. Plain tables give 22 for a titled header and 0
// otherwise; grouped ones give 55 titled, 35 untitled, and 17 for every footer. Footers never
// count as titled.
double TableView::automaticHeaderHeight(int section, bool footer) const
{
    const double fixed = footer ? sectionFooterHeight_ : sectionHeaderHeight_;
    if (fixed >= 0)
        return fixed;
    const bool titled = !footer && dataSource_ && !dataSource_->titleForHeaderInSection(const_cast<TableView *>(this), section).isEmpty();
    if (style_ == Style::Plain)
        return titled ? 22 : 0;
    return footer ? 17 : (titled ? 55 : 35);
}

// Every item gets its y from the running total, starting below the table header view. Example: a
// 100-point header view and one plain untitled section with 2 rows of 44 give a header item at 100
// (height 0), rows at 100 and 144, and a footer item at 188 (height 0). Zero-height items are
// still appended, so the header, rows and footer positions itemIndex computes hold for every
// section.
void TableView::rebuildLayout()
{
    items_.clear();
    sections_.clear();
    TableViewDataSource *ds = dataSource_.get();
    TableViewDelegate *dg = delegate_.get();
    double y = tableHeader_ ? tableHeader_->height() : 0;
    headerHeight_ = y;
    // Negative section and row counts from the data source count as 0.
    const int count = ds ? std::max(0, ds->numberOfSectionsInTableView(this)) : 0;
    for (int s = 0; s < count; ++s) {
        Section section;
        section.firstItem = int(items_.size());
        section.rows = std::max(0, ds->numberOfRowsInSection(this, s));
        // No delegate, or a negative height from it, falls back to the automatic heights; rows
        // fall back to rowHeight_.
        double h = dg ? dg->heightForHeaderInSection(this, s) : -1;
        if (h < 0)
            h = automaticHeaderHeight(s, false);
        items_.append({Kind::Header, s, -1, y, h});
        y += h;
        for (int r = 0; r < section.rows; ++r) {
            double rh = dg ? dg->heightForRowAtIndexPath(this, IndexPath(s, r)) : -1;
            if (rh < 0)
                rh = rowHeight_;
            items_.append({Kind::Row, s, r, y, rh});
            y += rh;
        }
        double fh = dg ? dg->heightForFooterInSection(this, s) : -1;
        if (fh < 0)
            fh = automaticHeaderHeight(s, true);
        items_.append({Kind::Footer, s, -1, y, fh});
        y += fh;
        sections_.append(section);
    }
    // The content ends below the table footer view, and the scroll range follows from this size.
    contentHeight_ = y + (tableFooter_ ? tableFooter_->height() : 0);
    setContentSize(QSizeF(width(), contentHeight_));
    updateSectionIndex();
}

void TableView::updateSectionIndex()
{
    // The strip is 16 points wide along the full right edge, shown only when the data source gives
    // titles, and raised over the cells.
    auto *index = static_cast<SectionIndexView *>(sectionIndex_);
    index->titles = dataSource_ ? dataSource_->sectionIndexTitlesForTableView(this) : QStringList();
    index->setVisible(!index->titles.isEmpty());
    index->setGeometry(width() - 16, 0, 16, height());
    index->raise();
    index->update();
}

// A section's header item is at firstItem, its rows follow, and the footer comes after them.
// Example: section 0 with 3 rows takes items 0 to 4, so section 1 starts at 5 and its row 2 is
// item 8. Any out-of-range path gives -1.
int TableView::itemIndex(const IndexPath &indexPath) const
{
    if (indexPath.section < 0 || indexPath.section >= sections_.size())
        return -1;
    const Section &s = sections_.at(indexPath.section);
    if (indexPath.row < 0 || indexPath.row >= s.rows)
        return -1;
    return s.firstItem + 1 + indexPath.row;
}

void TableView::configureCell(TableViewCell *cell) const
{
    cell->setSeparator(separatorStyle_ == SeparatorStyle::SingleLine, separatorColor_, separatorInset_);
}

// Top and bottom are rounded separately so neighbouring items share an edge with no gap or
// overlap. Example: y 10.4 and height 10.4 give 10 to 21, and the next item from 20.8 starts at
// 21.
void TableView::placeItem(int index, QWidget *widget) const
{
    const Item &item = items_.at(index);
    const int top = roundPoint(item.y);
    const int bottom = roundPoint(item.y + item.height);
    widget->setGeometry(0, top, width(), std::max(0, bottom - top));
}

// The cell stays parented to the content view while it waits in the pool; its selection is cleared
// when it is dequeued.
void TableView::enqueue(TableViewCell *cell)
{
    cell->hide();
    cell->setHighlighted(false);
    pool_[cell->reuseIdentifier()].append(cell);
}

// Row cells go back to the pool for reuse. Header and footer views, and anything in a row that is
// not a TableViewCell, are deleted once control returns to the event loop.
void TableView::releaseItem(int index)
{
    QPointer<QWidget> widget = visible_.take(index);
    if (!widget)
        return;
    if (auto *cell = qobject_cast<TableViewCell *>(widget.data()); cell && items_.value(index).kind == Kind::Row)
        enqueue(cell);
    else {
        widget->hide();
        widget->deleteLater();
    }
}

void TableView::dropAllVisible()
{
    // Keys are copied first because releaseItem removes entries from visible_.
    const auto keys = visible_.keys();
    for (int index : keys)
        releaseItem(index);
}

// Takes the most recently pooled cell, skips entries whose cell has been destroyed, clears its
// selection and calls prepareForReuse. It returns null when none is left, and the caller then
// makes a new cell.
TableViewCell *TableView::dequeueReusableCellWithIdentifier(const QString &identifier)
{
    auto it = pool_.find(identifier);
    if (it == pool_.end())
        return nullptr;
    while (!it->isEmpty()) {
        QPointer<TableViewCell> cell = it->takeLast();
        if (cell) {
            cell->setSelected(false);
            cell->prepareForReuse();
            return cell;
        }
    }
    return nullptr;
}

void TableView::updateVisible()
{
    // Guards against re-entry while widgets are placed or the data source and delegate are called
    // from inside this pass.
    if (inLayout_)
        return;
    inLayout_ = true;
    const double top = offsetY();
    const double bottom = offsetY() + height();
    // Items are in order of y: find the first that reaches below the top edge.
    auto first = std::lower_bound(items_.cbegin(), items_.cend(), top,
                                  [](const Item &item, double t) { return item.y + item.height <= t; });
    QSet<int> inView;
    // The scan stops at the first item starting at or below the bottom edge. Zero-height items get
    // no view.
    for (auto it = first; it != items_.cend() && it->y < bottom; ++it) {
        if (it->height > 0)
            inView.insert(int(it - items_.cbegin()));
    }
    // The row being typed in keeps its cell while it is scrolled away: giving the cell back would
    // take the focus, and the keyboard, from the field.
    QWidget *focus = QApplication::focusWidget();
    const auto shown = visible_.keys();
    // Releases what left the view and entries whose widget was destroyed, except the row holding
    // the focus.
    for (int index : shown) {
        QWidget *widget = visible_.value(index);
        if (widget && !inView.contains(index) && focus && widget->isAncestorOf(focus)
            && index < items_.size() && items_.at(index).kind == Kind::Row) {
            inView.insert(index);
            continue;
        }
        if (!inView.contains(index) || !widget)
            releaseItem(index);
    }
    TableViewDataSource *ds = dataSource_.get();
    TableViewDelegate *dg = delegate_.get();
    // Sorted so views are made from top to bottom and the data source is asked for rows in order.
    QList<int> ordered(inView.cbegin(), inView.cend());
    std::sort(ordered.begin(), ordered.end());
    for (int index : ordered) {
        const Item item = items_.at(index);
        QWidget *widget = visible_.value(index);
        if (!widget) {
            if (item.kind == Kind::Row) {
                const IndexPath ip(item.section, item.row);
                TableViewCell *cell = ds ? ds->cellForRowAtIndexPath(this, ip) : nullptr;
                // With no data source, or a null answer, a blank cell still fills the row.
                if (!cell)
                    cell = new TableViewCell();
                // The same cell handed out twice: the older row lets go of it.
                for (auto it = visible_.begin(); it != visible_.end(); ++it) {
                    if (it.value() == cell) {
                        visible_.erase(it);
                        break;
                    }
                }
                // Takes the cell out of every pool, in case the data source returned a pooled cell
                // without dequeuing it.
                for (auto &list : pool_)
                    list.removeAll(QPointer<TableViewCell>(cell));
                cell->setParent(contentView());
                configureCell(cell);
                // A reused cell takes its selection from selected_, so only the selected row shows
                // as selected.
                cell->setSelected(ip == selected_);
                visible_.insert(index, cell);
                placeItem(index, cell);
                // Called after the cell is placed but before it is shown, so the delegate can
                // still adjust it.
                if (dg)
                    dg->willDisplayCell(this, cell, ip);
                cell->show();
                widget = cell;
            } else {
                QWidget *view = nullptr;
                if (dg)
                    view = item.kind == Kind::Header ? dg->viewForHeaderInSection(this, item.section)
                                                     : dg->viewForFooterInSection(this, item.section);
                // Without a delegate view, a header falls back to a label showing the data
                // source's title. A footer has no fallback, so it gets no widget and is asked for
                // again on each pass.
                if (!view && item.kind == Kind::Header && ds) {
                    const QString title = ds->titleForHeaderInSection(this, item.section);
                    if (!title.isEmpty()) {
                        // The three leading blanks indent the title from the left edge.
                        auto *label = new Label(QStringLiteral("   ") + title);
                        label->setFont(style_ == Style::Plain ? boldSystemFont(14) : systemFont(13));
                        View::setBackgroundColor(label, style_ == Style::Plain ? QColor(247, 247, 247) : Qt::transparent);
                        label->setAlignment(style_ == Style::Plain ? (Qt::AlignLeft | Qt::AlignVCenter)
                                                                   : (Qt::AlignLeft | Qt::AlignBottom));
                        view = label;
                    }
                }
                if (view) {
                    view->setParent(contentView());
                    visible_.insert(index, view);
                    placeItem(index, view);
                    view->show();
                    widget = view;
                }
            }
        } else {
            placeItem(index, widget);
        }
    }
    // The table header view sits at the top of the content and the footer view at its end.
    if (tableHeader_)
        tableHeader_->setGeometry(0, 0, width(), tableHeader_->height());
    if (tableFooter_)
        tableFooter_->setGeometry(0, roundPoint(contentHeight_ - tableFooter_->height()), width(),
                                  tableFooter_->height());
    sectionIndex_->raise();
    inLayout_ = false;
    update();
}

void TableView::reloadData()
{
    loaded_ = true;
    // Row cells go back to the pool and headers and footers are deleted, so everything shown is
    // asked for again. The selection is cleared as well.
    dropAllVisible();
    if (selected_.isValid()) {
        selected_ = IndexPath();
    }
    rebuildLayout();
    // Kept where it was, as far as the new content allows.
    if (offsetY() > maximumContentOffset().y() || offsetY() < minimumContentOffset().y())
        setContentOffset(QPointF(0, std::clamp(offsetY(), minimumContentOffset().y(), maximumContentOffset().y())));
    updateVisible();
}

void TableView::reloadRowsAtIndexPaths(const QList<IndexPath> &indexPaths)
{
    // Before the first load there is nothing to keep, so the whole table loads.
    if (!loaded_) {
        reloadData();
        return;
    }
    // Per-section row counts before and after the rebuild decide the outcome. If they match, only
    // the listed rows are released and remade by updateVisible, and every other widget keeps its
    // item index. If they differ, everything shown is released and the selection is cleared.
    QVector<int> before;
    for (const Section &s : std::as_const(sections_))
        before.append(s.rows);
    const QHash<int, QPointer<QWidget>> shown = visible_;
    visible_.clear();
    rebuildLayout();
    QVector<int> after;
    for (const Section &s : std::as_const(sections_))
        after.append(s.rows);
    // Rows may only be reloaded in place: other changes of the counts reload the whole table.
    const bool same = before == after;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it) {
        if (!it.value())
            continue;
        bool reload = !same;
        if (same && it.key() < items_.size() && items_.at(it.key()).kind == Kind::Row) {
            const Item &item = items_.at(it.key());
            reload = indexPaths.contains(IndexPath(item.section, item.row));
        }
        visible_.insert(it.key(), it.value());
        if (reload)
            releaseItem(it.key());
    }
    if (!same)
        selected_ = IndexPath();
    updateVisible();
}

void TableView::reloadSections(const QList<int> &sections)
{
    // Every row of each listed section is reloaded; invalid section numbers add nothing.
    QList<IndexPath> paths;
    for (int s : sections) {
        for (int r = 0; r < numberOfRowsInSection(s); ++r)
            paths.append(IndexPath(s, r));
    }
    // Headers and footers of those sections are made again too.
    for (int s : sections) {
        if (s >= 0 && s < sections_.size()) {
            const Section &sec = sections_.at(s);
            // The header item is at firstItem and the footer item follows the last row.
            releaseItem(sec.firstItem);
            releaseItem(sec.firstItem + 1 + sec.rows);
        }
    }
    reloadRowsAtIndexPaths(paths);
}

TableViewCell *TableView::cellForRowAtIndexPath(const IndexPath &indexPath) const
{
    const int index = itemIndex(indexPath);
    // Gives only a cell currently shown: null for a row off screen, a destroyed cell or an invalid
    // path.
    return index < 0 ? nullptr : qobject_cast<TableViewCell *>(visible_.value(index).data());
}

// Searches the shown items linearly; a cell not shown, or not in a row, gives an invalid path.
IndexPath TableView::indexPathForCell(const TableViewCell *cell) const
{
    for (auto it = visible_.cbegin(); it != visible_.cend(); ++it) {
        if (it.value() == cell) {
            const Item &item = items_.at(it.key());
            if (item.kind == Kind::Row)
                return IndexPath(item.section, item.row);
        }
    }
    return IndexPath();
}

IndexPath TableView::indexPathForRowAtPoint(const QPointF &point) const
{
    // The point is in view coordinates; adding the offset turns it into content coordinates. A
    // point on a header, a footer or past the end gives an invalid path.
    const double y = point.y() + offsetY();
    for (const Item &item : items_) {
        if (item.kind == Kind::Row && y >= item.y && y < item.y + item.height)
            return IndexPath(item.section, item.row);
    }
    return IndexPath();
}

QList<TableViewCell *> TableView::visibleCells() const
{
    QList<TableViewCell *> cells;
    for (const IndexPath &ip : indexPathsForVisibleRows()) {
        if (auto *cell = cellForRowAtIndexPath(ip))
            cells.append(cell);
    }
    return cells;
}

QList<IndexPath> TableView::indexPathsForVisibleRows() const
{
    QList<IndexPath> paths;
    QList<int> keys = visible_.keys();
    // Item indexes follow y, so sorting them gives the rows from top to bottom.
    std::sort(keys.begin(), keys.end());
    for (int k : keys) {
        const Item &item = items_.at(k);
        if (item.kind == Kind::Row && visible_.value(k))
            paths.append(IndexPath(item.section, item.row));
    }
    return paths;
}

// The rect is in content coordinates. An invalid path gives a null rect, which
// scrollToRowAtIndexPath treats as nothing to scroll to.
QRectF TableView::rectForRowAtIndexPath(const IndexPath &indexPath) const
{
    const int index = itemIndex(indexPath);
    if (index < 0)
        return {};
    const Item &item = items_.at(index);
    return QRectF(0, item.y, width(), item.height);
}

// Spans from the section's header top to its footer bottom.
QRectF TableView::rectForSection(int section) const
{
    if (section < 0 || section >= sections_.size())
        return {};
    const Section &s = sections_.at(section);
    const Item &first = items_.at(s.firstItem);
    const Item &last = items_.at(s.firstItem + 1 + s.rows);
    return QRectF(0, first.y, width(), last.y + last.height - first.y);
}

QWidget *TableView::headerViewForSection(int section) const
{
    if (section < 0 || section >= sections_.size())
        return nullptr;
    // Null unless that header is currently shown.
    return visible_.value(sections_.at(section).firstItem);
}

// The previously selected cell is deselected if shown. An invalid path clears the selection. The
// delegate is not told, unlike with a tap.
void TableView::selectRowAtIndexPath(const IndexPath &indexPath, bool animated, ScrollPosition position)
{
    if (selected_.isValid() && selected_ != indexPath)
        if (auto *old = cellForRowAtIndexPath(selected_))
            old->setSelected(false);
    selected_ = itemIndex(indexPath) >= 0 ? indexPath : IndexPath();
    if (auto *cell = cellForRowAtIndexPath(selected_))
        cell->setSelected(true, animated);
    if (selected_.isValid() && position != ScrollPosition::None)
        scrollToRowAtIndexPath(selected_, position, animated);
}

void TableView::deselectRowAtIndexPath(const IndexPath &indexPath, bool animated)
{
    if (auto *cell = cellForRowAtIndexPath(indexPath))
        cell->setSelected(false, animated);
    if (selected_ == indexPath)
        selected_ = IndexPath();
}

void TableView::setRowHeight(double height)
{
    rowHeight_ = height;
    // The height setters store the value and, once loaded, rebuild the whole table with it.
    if (loaded_)
        reloadData();
}

void TableView::setSectionHeaderHeight(double height)
{
    sectionHeaderHeight_ = height;
    if (loaded_)
        reloadData();
}

void TableView::setSectionFooterHeight(double height)
{
    sectionFooterHeight_ = height;
    if (loaded_)
        reloadData();
}

void TableView::setTableHeaderView(QWidget *view)
{
    // The previous header view is deleted. Once loaded, shown items are released and the layout
    // rebuilt, because the header height shifts every item's y.
    if (tableHeader_ == view)
        return;
    delete tableHeader_.data();
    tableHeader_ = view;
    if (view)
        adoptTableEndView(view);
    if (loaded_) {
        dropAllVisible();
        rebuildLayout();
    }
    updateVisible();
}

void TableView::setTableFooterView(QWidget *view)
{
    // The previous footer view is deleted. Only the content height depends on the footer, so the
    // shown items stay.
    if (tableFooter_ == view)
        return;
    delete tableFooter_.data();
    tableFooter_ = view;
    if (view)
        adoptTableEndView(view);
    if (loaded_)
        rebuildLayout();
    updateVisible();
}

void TableView::adoptTableEndView(QWidget *view)
{
    // A view that was never sized is as high as the phone's view made without a frame: not at all.
    // Its default size (a whole 640 x 480 for a widget made without a parent) would otherwise count
    // in the content and let the list scroll past its last row into blank space.
    if (!view->testAttribute(Qt::WA_Resized))
        view->resize(view->width(), 0);
    view->setParent(contentView());
    view->show();
}

void TableView::setSeparatorStyle(SeparatorStyle style)
{
    // Only shown cells are updated here; pooled cells pick up the new settings in configureCell
    // when shown again.
    separatorStyle_ = style;
    for (TableViewCell *cell : visibleCells())
        configureCell(cell);
    update();
}

void TableView::setSeparatorColor(const QColor &color)
{
    separatorColor_ = color;
    for (TableViewCell *cell : visibleCells())
        configureCell(cell);
    update();
}

void TableView::setSeparatorInset(const QMargins &inset)
{
    separatorInset_ = inset;
    for (TableViewCell *cell : visibleCells())
        configureCell(cell);
    update();
}

void TableView::setBackgroundColor(const QColor &color)
{
    background_ = color;
    update();
}

void TableView::setSectionIndexColor(const QColor &color)
{
    // The index colours apply straight to the strip and are kept across reloads.
    static_cast<SectionIndexView *>(sectionIndex_)->color = color;
    sectionIndex_->update();
}

void TableView::setSectionIndexBackgroundColor(const QColor &color)
{
    static_cast<SectionIndexView *>(sectionIndex_)->background = color;
    sectionIndex_->update();
}

void TableView::scrollToRowAtIndexPath(const IndexPath &indexPath, ScrollPosition position, bool animated)
{
    // The visible height leaves out the bottom inset. Example with None: at offset 0 with h 500, a
    // row from 600 to 644 ends below the view, so the target is 644 - 500 = 144. A row already
    // fully in view does not move the list.
    const QRectF r = rectForRowAtIndexPath(indexPath);
    if (r.isNull())
        return;
    const double h = height() - contentInset().bottom();
    const double offset = offsetY();
    double target = offset;
    switch (position) {
    case ScrollPosition::Top:
        target = r.top();
        break;
    case ScrollPosition::Middle:
        target = r.center().y() - h / 2;
        break;
    case ScrollPosition::Bottom:
        target = r.bottom() - h;
        break;
    case ScrollPosition::None:
        if (r.top() < offset)
            target = r.top();
        else if (r.bottom() > offset + h)
            target = r.bottom() - h;
        break;
    }
    setContentOffset(QPointF(0, std::clamp(target, minimumContentOffset().y(), maximumContentOffset().y())), animated);
}

void TableView::resizeEvent(QResizeEvent *event)
{
    // The content width follows the table width, and the index strip is re-placed before
    // ScrollView handles the resize.
    setContentSize(QSizeF(width(), contentHeight_));
    updateSectionIndex();
    ScrollView::resizeEvent(event);
}

void TableView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (background_.alpha() > 0)
        p.fillRect(rect(), background_);
    // A plain table without a footer view ruled on below its last row, as the phone's is.
    if (style_ == Style::Plain && !tableFooter_ && separatorStyle_ == SeparatorStyle::SingleLine && rowHeight_ > 1) {
        // Example: content height 300, offset 0, row height 44 and a 480-point view draw lines at
        // 344, 388, 432 and 476. Requiring a row height above 1 keeps every step of the loop
        // advancing.
        double y = contentHeight_ - offsetY() + rowHeight_;
        for (; y <= height() + 0.5; y += rowHeight_)
            p.fillRect(QRectF(separatorInset_.left(), y - 0.5, width() - separatorInset_.left() - separatorInset_.right(), 0.5),
                       separatorColor_);
    }
}

void TableView::mousePressEvent(QMouseEvent *event)
{
    // Other buttons are ignored so the event can go on to the parent.
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    // No row is pressed when selection is off or the press misses every row. The pressed row
    // highlights at once.
    pressedRow_ = allowsSelection_ ? indexPathForRowAtPoint(event->position()) : IndexPath();
    if (auto *cell = cellForRowAtIndexPath(pressedRow_))
        cell->setHighlighted(true);
    event->accept();
}

void TableView::mouseMoveEvent(QMouseEvent *event)
{
    // A finger that moved more than a few points is dragging, whichever way (sideways too, where
    // the table does not scroll): the row it went down on is not tapped.
    if (!Touch::isTap())
        dragDidBegin();
    event->accept();
}

void TableView::dragDidBegin()
{
    // The touch became a drag: no row is tapped.
    if (auto *cell = cellForRowAtIndexPath(pressedRow_))
        cell->setHighlighted(false);
    pressedRow_ = IndexPath();
}

void TableView::mouseReleaseEvent(QMouseEvent *event)
{
    // The pressed row and its highlight are cleared first, whatever the outcome.
    const IndexPath pressed = pressedRow_;
    pressedRow_ = IndexPath();
    if (auto *cell = cellForRowAtIndexPath(pressed))
        cell->setHighlighted(false);
    event->accept();
    // Only a tap that ends on the row it began on selects. Tapping the selected row again calls
    // didSelect again without a deselect.
    if (!pressed.isValid() || !Touch::isTap() || indexPathForRowAtPoint(event->position()) != pressed)
        return;
    // The old row is deselected and the delegate told of it before the new row is selected and
    // reported.
    if (selected_.isValid() && selected_ != pressed) {
        const IndexPath old = selected_;
        deselectRowAtIndexPath(old, false);
        if (auto *d = delegate_.get())
            d->didDeselectRowAtIndexPath(this, old);
    }
    selected_ = pressed;
    if (auto *cell = cellForRowAtIndexPath(pressed))
        cell->setSelected(true);
    if (auto *d = delegate_.get())
        d->didSelectRowAtIndexPath(this, pressed);
}

// Every scroll step brings the shown items up to date with the new offset.
void TableView::contentOffsetChanged() { updateVisible(); }
