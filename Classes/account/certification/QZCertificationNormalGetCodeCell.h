#pragma once

#include "QZCertificationNormalCell.h"
#include "WeakDelegate.h"

class Button;
class QZCertificationNormalGetCodeCell;
class QZHighlightButton;

class QZCertificationNormalGetCodeCellDelegate {
public:
    virtual ~QZCertificationNormalGetCodeCellDelegate() = default;
    // The send-code button was tapped; `indexPath` is the cell's theIndepath.
    virtual void certificationNormalGetCodeCell(QZCertificationNormalGetCodeCell *cell, Button *getVCodeButton,
                                                const IndexPath &indexPath) = 0;
};

// The SMS-code row of the certification form: the title column, the code field and the send-code
// button, on which the form runs its resend countdown.
class QZCertificationNormalGetCodeCell : public QZCertificationNormalCell {
    Q_OBJECT
public:
    static QString identifier() { return QStringLiteral("QZCertificationNormalGetCodeCell"); }
    static QZCertificationNormalGetCodeCell *cellForTableView(TableView *tableView);
    static constexpr int kButtonWidth = 96;

    explicit QZCertificationNormalGetCodeCell(const QString &reuseIdentifier = identifier());

    QZHighlightButton *getVCodeButton() const { return getVCodeButton_; }
    void setDelegate(QZCertificationNormalGetCodeCellDelegate *delegate) { delegate_ = delegate; }
    QZCertificationNormalGetCodeCellDelegate *delegate() const { return delegate_.get(); }
    void setTheIndepath(const IndexPath &indexPath) { theIndepath_ = indexPath; }
    IndexPath theIndepath() const { return theIndepath_; }

    // Row 3: the code, its title column as wide as "验证码码" so that its field lines up.
    static void showCertificationNormalGetCodeCell(QZCertificationNormalGetCodeCell *cell, const IndexPath &indexPath,
                                                   const QVariantMap &dataSource);

public slots:
    void clickGetVCodeButton();

protected:
    void layoutSubviews() override;
    int fieldRightInset() const override { return kButtonWidth + 25; }

private:
    QZHighlightButton *getVCodeButton_ = nullptr;
    WeakDelegate<QZCertificationNormalGetCodeCellDelegate> delegate_;
    IndexPath theIndepath_;
};
