#include "QZReminderController.h"

#include "LookValues.h"
#include "NavigationBar.h"
#include "NavigationController.h"
#include "Public.h"
#include "ValueText.h"

#include <QLabel>
#include <QVBoxLayout>

QZReminderController::QZReminderController() = default;

void QZReminderController::setOrderDataSource(const QVariantMap &order)
{
    order_ = order;
    if (isViewLoaded())
        fill();
}

void QZReminderController::initializeAppearance()
{
    QZBaseViewController::initializeAppearance();
    setTitle(ValueText::intValue(order_.value(QStringLiteral("order_type"))) == 2 ? QStringLiteral("预约订单")
                                                                                  : QStringLiteral("即时订单"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(20, 20, 20, 20);
    layout_->setSpacing(12);
    startLabel_ = new QLabel(this);
    startLabel_->setObjectName(QStringLiteral("startAddressLabel"));
    endLabel_ = new QLabel(this);
    endLabel_->setObjectName(QStringLiteral("endAddressLabel"));
    for (QLabel *label : {startLabel_, endLabel_}) {
        label->setWordWrap(true);
        label->setFont(Look::font(18));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Look::textGrey());
        label->setPalette(palette);
        layout_->addWidget(label);
    }
    layout_->addStretch(1);
    fill();
}

void QZReminderController::viewWillAppear(bool animated)
{
    QZBaseViewController::viewWillAppear(animated);
    // Below the bar when the stack lets screens extend under it.
    NavigationController *nav = navigationController();
    const bool under = nav && !nav->isNavigationBarHidden() && nav->navigationBar()->isTranslucent();
    layout_->setContentsMargins(20, 20 + (under ? NavigationBar::kHeight : 0), 20, 20);
}

void QZReminderController::fill()
{
    auto text = [this](const char *key) {
        const QVariant v = order_.value(QLatin1String(key));
        return Public::checkEmptyWithString(v) ? QString() : ValueText::describe(v);
    };
    startLabel_->setText(QStringLiteral("起点：") + text("start_addr"));
    endLabel_->setText(QStringLiteral("终点：") + text("end_addr"));
}
