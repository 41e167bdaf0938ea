#pragma once

#include "QZBaseBackViewController.h"
#include "QZWarmPromptView.h"

#include <QValidator>
#include <QVariantMap>

class QZHighlightButton;
class TextField;

// What a fare field takes, as the phone's decimal pad with the screen's own rules would let it be
// typed: digits and one point, at most two decimals, no second "0" after a lone "0".
class FareValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;
    State validate(QString &input, int &pos) const override;
};

// The fare entry ("发起收款"): the meter fare and any other fee, submitted with "Order/endHaul".
class EnterMoneyViewController : public QZBaseBackViewController, public QZWarmPromptViewDelegate {
    Q_OBJECT
public:
    EnterMoneyViewController();

    // Set by the trip-end screen.
    QVariantMap orderDataDictionary;

    QString carFare() const { return carFare_; }
    QString otherFare() const { return otherFare_; }
    TextField *carFareTextField() const { return carFareTextField_; }
    TextField *otherFareTextField() const { return otherFareTextField_; }
    QZHighlightButton *confirmButton() const { return confirmButton_; }

    // The message for the two amounts, empty when they may be sent.
    static QString checkFares(const QString &carFare, const QString &otherFare);

    void warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource) override;
    // With the keyboard up the screen goes up to show the field typed in and what comes after it
    // (the other fee, the confirm button) where they fit; down again when it goes.
    void ka_keyboardShowOrHideAnimationWithHeight(double height, double animationDuration,
                                                  AnimationCurve animationCurve) override;

public slots:
    void confirmButtonAction();

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void relayout();
    void submit();

    QString carFare_;
    QString otherFare_;
    TextField *carFareTextField_ = nullptr;
    TextField *otherFareTextField_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
    QWidget *formView_ = nullptr;
};
