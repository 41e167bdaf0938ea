#pragma once

#include "TableView.h"

#include <QVariantMap>

class QLabel;

// A row of the account log: description and time on the left, the signed amount and the review
// state on the right.
class QZMyWalletCell : public TableViewCell {
    Q_OBJECT
public:
    static QString identifier() { return QStringLiteral("QZMyWalletCell"); }
    static constexpr double kRowHeight = 80;

    explicit QZMyWalletCell(const QString &reuseIdentifier = identifier());

    QLabel *theTitleLabel() const { return theTitleLabel_; }
    QLabel *moneyLabel() const { return moneyLabel_; }
    QLabel *timeLabel() const { return timeLabel_; }
    QLabel *statusLabel() const { return statusLabel_; }
    double theTitleLabelConstraintWidth() const { return titleWidth_; }
    double statusLabelConstraintWidth() const { return statusWidth_; }

    // Fills the cell from one row of "Pay/getAccountLog".
    static void showMyWalletCell(QZMyWalletCell *cell, const IndexPath &indexPath, const QVariantMap &dataSource);

    // What a row shows, decided apart from the widgets.
    struct Rendering {
        QString title;
        QString money;
        QString moneyColor;  // "#52b666" money leaving, "#2da8df" otherwise
        QString time;        // "" when the row has none (the cell then shows the current time)
        QString status;
        bool statusShown = false;
    };
    static Rendering render(const QVariantMap &row);

protected:
    void layoutSubviews() override;

private:
    QLabel *theTitleLabel_ = nullptr;
    QLabel *moneyLabel_ = nullptr;
    QLabel *timeLabel_ = nullptr;
    QLabel *statusLabel_ = nullptr;
    QString title_;
    double titleWidth_ = 0;
    double statusWidth_ = 0;
};
