#pragma once

#include "OrderRowCell.h"

// The row of the hall and of the current orders, on a dark glass card over the photo background.
class AppointmentOrderCell : public OrderRowCell {
    Q_OBJECT
public:
    explicit AppointmentOrderCell(const QString &reuseIdentifier = QStringLiteral("AppointmentOrderCell"));

    // Only the current orders show it.
    QLabel *waitingPayLabel() const { return waitingPayLabel_; }

protected:
    void layoutSubviews() override;

private:
    QLabel *waitingPayLabel_ = nullptr;
};
