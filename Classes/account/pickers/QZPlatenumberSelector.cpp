/*
 * Shows a pop-up for picking a plate area: a two-wheel picker whose first wheel lists a fixed
 * table of cities and whose second lists the letters A to Z, with cancel, confirm and a close
 * button. The constructor only builds the widgets and wires the buttons.
 * configPlatenumberSelectorWithDelegate must then be called: it lays the widgets out for the
 * current screen width, makes the selector the picker's data source and delegate, fills both
 * lists, reloads the wheels and shows the pop-up. Turning a wheel updates selectedFirst_ or
 * selectedSecond_. Confirming hands result() to the delegate and dismisses, while either cancel
 * control only dismisses.
 */
#include "QZPlatenumberSelector.h"

#include "Button.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZHighlightButton.h"

#include <QLabel>
#include <QPointer>
#include <cmath>

namespace {
// Vertical bands of the kHeight-tall pop-up: the title strip on top and the button strip at the
// bottom, with the picker filling what lies between them.
constexpr int kTitleHeight = 50;
constexpr int kButtonArea = 64;
constexpr int kButtonHeight = 40;
} // namespace

QZPlatenumberSelector *QZPlatenumberSelector::initWithNib() { return new QZPlatenumberSelector(); }

QList<QVariantMap> QZPlatenumberSelector::cityTable()
{
    // Builds one row record with the three keys that result() later copies out; the names are
    // UTF-8 literals, hence fromUtf8.
    auto city = [](const char *name, const char *province, const char *id) {
        return QVariantMap{{QStringLiteral("cityName"), QString::fromUtf8(name)},
                           {QStringLiteral("provinceforshort"), QString::fromUtf8(province)},
                           {QStringLiteral("cityID"), QString::fromUtf8(id)}};
    };
    // Wheel order follows this list, and initializeDataSource preselects its first entry, so
    // reordering it changes the default city.
    return {city("北京", "京", "131"), city("重庆", "渝", "132"), city("深圳", "粤", "340"),
            city("成都", "川", "75"),  city("吉林", "吉", "53"),  city("南宁", "桂", "261")};
}

QStringList QZPlatenumberSelector::letters()
{
    QStringList list;
    // Yields 26 one-letter strings with A first, which becomes the letter wheel's default
    // selection.
    for (char c = 'A'; c <= 'Z'; ++c)
        list.append(QString(QLatin1Char(c)));
    return list;
}

// Only creates, styles and connects the children; their sizes are set later by layoutSelector.
QZPlatenumberSelector::QZPlatenumberSelector()
{
    setObjectName(QStringLiteral("QZPlatenumberSelector"));
    titleLabel_ = new Label(QStringLiteral("选择车牌归属地"), this);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setAlignment(Qt::AlignCenter);
    titleLabel_->setFont(Look::boldFont(17));
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, Look::textGrey());
    titleLabel_->setPalette(palette);

    rightTopCancelButton_ = new Button(this);
    rightTopCancelButton_->setObjectName(QStringLiteral("rightTopCancelButton"));
    rightTopCancelButton_->setImage(imageNamed(QStringLiteral("icon_close")));

    thePickerView_ = new PickerView(this);
    thePickerView_->setObjectName(QStringLiteral("thePickerView"));

    cancelButton_ = new QZHighlightButton(this);
    cancelButton_->setObjectName(QStringLiteral("cancelButton"));
    cancelButton_->setTitle(QStringLiteral("取消"));
    cancelButton_->setBackgroundColor(Look::secondaryButtonBackground());
    confirmButton_ = new QZHighlightButton(this);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    confirmButton_->setTitle(QStringLiteral("确定"));
    confirmButton_->setBackgroundColor(Look::accentOrange());

    // The buttons are connected once per instance here, so calling
    // configPlatenumberSelectorWithDelegate again adds no duplicate connections.
    connect(confirmButton_, &QAbstractButton::clicked, this, &QZPlatenumberSelector::clickConfirmButton);
    connect(cancelButton_, &QAbstractButton::clicked, this, &QZPlatenumberSelector::clickCancelButton);
    connect(rightTopCancelButton_, &QAbstractButton::clicked, this, &QZPlatenumberSelector::clickRightTopCancelButton);
}

void QZPlatenumberSelector::configPlatenumberSelectorWithDelegate(QZPlatenumberSelectorDelegate *delegate,
                                                                  QObject *controller)
{
    delegate_ = delegate;
    layoutSelector();
    cancelButton_->configureBasicattributes();
    confirmButton_->configureBasicattributes();
    // Data source and delegate are set before the lists are filled and reloadAllComponents runs,
    // so the reload asks this object for the counts of the freshly filled lists.
    thePickerView_->setDelegate(this);
    thePickerView_->setDataSource(this);
    initializeDataSource();
    thePickerView_->reloadAllComponents();
    // Shown last, once layout and content are in place; controller is passed through to the pop-up
    // base.
    showPopup(controller);
}

void QZPlatenumberSelector::layoutSelector()
{
    const PhoneWindow *window = PhoneWindow::keyWindow();
    // With no key window, the main screen's width is used.
    const double screenWidth = window ? window->width() : PhoneScreen::main().width();
    // With kWidthFraction 0.8 on a 375-wide screen the pop-up is lround(300.0) = 300 wide and
    // kHeight (285) tall, and all other geometry derives from this width.
    resize(int(std::lround(kWidthFraction * screenWidth)), int(kHeight));
    const int w = width();
    titleLabel_->setGeometry(44, 0, w - 88, kTitleHeight);
    rightTopCancelButton_->setGeometry(w - 44, 3, 44, 44);
    // For any width the picker gets 285 - 50 - 64 = 171 pixels of height, inset 10 on each side.
    thePickerView_->setGeometry(10, kTitleHeight, w - 20, int(kHeight) - kTitleHeight - kButtonArea);
    // Two equal buttons with 15-pixel outer margins and about 15 between them. For w = 300: width
    // (300 - 45) / 2 = 127, cancel at x 15, confirm at 300 - 15 - 127 = 158; buttonTop = 285 - 64
    // + 12 - 4 = 229, which centres the 40-high button in the 64 strip and then raises it by 4.
    const int buttonWidth = (w - 45) / 2;
    const int buttonTop = int(kHeight) - kButtonArea + (kButtonArea - kButtonHeight) / 2 - 4;
    cancelButton_->setGeometry(15, buttonTop, buttonWidth, kButtonHeight);
    confirmButton_->setGeometry(w - 15 - buttonWidth, buttonTop, buttonWidth, kButtonHeight);
}

void QZPlatenumberSelector::initializeDataSource()
{
    // Neither table is empty, so first() has an element; the defaults are row 0 of each wheel, so
    // confirming without turning a wheel still gives a complete result.
    showFirstDataSource_ = cityTable();
    showSecondDataSource_ = letters();
    selectedFirst_ = showFirstDataSource_.first();
    selectedSecond_ = showSecondDataSource_.first();
}

int QZPlatenumberSelector::numberOfComponentsInPickerView(PickerView *) { return 2; }

int QZPlatenumberSelector::numberOfRowsInComponent(PickerView *, int component)
{
    // Any component other than 0 is answered from the letter list.
    return component == 0 ? int(showFirstDataSource_.size()) : int(showSecondDataSource_.size());
}

double QZPlatenumberSelector::rowHeightForComponent(PickerView *, int) { return kRowHeight; }

QWidget *QZPlatenumberSelector::viewForRow(PickerView *, int row, int component, QWidget *reusingView)
{
    // A view handed back by the picker is reused only if it is a QLabel; otherwise a newly styled
    // label is made.
    auto *label = qobject_cast<QLabel *>(reusingView);
    if (!label) {
        label = new Label();
        label->setAlignment(Qt::AlignCenter);
        label->setFont(Look::font(15));
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Look::grey(51));
        label->setPalette(palette);
    }
    // Rows outside either list get empty text: the city branch checks bounds, and
    // QStringList::value returns an empty string out of range.
    if (component == 0)
        label->setText(row >= 0 && row < showFirstDataSource_.size()
                           ? showFirstDataSource_.at(row).value(QStringLiteral("cityName")).toString()
                           : QString());
    else
        label->setText(showSecondDataSource_.value(row));
    return label;
}

void QZPlatenumberSelector::didSelectRow(PickerView *, int row, int component)
{
    // Out-of-range rows and unknown components leave the current selection unchanged.
    if (component == 0 && row >= 0 && row < showFirstDataSource_.size())
        selectedFirst_ = showFirstDataSource_.at(row);
    else if (component == 1 && row >= 0 && row < showSecondDataSource_.size())
        selectedSecond_ = showSecondDataSource_.at(row);
}

QVariantMap QZPlatenumberSelector::result() const
{
    // City fields come from the selected city record and the chosen letter goes under cityCode;
    // picking the first city and "C" gives that city's three fields plus cityCode "C".
    return {{QStringLiteral("cityName"), selectedFirst_.value(QStringLiteral("cityName"))},
            {QStringLiteral("provinceforshort"), selectedFirst_.value(QStringLiteral("provinceforshort"))},
            {QStringLiteral("cityID"), selectedFirst_.value(QStringLiteral("cityID"))},
            {QStringLiteral("cityCode"), selectedSecond_}};
}

void QZPlatenumberSelector::clickConfirmButton()
{
    // A click arriving when the pop-up is not shown does not reach the delegate.
    if (!isPopupShown())
        return;
    QZPlatenumberSelectorDelegate *delegate = delegate_.get();
    // Without a live delegate, confirming does nothing and the pop-up stays open.
    if (!delegate)
        return;
    // The delegate may destroy the selector during its call; the QPointer is then null and the
    // dismissal is skipped.
    QPointer<QZPlatenumberSelector> self(this);
    delegate->platenumberSelector(this, result());
    if (self)
        dismisstheGroupSendMessageView();
}

void QZPlatenumberSelector::clickCancelButton() { dismisstheGroupSendMessageView(); }

void QZPlatenumberSelector::clickRightTopCancelButton() { dismisstheGroupSendMessageView(); }

// Both cancel controls end here, so nothing reaches the delegate.
void QZPlatenumberSelector::dismisstheGroupSendMessageView() { dismissPopup(); }
