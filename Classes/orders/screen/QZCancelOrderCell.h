#pragma once

#include "TableView.h"

class QLabel;

// A row of a pop-up's choice list: the text and a selection mark at the right.
class QZCancelOrderCell : public TableViewCell {
    Q_OBJECT
public:
    explicit QZCancelOrderCell(const QString &reuseIdentifier = QStringLiteral("QZCancelOrderCell"));

    QLabel *theTitleLabel() const { return theTitleLabel_; }
    QLabel *selectedFlagImageView() const { return selectedFlagImageView_; }
    // Shows "click_selected" or "click_normal".
    void setMarked(bool marked);
    bool isMarked() const { return marked_; }

protected:
    void layoutSubviews() override;

private:
    QLabel *theTitleLabel_ = nullptr;
    QLabel *selectedFlagImageView_ = nullptr;
    bool marked_ = false;
};
