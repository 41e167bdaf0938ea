#pragma once

#include "QZBaseBackViewController.h"
#include "QZWarmPromptView.h"
#include "WeakDelegate.h"

#include <optional>

class Button;
class QZBindingBankCardController;
class QZHighlightButton;
class QZVcodeCountdown;
class TextField;

class QZBindingBankCardControllerDelegate {
public:
    virtual ~QZBindingBankCardControllerDelegate() = default;
    // The driver confirmed the notice of a successful binding; the card's digits.
    virtual void bindingBankCardController(QZBindingBankCardController *controller, bool bindingSuccess,
                                           const QString &bankCard) = 0;
};

// Binds a bank card: its number (shown in groups of four), an SMS code to the driver's own phone.
class QZBindingBankCardController : public QZBaseBackViewController, public QZWarmPromptViewDelegate {
    Q_OBJECT
public:
    QZBindingBankCardController();

    void setDelegate(QZBindingBankCardControllerDelegate *delegate) { delegate_ = delegate; }
    TextField *inputBankCardTextField() const { return inputBankCardTextField_; }
    TextField *inputVcodeTextField() const { return inputVcodeTextField_; }
    QZHighlightButton *getVcodeButton() const { return getVcodeButton_; }
    QZHighlightButton *bindingButton() const { return bindingButton_; }
    int time() const;

    // The card field's edit rule: `current` with the characters in [start, start + length) replaced
    // by `replacement`, regrouped in fours; nothing when the edit is refused (a character other than
    // a digit, or more than 19 digits).
    static std::optional<QString> cardFieldText(const QString &current, int start, int length, const QString &replacement);
    // The first failed check of the binding form, "" when it may be sent.
    static QString validationError(const QString &cardDigits, const QString &code);

    void warmPromptView(QZWarmPromptView *view, const QVariant &dataSource) override;

public slots:
    void clickGetVcodeButton();
    void clickBindingButton();
    void dismissKeyboard();

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void cardTextEdited(const QString &text);
    QString cardDigits() const;

    WeakDelegate<QZBindingBankCardControllerDelegate> delegate_;
    QZVcodeCountdown *countdown_ = nullptr;
    QWidget *formView_ = nullptr;
    TextField *inputBankCardTextField_ = nullptr;
    TextField *inputVcodeTextField_ = nullptr;
    QZHighlightButton *getVcodeButton_ = nullptr;
    QZHighlightButton *bindingButton_ = nullptr;
    QString cardText_;  // the card field's text as last accepted
};
