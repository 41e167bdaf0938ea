#pragma once

#include "PopupView.h"
#include "WeakDelegate.h"

class QLabel;
class QZCertificationWarmPromptView;
class QZHighlightButton;

class QZCertificationWarmPromptViewDelegate {
public:
    virtual ~QZCertificationWarmPromptViewDelegate() = default;
    // The driver confirmed the notice (always true).
    virtual void certificationWarmPromptView(QZCertificationWarmPromptView *view, bool isClickConfirmButton) = 0;
};

// The notice that the ID-card number is not valid and must be entered again: a picture, a title, a
// message and one confirm button on a card 0.92 of the screen wide and 140 points high, shown and
// hidden by the app's pop-up scheme. Confirming hides it and then tells the delegate; without a
// delegate it stays.
class QZCertificationWarmPromptView : public PopupView {
    Q_OBJECT
public:
    static constexpr double kWidthFraction = 0.92;
    static constexpr double kHeight = 140;

    static QZCertificationWarmPromptView *initWithNib();

    QLabel *theImageView() const { return theImageView_; }
    QLabel *theTitleLabel() const { return theTitleLabel_; }
    QLabel *theMessageLabel() const { return theMessageLabel_; }
    QZHighlightButton *confirmButton() const { return confirmButton_; }

    // Keeps the delegate (not owned) and shows the notice over the key window for the screen; it
    // goes when the screen leaves.
    void configCertificationWarmPromptViewWithDelegate(QZCertificationWarmPromptViewDelegate *delegate,
                                                       QObject *controller);

public slots:
    void clickConfirmButton();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QZCertificationWarmPromptView();
    void layoutPrompt();

    WeakDelegate<QZCertificationWarmPromptViewDelegate> delegate_;
    QLabel *theImageView_ = nullptr;
    QLabel *theTitleLabel_ = nullptr;
    QLabel *theMessageLabel_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
};
