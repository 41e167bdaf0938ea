#pragma once

#include "QZBankCardInformationController.h"
#include "QZBaseBackViewController.h"
#include "QZSetWithdrawalPasswordController.h"
#include "QZWithdrawalController.h"
#include "TableView.h"

#include <QJsonDocument>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

class QLabel;
class QZBaseTableView;
class QZHighlightButton;
class RefreshFooter;
class RefreshHeader;

// The wallet: the balance that can be withdrawn, the amount under review, and the account log page
// by page from the newest row down. The entry to withdrawal, the bank card and the withdrawal
// password; the first two only once the server reports a withdrawal password.
class QZMyWalletController : public QZBaseBackViewController,
                             public TableViewDataSource,
                             public TableViewDelegate,
                             public QZSetWithdrawalPasswordControllerDelegate,
                             public QZWithdrawalControllerDelegate,
                             public QZBankCardInformationControllerDelegate {
    Q_OBJECT
public:
    // The cursor of a first page: the largest signed 64-bit id.
    static constexpr qint64 kFirstPageCursor = std::numeric_limits<qint64>::max();

    QZMyWalletController();

    QLabel *canBeWithdrawalLabel() const { return canBeWithdrawalLabel_; }
    QLabel *reviewMoneyLabel() const { return reviewMoneyLabel_; }
    QZHighlightButton *withdrawalButton() const { return withdrawalButton_; }
    QZBaseTableView *theTabelView() const { return theTabelView_; }
    RefreshHeader *refreshHeader() const { return header_; }
    RefreshFooter *refreshFooter() const { return footer_; }
    const QVariantList &accountFlowDataSource() const { return accountFlowDataSource_; }
    const std::optional<QVariantMap> &accountInfo() const { return accountInfo_; }
    int pageIndex() const { return pageIndex_; }
    qint64 min_id() const { return min_id_; }

    // The cursor of the page after `rows`: the 64-bit "id" of the last row, 0 for no rows.
    static qint64 nextCursor(const QVariantList &rows);
    // The gate: whether the balance reply says a withdrawal password exists.
    static bool hasWithdrawalPassword(const std::optional<QVariantMap> &accountInfo);

    // The header's action (pull-down): first page and balance. The footer's action (pull-up): the
    // next page after the rows shown.
    void headerRefresh();
    void footerRefresh();
    void getAccountInfo();
    void showAccountInfo();
    void refreshAccountInformation();
    void bindingBankCard();
    void setWithdrawalPassword();

    // TableViewDataSource / TableViewDelegate
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    // Report-backs of the wallet's screens: each reloads from the first page.
    void setWithdrawalPasswordController(QZSetWithdrawalPasswordController *controller, bool setSuccess) override;
    void withdrawalController(QZWithdrawalController *controller, bool applySuccess) override;
    void bankCardInformationController(QZBankCardInformationController *controller, bool refresh) override;

public slots:
    void clickWithdrawalButton();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void getAccountFlow(bool firstPage);
    void applyAccountFlow(const QJsonDocument &reply, bool firstPage, quint64 generation, qint64 cursor);
    void endRefreshing();

    QVariantList accountFlowDataSource_;
    std::optional<QVariantMap> accountInfo_;
    int pageIndex_ = 1;
    qint64 min_id_ = kFirstPageCursor;
    // Each pull-down starts a new generation: a page asked for before it can no longer land in the
    // list it replaces.
    quint64 generation_ = 0;
    bool firstPageLoading_ = false;
    bool nextPageLoading_ = false;

    QWidget *headerView_ = nullptr;
    QLabel *canBeWithdrawalCaption_ = nullptr;
    QLabel *canBeWithdrawalLabel_ = nullptr;
    QLabel *reviewMoneyCaption_ = nullptr;
    QLabel *reviewMoneyLabel_ = nullptr;
    QZHighlightButton *withdrawalButton_ = nullptr;
    QZBaseTableView *theTabelView_ = nullptr;
    RefreshHeader *header_ = nullptr;
    RefreshFooter *footer_ = nullptr;
};
