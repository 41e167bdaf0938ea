#pragma once

#include "QZBaseViewController.h"
#include "QZCertificationNormalGetCodeCell.h"
#include "QZCertificationWarmPromptView.h"
#include "QZHighlightButton.h"
#include "QZUserInformationModel.h"
#include "TableView.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

class QZBaseTableView;
class QZCertificationNormalController;
class QZVcodeCountdown;
class TextField;

class QZCertificationNormalControllerDelegate {
public:
    virtual ~QZCertificationNormalControllerDelegate() = default;
    // The server answered: the record sent ("realname", "ID_card") and whether it certified.
    virtual void certificationNormalController(QZCertificationNormalController *controller,
                                               const QVariantMap &certificationSource, bool isSuccess) = 0;
};

// The certification form inside the certification screen: the legal name, the ID-card number, the
// bank-card number and an SMS code sent to the driver's mobile, then "Tc/Certification". The submit
// button follows each edit (canSubmit); the checks on submit stay the judge of what is sent.
class QZCertificationNormalController : public QZBaseViewController,
                                        public TableViewDataSource,
                                        public TableViewDelegate,
                                        public QZCertificationNormalGetCodeCellDelegate,
                                        public QZCertificationWarmPromptViewDelegate {
    Q_OBJECT
public:
    static constexpr int kFormRows = 4;
    static constexpr int kCodeRow = 3;
    static constexpr int kTagOffset = 10;

    QZCertificationNormalController();

    void setDelegate(QZCertificationNormalControllerDelegate *delegate) { delegate_ = delegate; }
    // A bank-card number to fill in; set before the form loads.
    void setBank_card(const QString &bankCard) { bank_card_ = bankCard; }

    const QVariantMap &showInputInfoSource() const { return showInputInfoSource_; }
    bool isCanClickSubmitButton() const { return isCanClickSubmitButton_; }
    bool isReInputID_cardNumber() const { return isReInputID_cardNumber_; }
    bool isBeingSentVcode() const;
    int time() const;
    QZBaseTableView *theTableView() const { return theTableView_; }
    QZHighlightButton *submitButton() const { return submitButton_; }
    // The field of a form row while the row is shown, or nullptr.
    TextField *fieldAtRow(int row) const;

    // What enables the submit button when the field of `tag`, holding `currentText`, has a part of it
    // replaced by `replacement`: the other three fields' stored values are all non-empty, and the
    // replacement is non-empty or the current text has at least two characters.
    static bool canSubmit(const QVariantMap &form, int tag, const QString &currentText, const QString &replacement);
    // The text an edit put in place of what it removed, from the texts before and after it.
    static QString replacementOf(const QString &before, const QString &after);

    // TableViewDataSource / TableViewDelegate
    int numberOfSectionsInTableView(TableView *tableView) override;
    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForHeaderInSection(TableView *tableView, int section) override;
    QWidget *viewForHeaderInSection(TableView *tableView, int section) override;
    double heightForFooterInSection(TableView *tableView, int section) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    void certificationNormalGetCodeCell(QZCertificationNormalGetCodeCell *cell, Button *getVCodeButton,
                                        const IndexPath &indexPath) override;
    void certificationWarmPromptView(QZCertificationWarmPromptView *view, bool isClickConfirmButton) override;

public slots:
    void clickSubmitButton();
    void dismissKeyboard();
    void reloadSource();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;
    // With the keyboard: the certification screen moves up just enough to show the row being typed
    // in above the keyboard with the row after it (after the last, the submit button) where they
    // fit (the table itself does not scroll), and back down when it hides.
    void ka_keyboardShowOrHideAnimationWithHeight(double height, double animationDuration,
                                                  AnimationCurve animationCurve) override;

private:
    void attachField(TextField *field, int tag);
    void textFieldDidChange(TextField *field, const QString &text);
    // The field's text as this form last saw it: when the row was drawn, or after the last edit.
    static void rememberText(TextField *field);
    void textFieldDidEndEditing(TextField *field);
    void setCanClickSubmitButton(bool can);
    void requestCertificationWithRealname(const QString &realname, const QString &idCard, const QString &bankCard,
                                          const QString &vcode);
    Button *shownVcodeButton() const;
    QString formText(const QString &key) const;

    WeakDelegate<QZCertificationNormalControllerDelegate> delegate_;
    QString bank_card_;
    QVariantMap showInputInfoSource_;
    QZUserInformationModel user_info_;
    bool isCanClickSubmitButton_ = false;
    bool isReInputID_cardNumber_ = false;
    QZVcodeCountdown *countdown_ = nullptr;
    QZBaseTableView *theTableView_ = nullptr;
    QPointer<QZHighlightButton> submitButton_;
};
