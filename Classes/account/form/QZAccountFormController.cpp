#include "QZAccountFormController.h"

#include "Animation.h"
#include "Button.h"
#include "LookValues.h"
#include "Public.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZSendVcodeRequest.h"
#include "QZUserRegistGetVcodeCell.h"
#include "QZVcodeCountdown.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QApplication>

namespace {
const char *const kAttachedProperty = "qzAccountFormField";
} // namespace

// --- the bar ---------------------------------------------------------------------------------------

QZHighlightButton *QZAccountFormController::makeSubmitBar(const QString &buttonName, const QString &title)
{
    bottomSubmitBackgroundView_ = new QWidget(this);
    bottomSubmitBackgroundView_->setObjectName(QStringLiteral("bottomSubmitBackgroundView"));
    View::setBackgroundColor(bottomSubmitBackgroundView_, Look::screenBackground());
    submitButton_ = new QZHighlightButton(bottomSubmitBackgroundView_);
    submitButton_->setObjectName(buttonName);
    submitButton_->setTitle(title);
    submitButton_->setBackgroundColor(Look::accentOrange());
    submitButton_->configureBasicattributes();
    bottomSubmitBackgroundView_->show();
    return submitButton_;
}

QRect QZAccountFormController::formRect() const
{
    const int barTop = int(height() - kSubmitBarHeight - bottomConstraint_);
    return QRect(0, 0, width(), std::max(0, barTop));
}

void QZAccountFormController::viewDidLayoutSubviews()
{
    if (!bottomSubmitBackgroundView_)
        return;
    const QRect form = formRect();
    bottomSubmitBackgroundView_->setGeometry(0, form.bottom() + 1, width(), int(kSubmitBarHeight));
    submitButton_->setGeometry(20, 10, width() - 40, 44);
    layoutForm(form);
}

void QZAccountFormController::viewWillAppear(bool animated)
{
    QZBaseBackViewController::viewWillAppear(animated);
    ka_startObservingKeyboardNotifications();
}

void QZAccountFormController::viewWillDisappear(bool animated)
{
    QZBaseBackViewController::viewWillDisappear(animated);
    ka_stopObservingKeyboardNotifications();
}

void QZAccountFormController::ka_keyboardShowOrHideAnimationWithHeight(double height, double, AnimationCurve)
{
    bottomConstraint_ = height;
    viewDidLayoutSubviews();
}

void QZAccountFormController::dismissKeyboard()
{
    View::endEditing(this);
}

// --- fields ----------------------------------------------------------------------------------------

void QZAccountFormController::attachField(TextField *field, int tag)
{
    field->setTag(tag);
    // Table rows hand their cells round: a reused cell's field is connected once.
    if (field->property(kAttachedProperty).toBool())
        return;
    field->setProperty(kAttachedProperty, true);
    QPointer<TextField> guard(field);
    connect(field, &TextField::editingDidBegin, this, [this, guard] {
        if (guard)
            textFieldDidBeginEditing(guard);
    });
    connect(field, &TextField::editingDidEnd, this, [this, guard] {
        if (guard)
            textFieldDidEndEditing(guard);
    });
    connect(field, &QLineEdit::returnPressed, this, [this, guard] {
        if (guard)
            textFieldShouldReturn(guard);
    });
}

void QZAccountFormController::textFieldShouldReturn(TextField *) { dismissKeyboard(); }

// --- table forms -----------------------------------------------------------------------------------

void QZAccountTableFormController::makeFormTable()
{
    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    theTableView_->configureBasicattributes();
    theTableView_->setSeparatorStyle(TableView::SeparatorStyle::None);
    theTableView_->setBounces(false);
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    auto *gap = new QWidget();
    gap->resize(width(), 10);
    theTableView_->setTableHeaderView(gap);
    theTableView_->show();
}

void QZAccountTableFormController::layoutForm(const QRect &area)
{
    if (theTableView_)
        theTableView_->setGeometry(area);
}

double QZAccountTableFormController::heightForRowAtIndexPath(TableView *, const IndexPath &) { return kRowHeight; }

double QZAccountTableFormController::heightForHeaderInSection(TableView *, int) { return 0.001; }

double QZAccountTableFormController::heightForFooterInSection(TableView *, int) { return 0.001; }

void QZAccountTableFormController::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
}

void QZAccountTableFormController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, false);
}

void QZAccountTableFormController::reloadRow(int row)
{
    if (theTableView_)
        theTableView_->reloadRowsAtIndexPaths({IndexPath(0, row)});
}

void QZAccountTableFormController::textFieldDidBeginEditing(TextField *field)
{
    const int row = field->tag() - kTagOffset;
    if (theTableView_ && row >= 0 && row < theTableView_->numberOfRowsInSection(0))
        theTableView_->scrollToRowAtIndexPath(IndexPath(0, row), TableView::ScrollPosition::None, true);
}

QZUserRegistGetVcodeCell *QZAccountTableFormController::vcodeCell(const IndexPath &indexPath, const QVariantMap &form,
                                                                  QZVcodeCountdown *countdown,
                                                                  QZUserRegistGetVcodeCellDelegate *delegate)
{
    auto *cell = QZUserRegistGetVcodeCell::cellForTableView(theTableView_);
    attachField(cell->inputVcodeTextField(), indexPath.row + kTagOffset);
    cell->setTheIndepath(indexPath);
    cell->setDelegate(delegate);
    QZUserRegistGetVcodeCell::showUserRegistGetVcodeCell(cell, indexPath, form);
    countdown->applyTo(cell->getVcodeButton());
    return cell;
}

QZUserRegistGetVcodeCell *QZAccountTableFormController::shownVcodeCell(int row) const
{
    if (!theTableView_)
        return nullptr;
    return qobject_cast<QZUserRegistGetVcodeCell *>(theTableView_->cellForRowAtIndexPath(IndexPath(0, row)));
}

void QZAccountTableFormController::sendVcodeToPhone(const std::function<QString()> &phone, int vcodeRow,
                                                    QZVcodeCountdown *countdown)
{
    dismissKeyboard();
    const QString mobile = phone();
    if (!Public::checkPhoneNumber(mobile)) {
        Public::showErrorMessage(QStringLiteral("请输入正确的手机号码!"));
        return;
    }
    QZSendVcodeRequest::sendVcodeWithCountdown(mobile, countdown, this, [this, vcodeRow]() -> QWidget * {
        QZUserRegistGetVcodeCell *cell = shownVcodeCell(vcodeRow);
        return cell ? cell->inputVcodeTextField() : nullptr;
    });
}

void QZAccountTableFormController::ka_keyboardWillShowOrHideWithHeight(double keyboardHeight, double,
                                                                      AnimationCurve)
{
    if (keyboardHeight <= 0 || !theTableView_)
        return;
    // The table takes its smaller height at once, scrolled so that the row being edited stays in
    // sight: a row that leaves the table gives its cell back, and the typing focus would go with it.
    const int tableHeight = std::max(0, int(height() - kSubmitBarHeight - keyboardHeight));
    auto *field = qobject_cast<TextField *>(QApplication::focusWidget());
    if (field && theTableView_->isAncestorOf(field)) {
        const QRectF row = theTableView_->rectForRowAtIndexPath(IndexPath(0, field->tag() - kTagOffset));
        if (!row.isNull() && row.bottom() > theTableView_->contentOffset().y() + tableHeight)
            theTableView_->setContentOffset(QPointF(0, row.bottom() - tableHeight), false);
    }
    theTableView_->setGeometry(0, 0, width(), tableHeight);
}
