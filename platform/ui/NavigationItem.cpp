/*
 * Implements the bar items and navigation items that own the widgets a navigation bar shows. A
 * BarButtonItem either wraps a view from its screen or builds a button from a title; it keeps the
 * view hidden until the bar shows it and deletes it when the item goes. A NavigationItem holds the
 * title, the title view and the left and right items, deletes whatever it replaces, and emits
 * changed() only after a real change, so the bar can read it again.
 */
#include "NavigationItem.h"

#include "Button.h"
#include "NavigationBar.h"

BarButtonItem::BarButtonItem(QWidget *customView, QObject *parent) : QObject(parent), view_(customView)
{
    if (view_) {
        // Records the size now, taking the size hint when the view has not been sized yet (a 0 x 0
        // widget); naturalSize returns this later, whatever size the bar gives the view.
        customSize_ = view_->size().isEmpty() ? view_->sizeHint() : view_->size();
        view_->hide();
    }
}

BarButtonItem::BarButtonItem(const QString &title, QObject *context, std::function<void()> action, QObject *parent)
    : QObject(parent), title_(title), titleItem_(true)
{
    auto *button = new Button();
    button->setObjectName(QStringLiteral("barButtonItem"));
    button->setTitle(title);
    NavigationBar::applyButtonAppearance(button);
    // At least 44 wide and always 44 tall: a title whose hint is 30 wide gets 44 x 44, one of 80
    // gets 80 x 44.
    button->resize(std::max(44, button->sizeHint().width()), 44);
    QPointer<QObject> guard(context);
    // The connection has the item as its context, so it ends with the item; the guard tracks
    // `context`, so the action is skipped once that object is gone.
    QObject::connect(button, &QAbstractButton::clicked, this, [guard, action] {
        if (guard && action)
            action();
    });
    button->hide();
    view_ = button;
}

QSize BarButtonItem::naturalSize() const
{
    if (!view_)
        return {};
    if (!titleItem_)
        return customSize_;
    // Measured again from the button's current hint, so a new title or font shows in the next
    // layout.
    return QSize(std::max(44, view_->sizeHint().width()), 44);
}

void BarButtonItem::setTitle(const QString &title)
{
    title_ = title;
    // A custom view that happens to be a Button is not retitled, because titleItem_ is false; only
    // title_ changes.
    if (auto *button = qobject_cast<Button *>(view_.data()); button && titleItem_) {
        button->setTitle(title);
        button->resize(std::max(44, button->sizeHint().width()), 44);
    }
}

BarButtonItem::~BarButtonItem()
{
    delete view_.data();
}

NavigationItem::~NavigationItem()
{
    delete titleView_.data();
}

void NavigationItem::setTitle(const QString &title)
{
    if (title_ == title)
        return;
    title_ = title;
    emit changed();
}

void NavigationItem::setTitleView(QWidget *view)
{
    if (titleView_ == view)
        return;
    // Setting the same view returns above, so the view that is kept is never deleted here.
    delete titleView_.data();
    titleView_ = view;
    if (view)
        view->hide();
    emit changed();
}

void NavigationItem::replace(QPointer<BarButtonItem> &slot, BarButtonItem *item)
{
    if (slot == item)
        return;
    BarButtonItem *old = slot;
    slot = item;
    // Reparenting means the item is also deleted along with this navigation item.
    if (item)
        item->setParent(this);
    emit changed(); // the bar lets go of the old view first
    delete old;
}

void NavigationItem::setLeftBarButtonItem(BarButtonItem *item) { replace(left_, item); }

void NavigationItem::setRightBarButtonItem(BarButtonItem *item) { replace(right_, item); }

void NavigationItem::setHidesBackButton(bool hides)
{
    if (hidesBackButton_ == hides)
        return;
    hidesBackButton_ = hides;
    emit changed();
}
