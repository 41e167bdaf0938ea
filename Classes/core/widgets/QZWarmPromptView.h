#pragma once

#include "PopupView.h"
#include "WeakDelegate.h"

#include <QVariant>

class Button;
class QLabel;
class QZHighlightButton;
class QZWarmPromptView;

class QZWarmPromptViewDelegate {
public:
    virtual ~QZWarmPromptViewDelegate() = default;
    // The driver confirmed; `dataSource` is always empty. Screens with several prompts tell them
    // apart by the prompt's tag.
    virtual void warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource) = 0;
};

// The confirmation prompt: a title, a message, and either one confirm button or a cancel and
// confirm pair, with a close control at the top right. Made with initWithNib(), filled by the
// caller, and shown last with configWarmPromptViewWithDelegate(). It is as wide as 0.8 of the
// screen and as high as its message (measured in the system font 18) plus 159 points.
class QZWarmPromptView : public PopupView {
    Q_OBJECT
public:
    static QZWarmPromptView *initWithNib();

    QLabel *theTitleLabel() const { return theTitleLabel_; }
    QLabel *theMessageLabel() const { return theMessageLabel_; }
    QZHighlightButton *cancelButton() const { return cancelButton_; }
    QZHighlightButton *confirmButton() const { return confirmButton_; }
    // Visible by default; hide it for the pair.
    QZHighlightButton *singleConfirmButton() const { return singleConfirmButton_; }
    Button *closeButton() const { return closeButton_; }
    // The message label's height as the prompt set it.
    double theMessageLabelConstraintHeight() const { return messageHeight_; }
    QZWarmPromptViewDelegate *delegate() const { return delegate_.get(); }

    // Shows the prompt over the whole window for the screen; it goes when the screen leaves.
    void configWarmPromptViewWithDelegate(QZWarmPromptViewDelegate *delegate, QObject *controller);

public slots:
    // Tells the delegate once and closes. Without a delegate it does nothing and the prompt stays;
    // while the prompt closes it does nothing.
    void clickConfirmButton();
    void clickCancelButton();
    void clickRightTopCancelButton();
    void dismisstheWarmPromtView();

private:
    QZWarmPromptView();
    void layoutPrompt();

    WeakDelegate<QZWarmPromptViewDelegate> delegate_;
    QLabel *theTitleLabel_ = nullptr;
    QLabel *theMessageLabel_ = nullptr;
    QZHighlightButton *cancelButton_ = nullptr;
    QZHighlightButton *confirmButton_ = nullptr;
    QZHighlightButton *singleConfirmButton_ = nullptr;
    Button *closeButton_ = nullptr;
    double messageHeight_ = 0;
};
