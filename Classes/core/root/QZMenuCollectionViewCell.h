#pragma once

#include "TableView.h"

#include <QVariant>
#include <QWidget>

class QLabel;

// A square of the grid menu: the item's image over its title, and a red dot that marks unread
// messages on the messages item. The square's edge is a thin grey line.
class QZMenuCollectionViewCell : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMessagesItem = 6;

    explicit QZMenuCollectionViewCell(QWidget *parent = nullptr);

    QLabel *menuItemImageView() const { return menuItemImageView_; }
    QLabel *menuItemTitleLabel() const { return menuItemTitleLabel_; }
    QWidget *redFlagView() const { return redFlagView_; }

    // Shows the red dot on the messages item while the driver has unread messages (the count is
    // read from the message store each time); every other item has none.
    void showMenuCollectionViewCell(QZMenuCollectionViewCell *cell, const IndexPath &indexPath,
                                    const QVariant &dataSource);

signals:
    void tapped();

protected:
    void awakeFromNib();
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void layoutContent();

    QLabel *menuItemImageView_ = nullptr;
    QLabel *menuItemTitleLabel_ = nullptr;
    QWidget *redFlagView_ = nullptr;
    bool pressed_ = false;
};
