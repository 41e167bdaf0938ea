#pragma once

#include "QZBaseBackViewController.h"
#include "QZUserRegistGetVcodeCell.h"
#include "TableView.h"
#include "WeakDelegate.h"

#include <QVariantMap>

class Button;
class QZBaseTableView;
class QZHighlightButton;
class QZSetWithdrawalPasswordController;
class QZVcodeCountdown;
class TextField;

class QZSetWithdrawalPasswordControllerDelegate {
public:
    virtual ~QZSetWithdrawalPasswordControllerDelegate() = default;
    // A first withdrawal password was set.
    virtual void setWithdrawalPasswordController(QZSetWithdrawalPasswordController *controller, bool setSuccess)
    {
        Q_UNUSED(controller);
        Q_UNUSED(setSuccess);
    }
};

// Sets the withdrawal password with an SMS code to the phone that protects it: first setting
// ("Pay/setTcerDrawPwd2", the wallet is told) or replacing a forgotten one ("Pay/changeTcerDrawPwd2").
class QZSetWithdrawalPasswordController : public QZBaseBackViewController,
                                          public TableViewDataSource,
                                          public TableViewDelegate,
                                          public QZUserRegistGetVcodeCellDelegate {
    Q_OBJECT
public:
    static constexpr int kRows = 4;
    static constexpr double kRowHeight = 59;
    static constexpr double kSubmitBarHeight = 64;

    QZSetWithdrawalPasswordController();

    void setDelegate(QZSetWithdrawalPasswordControllerDelegate *delegate) { delegate_ = delegate; }
    void setIsForgotPassword(bool forgot) { isForgotPassword_ = forgot; }
    bool isForgotPassword() const { return isForgotPassword_; }
    const QVariantMap &showSetWithdrawalPasswordDataSource() const { return form_; }
    int time() const;
    bool isBeingSentVcode() const;
    QZBaseTableView *theTableView() const { return theTableView_; }
    QZHighlightButton *submitButton() const { return submitButton_; }

    // The first failed check of the form as its message, "" when it may be sent.
    static QString validationError(const QVariantMap &form);
    static QString keyForTag(int tag);

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void userRegistGetVcodeCell(QZUserRegistGetVcodeCell *cell, Button *getVcodeButton,
                                const IndexPath &indexPath) override;

    void ka_keyboardShowOrHideAnimationWithHeight(double height, double animationDuration,
                                                  AnimationCurve animationCurve) override;

public slots:
    void clickSubmitButton();
    void dismissKeyboard();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidLayoutSubviews() override;

private:
    void attachField(TextField *field, int row);
    void textFieldDidEndEditing(TextField *field);
    void submit(const QString &password, const QString &mobile, const QString &vcode);
    Button *shownVcodeButton() const;
    QString formText(const QString &key) const;

    QVariantMap form_;
    bool isForgotPassword_ = false;
    WeakDelegate<QZSetWithdrawalPasswordControllerDelegate> delegate_;
    QZVcodeCountdown *countdown_ = nullptr;
    QZBaseTableView *theTableView_ = nullptr;
    QWidget *bottomSubmitBackgroundView_ = nullptr;
    QZHighlightButton *submitButton_ = nullptr;
    double bottomConstraint_ = 0;
};
