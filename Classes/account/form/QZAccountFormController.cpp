/*
 * Lays out the account form screens and keeps the edited field visible above the keyboard. The
 * base controller places a bottom bar holding the submit button, keeps the bar's distance from the
 * bottom edge equal to the keyboard height, and gives the rest of the screen to layoutForm. It
 * also routes a field's begin, end and return signals to overridable hooks through attachField.
 * The table subclass makes itself the table's data source and delegate, scrolls the edited row and
 * the row after it into view, and shrinks the table at once when the keyboard is about to show. It
 * also builds and serves the SMS-code row, whose send button drives a countdown.
 */
#include "QZAccountFormController.h"

#include "Animation.h"
#include "Button.h"
#include "LookValues.h"
#include "Public.h"
#include "QZAccountFormLook.h"
#include "QZBaseTableView.h"
#include "QZHighlightButton.h"
#include "QZSendVcodeRequest.h"
#include "QZUserRegistGetVcodeCell.h"
#include "QZVcodeCountdown.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QApplication>

#include <algorithm>
#include <cmath>

namespace {
// This dynamic property marks a field whose signals are already connected to this screen.
const char *const kAttachedProperty = "qzAccountFormField";
} // namespace

// --- the bar ---------------------------------------------------------------------------------------

QZHighlightButton *QZAccountFormController::makeSubmitBar(const QString &buttonName, const QString &title)
{
    // Each call creates a new bar and button and replaces the stored pointers to them.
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
    // With the keyboard up the bar shrinks to 54 points. For example, a 667-high screen with a
    // 258-point keyboard gives barTop = 667 − 54 − 258 = 355, and without the keyboard 667 − 64 =
    // 603. A negative result is clamped to an empty form.
    const int barTop = int(height() - submitBarHeight(bottomConstraint_ > 0) - bottomConstraint_);
    return QRect(0, 0, width(), std::max(0, barTop));
}

void QZAccountFormController::viewDidLayoutSubviews()
{
    if (!bottomSubmitBackgroundView_)
        return;
    const QRect form = formRect();
    const int barHeight = int(submitBarHeight(bottomConstraint_ > 0));
    // QRect::bottom() is top + height − 1, hence the + 1, which starts the bar directly under the
    // form.
    bottomSubmitBackgroundView_->setGeometry(0, form.bottom() + 1, width(), barHeight);
    // The button is centred in the bar, with (64 − 44) / 2 = 10 points above and below it, or 5
    // points when the bar is over the keyboard.
    submitButton_->setGeometry(20, (barHeight - 44) / 2, width() - 40, 44);
    layoutForm(form);
}

void QZAccountFormController::ka_keyboardShowOrHideAnimationWithHeight(double height, double, AnimationCurve)
{
    // The keyboard height becomes the bar's distance from the bottom. A height of 0 when the
    // keyboard hides brings the bar back to the edge at its full 64-point height.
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
    // The tag is set on every call, so a reused cell's field gets its new row, while the
    // connections below are made only the first time.
    field->setTag(tag);
    // Table rows hand their cells round: a reused cell's field is connected once.
    if (field->property(kAttachedProperty).toBool())
        return;
    field->setProperty(kAttachedProperty, true);
    // The lambdas check a guard instead of keeping a raw pointer, so a destroyed field is never
    // passed to a hook.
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
    // The 10-point empty header makes the gap above the first row.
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
    // Zero separator insets and layout margins let the cell's separator and content run edge to
    // edge.
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
}

void QZAccountTableFormController::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    // Rows are deselected at once without animation, so no row stays highlighted.
    tableView->deselectRowAtIndexPath(indexPath, false);
}

void QZAccountTableFormController::reloadRow(int row)
{
    if (theTableView_)
        theTableView_->reloadRowsAtIndexPaths({IndexPath(0, row)});
}

void QZAccountTableFormController::textFieldDidBeginEditing(TextField *field)
{
    if (theTableView_)
        showEditedRow(field, theTableView_->height(), true);
}

int QZAccountTableFormController::rowAfter(int row) const
{
    // Rows shorter than 1 point are skipped. For example, if row 4 has height 0, rowAfter(3)
    // returns 5; the result is -1 when no later row has height.
    const int rows = theTableView_->numberOfRowsInSection(0);
    for (int next = row + 1; next < rows; ++next)
        if (theTableView_->rectForRowAtIndexPath(IndexPath(0, next)).height() >= 1)
            return next;
    return -1;
}

void QZAccountTableFormController::showEditedRow(TextField *field, int tableHeight, bool animated)
{
    // Tags are row + kTagOffset, so tag 13 means row 3; a tag that maps below row 0 or past the
    // last row is ignored.
    const int row = field->tag() - kTagOffset;
    const int rows = theTableView_->numberOfRowsInSection(0);
    if (row < 0 || row >= rows)
        return;
    // The row with its own button, and the row the driver goes on to (its send-code button, its
    // field) where the table holds both; what must show of a row is its box and button, the grey
    // round them may go under the bar.
    auto span = [this](int r) {
        const QRectF rect = theTableView_->rectForRowAtIndexPath(IndexPath(0, r));
        // A row's span leaves out the boxTop margin of 8 points above and below its box. For
        // example, a row covering 59..118 gives the span 67..110.
        return std::pair{int(std::floor(rect.top())) + AccountForm::boxTop, int(std::ceil(rect.bottom())) - AccountForm::boxTop};
    };
    QList<std::pair<int, int>> spans{span(row)};
    // The check next > row rules out the -1 that rowAfter returns when there is no following row.
    if (const int next = rowAfter(row); next > row && next < rows)
        spans.append(span(next));
    const double offset = theTableView_->contentOffset().y();
    // This is the largest offset that still fills the table: content height plus bottom inset
    // minus the visible height, but never below the minimum when the content is shorter than the
    // table.
    const double most = std::max(theTableView_->minimumContentOffset().y(),
                                 theTableView_->contentSize().height() + theTableView_->contentInset().bottom() - tableHeight);
    const int to = ka_shiftShowing(spans, 0, tableHeight, int(std::lround(offset)), 0);
    // Clamping keeps the new offset within the content, so the table never scrolls past either
    // end.
    const double clamped = std::clamp(double(to), theTableView_->minimumContentOffset().y(), most);
    // Differences under half a point count as no change, so no scroll is started for them.
    if (std::abs(clamped - offset) >= 0.5)
        theTableView_->setContentOffset(QPointF(theTableView_->contentOffset().x(), clamped), animated);
}

QZUserRegistGetVcodeCell *QZAccountTableFormController::vcodeCell(const IndexPath &indexPath, const QVariantMap &form,
                                                                  QZVcodeCountdown *countdown,
                                                                  QZUserRegistGetVcodeCellDelegate *delegate)
{
    auto *cell = QZUserRegistGetVcodeCell::cellForTableView(theTableView_);
    // The field's tag of row + 10 is what lets showEditedRow find this row when the field begins
    // editing.
    attachField(cell->inputVcodeTextField(), indexPath.row + kTagOffset);
    cell->setTheIndepath(indexPath);
    cell->setDelegate(delegate);
    QZUserRegistGetVcodeCell::showUserRegistGetVcodeCell(cell, indexPath, form);
    // The countdown is applied after the fill, so it sets the button's state last.
    countdown->applyTo(cell->getVcodeButton());
    return cell;
}

QZUserRegistGetVcodeCell *QZAccountTableFormController::shownVcodeCell(int row) const
{
    if (!theTableView_)
        return nullptr;
    // Returns null when the row's cell is not on screen or is not a code cell.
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
    // The field is looked up only once the code has been sent, not now, because the row's cell may
    // have been reused or scrolled away in the meantime; the lookup then yields nullptr.
    QZSendVcodeRequest::sendVcodeWithCountdown(mobile, countdown, this, [this, vcodeRow]() -> QWidget * {
        QZUserRegistGetVcodeCell *cell = shownVcodeCell(vcodeRow);
        return cell ? cell->inputVcodeTextField() : nullptr;
    });
}

void QZAccountTableFormController::ka_keyboardWillShowOrHideWithHeight(double keyboardHeight, double,
                                                                      AnimationCurve)
{
    // Only a rising keyboard is handled here. When the keyboard hides,
    // ka_keyboardShowOrHideAnimationWithHeight relays out and layoutForm sets the table back to
    // formRect().
    if (keyboardHeight <= 0 || !theTableView_)
        return;
    // The table takes its smaller height at once, scrolled so that the row being edited stays in
    // sight: a row that leaves the table gives its cell back, and the typing focus would go with it.
    const int tableHeight = std::max(0, int(height() - submitBarHeight(true) - keyboardHeight));
    auto *field = qobject_cast<TextField *>(QApplication::focusWidget());
    if (field && theTableView_->isAncestorOf(field))
        showEditedRow(field, tableHeight, false);
    // The scroll is computed for the new height before the table is resized, so the focused row
    // does not leave the visible area in between.
    theTableView_->setGeometry(0, 0, width(), tableHeight);
}
