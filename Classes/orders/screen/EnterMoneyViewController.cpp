/*
 * Lets the driver enter the meter fare and an optional other fee, then sends them as
 * "Order/endHaul". Both fields filter typing through FareValidator. confirmButtonAction checks the
 * text and asks for confirmation through an order prompt, and the prompt's answer reaches
 * warmPromptView, which calls submit. relayout places every widget from the current width and runs
 * after each layout pass, so the form follows the screen width.
 */
#include "EnterMoneyViewController.h"

#include "LookValues.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "OrderRecord.h"
#include "Public.h"
#include "QZHighlightButton.h"
#include "QZOrderLook.h"
#include "QZOrderPrompt.h"
#include "QZOrderRequest.h"
#include "TextField.h"

#include <QApplication>
#include <QLabel>
#include <QRegularExpression>

namespace {
constexpr int kRowHeight = 50;
constexpr int kFieldFontSize = 17;
constexpr int kSmallestFieldFontSize = 12;

} // namespace

// Allows digits with at most one dot and at most two decimals, and refuses any edit that breaks
// this. "12.5" and "" pass. "12.345", "1.2.3" and "007" fail, the last because it starts with
// "00". ".5" and "5." pass here and are caught by checkFares. Intermediate is never returned.
QValidator::State FareValidator::validate(QString &input, int &pos) const
{
    Q_UNUSED(pos);
    static const QRegularExpression fare(QStringLiteral("^[0-9]*(\\.[0-9]{0,2})?$"));
    if (!fare.match(input).hasMatch() || input.startsWith(QLatin1String("00")))
        return Invalid;
    return Acceptable;
}

EnterMoneyViewController::EnterMoneyViewController() = default;

// Returns the first problem found, or an empty text when there is none. The meter fare fails on a
// leading or trailing dot. The other fee is checked the same way only when it holds something
// other than whitespace. An empty meter fare is not refused here; the disabled confirm button
// keeps it from being sent.
QString EnterMoneyViewController::checkFares(const QString &carFare, const QString &otherFare)
{
    if (carFare.startsWith(QLatin1Char('.')) || carFare.endsWith(QLatin1Char('.')))
        return QStringLiteral("计价器金额输入不正确");
    if (!Public::isEmptyOrWhiteSpace(otherFare)
        && (otherFare.startsWith(QLatin1Char('.')) || otherFare.endsWith(QLatin1Char('.'))))
        return QStringLiteral("其他金额输入不正确");
    return {};
}

void EnterMoneyViewController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("发起收款"));
    setObservesKeyboardWhileShown(true);
    carFare_.clear();
    otherFare_.clear();

    formView_ = new QWidget(this);
    formView_->setObjectName(QStringLiteral("formView"));
    formView_->setAutoFillBackground(true);
    QPalette white = formView_->palette();
    white.setColor(QPalette::Window, Qt::white);
    formView_->setPalette(white);

    // Each field gets a title label and a unit label named from its object name plus "Title" or
    // "Unit". relayout finds them by those names, so the three names must change together.
    auto makeField = [this](const char *name, int tag, const QString &title, const QString &placeholder) {
        OrderLook::label(formView_, "", 16, Look::textGrey(), title)->setObjectName(QLatin1String(name) + QStringLiteral("Title"));
        auto *field = new TextField(formView_);
        field->setObjectName(QLatin1String(name));
        field->setTag(tag);
        field->setKeyboardType(KeyboardType::DecimalPad);
        field->setValidator(new FareValidator(field));
        field->setPlaceholderText(placeholder);
        field->setClearButtonShown(true);
        field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        field->setFont(Look::font(kFieldFontSize));
        OrderLook::label(formView_, "", 16, Look::textGrey(), QStringLiteral("元"))->setObjectName(QLatin1String(name) + QStringLiteral("Unit"));
        return field;
    };
    carFareTextField_ = makeField("carFareTextField", 0, QStringLiteral("计价器金额"), QStringLiteral("请输入计价器上的金额"));
    otherFareTextField_ = makeField("otherFareTextField", 1, QStringLiteral("其他费用"), QStringLiteral("过路费、停车费等(选填)"));
    OrderLook::separator(formView_, "formSeparator");

    QLabel *hint = OrderLook::label(this, "hintLabel", 13, Look::grey(153), QStringLiteral("发起收款后，乘客可在手机上在线支付，也可现金支付"));
    hint->setWordWrap(true);

    confirmButton_ = new QZHighlightButton(this);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    confirmButton_->setTitle(QStringLiteral("确认"));
    confirmButton_->setBackgroundColor(Look::accentOrange());
    confirmButton_->configureBasicattributes();
    confirmButton_->setEnabled(false);
    connect(confirmButton_, &QAbstractButton::clicked, this, &EnterMoneyViewController::confirmButtonAction);

    // The confirm button waits for a meter fare.
    connect(carFareTextField_, &QLineEdit::textChanged, this,
            [this](const QString &text) { confirmButton_->setEnabled(!text.isEmpty()); });
    // These copies follow the fields when editing ends. confirmButtonAction reads the text again
    // anyway, so the fares sent never lag behind a field still being edited.
    connect(carFareTextField_, &TextField::editingDidEnd, this, [this] { carFare_ = carFareTextField_->text(); });
    connect(otherFareTextField_, &TextField::editingDidEnd, this, [this] { otherFare_ = otherFareTextField_->text(); });
    relayout();
}

void EnterMoneyViewController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    relayout();
}

void EnterMoneyViewController::ka_keyboardShowOrHideAnimationWithHeight(double height, double duration,
                                                                       AnimationCurve)
{
    auto *field = qobject_cast<TextField *>(QApplication::focusWidget());
    QList<const QWidget *> following;
    // With the meter field in focus, the other-fee field below it and the button are kept in view.
    // From the other-fee field, only the button is.
    if (field == carFareTextField_)
        following.append(otherFareTextField_);
    following.append(confirmButton_);
    ka_liftScreenShowingField(height, duration, field, following);
}

void EnterMoneyViewController::relayout()
{
    // Returns while the form is not built yet, since a layout pass can come before
    // initializeAppearance has made the widgets.
    if (!formView_)
        return;
    const int w = width();
    // Two 50-high rows begin 15 below the top. For a width of 375, each field spans x 110 with
    // width 225, and each unit label sits at x 343.
    formView_->setGeometry(0, 15, w, 2 * kRowHeight);
    int row = 0;
    for (TextField *field : {carFareTextField_, otherFareTextField_}) {
        const QString name = field->objectName();
        const int top = row * kRowHeight;
        formView_->findChild<QLabel *>(name + QStringLiteral("Title"))->setGeometry(15, top, 90, kRowHeight);
        field->setGeometry(110, top + 5, w - 110 - 40, kRowHeight - 10);
        formView_->findChild<QLabel *>(name + QStringLiteral("Unit"))->setGeometry(w - 32, top, 20, kRowHeight);
        ++row;
    }
    // The fields' hints show whole: on a narrow screen both take a smaller font.
    const QStringList hints{carFareTextField_->placeholderText(), otherFareTextField_->placeholderText()};
    // Measured after the fields have their new geometry above, so the fitting uses the current
    // width.
    const QFont fieldFont = Look::fittingFont(hints, carFareTextField_->textAreaWidth(), kFieldFontSize, kSmallestFieldFontSize);
    carFareTextField_->setFont(fieldFont);
    otherFareTextField_->setFont(fieldFont);
    formView_->findChild<QWidget *>(QStringLiteral("formSeparator"))->setGeometry(15, kRowHeight, w - 15, 1);
    // The hint takes two lines on a narrow screen; the button stays below it.
    QLabel *hint = findChild<QLabel *>(QStringLiteral("hintLabel"));
    // The hint is at least 20 high. The button's top is 115 + max(44, 24 + hint height): a 20-high
    // hint puts it at 159, and a 36-high hint at 175.
    const int hintHeight = std::max(20, hint->heightForWidth(w - 30));
    hint->setGeometry(15, 15 + 2 * kRowHeight + 8, w - 30, hintHeight);
    confirmButton_->setGeometry(15, 15 + 2 * kRowHeight + std::max(44, 8 + hintHeight + 16), w - 30, 44);
}

void EnterMoneyViewController::confirmButtonAction()
{
    endEditing();
    carFare_ = carFareTextField_->text();
    otherFare_ = otherFareTextField_->text();
    const QString problem = checkFares(carFare_, otherFare_);
    if (!problem.isEmpty()) {
        Public::showErrorMessage(problem);
        return;
    }
    // submit runs only when the prompt's answer comes back through warmPromptView.
    showOrderPrompt(this, this, QStringLiteral("确定发起收款？"), 0);
}

void EnterMoneyViewController::warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource)
{
    Q_UNUSED(warmPromptView);
    Q_UNUSED(dataSource);
    submit();
}

void EnterMoneyViewController::submit()
{
    const QString id = OrderRecord(orderDataDictionary).idText();
    // A blank other fee is sent as "0". The meter fare is sent exactly as typed.
    const QString other = Public::isEmptyOrWhiteSpace(otherFare_) ? QStringLiteral("0") : otherFare_;
    QZOrderRequest::post(
        this, QStringLiteral("Order/endHaul"),
        {{QStringLiteral("order_id"), id}, {QStringLiteral("pay"), carFare_}, {QStringLiteral("extra_price"), other}}, {id},
        QStringLiteral("正在提交..."),
        [this](const QZOrderReply &reply) {
            // A rejection shows the server's own message. Any other reply that is not Accepted
            // shows the generic retry message.
            if (reply.kind == QZOrderReply::Rejected) {
                Public::showErrorMessage(reply.errormsg);
                return;
            }
            // An unreadable reply or an error page is no success.
            if (reply.kind != QZOrderReply::Accepted) {
                Public::showErrorMessage(QStringLiteral("提交失败,请重试!"));
                return;
            }
            // The screen closes only on an accepted reply, and only while it is still inside a
            // navigation controller.
            if (NavigationController *nav = navigationController())
                nav->popViewController(true);
        },
        [] { Public::showErrorMessage(QStringLiteral("提交失败,请重试!")); },
        [](const QZOrderReply &reply) {
            // The fare is in: the lists and the trip end learn it even when this screen has gone.
            if (reply.kind != QZOrderReply::Accepted)
                return;
            NotificationCenter &center = NotificationCenter::defaultCenter();
            center.post(QStringLiteral("ShouldRefreshCurrentOrder"));
            center.post(QStringLiteral("TripEndingShouldRefresh"));
        });
}
