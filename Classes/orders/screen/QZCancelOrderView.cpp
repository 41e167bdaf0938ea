#include "QZCancelOrderView.h"

#include "Button.h"
#include "Images.h"
#include "LookValues.h"
#include "QZOrderLook.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZCancelOrderCell.h"
#include "QZHighlightButton.h"
#include "ValueText.h"

#include <QLabel>
#include <cmath>

namespace {
constexpr double kWidthFraction = 0.86;
constexpr int kHeight = 309;
constexpr int kRowHeight = 50;
constexpr int kTitleArea = 56;
constexpr int kButtonArea = 74;
} // namespace

QZCancelOrderView *QZCancelOrderView::initWithNib() { return new QZCancelOrderView(); }

QZCancelOrderView::QZCancelOrderView()
{
    setObjectName(QStringLiteral("QZCancelOrderView"));
    const PhoneWindow *window = PhoneWindow::keyWindow();
    const double screenWidth = window ? window->width() : PhoneScreen::main().width();
    resize(int(std::lround(kWidthFraction * screenWidth)), kHeight);

    theTitleLabel_ = OrderLook::label(this, "theTitleLabel", 18, Look::textGrey(), QStringLiteral("请选择取消原因"));
    theTitleLabel_->setAlignment(Qt::AlignCenter);
    theTitleLabel_->setFont(Look::boldFont(18));
    theTitleLabel_->setGeometry(44, 14, width() - 88, 28);

    closeButton_ = new Button(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setImage(imageNamed(QStringLiteral("icon_close")));
    closeButton_->setGeometry(width() - 44, 0, 44, 44);

    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    theTableView_->setGeometry(0, kTitleArea, width(), kHeight - kTitleArea - kButtonArea);

    auto makeButton = [this](const char *name, const QString &title, const QColor &background) {
        auto *b = new QZHighlightButton(this);
        b->setObjectName(QLatin1String(name));
        b->setTitle(title);
        b->setBackgroundColor(background);
        return b;
    };
    cancelButton_ = makeButton("cancelButton", QStringLiteral("取消"), Look::secondaryButtonBackground());
    confirmButton_ = makeButton("confirmButton", QStringLiteral("确定"), Look::accentOrange());
    const int buttonTop = kHeight - kButtonArea + 15;
    const int buttonWidth = (width() - 45) / 2;
    cancelButton_->setGeometry(15, buttonTop, buttonWidth, 44);
    confirmButton_->setGeometry(width() - 15 - buttonWidth, buttonTop, buttonWidth, 44);

    connect(closeButton_, &QAbstractButton::clicked, this, &QZCancelOrderView::clickRightTopCancelButton);
    connect(cancelButton_, &QAbstractButton::clicked, this, &QZCancelOrderView::clickCancelButton);
    connect(confirmButton_, &QAbstractButton::clicked, this, &QZCancelOrderView::clickConfirmButton);
}

void QZCancelOrderView::configCancelOrderViewWithDelegate(QZCancelOrderViewDelegate *delegate, QObject *controller)
{
    Q_UNUSED(controller);
    delegate_ = delegate;
    theTableView_->configureBasicattributes();
    theTableView_->setBackgroundColor(Qt::transparent);
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    theTableView_->setScrollEnabled(showDataSource_.size() > 3);
    cancelButton_->configureBasicattributes();
    confirmButton_->configureBasicattributes();
    // The first reason is chosen until the driver picks another.
    selectedRow_ = {QStringLiteral("0")};
    selectedSource_ = {showDataSource_.value(0)};
    theTableView_->reloadData();
    showPopup();
}

int QZCancelOrderView::numberOfRowsInSection(TableView *, int) { return int(showDataSource_.size()); }

double QZCancelOrderView::heightForRowAtIndexPath(TableView *, const IndexPath &) { return kRowHeight; }

TableViewCell *QZCancelOrderView::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<QZCancelOrderCell>(QStringLiteral("QZCancelOrderCell"));
    cell->theTitleLabel()->setText(showDataSource_.value(indexPath.row));
    cell->setMarked(indexPath.row == ValueText::intValue(selectedRow_.value(0)));
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
    return cell;
}

void QZCancelOrderView::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    selectedRow_ = {QString::number(indexPath.row)};
    selectedSource_ = {showDataSource_.value(indexPath.row)};
    tableView->reloadData();
}

void QZCancelOrderView::clickConfirmButton()
{
    // A second tap while the view fades out must not cancel twice.
    if (!isPopupShown())
        return;
    const QString reason = selectedSource_.value(0);
    const QString row = selectedRow_.value(0);
    if (Public::checkEmptyWithString(reason) || Public::checkEmptyWithString(row)) {
        Public::showErrorMessage(QStringLiteral("请选择取消原因！"));
        return;
    }
    QZCancelOrderViewDelegate *d = delegate_.get();
    if (!d)
        return;
    dismissPopup();
    d->cancelOrderView(this, {{QStringLiteral("cancelReason"), reason}, {QStringLiteral("selectedRow"), row}});
}

void QZCancelOrderView::clickCancelButton() { dismissPopup(); }

void QZCancelOrderView::clickRightTopCancelButton() { dismissPopup(); }
