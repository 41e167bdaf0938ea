/*
 * Runs the wallet screen. Its header shows the withdrawable and under-review amounts from
 * "Pay/getLeftMoneyByTcer2". Its table lists the account log from "Pay/getAccountLog", paged by a
 * `min_id` cursor. A pull-down resets the cursor, starts a new generation and reloads the balance
 * and first page; a pull-up asks for the rows after the last row's id. Each log reply carries the
 * generation and cursor it was asked with, and stale replies are dropped. Withdrawal and bank card
 * screens open only when `accountInfo_` reports a withdrawal password; otherwise the password
 * screen opens, and all three report back by reloading from the first page.
 */
#include "QZMyWalletController.h"

#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZMyWalletCell.h"
#include "QZWalletMoney.h"
#include "QZWalletRequest.h"
#include "RefreshControl.h"
#include "ValueText.h"
#include "ViewHelpers.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>

namespace {
constexpr int kHeaderHeight = 170;

QLabel *makeLabel(QWidget *parent, const char *name, double size, const QColor &color, Qt::Alignment alignment)
{
    auto *label = new Label(parent);
    label->setObjectName(QLatin1String(name));
    label->setFont(Look::font(size));
    label->setAlignment(alignment);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}
} // namespace

QZMyWalletController::QZMyWalletController() = default;

qint64 QZMyWalletController::nextCursor(const QVariantList &rows)
{
    // An empty list gives 0; a last row whose "id" is "1234" gives 1234.
    if (rows.isEmpty())
        return 0;
    return ValueText::integerValue(rows.last().toMap().value(QStringLiteral("id")));
}

bool QZMyWalletController::hasWithdrawalPassword(const std::optional<QVariantMap> &accountInfo)
{
    if (!accountInfo)
        return false;
    // Without a loaded balance reply the gate is closed, so both entries lead to the password
    // screen. A `draw_state` of 0 closes it, and 1 opens it.
    return ValueText::intValue(ValueText::describe(accountInfo->value(QStringLiteral("draw_state")))) != 0;
}

void QZMyWalletController::initializeDataSource()
{
    accountFlowDataSource_.clear();
}

void QZMyWalletController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("我的钱包"));

    headerView_ = new QWidget(this);
    headerView_->setObjectName(QStringLiteral("walletHeader"));
    View::setBackgroundColor(headerView_, Look::accentBlue());
    const QColor white(255, 255, 255);
    const QColor paleWhite(220, 236, 248);
    canBeWithdrawalCaption_ = makeLabel(headerView_, "canBeWithdrawalCaption", 14, paleWhite, Qt::AlignLeft | Qt::AlignVCenter);
    canBeWithdrawalCaption_->setText(QStringLiteral("可提现金额(元)"));
    canBeWithdrawalLabel_ = makeLabel(headerView_, "canBeWithdrawalLabel", 36, white, Qt::AlignLeft | Qt::AlignVCenter);
    canBeWithdrawalLabel_->setText(QStringLiteral("0.00"));
    reviewMoneyCaption_ = makeLabel(headerView_, "reviewMoneyCaption", 13, paleWhite, Qt::AlignLeft | Qt::AlignVCenter);
    reviewMoneyCaption_->setText(QStringLiteral("审核中金额(元)"));
    reviewMoneyLabel_ = makeLabel(headerView_, "reviewMoneyLabel", 15, white, Qt::AlignLeft | Qt::AlignVCenter);
    reviewMoneyLabel_->setText(QStringLiteral("0.00"));
    withdrawalButton_ = new QZHighlightButton(headerView_);
    withdrawalButton_->setObjectName(QStringLiteral("withdrawalButton"));
    withdrawalButton_->setTitle(QStringLiteral("提现"));
    withdrawalButton_->setBackgroundColor(Look::accentOrange());
    withdrawalButton_->configureBasicattributes();
    // The button stays disabled until `showAccountInfo` sees a positive balance.
    withdrawalButton_->setEnabled(false);
    connect(withdrawalButton_, &Button::clicked, this, &QZMyWalletController::clickWithdrawalButton);

    theTabelView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTabelView_->setObjectName(QStringLiteral("theTabelView"));
    theTabelView_->configureBasicattributes();
    theTabelView_->setDataSource(this);
    theTabelView_->setDelegate(this);

    header_ = new RefreshHeader(theTabelView_, this, [this] { headerRefresh(); });
    footer_ = new RefreshFooter(theTabelView_, this, [this] { footerRefresh(); });

    navigationItem()->setRightBarButtonItem(
        new BarButtonItem(QStringLiteral("绑定银行卡"), this, [this] { bindingBankCard(); }));
    // Views get their places before the first refresh fills them.
    viewDidLayoutSubviews();
    // The first page and the balance load as the screen first shows.
    header_->beginRefreshing();
}

void QZMyWalletController::viewDidLayoutSubviews()
{
    if (!headerView_)
        return;
    const int w = width();
    headerView_->setGeometry(0, 0, w, kHeaderHeight);
    canBeWithdrawalCaption_->setGeometry(20, 18, w - 40, 20);
    canBeWithdrawalLabel_->setGeometry(20, 40, w - 40, 52);
    reviewMoneyCaption_->setGeometry(20, 112, 110, 22);
    reviewMoneyLabel_->setGeometry(20, 134, 150, 24);
    withdrawalButton_->setGeometry(w - 20 - 110, 116, 110, 40);
    theTabelView_->setGeometry(0, kHeaderHeight, w, std::max(0, height() - kHeaderHeight));
}

// --- balance -------------------------------------------------------------------------------------

void QZMyWalletController::getAccountInfo()
{
    const QString licence = QZWalletRequest::drivingLicence();
    QZWalletRequest::post(
        QStringLiteral("Pay/getLeftMoneyByTcer2"), {{QStringLiteral("driving_licence"), licence}}, {}, this, false,
        QStringLiteral("正在查询，请稍候..."), [this](const QJsonDocument &reply) {
            // A reply that is not an object leaves `accountInfo_` as it was. Error 0 replaces it,
            // error 1 shows the server message, and any other error keeps the old data silently.
            // Either way the labels are redrawn from what is held, and they stay "0.00" if nothing
            // has ever loaded.
            if (reply.isObject()) {
                const int error = QZWalletRequest::errorOf(reply, 0);
                if (error == 0)
                    accountInfo_ = reply.object().toVariantMap();
                else if (error == 1)
                    Public::showErrorMessage(QZWalletRequest::errorMessageOf(reply));
            }
            showAccountInfo();
        });
}

void QZMyWalletController::showAccountInfo()
{
    if (!accountInfo_)
        return;
    const qint64 left = QZWalletMoney::fenOf(accountInfo_->value(QStringLiteral("left_money_1")));
    canBeWithdrawalLabel_->setText(QZWalletMoney::yuanText(left));
    // Withdrawal is possible only with a positive balance; 0 fen leaves the button disabled.
    withdrawalButton_->setEnabled(left > 0);
    reviewMoneyLabel_->setText(QZWalletMoney::yuanText(QZWalletMoney::fenOf(accountInfo_->value(QStringLiteral("check_money")))));
}

// --- the account log -----------------------------------------------------------------------------

void QZMyWalletController::headerRefresh()
{
    pageIndex_ = 1;
    // The largest id as cursor makes the first page start from the newest row.
    min_id_ = kFirstPageCursor;
    // Starting over drops the page a pull-up may still be waiting for.
    ++generation_;
    // Clearing this lets a pull-up run once the new first page is in. The old page's reply is
    // dropped by the generation check.
    nextPageLoading_ = false;
    if (footer_->isRefreshing())
        footer_->endRefreshing();
    getAccountFlow(true);
    // The balance request has no generation check; whichever reply arrives last is the one shown.
    getAccountInfo();
}

void QZMyWalletController::footerRefresh()
{
    // A pull-up while the first page loads would append to a list about to be replaced; one while
    // a page is on its way would ask for the same page again.
    if (firstPageLoading_ || nextPageLoading_) {
        footer_->endRefreshing();
        return;
    }
    ++pageIndex_;
    // The next page starts after the last row shown.
    min_id_ = nextCursor(accountFlowDataSource_);
    getAccountFlow(false);
}

void QZMyWalletController::getAccountFlow(bool firstPage)
{
    // The cursor and generation are captured as sent, so the reply can be checked against the list
    // as it is when the reply arrives.
    const qint64 cursor = min_id_;
    const quint64 generation = generation_;
    (firstPage ? firstPageLoading_ : nextPageLoading_) = true;
    QZWalletRequest::post(
        QStringLiteral("Pay/getAccountLog"),
        {{QStringLiteral("driving_licence"), QZWalletRequest::drivingLicence()},
         {QStringLiteral("min_id"), QString::number(cursor)}},
        {}, this, true, QStringLiteral("正在查询，请稍候..."),
        [this, firstPage, generation, cursor](const QJsonDocument &reply) {
            applyAccountFlow(reply, firstPage, generation, cursor);
        },
        [this, firstPage, generation] {
            // The other callback does the same bookkeeping as the start of `applyAccountFlow`,
            // behind the same generation check, so a stale one never clears the flags of the
            // current generation.
            if (generation != generation_)
                return;
            (firstPage ? firstPageLoading_ : nextPageLoading_) = false;
            endRefreshing();
        });
}

void QZMyWalletController::applyAccountFlow(const QJsonDocument &reply, bool firstPage, quint64 generation, qint64 cursor)
{
    // A reply of a superseded generation, or a next page whose cursor no longer ends the list,
    // belongs to a list that is gone.
    if (generation != generation_)
        return;
    (firstPage ? firstPageLoading_ : nextPageLoading_) = false;
    // A pull-up sent with cursor 500 is appended only while the last row still has id 500.
    if (!firstPage && cursor != nextCursor(accountFlowDataSource_)) {
        endRefreshing();
        return;
    }
    // A null reply keeps the list as it is. A first page that is not an array clears the list and
    // adds nothing.
    if (!reply.isNull()) {
        if (firstPage)
            accountFlowDataSource_.clear();
        if (reply.isArray())
            accountFlowDataSource_.append(reply.array().toVariantList());
    }
    endRefreshing();
    // The table reloads even when nothing changed, so the shown rows always match
    // `accountFlowDataSource_`.
    theTabelView_->reloadData();
}

void QZMyWalletController::endRefreshing()
{
    header_->endRefreshing();
    footer_->endRefreshing();
}

void QZMyWalletController::refreshAccountInformation()
{
    pageIndex_ = 1;
    min_id_ = kFirstPageCursor;
    // A header already refreshing would not run its action again; what changed since that load
    // began would be missed, so it starts over at once.
    if (header_->isRefreshing())
        headerRefresh();
    else
        header_->beginRefreshing();
}

int QZMyWalletController::numberOfRowsInSection(TableView *, int) { return int(accountFlowDataSource_.size()); }

TableViewCell *QZMyWalletController::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<QZMyWalletCell>(QZMyWalletCell::identifier());
    // `QList::value` gives an empty variant for an out-of-range row, which yields an empty map and
    // so a blank row.
    QZMyWalletCell::showMyWalletCell(cell, indexPath, accountFlowDataSource_.value(indexPath.row).toMap());
    return cell;
}

double QZMyWalletController::heightForRowAtIndexPath(TableView *, const IndexPath &) { return QZMyWalletCell::kRowHeight; }

void QZMyWalletController::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
    // Each display gives the cell a new selected background.
    auto *selected = new QWidget();
    View::setBackgroundColor(selected, Look::selectedCellBackground());
    cell->setSelectedBackgroundView(selected);
}

void QZMyWalletController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    // Rows open nothing, so a selection is cleared at once.
    tableView->deselectRowAtIndexPath(indexPath, true);
}

// --- the gate and the wallet's screens -----------------------------------------------------------

void QZMyWalletController::bindingBankCard()
{
    // The gate sends the driver to set a password first.
    if (!hasWithdrawalPassword(accountInfo_)) {
        setWithdrawalPassword();
        return;
    }
    auto *screen = new QZBankCardInformationController();
    // `accountInfo_` holds a value here, because the gate is closed without one.
    screen->setBank_card(ValueText::describe(accountInfo_->value(QStringLiteral("bank_card"))));
    screen->setDelegate(this);
    navigationController()->pushViewController(screen, true);
}

void QZMyWalletController::clickWithdrawalButton()
{
    if (!hasWithdrawalPassword(accountInfo_)) {
        setWithdrawalPassword();
        return;
    }
    auto *screen = new QZWithdrawalController();
    // The raw `left_money_1` value is passed as text, not the fen amount computed for the label.
    screen->setCanBeWithdrawalMoney(ValueText::describe(accountInfo_->value(QStringLiteral("left_money_1"))));
    screen->setBank_card(ValueText::describe(accountInfo_->value(QStringLiteral("bank_card"))));
    screen->setDelegate(this);
    navigationController()->pushViewController(screen, true);
}

void QZMyWalletController::setWithdrawalPassword()
{
    Public::showSuccessMessage(QStringLiteral("请先设置提现密码"));
    auto *screen = new QZSetWithdrawalPasswordController();
    screen->setDelegate(this);
    screen->setIsForgotPassword(false);
    navigationController()->pushViewController(screen, true);
}

void QZMyWalletController::setWithdrawalPasswordController(QZSetWithdrawalPasswordController *, bool)
{
    // Each of the three report-backs reloads the balance and the first page, whatever its success
    // flag says.
    refreshAccountInformation();
}

void QZMyWalletController::withdrawalController(QZWithdrawalController *, bool) { refreshAccountInformation(); }

void QZMyWalletController::bankCardInformationController(QZBankCardInformationController *, bool)
{
    refreshAccountInformation();
}
