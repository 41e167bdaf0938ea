/*
 * Lays out a picker's components as equal-width scrolling wheels that snap to whole rows.
 * PickerView creates its wheels lazily, on first show, first query or an explicit reload, one per
 * component the data source reports. Each PickerWheel asks the delegate for its row height and row
 * views, keeps views only for rows in sight, and reuses those that scroll away. When a drag or
 * coast ends, or a tap lands on another row, the wheel snaps and reports through
 * PickerView::wheelCameToRest to the delegate's didSelectRow. A PickerOverlay child, kept raised
 * over the wheels, draws the fade and the band lines.
 */
#include "PickerView.h"

#include "Label.h"
#include "ScrollView.h"
#include "SystemFont.h"
#include "Touch.h"

#include <QHash>
#include <QLabel>
#include <QLinearGradient>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>

// One wheel: a vertical scroll view whose rows sit one under the other, with room above the first
// and below the last so that each can come to the middle. Only rows in sight have views.
class PickerWheel : public ScrollView {
public:
    PickerWheel(PickerView *picker, int component) : ScrollView(picker), picker_(picker), component_(component)
    {
        setAlwaysBounceVertical(true);
        // A drag released without momentum snaps at once; one that coasts snaps when the
        // deceleration ends.
        connect(this, &ScrollView::didEndDragging, this, [this](bool willDecelerate) {
            if (!willDecelerate)
                comeToRest();
        });
        connect(this, &ScrollView::didEndDecelerating, this, [this] { comeToRest(); });
    }

    int rows() const { return rows_; }
    int selected() const { return selected_; }
    double rowHeight() const { return rowHeight_; }

    void reload()
    {
        // Every view is recycled because the row count and row height may both change.
        for (auto it = visible_.begin(); it != visible_.end(); ++it)
            recycle(it.value());
        visible_.clear();
        rows_ = 0;
        rowHeight_ = 44;
        if (PickerViewDataSource *source = picker_->dataSource())
            rows_ = std::max(0, source->numberOfRowsInComponent(picker_, component_));
        if (PickerViewDelegate *delegate = picker_->delegate())
            rowHeight_ = std::max(1.0, delegate->rowHeightForComponent(picker_, component_));
        // The selection stays where it still fits, otherwise it is clamped: row 7 with 5 rows
        // becomes 4, and zero rows give -1.
        selected_ = rows_ == 0 ? -1 : std::clamp(selected_, 0, rows_ - 1);
        updateGeometryOfContent();
        // With no rows the offset is still computed for row 0, so an empty wheel rests at the
        // inset.
        setContentOffset(offsetForRow(std::max(selected_, 0)), false);
        updateVisible();
    }

    void updateGeometryOfContent()
    {
        // The inset lets the first and last rows reach the middle. With a height of 216 and rows
        // of 44, band is 86, so row 0 spans 86 to 130 in view and its middle is at 108, the
        // wheel's middle.
        const double band = std::max(0.0, (height() - rowHeight_) / 2);
        setContentInset(QMarginsF(0, band, 0, band));
        setContentSize(QSizeF(width(), rows_ * rowHeight_));
    }

    // With the numbers above, row 3 gives 3*44 - 86 = 46.
    QPointF offsetForRow(int row) const { return QPointF(0, row * rowHeight_ - contentInset().top()); }

    // The row whose middle is nearest to the wheel's middle.
    int rowAtMiddle() const
    {
        if (rows_ == 0)
            return -1;
        // This is the wheel's middle in content coordinates. Rows are contiguous and of equal
        // height, so the row containing it is the nearest one: offset 46 gives 46 + 108 = 154, and
        // 154/44 = 3.5, which selects row 3. The clamp covers bounce past either end.
        const double middle = contentOffset().y() + height() / 2.0;
        return std::clamp(int(std::floor(middle / rowHeight_)), 0, rows_ - 1);
    }

    void select(int row, bool animated)
    {
        if (row < 0 || row >= rows_)
            return;
        selected_ = row;
        setContentOffset(offsetForRow(row), animated);
        // A non-animated select builds the views for the new rows at once.
        if (!animated)
            updateVisible();
    }

    QWidget *viewAt(int row) const { return visible_.value(row); }

protected:
    void contentOffsetChanged() override { updateVisible(); }

    void resizeEvent(QResizeEvent *event) override
    {
        ScrollView::resizeEvent(event);
        updateGeometryOfContent();
        // After a resize the selected row is re-centred, unless the user is turning the wheel.
        // Visible views are re-placed because the width changed.
        if (!isDragging() && !isDecelerating() && selected_ >= 0)
            setContentOffset(offsetForRow(selected_), false);
        for (auto it = visible_.begin(); it != visible_.end(); ++it)
            place(it.key(), it.value());
        updateVisible();
    }

    // Accepting the press makes the release come back to this wheel instead of propagating to the
    // parent.
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }

    // A tap on a row away from the middle turns the wheel to it.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        event->accept();
        if (rows_ == 0 || !Touch::endsTapInside(this, event))
            return;
        // The tap is taken in content coordinates. A negative y is in the empty band above row 0,
        // and a tap on the selected row does nothing.
        const double y = contentOffset().y() + event->position().y();
        const int row = int(std::floor(y / rowHeight_));
        if (y < 0 || row < 0 || row >= rows_ || row == selected_)
            return;
        selected_ = row;
        setContentOffset(offsetForRow(row), true);
        // The delegate hears of the new row right away, before the animation ends.
        picker_->wheelCameToRest(this, row);
    }

private:
    void comeToRest()
    {
        const int row = rowAtMiddle();
        if (row < 0)
            return;
        // The wheel only animates when it is not already exactly on the row.
        if (contentOffset() != offsetForRow(row))
            setContentOffset(offsetForRow(row), true);
        // The delegate is told only when the row differs from the one already selected.
        if (row != selected_) {
            selected_ = row;
            picker_->wheelCameToRest(this, row);
        }
    }

    void place(int row, QWidget *view) const
    {
        // Rows sit at row*height in content coordinates, rounded to whole pixels.
        view->setGeometry(0, int(std::round(row * rowHeight_)), width(), int(std::round(rowHeight_)));
    }

    void recycle(QWidget *view)
    {
        // A pooled or visible entry can be null if its view was destroyed elsewhere.
        if (!view)
            return;
        view->hide();
        pool_.append(view);
    }

    void updateVisible()
    {
        if (rows_ == 0)
            return;
        // The range covers every row partly in sight: top 46 and height 216 give rows 1 to
        // floor(262/44) = 5. A negative top during bounce clamps to row 0.
        const double top = contentOffset().y();
        const int first = std::max(0, int(std::floor(top / rowHeight_)));
        const int last = std::min(rows_ - 1, int(std::floor((top + height()) / rowHeight_)));
        for (auto it = visible_.begin(); it != visible_.end();) {
            // Entries whose view was destroyed are also dropped, so they are rebuilt below.
            if (it.key() < first || it.key() > last || !it.value()) {
                recycle(it.value());
                it = visible_.erase(it);
            } else {
                ++it;
            }
        }
        for (int row = first; row <= last; ++row) {
            if (visible_.contains(row))
                continue;
            QWidget *reuse = nullptr;
            // Pool entries destroyed since they were pooled are skipped.
            while (!pool_.isEmpty() && !reuse)
                reuse = pool_.takeLast();
            QWidget *view = nullptr;
            if (PickerViewDelegate *delegate = picker_->delegate())
                view = delegate->viewForRow(picker_, row, component_, reuse);
            // Without a delegate view, the row falls back to a label. It reuses the pooled view if
            // it is a QLabel; otherwise it makes a centred label in the 21-point system font.
            if (!view) {
                auto *label = qobject_cast<QLabel *>(reuse);
                if (!label) {
                    label = new Label();
                    label->setAlignment(Qt::AlignCenter);
                    label->setFont(systemFont(21));
                }
                label->setText(picker_->delegate() ? picker_->delegate()->titleForRow(picker_, row, component_)
                                                   : QString());
                view = label;
            }
            // A pooled view the delegate chose not to return is disposed of.
            if (reuse && view != reuse)
                reuse->deleteLater();
            view->setParent(contentView());
            // Row views ignore the mouse so that presses and taps reach the wheel.
            view->setAttribute(Qt::WA_TransparentForMouseEvents);
            place(row, view);
            view->show();
            visible_.insert(row, view);
        }
    }

    PickerView *picker_;
    int component_;
    int rows_ = 0;
    int selected_ = 0;
    double rowHeight_ = 44;
    // visible_ maps each row in sight to its view; pool_ holds hidden views waiting for reuse.
    QHash<int, QPointer<QWidget>> visible_;
    QList<QPointer<QWidget>> pool_;
};

namespace {
// The two lines around the middle band and the fading of the rows towards the edges, drawn over
// the wheels.
class PickerOverlay : public QWidget {
public:
    // The outer share of each side that is covered entirely, and the cover next to the band.
    static constexpr double kSolidFraction = 0.3;
    static constexpr int kBandAlpha = 40;

    explicit PickerOverlay(PickerView *picker) : QWidget(picker), picker_(picker)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        const double h = height();
        // The band height comes from component 0's row height; it is 44 when there are no wheels
        // or no delegate.
        double band = 44;
        if (picker_->numberOfComponents() > 0)
            if (PickerViewDelegate *delegate = picker_->delegate())
                band = delegate->rowHeightForComponent(picker_, 0);
        const double top = (h - band) / 2;
        // The cover matches the picker's background: the palette's Window colour when auto-filled,
        // otherwise the white painted in PickerView::paintEvent.
        QColor fill = picker_->palette().color(QPalette::Window);
        if (!picker_->autoFillBackground())
            fill = Qt::white;
        // As on the phone's wheel, rows fade as they turn away from the middle: the outer part of
        // each side is covered entirely (a row never shows cut to a sliver at the edge), then the
        // cover thins out towards the band.
        auto shade = [&fill](int alpha) { return QColor(fill.red(), fill.green(), fill.blue(), alpha); };
        QLinearGradient upper(0, 0, 0, top);
        upper.setColorAt(0, shade(255));
        upper.setColorAt(kSolidFraction, shade(255));
        upper.setColorAt(1, shade(kBandAlpha));
        p.fillRect(QRectF(0, 0, width(), top), upper);
        QLinearGradient lower(0, top + band, 0, h);
        lower.setColorAt(0, shade(kBandAlpha));
        lower.setColorAt(1 - kSolidFraction, shade(255));
        lower.setColorAt(1, shade(255));
        p.fillRect(QRectF(0, top + band, width(), h - top - band), lower);
        p.setPen(QPen(QColor(204, 204, 204), 1));
        // The half-pixel offsets draw each 1-pixel line just inside the band edges.
        p.drawLine(QPointF(0, top + 0.5), QPointF(width(), top + 0.5));
        p.drawLine(QPointF(0, top + band - 0.5), QPointF(width(), top + band - 0.5));
    }

private:
    PickerView *picker_;
};
} // namespace

PickerView::PickerView(QWidget *parent) : QWidget(parent)
{
    // The overlay has no stored pointer; reloadAllComponents and resizeEvent find it among the
    // children by type.
    new PickerOverlay(this);
}

PickerView::~PickerView() = default;

void PickerView::setDataSource(PickerViewDataSource *dataSource)
{
    dataSource_ = dataSource;
    // Before the first load, setting only stores the pointer; loading waits for a show or a query.
    if (loaded_)
        reloadAllComponents();
}

void PickerView::setDelegate(PickerViewDelegate *delegate)
{
    delegate_ = delegate;
    if (loaded_)
        reloadAllComponents();
}

void PickerView::ensureLoaded()
{
    if (!loaded_)
        reloadAllComponents();
}

void PickerView::reloadAllComponents()
{
    loaded_ = true;
    // A negative count, or no data source, means no wheels.
    const int count = dataSource_ ? std::max(0, dataSource_->numberOfComponentsInPickerView(this)) : 0;
    // Surplus wheels are deleted from the end, so remaining wheels keep their index and selection.
    // New wheels take their index as component number.
    while (wheels_.size() > count)
        delete wheels_.takeLast();
    while (wheels_.size() < count) {
        auto *wheel = new PickerWheel(this, int(wheels_.size()));
        wheel->show();
        wheels_.append(wheel);
    }
    // Layout comes before reload so each wheel knows its height when computing its inset.
    layoutWheels();
    for (PickerWheel *wheel : wheels_)
        wheel->reload();
    // The overlay stays above the wheels.
    for (QObject *child : children())
        if (auto *overlay = dynamic_cast<PickerOverlay *>(child)) {
            overlay->setGeometry(rect());
            // Wheels created after the overlay would stack above it, so it is raised again.
            overlay->raise();
        }
}

void PickerView::reloadComponent(int component)
{
    ensureLoaded();
    if (component >= 0 && component < wheels_.size())
        wheels_[component]->reload();
}

int PickerView::numberOfRowsInComponent(int component) const
{
    // This does not trigger a load, so before the first load it returns 0.
    return component >= 0 && component < wheels_.size() ? wheels_[component]->rows() : 0;
}

int PickerView::selectedRowInComponent(int component) const
{
    // Loading is lazy, so the const query forces it through const_cast.
    const_cast<PickerView *>(this)->ensureLoaded();
    return component >= 0 && component < wheels_.size() ? wheels_[component]->selected() : -1;
}

void PickerView::selectRow(int row, int component, bool animated)
{
    ensureLoaded();
    if (component >= 0 && component < wheels_.size())
        wheels_[component]->select(row, animated);
}

QWidget *PickerView::viewForRow(int row, int component) const
{
    return component >= 0 && component < wheels_.size() ? wheels_[component]->viewAt(row) : nullptr;
}

QWidget *PickerView::wheel(int component) const
{
    return component >= 0 && component < wheels_.size() ? wheels_[component] : nullptr;
}

void PickerView::wheelCameToRest(PickerWheel *wheel, int row)
{
    const int component = int(wheels_.indexOf(wheel));
    // A wheel that is no longer in the list reports nothing.
    if (component < 0)
        return;
    if (PickerViewDelegate *delegate = delegate_.get())
        delegate->didSelectRow(this, row, component);
}

void PickerView::layoutWheels()
{
    const int count = int(wheels_.size());
    for (int i = 0; i < count; ++i) {
        // Integer edges leave no gaps: a width of 320 over 3 wheels gives edges 0, 106, 213 and
        // 320.
        const int x0 = width() * i / count;
        const int x1 = width() * (i + 1) / count;
        wheels_[i]->setGeometry(x0, 0, x1 - x0, height());
    }
}

void PickerView::resizeEvent(QResizeEvent *)
{
    layoutWheels();
    for (QObject *child : children())
        if (auto *overlay = dynamic_cast<PickerOverlay *>(child))
            overlay->setGeometry(rect());
}

void PickerView::showEvent(QShowEvent *) { ensureLoaded(); }

void PickerView::paintEvent(QPaintEvent *)
{
    // A white background stands in when auto-fill is off, matching the overlay's fill.
    if (!autoFillBackground()) {
        QPainter p(this);
        p.fillRect(rect(), Qt::white);
    }
}
