#include "QZRouteSearchView.h"

#include "Button.h"
#include "Images.h"
#include "LookValues.h"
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
constexpr int kHeight = 259;
constexpr int kRowHeight = 50;
constexpr int kTitleArea = 56;
constexpr int kButtonArea = 74;
} // namespace

QZRouteSearchView *QZRouteSearchView::initWithNib() { return new QZRouteSearchView(); }

QZRouteSearchView::QZRouteSearchView()
{
    setObjectName(QStringLiteral("QZRouteSearchView"));
    const PhoneWindow *window = PhoneWindow::keyWindow();
    const double screenWidth = window ? window->width() : PhoneScreen::main().width();
    resize(int(std::lround(kWidthFraction * screenWidth)), kHeight);

    theTitleLabel_ = new QLabel(QStringLiteral("请选择导航目的地"), this);
    theTitleLabel_->setObjectName(QStringLiteral("theTitleLabel"));
    theTitleLabel_->setAlignment(Qt::AlignCenter);
    theTitleLabel_->setFont(Look::boldFont(18));
    QPalette palette = theTitleLabel_->palette();
    palette.setColor(QPalette::WindowText, Look::textGrey());
    theTitleLabel_->setPalette(palette);
    theTitleLabel_->setGeometry(44, 14, width() - 88, 28);

    closeButton_ = new Button(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setImage(imageNamed(QStringLiteral("icon_close")));
    closeButton_->setGeometry(width() - 44, 0, 44, 44);

    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    theTableView_->setGeometry(0, kTitleArea, width(), kHeight - kTitleArea - kButtonArea);

    cancelButton_ = new QZHighlightButton(this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setTitle(QStringLiteral("取消"));
    cancelButton_->setBackgroundColor(Look::secondaryButtonBackground());
    confirmButton_ = new QZHighlightButton(this);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    confirmButton_->setTitle(QStringLiteral("确定"));
    confirmButton_->setBackgroundColor(Look::accentOrange());
    const int buttonTop = kHeight - kButtonArea + 15;
    const int buttonWidth = (width() - 45) / 2;
    cancelButton_->setGeometry(15, buttonTop, buttonWidth, 44);
    confirmButton_->setGeometry(width() - 15 - buttonWidth, buttonTop, buttonWidth, 44);

    connect(closeButton_, &QAbstractButton::clicked, this, &QZRouteSearchView::clickRightTopCancelButton);
    connect(cancelButton_, &QAbstractButton::clicked, this, &QZRouteSearchView::clickCancelButton);
    connect(confirmButton_, &QAbstractButton::clicked, this, &QZRouteSearchView::clickConfirmButton);
}

void QZRouteSearchView::configRouteSearchViewWithDelegate(QZRouteSearchViewDelegate *delegate, QObject *controller)
{
    Q_UNUSED(controller);
    delegate_ = delegate;
    theTableView_->configureBasicattributes();
    theTableView_->setBackgroundColor(Qt::transparent);
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    theTableView_->setScrollEnabled(showDataSource_.size() > 2);
    cancelButton_->configureBasicattributes();
    confirmButton_->configureBasicattributes();
    selectedRow_.clear();
    selectedSource_.clear();
    theTableView_->reloadData();
    showPopup();
}

int QZRouteSearchView::numberOfRowsInSection(TableView *, int) { return int(showDataSource_.size()); }

double QZRouteSearchView::heightForRowAtIndexPath(TableView *, const IndexPath &) { return kRowHeight; }

TableViewCell *QZRouteSearchView::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<QZCancelOrderCell>(QStringLiteral("QZCancelOrderCell"));
    cell->theTitleLabel()->setText(showDataSource_.value(indexPath.row));
    cell->setMarked(!selectedRow_.isEmpty() && indexPath.row == ValueText::intValue(selectedRow_.first()));
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
    return cell;
}

void QZRouteSearchView::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    selectedRow_ = {QString::asprintf("%ld", long(indexPath.row))};
    selectedSource_ = {showDataSource_.value(indexPath.row)};
    tableView->reloadData();
}

void QZRouteSearchView::clickConfirmButton()
{
    if (!isPopupShown())
        return; // a second tap while it fades out
    const QString choice = selectedSource_.value(0);
    const QString row = selectedRow_.value(0);
    if (selectedSource_.isEmpty() || Public::checkEmptyWithString(choice) || Public::checkEmptyWithString(row)) {
        Public::showErrorMessage(QStringLiteral("选择导航目的地！"));
        return;
    }
    QZRouteSearchViewDelegate *d = delegate_.get();
    if (!d)
        return;
    d->routeSearchView(this, {{QStringLiteral("destination"), choice}, {QStringLiteral("selectedRow"), row}});
    dismisstheRouteSearchView();
}

void QZRouteSearchView::clickCancelButton() { dismisstheRouteSearchView(); }

void QZRouteSearchView::clickRightTopCancelButton() { dismisstheRouteSearchView(); }

void QZRouteSearchView::dismisstheRouteSearchView() { dismissPopup(); }
