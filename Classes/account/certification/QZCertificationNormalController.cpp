/*
 * Runs the certification form as a two-section table: four form rows (three text rows and the
 * SMS-code row) and one row holding the submit button. Every field is wired once by attachField.
 * Each edit compares the field's remembered text with its new text and recomputes whether submit
 * is enabled, which redraws only the submit row. Ending an edit stores the text in
 * showInputInfoSource_, which is the map that submit reads. initializeDataSource must run before
 * the table draws the code row, because that row uses countdown_ without checking it. Submitting
 * checks the values, posts them, and reports the server's answer to the delegate.
 */
#include "QZCertificationNormalController.h"

#include "Button.h"
#include "Clock.h"
#include "LookValues.h"
#include "Public.h"
#include "QZAccountRequest.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZSendVcodeRequest.h"
#include "QZUserInformationTool.h"
#include "QZVcodeCountdown.h"
#include "TextField.h"
#include "UIImageQW.h"
#include "ValueText.h"
#include "ViewHelpers.h"

#include <QApplication>

namespace {
constexpr double kFormRowHeight = 45;
// The button sits 3 points down and is 44 high; the row holds it whole, as a row clips what it
// holds (below the button the row shows the same grey as the table).
constexpr double kSubmitRowHeight = 50;
constexpr double kSubmitHeaderHeight = 30;
constexpr double kFooterHeight = 0.0001;
// Marks a field whose signals are already connected, so that reused cells are not wired twice.
const char *const kAttachedProperty = "qzCertificationField";
// Holds the field's text as of the last draw or edit, which textFieldDidChange diffs against.
const char *const kTextBeforeEditProperty = "qzCertificationTextBeforeEdit";
const char *const kSubmitCellIdentifier = "QZCertificationSubmitCell";

bool isEmpty(const QVariant &value) { return Public::checkEmptyWithString(value); }
} // namespace

QZCertificationNormalController::QZCertificationNormalController()
{
    setObjectName(QStringLiteral("certificationNormalController"));
}

// Reports false before initializeDataSource has created the countdown.
bool QZCertificationNormalController::isBeingSentVcode() const { return countdown_ && countdown_->isBeingSentVcode(); }

// Before the countdown exists, this returns the countdown's full length, kSeconds.
int QZCertificationNormalController::time() const { return countdown_ ? countdown_->time() : QZVcodeCountdown::kSeconds; }

void QZCertificationNormalController::initializeDataSource()
{
    // The bank card is prefilled from bank_card_, so setBank_card takes effect only if it is
    // called before this runs.
    showInputInfoSource_ = {{QStringLiteral("realName"), QString()},
                            {QStringLiteral("ID_card"), QString()},
                            {QStringLiteral("bank_card"), bank_card_},
                            {QStringLiteral("VCode"), QString()}};
    // Without a current user, user_info_ keeps its default values, including the mobile number the
    // code is sent to.
    if (const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo())
        user_info_ = *driver;
    countdown_ =
        new QZVcodeCountdown(QZVcodeCountdown::formCountingFormat(), QZVcodeCountdown::loginIdleTitle(), this);
    // The provider looks the code button up on each call, so it yields nullptr while the code row
    // is not shown.
    countdown_->setButtonProvider([this] { return shownVcodeButton(); });
}

void QZCertificationNormalController::initializeAppearance()
{
    QZBaseViewController::initializeAppearance();
    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    theTableView_->setScrollEnabled(false);
    theTableView_->setBackgroundColor(Look::screenBackground());
    theTableView_->setSeparatorColor(Look::tableSeparator());
    theTableView_->setSeparatorInset(Look::zeroInsets());
    theTableView_->setTableFooterView(Look::emptyFooterView());
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    theTableView_->show();
    // The form lives inside the certification screen as long as it does.
    ka_startObservingKeyboardNotifications();
    // Sizes the table to the view right away rather than waiting for the next layout pass.
    viewDidLayoutSubviews();
}

void QZCertificationNormalController::viewDidLayoutSubviews()
{
    if (theTableView_)
        theTableView_->setGeometry(rect());
}

void QZCertificationNormalController::ka_keyboardShowOrHideAnimationWithHeight(double height, double duration,
                                                                              AnimationCurve)
{
    if (!theTableView_)
        return;
    // The form sits under the status area of the screen it lives in: the whole screen goes up, to
    // show the field's row with its button and the row after it (after the last, the submit button).
    auto *field = qobject_cast<TextField *>(QApplication::focusWidget());
    // Stays empty when the focus is not a field of this table, so the lift then has no rows to
    // keep in view.
    QList<const QWidget *> following;
    if (field && theTableView_->isAncestorOf(field)) {
        // Undoes the tag offset: tag 11 is row 1, so rows 1 and 2 must stay visible; tag 13 (the
        // code row) pairs with the submit button.
        const int row = field->tag() - kTagOffset;
        following.append(theTableView_->cellForRowAtIndexPath(IndexPath(0, row)));
        if (row + 1 < kFormRows)
            following.append(theTableView_->cellForRowAtIndexPath(IndexPath(0, row + 1)));
        else
            following.append(submitButton_.data());
    }
    ka_liftScreenShowingField(height, duration, field, following);
}

// --- the table -------------------------------------------------------------------------------------

int QZCertificationNormalController::numberOfSectionsInTableView(TableView *) { return 2; }

int QZCertificationNormalController::numberOfRowsInSection(TableView *, int section)
{
    return section == 0 ? kFormRows : 1;
}

double QZCertificationNormalController::heightForRowAtIndexPath(TableView *, const IndexPath &indexPath)
{
    return indexPath.section == 0 ? kFormRowHeight : kSubmitRowHeight;
}

double QZCertificationNormalController::heightForHeaderInSection(TableView *, int section)
{
    return section == 0 ? 0 : kSubmitHeaderHeight;
}

QWidget *QZCertificationNormalController::viewForHeaderInSection(TableView *, int section)
{
    if (section == 0)
        return nullptr;
    auto *header = new QWidget();
    View::setBackgroundColor(header, Look::screenBackground());
    return header;
}

double QZCertificationNormalController::heightForFooterInSection(TableView *, int) { return kFooterHeight; }

void QZCertificationNormalController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
}

TableViewCell *QZCertificationNormalController::cellForRowAtIndexPath(TableView *tableView,
                                                                     const IndexPath &indexPath)
{
    if (indexPath.section == 1) {
        // The submit cell and its button are built only once; a reused cell already holds
        // submitButton_.
        TableViewCell *cell = tableView->dequeueReusableCellWithIdentifier(QLatin1String(kSubmitCellIdentifier));
        if (!cell) {
            cell = new TableViewCell(QLatin1String(kSubmitCellIdentifier));
            cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
            cell->setBackgroundColor(Look::screenBackground());
            // No line under the button.
            cell->setSeparatorInset(QMargins(10000, 0, 0, 0));
            submitButton_ = new QZHighlightButton(cell->contentView());
            submitButton_->setObjectName(QStringLiteral("submitButton"));
            submitButton_->setTitle(QStringLiteral("提交"));
            submitButton_->setTitleColor(Qt::white);
            submitButton_->setFont(Look::font(17));
            submitButton_->configureBasicattributes();
            // Connected only when the cell is created, so the button never gets a second
            // connection.
            connect(submitButton_, &Button::clicked, this, &QZCertificationNormalController::clickSubmitButton);
        }
        if (submitButton_) {
            // Geometry, enabled state and image are reapplied on every draw; reloadSource uses
            // this to reflect isCanClickSubmitButton_.
            submitButton_->setGeometry(15, 3, width() - 30, 44);
            submitButton_->setEnabled(isCanClickSubmitButton_);
            submitButton_->setBackgroundImage(UIImageQW::resizedImage(isCanClickSubmitButton_ ? QStringLiteral("draw_btn_nor")
                                                                                              : QStringLiteral("draw_btn_dis")));
        }
        return cell;
    }
    const int row = indexPath.row;
    if (row == kCodeRow) {
        auto *cell = QZCertificationNormalGetCodeCell::cellForTableView(tableView);
        // Tag 13; it is set again on every draw because a reused cell may have served another row.
        attachField(cell->inputTextField(), row + kTagOffset);
        cell->setTheIndepath(indexPath);
        cell->setDelegate(this);
        QZCertificationNormalGetCodeCell::showCertificationNormalGetCodeCell(cell, indexPath, showInputInfoSource_);
        // Remembers the text after filling, so the first edit is compared with what the row shows.
        rememberText(cell->inputTextField());
        // Gives the freshly drawn code button the countdown's current state.
        countdown_->applyTo(cell->getVCodeButton());
        return cell;
    }
    auto *cell = QZCertificationNormalCell::cellForTableView(tableView);
    attachField(cell->inputTextField(), row + kTagOffset);
    QZCertificationNormalCell::showCertificationNormalCell(cell, indexPath, showInputInfoSource_);
    rememberText(cell->inputTextField());
    // The flag is set by the ID prompt and consumed the first time row 1 is redrawn.
    if (row == 1 && isReInputID_cardNumber_) {
        isReInputID_cardNumber_ = false;
        QPointer<TextField> field = cell->inputTextField();
        // Focus is asked for through after with zero delay rather than in place, and the QPointer
        // skips the step if the field has gone by then.
        after(0, this, [field] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
    }
    return cell;
}

TextField *QZCertificationNormalController::fieldAtRow(int row) const
{
    // Returns nullptr when no cell is shown for the row or when the cell is not a
    // QZCertificationNormalCell.
    auto *cell = qobject_cast<QZCertificationNormalCell *>(theTableView_->cellForRowAtIndexPath(IndexPath(0, row)));
    return cell ? cell->inputTextField() : nullptr;
}

Button *QZCertificationNormalController::shownVcodeButton() const
{
    auto *cell =
        qobject_cast<QZCertificationNormalGetCodeCell *>(theTableView_->cellForRowAtIndexPath(IndexPath(0, kCodeRow)));
    return cell ? cell->getVCodeButton() : nullptr;
}

void QZCertificationNormalController::reloadSource()
{
    // Redraws only the submit row, which leaves any field being typed in untouched.
    theTableView_->reloadRowsAtIndexPaths({IndexPath(1, 0)});
}

// --- typing ----------------------------------------------------------------------------------------

void QZCertificationNormalController::attachField(TextField *field, int tag)
{
    // The tag is always updated, but the connections below are made only for a field not yet
    // marked.
    field->setTag(tag);
    if (field->property(kAttachedProperty).toBool())
        return;
    field->setProperty(kAttachedProperty, true);
    QPointer<TextField> guard(field);
    // Typing, deleting and the clear button all edit the text.
    connect(field, &QLineEdit::textEdited, this, [this, guard](const QString &text) {
        if (guard)
            textFieldDidChange(guard, text);
    });
    connect(field, &TextField::clearButtonClicked, this, [this, guard] {
        // Clearing empties the field, so submit is turned off for any field that has a form key.
        if (guard && !QZCertificationNormalCell::keyForTag(guard->tag()).isEmpty())
            setCanClickSubmitButton(false);
    });
    connect(field, &TextField::editingDidEnd, this, [this, guard] {
        if (guard)
            textFieldDidEndEditing(guard);
    });
    // Return only ends editing; it does not submit.
    connect(field, &QLineEdit::returnPressed, this, &QZCertificationNormalController::dismissKeyboard);
}

bool QZCertificationNormalController::canSubmit(const QVariantMap &form, int tag, const QString &currentText,
                                                const QString &replacement)
{
    const QString changedKey = QZCertificationNormalCell::keyForTag(tag);
    // Unknown tags never enable submit.
    if (changedKey.isEmpty())
        return false;
    // Only the stored values of the other fields count; the changed field is judged by the edit
    // itself. With "realName", "bank_card" and "VCode" filled, typing "3" into tag 11 gives true.
    for (int other = 0; other < kFormRows; ++other) {
        const QString key = QZCertificationNormalCell::keyForTag(other + kTagOffset);
        if (key != changedKey && isEmpty(form.value(key)))
            return false;
    }
    // A pure deletion still enables submit when the text before it had at least two characters:
    // deleting from "ab" gives true, deleting from "a" gives false.
    return !replacement.isEmpty() || currentText.size() >= 2;
}

QString QZCertificationNormalController::replacementOf(const QString &before, const QString &after)
{
    // What lies between the common start and the common end of the two texts.
    qsizetype start = 0;
    // Example: before "12345" and after "12x45" share "12" at the start and "45" at the end, so
    // the result is "x". For before "123" and after "12", the result is "" because nothing was
    // inserted.
    while (start < before.size() && start < after.size() && before.at(start) == after.at(start))
        ++start;
    qsizetype endBefore = before.size();
    qsizetype endAfter = after.size();
    while (endBefore > start && endAfter > start && before.at(endBefore - 1) == after.at(endAfter - 1)) {
        --endBefore;
        --endAfter;
    }
    return after.mid(start, endAfter - start);
}

void QZCertificationNormalController::rememberText(TextField *field)
{
    field->setProperty(kTextBeforeEditProperty, field->text());
}

void QZCertificationNormalController::textFieldDidChange(TextField *field, const QString &text)
{
    // The old text must be read before rememberText overwrites it with the new text.
    const QString before = field->property(kTextBeforeEditProperty).toString();
    rememberText(field);
    if (QZCertificationNormalCell::keyForTag(field->tag()).isEmpty())
        return;
    // The text before the edit is passed as the current text, so canSubmit judges deletions by the
    // length before them.
    setCanClickSubmitButton(canSubmit(showInputInfoSource_, field->tag(), before, replacementOf(before, text)));
}

void QZCertificationNormalController::setCanClickSubmitButton(bool can)
{
    isCanClickSubmitButton_ = can;
    // The flag alone changes nothing on screen; the submit row has to be redrawn to show it.
    reloadSource();
}

void QZCertificationNormalController::textFieldDidEndEditing(TextField *field)
{
    const QString key = QZCertificationNormalCell::keyForTag(field->tag());
    if (key.isEmpty())
        return;
    showInputInfoSource_.insert(key, field->text());
    // The row shows what was stored; the others did not change. Only this row: redrawing them all
    // would hide the field tapped next for a moment, and it would lose the focus it was just given.
    theTableView_->reloadRowsAtIndexPaths({IndexPath(0, field->tag() - kTagOffset)});
}

void QZCertificationNormalController::dismissKeyboard()
{
    View::endEditing(this);
}

QString QZCertificationNormalController::formText(const QString &key) const
{
    // A value that Public::checkEmptyWithString counts as empty reads as "", which is what the
    // submit checks test for.
    const QVariant value = showInputInfoSource_.value(key);
    return isEmpty(value) ? QString() : ValueText::describe(value);
}

// --- the SMS code ----------------------------------------------------------------------------------

void QZCertificationNormalController::certificationNormalGetCodeCell(QZCertificationNormalGetCodeCell *, Button *,
                                                                     const IndexPath &)
{
    // The code goes to the mobile number in user_info_. The field callback looks up the code row
    // when it runs, so it returns nullptr if that row is not shown.
    QZSendVcodeRequest::sendVcodeWithCountdown(user_info_.mobile, countdown_, this,
                                               [this]() -> QWidget * { return fieldAtRow(kCodeRow); });
}

// --- submit ----------------------------------------------------------------------------------------

void QZCertificationNormalController::clickSubmitButton()
{
    // Ending editing first lets an edit still in progress finish before the stored values are
    // read.
    dismissKeyboard();
    const QString realName = formText(QStringLiteral("realName"));
    const QString idCard = formText(QStringLiteral("ID_card"));
    const QString bankCard = formText(QStringLiteral("bank_card"));
    const QString vcode = formText(QStringLiteral("VCode"));
    // The checks run in form order, and the first one that fails stops the submit without a
    // request.
    if (realName.isEmpty()) {
        Public::showErrorMessage(QStringLiteral("请输入您的真实姓名"));
        return;
    }
    if (!Public::validateIdentityCard(idCard)) {
        // A bad ID number opens the prompt with this controller as its delegate; the prompt's
        // answer brings the user back to row 1.
        QZCertificationWarmPromptView::initWithNib()->configCertificationWarmPromptViewWithDelegate(this, this);
        return;
    }
    if (!Public::checkBankCardNumber(bankCard)) {
        Public::showErrorMessage(QStringLiteral("请输入正确的银行卡号"));
        return;
    }
    if (vcode.isEmpty()) {
        Public::showErrorMessage(QStringLiteral("请输入验证码"));
        return;
    }
    requestCertificationWithRealname(realName, idCard, bankCard, vcode);
}

void QZCertificationNormalController::requestCertificationWithRealname(const QString &realname,
                                                                       const QString &idCard,
                                                                       const QString &bankCard,
                                                                       const QString &vcode)
{
    const QString id = user_info_.user_id;
    // The record handed back to the delegate carries only the name and the ID number, not the bank
    // card or the code.
    const QVariantMap result{{QStringLiteral("realname"), realname}, {QStringLiteral("ID_card"), idCard}};
    auto report = [this, result](bool success) {
        // The delegate is held weakly; if it is gone, the answer is dropped.
        if (QZCertificationNormalControllerDelegate *delegate = delegate_.get())
            delegate->certificationNormalController(this, result, success);
    };
    QZAccountRequest::Handlers handlers;
    handlers.succeeded = [report](const QVariantMap &) {
        Public::showSuccessMessage(QStringLiteral("认证成功，车费将会直接转到这张银行卡哦"));
        report(true);
    };
    handlers.rejected = [report](const QVariantMap &) { report(false); };
    // A reply nobody can read certified nothing; the form stays as filled for another try.
    handlers.unreadable = [] { Public::showErrorMessage(QStringLiteral("认证失败，请稍后重试")); };
    // The same values go both as a list and as named fields, and the name is present only in the
    // named fields.
    QZAccountRequest::post(QStringLiteral("Tc/Certification"), {id, idCard, vcode, bankCard},
                           {{QStringLiteral("id"), id},
                            {QStringLiteral("card"), idCard},
                            {QStringLiteral("vcode"), vcode},
                            {QStringLiteral("name"), realname},
                            {QStringLiteral("cardID"), bankCard}},
                           QStringLiteral("正在提交，请稍候..."), this, std::move(handlers));
}

void QZCertificationNormalController::certificationWarmPromptView(QZCertificationWarmPromptView *, bool)
{
    // Either button of the prompt leads here. reloadData redraws row 1, where
    // cellForRowAtIndexPath clears the flag and focuses the ID field.
    isReInputID_cardNumber_ = true;
    theTableView_->reloadData();
}
