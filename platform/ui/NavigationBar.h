#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QPointer>
#include <QWidget>

class Button;
class NavigationItem;
class QLabel;

// The bar at the top of a navigation stack: 64 points, the top 20 behind the status bar, then the
// 44 point row with the left item, the title and the right item of the top screen.
class NavigationBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kStatusBarHeight = 20;
    static constexpr int kRowHeight = 44;
    static constexpr int kHeight = kStatusBarHeight + kRowHeight;

    // The look of every bar and bar-button item of the app (process-wide, as on the phone).
    struct Appearance {
        QPixmap backgroundImage;                  // stretched over the bar when set
        QColor barColor = QColor(247, 247, 247);  // otherwise
        bool translucent = true;                  // screens extend under a translucent bar
        QColor titleColor = QColor(0, 0, 0);
        QFont titleFont;
        QColor buttonTitleColor = QColor(0, 122, 255);
        QColor buttonTitleHighlightedColor = QColor(0, 122, 255, 80);
        QFont buttonFont;
        QColor shadowColor = QColor(0, 0, 0, 60);  // the hairline under the bar
    };
    static const Appearance &appearance();
    static void setAppearance(const Appearance &appearance);
    // Gives a title button of a bar item the bar-button look.
    static void applyButtonAppearance(Button *button);

    explicit NavigationBar(QWidget *parent = nullptr);

    // Shows the item; `backTitle` non-empty adds a back button when the item has no left item.
    void setItem(NavigationItem *item, bool showsBackButton);
    NavigationItem *item() const;
    bool isTranslucent() const { return appearance().translucent; }
    QLabel *titleLabel() const { return titleLabel_; }
    Button *backButton() const { return backButton_; }

signals:
    void backButtonClicked();
    // The app's bar look changed.
    void appearanceChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void layoutItems();
    void releaseViews();

    QPointer<NavigationItem> item_;
    bool showsBackButton_ = false;
    QLabel *titleLabel_ = nullptr;
    Button *backButton_ = nullptr;
    QPointer<QWidget> leftView_;
    QPointer<QWidget> rightView_;
    QPointer<QWidget> titleView_;
    QMetaObject::Connection itemConnection_;
};
