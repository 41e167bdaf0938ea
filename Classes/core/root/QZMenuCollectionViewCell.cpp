#include "QZMenuCollectionViewCell.h"

#include "Label.h"
#include "LookValues.h"
#include "QZMessageManageTool.h"
#include "Touch.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kImageSide = 44;
constexpr int kRedDotSide = 10;

// The red dot: a round red view.
class RedDotView : public QWidget {
public:
    explicit RedDotView(QWidget *parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(236, 62, 54));
        // Corner radius half the width, clipped: a circle.
        p.drawEllipse(QRectF(rect()));
    }
};
} // namespace

QZMenuCollectionViewCell::QZMenuCollectionViewCell(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("QZMenuCollectionViewCell"));
    menuItemImageView_ = new Label(this);
    menuItemImageView_->setObjectName(QStringLiteral("menuItemImageView"));
    menuItemImageView_->setScaledContents(true);
    menuItemImageView_->setAttribute(Qt::WA_TransparentForMouseEvents);
    menuItemTitleLabel_ = new Label(this);
    menuItemTitleLabel_->setObjectName(QStringLiteral("menuItemTitleLabel"));
    menuItemTitleLabel_->setAlignment(Qt::AlignCenter);
    menuItemTitleLabel_->setFont(Look::font(15));
    menuItemTitleLabel_->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    menuItemTitleLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    redFlagView_ = new RedDotView(this);
    redFlagView_->setObjectName(QStringLiteral("redFlagView"));
    awakeFromNib();
}

void QZMenuCollectionViewCell::awakeFromNib()
{
    // The border is drawn in paintEvent; the dot starts hidden.
    redFlagView_->resize(kRedDotSide, kRedDotSide);
    redFlagView_->hide();
}

void QZMenuCollectionViewCell::showMenuCollectionViewCell(QZMenuCollectionViewCell *cell, const IndexPath &indexPath,
                                                          const QVariant &)
{
    if (!cell)
        return;
    const bool unread =
        indexPath.row == kMessagesItem && QZMessageManageTool::instance().queryUnreadMessageToMessageListTable() > 0;
    cell->redFlagView_->setVisible(unread);
}

void QZMenuCollectionViewCell::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutContent();
}

void QZMenuCollectionViewCell::layoutContent()
{
    const int side = std::min(width(), height());
    const int imageTop = int(side * 0.46) - kImageSide;
    const QRect image((width() - kImageSide) / 2, imageTop, kImageSide, kImageSide);
    menuItemImageView_->setGeometry(image);
    menuItemTitleLabel_->setGeometry(0, image.bottom() + 12, width(), 22);
    redFlagView_->move(image.right() - kRedDotSide / 2, image.top() - kRedDotSide / 2 + 2);
}

void QZMenuCollectionViewCell::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (pressed_)
        p.fillRect(rect(), QColor(255, 255, 255, 28));
    p.setPen(QPen(Look::grey(153), 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawRect(QRectF(rect()).adjusted(0.25, 0.25, -0.25, -0.25));
}

void QZMenuCollectionViewCell::mousePressEvent(QMouseEvent *event)
{
    pressed_ = event->button() == Qt::LeftButton;
    update();
    event->accept();
}

void QZMenuCollectionViewCell::mouseReleaseEvent(QMouseEvent *event)
{
    const bool tap = pressed_ && Touch::endsTapInside(this, event);
    pressed_ = false;
    update();
    event->accept();
    if (tap)
        emit tapped();
}
