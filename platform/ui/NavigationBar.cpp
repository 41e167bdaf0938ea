/*
 * Draws the navigation bar and places the top item's views in its 44-point row. One process-wide
 * Appearance, built on first use, is read by refresh and paintEvent; setAppearance replaces it,
 * then walks the registry of bars to refresh each and emit appearanceChanged. setItem swaps the
 * shown item, hands the old item's views back, and follows the new item's changed signal. refresh
 * adopts the item's custom views as children and styles them; layoutItems places them at the row's
 * edges and centres the title in the space left between.
 */
#include "NavigationBar.h"

#include "Button.h"
#include "Label.h"
#include "NavigationItem.h"
#include "SystemFont.h"

#include <QLabel>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {
NavigationBar::Appearance &currentAppearance()
{
    // Built once, on first use, so the system fonts are created only when a bar or caller first
    // asks for the look.
    static NavigationBar::Appearance appearance = [] {
        NavigationBar::Appearance a;
        a.titleFont = boldSystemFont(17);
        a.buttonFont = systemFont(17);
        return a;
    }();
    return appearance;
}

QList<QPointer<NavigationBar>> &allBars()
{
    // Each bar appends itself when constructed; the QPointer of a destroyed bar turns null and
    // setAppearance prunes it.
    static QList<QPointer<NavigationBar>> bars;
    return bars;
}

// The phone's back chevron, drawn in the bar-button colour. Every new navigation stack applies the
// look to every bar again, so each colour's chevron is drawn once.
QPixmap backChevron(const QColor &color)
{
    // Keyed on the colour's RGBA value, so two colours that differ only in alpha get separate
    // chevrons.
    static QHash<QRgb, QPixmap> drawn;
    if (const auto found = drawn.constFind(color.rgba()); found != drawn.cend())
        return *found;
    const double scale = 2.0;
    // Drawn at twice the size with a device pixel ratio of 2: 26x42 pixels that lay out as 13x21
    // points.
    QPixmap pixmap(QSize(13, 21) * scale);
    pixmap.fill(Qt::transparent);
    pixmap.setDevicePixelRatio(scale);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(color, 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPolyline(QPolygonF({QPointF(10.5, 2), QPointF(2.5, 10.5), QPointF(10.5, 19)}));
    p.end();
    drawn.insert(color.rgba(), pixmap);
    return pixmap;
}
} // namespace

const NavigationBar::Appearance &NavigationBar::appearance() { return currentAppearance(); }

void NavigationBar::setAppearance(const Appearance &appearance)
{
    currentAppearance() = appearance;
    auto &bars = allBars();
    // Null entries are removed first so the loop never dereferences a bar that has been destroyed.
    bars.removeAll(QPointer<NavigationBar>());
    for (const auto &bar : std::as_const(bars)) {
        bar->refresh();
        emit bar->appearanceChanged();
    }
}

void NavigationBar::applyButtonAppearance(Button *button)
{
    const Appearance &a = appearance();
    button->setFont(a.buttonFont);
    button->setTitleColor(a.buttonTitleColor, Button::Normal);
    button->setTitleColor(a.buttonTitleHighlightedColor, Button::Highlighted);
}

NavigationBar::NavigationBar(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("navigationBar"));
    titleLabel_ = new Label(this);
    titleLabel_->setObjectName(QStringLiteral("navigationTitle"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    // Placed (again) by layoutItems; a label shown before it has a size measures its text to get one.
    titleLabel_->setGeometry(0, kStatusBarHeight, 0, kRowHeight);
    backButton_ = new Button(this);
    backButton_->setObjectName(QStringLiteral("navigationBackButton"));
    backButton_->setTitle(QStringLiteral("返回"));
    backButton_->setContentHorizontalAlignment(Button::ContentAlignment::Left);
    backButton_->hide();
    connect(backButton_, &QAbstractButton::clicked, this, &NavigationBar::backButtonClicked);
    allBars().append(this);
    refresh();
}

void NavigationBar::setItem(NavigationItem *item, bool showsBackButton)
{
    // Drops the old item's connection, so its later changes no longer refresh this bar.
    if (itemConnection_)
        disconnect(itemConnection_);
    // The old item's views are unparented while the slots still hold them; after item_ changes
    // they could not be told apart from the new item's.
    releaseViews();
    item_ = item;
    showsBackButton_ = showsBackButton;
    if (item)
        itemConnection_ = connect(item, &NavigationItem::changed, this, [this] {
            // Releasing first returns a view the item has just replaced, before refresh adopts the
            // current ones.
            releaseViews();
            refresh();
        });
    refresh();
}

NavigationItem *NavigationBar::item() const { return item_; }

void NavigationBar::releaseViews()
{
    // The views belong to their items: hand them back, hidden, when the bar stops showing them.
    for (QPointer<QWidget> *slot : {&leftView_, &rightView_, &titleView_}) {
        if (*slot && (*slot)->parentWidget() == this) {
            (*slot)->hide();
            (*slot)->setParent(nullptr);
        }
        *slot = nullptr;
    }
}

void NavigationBar::refresh()
{
    const Appearance &a = appearance();
    titleLabel_->setFont(a.titleFont);
    QPalette pal = titleLabel_->palette();
    pal.setColor(QPalette::WindowText, a.titleColor);
    titleLabel_->setPalette(pal);
    applyButtonAppearance(backButton_);
    backButton_->setImage(backChevron(a.buttonTitleColor));

    auto adopt = [this](QPointer<QWidget> &slot, QWidget *view) {
        // Only a different view that is still this bar's child is hidden and unparented; adopting
        // the same view again just shows it.
        if (slot && slot != view && slot->parentWidget() == this) {
            slot->hide();
            slot->setParent(nullptr);
        }
        slot = view;
        if (view) {
            if (view->parentWidget() != this)
                view->setParent(this);
            view->show();
        }
    };
    BarButtonItem *left = item_ ? item_->leftBarButtonItem() : nullptr;
    BarButtonItem *right = item_ ? item_->rightBarButtonItem() : nullptr;
    for (BarButtonItem *i : {left, right}) {
        // A title item's button is restyled on each refresh, so a new Appearance also reaches
        // buttons made before it.
        if (i && i->isTitleItem())
            if (auto *b = qobject_cast<Button *>(i->customView()))
                applyButtonAppearance(b);
    }
    adopt(leftView_, left ? left->customView() : nullptr);
    adopt(rightView_, right ? right->customView() : nullptr);
    adopt(titleView_, item_ ? item_->titleView() : nullptr);
    titleLabel_->setText(item_ ? item_->title() : QString());
    titleLabel_->setVisible(!titleView_);
    // The back button needs all four: a stack deeper than one screen, no custom left view, an
    // item, and an item that does not hide it.
    backButton_->setVisible(showsBackButton_ && !leftView_ && item_ && !item_->hidesBackButton());
    layoutItems();
    update();
}

void NavigationBar::resizeEvent(QResizeEvent *) { layoutItems(); }

void NavigationBar::layoutItems()
{
    // Side margin is 20 on bars at least 414 wide, 16 otherwise.
    const int margin = width() >= 414 ? 20 : 16;
    const int rowTop = kStatusBarHeight;
    int leftEdge = 0;
    int rightEdge = width();
    // Each item is measured afresh: a bar laid out while it was still small (before its stack had
    // its size) must not keep the items at the size it squeezed them to then.
    auto place = [&](QWidget *view, BarButtonItem *item, bool atLeft) {
        QSize s = item && item->customView() == view ? item->naturalSize() : view->sizeHint();
        // Capped at a third of the width and the row height: on a 375-wide bar an item is at most
        // 125x44, and one 30 high sits at y 20 + 7 = 27.
        s = s.boundedTo(QSize(width() / 3, kRowHeight));
        const int y = rowTop + (kRowHeight - s.height()) / 2;
        if (atLeft) {
            view->setGeometry(margin, y, s.width(), s.height());
            leftEdge = margin + s.width();
        } else {
            view->setGeometry(width() - margin - s.width(), y, s.width(), s.height());
            rightEdge = width() - margin - s.width();
        }
    };
    if (leftView_)
        place(leftView_, item_ ? item_->leftBarButtonItem() : nullptr, true);
    else if (backButton_->isVisible()) {
        // The back button takes a fixed 80-point slot from x 8, so the title must start after 88.
        backButton_->setGeometry(8, rowTop, 80, kRowHeight);
        leftEdge = 88;
    }
    if (rightView_)
        place(rightView_, item_ ? item_->rightBarButtonItem() : nullptr, false);
    // The title is centred on the bar, moved aside only as far as the items need.
    QWidget *title = titleView_ ? titleView_.data() : titleLabel_;
    const int gap = 6;
    // Room for the title between the edges, less a 6-point gap on each side, never negative.
    const int available = std::max(0, rightEdge - leftEdge - 2 * gap);
    int w = titleView_ ? std::min(title->width() > 0 ? title->width() : title->sizeHint().width(), available)
                       : std::min(titleLabel_->sizeHint().width(), available);
    // A title view keeps its own height up to the row's; the label always spans the row.
    int h = titleView_ ? std::min(title->height() > 0 ? title->height() : kRowHeight, kRowHeight) : kRowHeight;
    int x = (width() - w) / 2;
    // Example: width 375, back button (leftEdge 88), no right item, title 250 wide: centred x 62
    // is clamped up to 94. The std::max keeps the upper bound at least the lower one when the
    // title is wider than the room.
    x = std::clamp(x, leftEdge + gap, std::max(leftEdge + gap, rightEdge - gap - w));
    title->setGeometry(x, rowTop + (kRowHeight - h) / 2, w, h);
}

void NavigationBar::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Appearance &a = appearance();
    if (!a.backgroundImage.isNull())
        p.drawPixmap(rect(), a.backgroundImage, QRectF(QPointF(0, 0), QSizeF(a.backgroundImage.size())));
    else
        p.fillRect(rect(), a.translucent ? QColor(a.barColor.red(), a.barColor.green(), a.barColor.blue(), 240)
                                         : a.barColor);
    // The hairline under the bar, half a point.
    p.setRenderHint(QPainter::Antialiasing);
    // Half a point high at the bar's very bottom.
    p.fillRect(QRectF(0, height() - 0.5, width(), 0.5), a.shadowColor);
}
