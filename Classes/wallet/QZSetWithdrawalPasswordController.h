#pragma once

#include "QZAccountFormController.h"
#include "QZUserRegistGetVcodeCell.h"
#include "WeakDelegate.h"

#include <QVariantMap>

class Button;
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
// A form of the account's table rows over the submit bar that rides on the keyboard.
class QZSetWithdrawalPasswordController : public QZAccountTableFormController,
                                          public QZUserRegistGetVcodeCellDelegate {
    Q_OBJECT
public:
    static constexpr int kRows = 4;

    QZSetWithdrawalPasswordController();

    void setDelegate(QZSetWithdrawalPasswordControllerDelegate *delegate) { delegate_ = delegate; }
    void setIsForgotPassword(bool forgot) { isForgotPassword_ = forgot; }
    bool isForgotPassword() const { return isForgotPassword_; }
    const QVariantMap &showSetWithdrawalPasswordDataSource() const { return form_; }
    int time() const;
    bool isBeingSentVcode() const;
    QZHighlightButton *submitButton() const { return submitButton_; }

    // The first failed check of the form as its message, "" when it may be sent.
    static QString validationError(const QVariantMap &form);
    static QString keyForTag(int tag);

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void userRegistGetVcodeCell(QZUserRegistGetVcodeCell *cell, Button *getVcodeButton,
                                const IndexPath &indexPath) override;

public slots:
    void clickSubmitButton();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void textFieldDidEndEditing(TextField *field) override;

private:
    void submit(const QString &password, const QString &mobile, const QString &vcode);
    Button *shownVcodeButton() const;
    QString formText(const QString &key) const;

    QVariantMap form_;
    bool isForgotPassword_ = false;
    WeakDelegate<QZSetWithdrawalPasswordControllerDelegate> delegate_;
    QZVcodeCountdown *countdown_ = nullptr;
    QZHighlightButton *submitButton_ = nullptr;
};
