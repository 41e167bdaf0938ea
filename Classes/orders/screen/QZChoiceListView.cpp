/*
 * Builds the fixed frame of a choice pop-up in the constructor. Its width comes from the key
 * window, or from the main screen when there is none, and its height comes from the subclass.
 * showChoices then connects the table to this view, applies the optional preselection and shows
 * the pop-up. The current choice is kept in selectedRow_ and selectedSource_, each holding zero or
 * one text. didSelectRowAtIndexPath replaces them, and cellForRowAtIndexPath reads them to place
 * the mark. Cancel and close only dismiss; confirm is left to the subclass.
 */
#include "QZChoiceListView.h"

#include "Button.h"
#include "Images.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBaseTableView.h"
#include "QZCancelOrderCell.h"
#include "QZHighlightButton.h"
#include "QZOrderLook.h"
#include "ValueText.h"

#include <QLabel>
#include <cmath>

namespace {
constexpr double kWidthFraction = 0.86;
constexpr int kChoiceRowHeight = 50;
// These are the areas above the table for the title and below it for the buttons; the table gets
// whatever height is left.
constexpr int kTitleArea = 56;
constexpr int kButtonArea = 74;
} // namespace

QZChoiceListView::QZChoiceListView(const char *name, const QString &title, int height)
{
    setObjectName(QLatin1String(name));
    const PhoneWindow *window = PhoneWindow::keyWindow();
    const double screenWidth = window ? window->width() : PhoneScreen::main().width();
    // For a 375-point window the width is lround(0.86 × 375) = lround(322.5) = 323.
    resize(int(std::lround(kWidthFraction * screenWidth)), height);

    theTitleLabel_ = OrderLook::label(this, "theTitleLabel", 18, Look::textGrey(), title);
    theTitleLabel_->setAlignment(Qt::AlignCenter);
    theTitleLabel_->setFont(Look::boldFont(18));
    theTitleLabel_->setGeometry(44, 14, width() - 88, 28);

    closeButton_ = new Button(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setImage(imageNamed(QStringLiteral("icon_close")));
    closeButton_->setGeometry(width() - 44, 0, 44, 44);

    theTableView_ = new QZBaseTableView(TableView::Style::Plain, this);
    theTableView_->setObjectName(QStringLiteral("theTableView"));
    // With a height of 309 the table is 309 − 56 − 74 = 179 points, room for three full 50-point
    // rows.
    theTableView_->setGeometry(0, kTitleArea, width(), height - kTitleArea - kButtonArea);

    auto makeButton = [this](const char *objectName, const QString &text, const QColor &background) {
        auto *b = new QZHighlightButton(this);
        b->setObjectName(QLatin1String(objectName));
        b->setTitle(text);
        b->setBackgroundColor(background);
        return b;
    };
    cancelButton_ = makeButton("cancelButton", QStringLiteral("取消"), Look::secondaryButtonBackground());
    confirmButton_ = makeButton("confirmButton", QStringLiteral("确定"), Look::accentOrange());
    const int buttonTop = height - kButtonArea + 15;
    // There are 15 points at each side and between the two buttons: a 323-point view gives each
    // button (323 − 45) / 2 = 139.
    const int buttonWidth = (width() - 45) / 2;
    cancelButton_->setGeometry(15, buttonTop, buttonWidth, 44);
    confirmButton_->setGeometry(width() - 15 - buttonWidth, buttonTop, buttonWidth, 44);

    connect(closeButton_, &QAbstractButton::clicked, this, &QZChoiceListView::clickRightTopCancelButton);
    connect(cancelButton_, &QAbstractButton::clicked, this, &QZChoiceListView::clickCancelButton);
    connect(confirmButton_, &QAbstractButton::clicked, this, &QZChoiceListView::clickConfirmButton);
}

void QZChoiceListView::showChoices(int rowsInView, bool firstChosen, QObject *screen)
{
    theTableView_->configureBasicattributes();
    theTableView_->setBackgroundColor(Qt::transparent);
    theTableView_->setDataSource(this);
    theTableView_->setDelegate(this);
    // The list scrolls only when there are more choices than rowsInView, so showDataSource_ must
    // be set before this call.
    theTableView_->setScrollEnabled(showDataSource_.size() > rowsInView);
    cancelButton_->configureBasicattributes();
    confirmButton_->configureBasicattributes();
    // Both lists are cleared before the optional preselection, so a reshown pop-up never keeps an
    // earlier choice.
    selectedRow_.clear();
    selectedSource_.clear();
    if (firstChosen) {
        selectedRow_ = {QStringLiteral("0")};
        // With no choices, value(0) gives an empty text, leaving row "0" paired with an empty
        // choice.
        selectedSource_ = {showDataSource_.value(0)};
    }
    theTableView_->reloadData();
    showPopup(screen);
}

int QZChoiceListView::numberOfRowsInSection(TableView *, int) { return int(showDataSource_.size()); }

double QZChoiceListView::heightForRowAtIndexPath(TableView *, const IndexPath &) { return kChoiceRowHeight; }

TableViewCell *QZChoiceListView::cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    auto *cell = tableView->dequeueReusableCell<QZCancelOrderCell>(QStringLiteral("QZCancelOrderCell"));
    cell->theTitleLabel()->setText(showDataSource_.value(indexPath.row));
    // The row number is stored as text and parsed back here; only the row equal to it is marked,
    // so at most one cell shows the mark.
    cell->setMarked(!selectedRow_.isEmpty() && indexPath.row == ValueText::intValue(selectedRow_.first()));
    cell->setSeparatorInset(Look::zeroInsets());
    cell->setLayoutMargins(Look::zeroInsets());
    return cell;
}

void QZChoiceListView::didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRowAtIndexPath(indexPath, true);
    // Replacing both lists keeps each at one entry, and reloading redraws both the old and the new
    // mark.
    selectedRow_ = {QString::asprintf("%ld", long(indexPath.row))};
    selectedSource_ = {showDataSource_.value(indexPath.row)};
    tableView->reloadData();
}

// Cancel and close only dismiss; neither clears the choice nor calls anything else.
void QZChoiceListView::clickCancelButton() { dismissPopup(); }

void QZChoiceListView::clickRightTopCancelButton() { dismissPopup(); }
