#pragma once

#include "QZBaseBackViewController.h"
#include "TableView.h"

#include <QPointer>
#include <QRect>
#include <QVariantMap>
#include <functional>

class QZBaseTableView;
class QZHighlightButton;
class QZUserRegistGetVcodeCell;
class QZUserRegistGetVcodeCellDelegate;
class QZVcodeCountdown;
class TextField;

// The account's form screens (registration, the password screens, personal information): the form
// above a bottom bar with the submit button that rides on the keyboard (the bar's distance to the
// bottom edge is the keyboard's height, 0 when it hides), while the screen is shown.
class QZAccountFormController : public QZBaseBackViewController {
    Q_OBJECT
public:
    static constexpr double kSubmitBarHeight = 64;
    // On the keyboard the bar keeps less room round its button, for the form above to show more.
    static constexpr double kSubmitBarHeightOverKeyboard = 54;
    static double submitBarHeight(bool overKeyboard)
    {
        return overKeyboard ? kSubmitBarHeightOverKeyboard : kSubmitBarHeight;
    }

    QZAccountFormController() { setObservesKeyboardWhileShown(true); }

    QWidget *bottomSubmitBackgroundView() const { return bottomSubmitBackgroundView_; }
    double bottomSubmitBackgroundViewConstraintToBottom() const { return bottomConstraint_; }

    void ka_keyboardShowOrHideAnimationWithHeight(double height, double animationDuration,
                                                  AnimationCurve animationCurve) override;

public slots:
    // Ends editing in the screen (what was being typed is stored) and puts the view back at rest.
    virtual void dismissKeyboard();

protected:
    // The bar and its button, in the shared button look; the screen connects the button.
    QZHighlightButton *makeSubmitBar(const QString &buttonName, const QString &title);
    // The part of the screen above the bar.
    QRect formRect() const;
    // Lays out the form in formRect(); called whenever the bar moves or the screen resizes.
    virtual void layoutForm(const QRect &area) { Q_UNUSED(area); }

    // Makes the screen the owner of a field's edits: begin, end and return reach the hooks below.
    void attachField(TextField *field, int tag);
    virtual void textFieldDidBeginEditing(TextField *field) { Q_UNUSED(field); }
    virtual void textFieldDidEndEditing(TextField *field) { Q_UNUSED(field); }
    // Return on the keyboard; by default it lowers the keyboard.
    virtual void textFieldShouldReturn(TextField *field);

    void viewDidLayoutSubviews() override;

private:
    QWidget *bottomSubmitBackgroundView_ = nullptr;
    QZHighlightButton *submitButton_ = nullptr;
    double bottomConstraint_ = 0;
};

// A form of table rows (the cells of the account forms, 59 points high, tag row + 10): no
// separator lines, no bouncing, no selection; a field that begins editing scrolls its row into view
// and the table keeps the edited row in sight while the keyboard rises.
class QZAccountTableFormController : public QZAccountFormController,
                                     public TableViewDataSource,
                                     public TableViewDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 59;
    static constexpr int kTagOffset = 10;

    QZBaseTableView *theTableView() const { return theTableView_; }

    // TableViewDelegate
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForHeaderInSection(TableView *tableView, int section) override;
    double heightForFooterInSection(TableView *tableView, int section) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    void ka_keyboardWillShowOrHideWithHeight(double height, double animationDuration,
                                             AnimationCurve animationCurve) override;

protected:
    // The table with the shared table look, this screen its data source and delegate.
    void makeFormTable();
    void layoutForm(const QRect &area) override;
    void reloadRow(int row);
    void textFieldDidBeginEditing(TextField *field) override;
    // Scrolls the table, as it is `tableHeight` high, to show the row of the field being edited and,
    // where both fit, the row that follows it.
    void showEditedRow(TextField *field, int tableHeight, bool animated);
    // The row the driver goes on to from `row` (-1: none, the submit button follows): by default the
    // next one of some height.
    virtual int rowAfter(int row) const;

    // The SMS-code row of a form with a phone row (registration, withdrawal password): its cell
    // filled from `form`, its field owned by the screen, its button titled by `countdown` and
    // reporting its taps to `delegate`.
    QZUserRegistGetVcodeCell *vcodeCell(const IndexPath &indexPath, const QVariantMap &form,
                                        QZVcodeCountdown *countdown, QZUserRegistGetVcodeCellDelegate *delegate);
    // The code row's cell while it is shown, else nullptr.
    QZUserRegistGetVcodeCell *shownVcodeCell(int row) const;
    // The code button's tap: the keyboard goes first, which stores the field being typed in, and
    // only then is the number read with `phone`, so that it is the one on screen, not an older one.
    // A phone number that is none shows "请输入正确的手机号码!"; otherwise the code goes to it and,
    // once sent, the code row's field takes the focus and `countdown` runs.
    void sendVcodeToPhone(const std::function<QString()> &phone, int vcodeRow, QZVcodeCountdown *countdown);

private:
    QZBaseTableView *theTableView_ = nullptr;
};
