#pragma once

#include "PopupView.h"
#include "WeakDelegate.h"

#include <QVector>

class Button;
class QLabel;
class QZHighlightButton;
class QZEvaluatePassengerView;

class QZEvaluatePassengerViewDelegate {
public:
    virtual ~QZEvaluatePassengerViewDelegate() = default;
    // The driver's rating of the passenger, 1 to 5.
    virtual void evaluatePassengerView(QZEvaluatePassengerView *view, int score)
    {
        Q_UNUSED(view);
        Q_UNUSED(score);
    }
};

// The passenger rating pop-up: five stars, four lit at the start, a confirm and a close button.
// 282 x 203 points, shown and hidden by the app's pop-up scheme.
class QZEvaluatePassengerView : public PopupView {
    Q_OBJECT
public:
    static QZEvaluatePassengerView *initWithNib();

    // Keeps the delegate and shows the view for the screen (`controller`); it goes when the screen leaves. Every new view starts at 4.
    void configEvaluatePassengerViewWithDelegate(QZEvaluatePassengerViewDelegate *delegate, QObject *controller);

    // The score of the rating views: one value for the whole app.
    static int currentScore();
    Button *starButton(int number) const { return stars_.value(number - 1); }
    QZHighlightButton *confirmButton() const { return confirmButton_; }
    Button *closeButton() const { return closeButton_; }
    QZEvaluatePassengerViewDelegate *delegate() const { return delegate_.get(); }

public slots:
    // Lights the stars up to the tapped one and takes its number as the score.
    void clickStarButton(QObject *sender);
    // Hands the score to the delegate once and hides; without a delegate the view stays.
    void clickConfirmButton();
    void clickRightTopCancelButton();

private:
    QZEvaluatePassengerView();

    WeakDelegate<QZEvaluatePassengerViewDelegate> delegate_;
    QVector<Button *> stars_;
    QLabel *titleLabel_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
    Button *closeButton_ = nullptr;
};
