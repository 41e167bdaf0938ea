#pragma once

#include "OrderRowCell.h"

// The row of the order history, on a white card: besides the shared card, the passenger's rating of
// the driver ("待评价" while there is none), and a stamp for cancelled and finished orders.
class OrderHistoryTableViewCell : public OrderRowCell {
    Q_OBJECT
public:
    explicit OrderHistoryTableViewCell(const QString &reuseIdentifier = QStringLiteral("OrderHistoryTableViewCell"));

    QLabel *starImageView() const { return starImageView_; }
    QLabel *averageStarNumLabel() const { return averageStarNumLabel_; }
    QLabel *waitingEvaluateLabel() const { return waitingEvaluateLabel_; }
    QLabel *isCompletedImageView() const { return isCompletedImageView_; }
    // Shows the stamp of that image, or none for an empty name; the voice clip makes room for it.
    void showStamp(const QString &imageName);
    // "用车时间 MM-dd HH:mm", fitted between the order type and the rating.
    void showUseTime(const QString &text);

protected:
    void layoutSubviews() override;

private:
    QLabel *starImageView_ = nullptr;
    QLabel *averageStarNumLabel_ = nullptr;
    QLabel *waitingEvaluateLabel_ = nullptr;
    QLabel *isCompletedImageView_ = nullptr;
};
