#pragma once

#include "TableView.h"

#include <QColor>
#include <QList>
#include <QPixmap>

class BoxView;
class KJVioceView;
class OrderRecord;
class QLabel;

// The card of one order that the hall, the current orders and the history show: the order type,
// its time, pickup and destination, the passenger's voice clip in place of the destination marker,
// and the dispatch-fee line. Each list's cell adds its own labels.
class OrderRowCell : public TableViewCell {
    Q_OBJECT
public:
    // Row heights with and without the dispatch-fee line.
    static constexpr double kHeight = 141;
    static constexpr double kHeightWithFee = 161;
    static double heightFor(const OrderRecord &order);
    // The voice button's colour on the dark cards.
    static inline const QColor kVoiceBackground{92, 106, 129};
    // The voice button's three animation frames.
    static QList<QPixmap> voiceAnimationFrames();

    QLabel *orderTypeImageView() const { return orderTypeImageView_; }
    QLabel *orderTypeLabel() const { return orderTypeLabel_; }
    QLabel *useTaxiTimeLabel() const { return useTaxiTimeLabel_; }
    QLabel *startPlaceLabel() const { return startPlaceLabel_; }
    QLabel *endPlaceLabel() const { return endPlaceLabel_; }
    QLabel *endPlaceImageView() const { return endPlaceImageView_; }
    KJVioceView *voicePlayView() const { return voicePlayView_; }
    QLabel *tipFeeLabel() const { return tipFeeLabel_; }

    // The parts every list fills alike: the voice button (on `voiceBackground` when it is valid) or
    // the destination marker, addresses and the fee line, its words in `feeColour` and the amount in red.
    void showAddressesVoiceAndFee(const OrderRecord &order, const QList<QPixmap> &voiceFrames, const QColor &feeColour,
                                  const QColor &voiceBackground = QColor());
    // "即时订单" and its image for order type 1, "预约订单" otherwise.
    void showOrderType(bool immediate);
    // The fee line's rich text: "调度费%@元" with the amount ("%.1f" yuan) larger and red.
    static QString tipFeeText(const QString &amount, const QColor &feeColour);

protected:
    // `dark`: white text on a dark glass card (over the photo background), else dark text on white.
    OrderRowCell(const QString &reuseIdentifier, bool dark);
    void layoutSubviews() override;
    QLabel *addLabel(const QString &objectName, double fontSize, const QColor &colour, bool bold = false);
    BoxView *card() const { return card_; }
    bool isDark() const { return dark_; }
    // Right edge of the card's content.
    int contentRight() const;

private:
    bool dark_;
    BoxView *card_ = nullptr;
    QLabel *orderTypeImageView_ = nullptr;
    QLabel *orderTypeLabel_ = nullptr;
    QLabel *useTaxiTimeLabel_ = nullptr;
    QLabel *startPlaceImageView_ = nullptr;
    QLabel *startPlaceLabel_ = nullptr;
    QLabel *endPlaceLabel_ = nullptr;
    QLabel *endPlaceImageView_ = nullptr;
    KJVioceView *voicePlayView_ = nullptr;
    QLabel *tipFeeLabel_ = nullptr;
    QWidget *rule_ = nullptr;
};
