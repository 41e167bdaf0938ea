#include "OrderHistoryTableViewCell.h"

#include "Images.h"
#include "KJVioceView.h"
#include "LookValues.h"

#include <QLabel>

namespace {
constexpr int kTimeFont = 14; // as the lists' time
constexpr int kSmallestTimeFont = 11;
} // namespace

OrderHistoryTableViewCell::OrderHistoryTableViewCell(const QString &reuseIdentifier)
    : OrderRowCell(reuseIdentifier, false)
{
    starImageView_ = addLabel(QStringLiteral("starImageView"), 12, Look::textGrey());
    starImageView_->setPixmap(imageNamed(QStringLiteral("star_on")));
    starImageView_->setScaledContents(true);
    averageStarNumLabel_ = addLabel(QStringLiteral("averageStarNumLabel"), 15, Look::accentOrange(), true);
    waitingEvaluateLabel_ = addLabel(QStringLiteral("waitingEvaluateLabel"), 14, Look::grey(153));
    waitingEvaluateLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    isCompletedImageView_ = addLabel(QStringLiteral("isCompletedImageView"), 12, Look::textGrey());
    isCompletedImageView_->setScaledContents(true);
    isCompletedImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
}

void OrderHistoryTableViewCell::layoutSubviews()
{
    OrderRowCell::layoutSubviews();
    if (!isCompletedImageView_)
        return;
    const int right = contentRight();
    // "用车时间 MM-dd HH:mm" is longer than the lists' bare time: it may run up to the rating, whose
    // text ("待评价", or the star and its figure) needs under 50 points.
    // On a narrow row it starts closer after the order type, and takes a smaller font where it
    // still does not fit, rather than losing its minutes.
    QLabel *type = orderTypeLabel();
    const int typeEnd = type->x() + type->fontMetrics().horizontalAdvance(type->text());
    const QRect time = useTaxiTimeLabel()->geometry();
    const int timeLeft = std::min(time.left(), typeEnd + 10);
    const int timeWidth = right - 50 - timeLeft;
    useTaxiTimeLabel()->setFont(Look::fittingFont({useTaxiTimeLabel()->text()}, timeWidth, kTimeFont, kSmallestTimeFont));
    useTaxiTimeLabel()->setGeometry(timeLeft, time.top(), timeWidth, time.height());
    starImageView_->setGeometry(right - 44, 13, 18, 18);
    averageStarNumLabel_->setGeometry(right - 22, 8, 22, 28);
    waitingEvaluateLabel_->setGeometry(right - 80, 8, 80, 28);
    // The stamp leans over the card's lower right corner.
    isCompletedImageView_->setGeometry(right - 76, height() - 84, 72, 72);
    isCompletedImageView_->raise();
    // A voice clip, which stands at the right of the destination row, moves left of the stamp.
    const bool stamped = !isCompletedImageView_->pixmap().isNull();
    if (stamped && voicePlayView()->isVisibleTo(this)) {
        const QRect clip = voicePlayView()->geometry();
        const int clipLeft = isCompletedImageView_->x() - 4 - clip.width();
        voicePlayView()->setGeometry(clipLeft, clip.y(), clip.width(), clip.height());
        const QRect end = endPlaceLabel()->geometry();
        endPlaceLabel()->setGeometry(end.x(), end.y(), std::max(0, clipLeft - 6 - end.x()), end.height());
    } else if (stamped) {
        // A long destination ends in "…" before the stamp rather than under it.
        const QRect end = endPlaceLabel()->geometry();
        endPlaceLabel()->setGeometry(end.x(), end.y(), std::max(0, std::min(end.width(), isCompletedImageView_->x() - 4 - end.x())),
                                     end.height());
    }
}

void OrderHistoryTableViewCell::showUseTime(const QString &text)
{
    useTaxiTimeLabel()->setText(text);
    layoutSubviews();
}

void OrderHistoryTableViewCell::showStamp(const QString &imageName)
{
    if (imageName.isEmpty())
        isCompletedImageView_->clear();
    else
        isCompletedImageView_->setPixmap(imageNamed(imageName));
    layoutSubviews();
}
