#pragma once

#include "PickerView.h"
#include "PopupView.h"
#include "WeakDelegate.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

class Button;
class QLabel;
class QZHighlightButton;
class QZPlatenumberSelector;

class QZPlatenumberSelectorDelegate {
public:
    virtual ~QZPlatenumberSelectorDelegate() = default;
    // The driver confirmed: "cityName", "provinceforshort", "cityID" and "cityCode" (the letter).
    virtual void platenumberSelector(QZPlatenumberSelector *selector, const QVariantMap &dataSource) = 0;
};

// The plate-area pop-up: a city wheel and a letter wheel, confirm and cancel. Made afresh for
// every use with initWithNib() and shown with configPlatenumberSelectorWithDelegate(); the window
// owns it while it shows.
class QZPlatenumberSelector : public PopupView, public PickerViewDataSource, public PickerViewDelegate {
    Q_OBJECT
public:
    static constexpr double kHeight = 285;
    static constexpr double kWidthFraction = 0.8;
    static constexpr double kRowHeight = 44;

    static QZPlatenumberSelector *initWithNib();
    // The cities the operator serves, in wheel order: "cityName", "provinceforshort", "cityID".
    static QList<QVariantMap> cityTable();
    // "A" to "Z".
    static QStringList letters();

    // Stores the delegate (not owned) and shows the picker for the screen; it goes when the screen leaves.
    void configPlatenumberSelectorWithDelegate(QZPlatenumberSelectorDelegate *delegate, QObject *controller);

    PickerView *thePickerView() const { return thePickerView_; }
    QZHighlightButton *cancelButton() const { return cancelButton_; }
    QZHighlightButton *confirmButton() const { return confirmButton_; }
    Button *rightTopCancelButton() const { return rightTopCancelButton_; }
    QVariantMap selectedFirst() const { return selectedFirst_; }
    QString selectedSecond() const { return selectedSecond_; }
    // The result confirming would hand over now.
    QVariantMap result() const;

    // PickerViewDataSource / PickerViewDelegate
    int numberOfComponentsInPickerView(PickerView *pickerView) override;
    int numberOfRowsInComponent(PickerView *pickerView, int component) override;
    double rowHeightForComponent(PickerView *pickerView, int component) override;
    QWidget *viewForRow(PickerView *pickerView, int row, int component, QWidget *reusingView) override;
    void didSelectRow(PickerView *pickerView, int row, int component) override;

public slots:
    void clickConfirmButton();
    void clickCancelButton();
    void clickRightTopCancelButton();
    void dismisstheGroupSendMessageView();

private:
    QZPlatenumberSelector();
    void initializeDataSource();
    void layoutSelector();

    QList<QVariantMap> showFirstDataSource_;
    QStringList showSecondDataSource_;
    QVariantMap selectedFirst_;
    QString selectedSecond_;
    WeakDelegate<QZPlatenumberSelectorDelegate> delegate_;
    QLabel *titleLabel_ = nullptr;
    PickerView *thePickerView_ = nullptr;
    QZHighlightButton *cancelButton_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
    Button *rightTopCancelButton_ = nullptr;
};
