#pragma once

#include "QZBaseBackViewController.h"
#include "QZHighlightButton.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>

// "意见反馈": a text box for the driver's suggestion and a submit button that sends it to the
// operator ("More/feedForCity"). Accepted, the screen goes; turned down, it stays with the text.
class UserSuggestionViewController : public QZBaseBackViewController {
    Q_OBJECT
public:
    static QString placeholderText()
    {
        return QStringLiteral("如果您对产品有什么好的建议，请在这里反馈给我们，至少10个字哦");
    }
    static QString failureText() { return QStringLiteral("网络原因，提交失败！"); }

    UserSuggestionViewController();

    QPlainTextEdit *textView() const { return textView_; }
    QZHighlightButton *submitButton() const { return submitButton_; }
    QLabel *placeHolderLabel() const { return placeHolderLabel_; }

    // While the keyboard is up the text box gives up height for the submit button to stay above it.
    void ka_keyboardShowOrHideAnimationWithHeight(double height, double animationDuration,
                                                  AnimationCurve animationCurve) override;

public slots:
    void buttonAction();
    void textViewDidChange();

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;

private:
    void sendFeedback(const QString &content);
    void layoutViews();

    QPointer<QPlainTextEdit> textView_;
    QPointer<QZHighlightButton> submitButton_;
    QPointer<QLabel> placeHolderLabel_;
};
