#pragma once

#include "QZBaseViewController.h"

#include <QList>
#include <QPointer>
#include <QString>

class Button;
class QLabel;
class QZHighlightButton;
class ScrollView;
class TextField;

// What the two withdrawal forms (to the bank card, to Alipay) share: the amount with its "all"
// button, the withdrawal password, the forgotten-password and help areas, the withdrawal button, the
// checks before a request and the keyboard's way. The forms live inside the withdrawal screen.
class QZWithdrawalFormController : public QZBaseViewController {
    Q_OBJECT
public:
    void setCanBeWithdrawalMoney(const QString &money);
    QString canBeWithdrawalMoney() const { return canBeWithdrawalMoney_; }

    TextField *inputWithdrawalMoneyTextField() const { return inputWithdrawalMoneyTextField_; }
    QLabel *canWithdrawalTotalMoneyLabel() const { return canWithdrawalTotalMoneyLabel_; }
    Button *allWithdrawalButton() const { return allWithdrawalButton_; }
    TextField *inputWithdrawalPwdTextField() const { return inputWithdrawalPwdTextField_; }
    Button *forgotWithdrawalPwdView() const { return forgotWithdrawalPwdView_; }
    QZHighlightButton *withdrawalButton() const { return withdrawalButton_; }
    Button *FAQ_withdrawalView() const { return FAQ_withdrawalView_; }
    // The form scrolls: its content is the view's height raised to a whole point, but never less
    // than the form's own minimum, so that a small screen reaches the help link at its end.
    ScrollView *theScrollView() const { return theScrollView_; }
    int theScrollViewContentSizeHeight() const { return contentHeight_; }

    // The checks of a withdrawal, in order; the first failing one's message, or "" when the form may
    // be sent. `alipayAccount` is checked only for the Alipay form (nullptr for the card's).
    static QString validationError(const QString *alipayAccount, const QString &money, const QString &balance,
                                   const QString &password);
    // Empties the amount and the password (the switch does, when it shows the form).
    void clearFields();
    // What the withdrawal screen shows above the form (the balance): with the form's own rows it
    // goes up by whole rows when a field is typed in.
    void setRowsAbove(const QList<QWidget *> &rows);
    // The withdrawal button takes no second tap until the request has been answered.
    void setRequestRunning(bool running);

public slots:
    void clickAllWithdrawalButton();
    void clickWithdrawalButton();
    void dismissKeyboard();

signals:
    void forgotWithdrawalPassword();
    void FAQ_withdrawal();

protected:
    QZWithdrawalFormController();
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

    // What the form's widgets are made in: the scrolling content.
    QWidget *formView();
    // The least content height of the form.
    virtual int minimumContentHeight() const = 0;
    // The form's own fields above the amount (the card display, or the Alipay account); their height.
    virtual int layoutTopArea(int width) = 0;
    // The account for the checks (nullptr: none), and handing the checked texts on.
    virtual const QString *accountForChecks() const { return nullptr; }
    virtual void submitChecked(const QString &money, const QString &password) = 0;
    // How far the withdrawal screen moves up when a field begins editing, by screen size (less or
    // more where that would not show the field with what follows it).
    virtual int keyboardOffsetFor(TextField *field) const = 0;
    // The field after `field` on the return key, nullptr to dismiss.
    virtual TextField *nextField(TextField *field) const;
    // What shows with `field` while it is typed in, in order: its own button, then what the driver
    // does next (the next field, or the withdrawal button).
    QList<const QWidget *> followingOf(TextField *field) const;
    // The rows of the screen the form is in: those above it, then the form's own.
    QList<const QWidget *> rows() const;
    TextField *makeField(const char *name, const QString &placeholder, bool masked);
    void watchField(TextField *field);
    void showBalance();
    // Moves the withdrawal screen up by `offset` points from where it rests (0: back).
    void moveContainer(int offset);

    QString canBeWithdrawalMoney_;

private:
    TextField *inputWithdrawalMoneyTextField_ = nullptr;
    QLabel *canWithdrawalTotalMoneyLabel_ = nullptr;
    Button *allWithdrawalButton_ = nullptr;
    TextField *inputWithdrawalPwdTextField_ = nullptr;
    Button *forgotWithdrawalPwdView_ = nullptr;
    QZHighlightButton *withdrawalButton_ = nullptr;
    Button *FAQ_withdrawalView_ = nullptr;
    QList<QWidget *> rowBoxes_;
    QList<QPointer<QWidget>> rowsAbove_;
    ScrollView *theScrollView_ = nullptr;
    int contentHeight_ = 0;
    bool requestRunning_ = false;
};
