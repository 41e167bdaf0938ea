#pragma once

#include "TableView.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

class BoxView;
class Button;
class QLabel;
class QZHighlightButton;
class QZUserRegistGetVcodeCell;
class TextField;

class QZUserRegistGetVcodeCellDelegate {
public:
    virtual ~QZUserRegistGetVcodeCellDelegate() = default;
    // The send-code button was tapped; `indexPath` is the cell's theIndepath.
    virtual void userRegistGetVcodeCell(QZUserRegistGetVcodeCell *cell, Button *getVcodeButton,
                                        const IndexPath &indexPath) = 0;
};

// The SMS-code row: a bordered field and the send-code button beside it. The screen runs its
// resend countdown (QZVcodeCountdown) on getVcodeButton() and moves the focus to
// inputVcodeTextField() once a code went out.
class QZUserRegistGetVcodeCell : public TableViewCell {
    Q_OBJECT
public:
    static QString identifier() { return QStringLiteral("QZUserRegistGetVcodeCell"); }
    static QZUserRegistGetVcodeCell *cellForTableView(TableView *tableView);

    explicit QZUserRegistGetVcodeCell(const QString &reuseIdentifier = identifier());

    BoxView *inputVcodeBackgroundView() const { return inputVcodeBackgroundView_; }
    QLabel *flagImageView() const { return flagImageView_; }
    TextField *inputVcodeTextField() const { return inputVcodeTextField_; }
    QZHighlightButton *getVcodeButton() const { return getVcodeButton_; }

    void setDelegate(QZUserRegistGetVcodeCellDelegate *delegate) { delegate_ = delegate; }
    QZUserRegistGetVcodeCellDelegate *delegate() const { return delegate_.get(); }
    void setTheIndepath(const IndexPath &indexPath) { theIndepath_ = indexPath; }
    IndexPath theIndepath() const { return theIndepath_; }

    // Placeholder "验证码", text the form's "Vcode".
    static void showUserRegistGetVcodeCell(QZUserRegistGetVcodeCell *cell, const IndexPath &indexPath,
                                           const QVariantMap &dataSource);

public slots:
    void clickGetVcodeButton();

protected:
    void layoutSubviews() override;

private:
    BoxView *inputVcodeBackgroundView_ = nullptr;
    QLabel *flagImageView_ = nullptr;
    TextField *inputVcodeTextField_ = nullptr;
    QZHighlightButton *getVcodeButton_ = nullptr;
    WeakDelegate<QZUserRegistGetVcodeCellDelegate> delegate_;
    IndexPath theIndepath_;
};
