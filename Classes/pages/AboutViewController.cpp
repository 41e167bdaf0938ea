#include "AboutViewController.h"

#include "AppSettings.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "Public.h"
#include "Telephone.h"
#include "Touch.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>

namespace {
// Each label is parented to the given widget, so Qt deletes it with that widget. Its colour goes
// through the palette's WindowText role, which is the role a QLabel draws its text in.
QLabel *makeLabel(QWidget *parent, const QString &name, const QFont &font, const QColor &color)
{
    auto *label = new Label(parent);
    label->setObjectName(name);
    label->setFont(font);
    label->setAlignment(Qt::AlignCenter);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
} // namespace

AboutViewController::AboutViewController() { setObjectName(QStringLiteral("aboutController")); }

void AboutViewController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("关于"));
    setBackgroundColor(Qt::white);

    logo_ = makeLabel(this, QStringLiteral("logo"), Look::font(15), Look::textGrey());
    logo_->setPixmap(imageNamed(QStringLiteral("about_logo")));
    name_ = makeLabel(this, QStringLiteral("appName"), Look::boldFont(20), Look::textGrey());
    name_->setText(QStringLiteral("鸥迅司机"));
    version_ = makeLabel(this, QStringLiteral("version"), Look::font(15), Look::grey(102));
    version_->setText(QStringLiteral("v1.5"));
    phone_ = makeLabel(this, QStringLiteral("phone"), Look::font(16), Look::accentBlue());
    phone_->setText(QStringLiteral("客服热线：%1").arg(AppSettings::serviceHotline()));
    phone_->setCursor(Qt::PointingHandCursor);
    phone_->installEventFilter(this);
    copyright_ = makeLabel(this, QStringLiteral("copyright"), Look::font(12), Look::grey(153));
    copyright_->setText(QStringLiteral("鸥迅出行 版权所有"));
    layoutViews();
}

void AboutViewController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    layoutViews();
}

void AboutViewController::layoutViews()
{
    // Layout can run before initializeAppearance has made the labels, and the null logo pointer
    // marks that case.
    if (!logo_)
        return;
    const int w = width();
    const QSizeF logoSize = imageSize(logo_->pixmap());
    // The logo is square, sized by its image width, or 90 when no image loaded. With a 375-wide
    // screen and a side of 90, the logo sits at x 142, the name at y 156 and the version at y 188.
    const int side = logoSize.isEmpty() ? 90 : int(logoSize.width());
    logo_->setGeometry((w - side) / 2, 50, side, side);
    name_->setGeometry(0, 50 + side + 16, w, 28);
    version_->setGeometry(0, 50 + side + 48, w, 22);
    phone_->setGeometry(0, height() - 110, w, 44);
    copyright_->setGeometry(0, height() - 50, w, 20);
}

// The phone line is a label; a tap (press and release on it) is its gesture.
bool AboutViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == phone_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (Touch::endsTapInside(phone_, mouse))
            callPhoneGesture();
        // Every release on the hotline is consumed here, inside the label or not, so the base
        // filter never sees it.
        return true;
    }
    return QZBaseBackViewController::eventFilter(watched, event);
}

void AboutViewController::callPhoneGesture()
{
    const QString model = Telephone::deviceModel();
    // Only the model string checked on the next test opens the telprompt address. This model gets
    // an error message, and every other model gets nothing.
    if (model == QLatin1String("iPod touch")) {
        Public::showErrorMessage(QStringLiteral("iTouch不支持打通讯！"));
        return;
    }
    if (model == QLatin1String("iPhone"))
        Telephone::shared().openURL(QStringLiteral("telprompt:%1").arg(AppSettings::serviceHotline()));
    // The simulator and any other device cannot call.
}
