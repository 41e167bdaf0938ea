#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>

// An item of a navigation bar: either a custom view (a button the screen made) or a plain title
// that runs an action when tapped. The item owns its view; the bar only shows it.
class BarButtonItem : public QObject {
    Q_OBJECT
public:
    explicit BarButtonItem(QWidget *customView, QObject *parent = nullptr);
    // A title item in the bar's button look; the action runs while `context` lives.
    BarButtonItem(const QString &title, QObject *context, std::function<void()> action, QObject *parent = nullptr);
    ~BarButtonItem() override;

    // The view the bar shows (for a title item, a button made here).
    QWidget *customView() const { return view_; }
    QString title() const { return title_; }
    // Retitles a title item (its button keeps its place in the bar).
    void setTitle(const QString &title);
    bool isTitleItem() const { return titleItem_; }
    // The size the item asks the bar for: a title item measures its title in its current font, a
    // custom view keeps the size its screen made it with. The bar may shrink the view to fit;
    // it measures again from here on every layout, never from the size it last gave.
    QSize naturalSize() const;

private:
    QPointer<QWidget> view_;
    QSize customSize_;
    QString title_;
    bool titleItem_ = false;
};

// What a screen shows in the navigation bar while it is the top of its stack: a title (or a title
// view) and the left and right items. Owned by its screen.
class NavigationItem : public QObject {
    Q_OBJECT
public:
    explicit NavigationItem(QObject *parent = nullptr) : QObject(parent) {}
    ~NavigationItem() override;

    QString title() const { return title_; }
    void setTitle(const QString &title);
    QWidget *titleView() const { return titleView_; }
    // Takes ownership of the view.
    void setTitleView(QWidget *view);

    BarButtonItem *leftBarButtonItem() const { return left_; }
    BarButtonItem *rightBarButtonItem() const { return right_; }
    // Takes ownership of the item; the one it replaces is deleted. nullptr clears the slot.
    void setLeftBarButtonItem(BarButtonItem *item);
    void setRightBarButtonItem(BarButtonItem *item);

    // No automatic back button on a pushed screen (one with its own left item never has one).
    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides);

signals:
    void changed();

private:
    void replace(QPointer<BarButtonItem> &slot, BarButtonItem *item);

    QString title_;
    QPointer<QWidget> titleView_;
    QPointer<BarButtonItem> left_;
    QPointer<BarButtonItem> right_;
    bool hidesBackButton_ = false;
};
