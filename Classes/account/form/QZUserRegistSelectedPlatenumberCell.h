#pragma once

#include "TableView.h"
#include "WeakDelegate.h"

#include <QPointer>
#include <QVariantMap>

class BoxView;
class QLabel;
class QZUserRegistSelectedPlatenumberCell;
class TextField;

class QZUserRegistSelectedPlatenumberCellDelegate {
public:
    virtual ~QZUserRegistSelectedPlatenumberCellDelegate() = default;
    // The picker box was tapped: type 0 the plate area, 1 the taxi company.
    virtual void userRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *cell, int selectedType) = 0;
};

// A row with a tappable picker box (an icon and a title) beside a bordered text field: the plate
// area with the rest of the plate number, or the taxi company with its code. The box is as wide as
// its title in the system font 15 plus 71 points.
class QZUserRegistSelectedPlatenumberCell : public TableViewCell {
    Q_OBJECT
public:
    static QString identifier() { return QStringLiteral("QZUserRegistSelectedPlatenumberCell"); }
    static QZUserRegistSelectedPlatenumberCell *cellForTableView(TableView *tableView);
    static constexpr double kPickerBoxExtraWidth = 71;  // icon, gaps and the arrow around the title

    explicit QZUserRegistSelectedPlatenumberCell(const QString &reuseIdentifier = identifier());

    QWidget *selectedPlatenumberView() const { return selectedPlatenumberView_; }
    double selectedPlatenumberViewConstraintWidth() const { return pickerWidth_; }
    QLabel *flagImageView() const { return flagImageView_; }
    QLabel *titleLabel() const { return titleLabel_; }
    BoxView *inputContentBackgroundView() const { return inputContentBackgroundView_; }
    TextField *inputContentTextField() const { return inputContentTextField_; }

    void setDelegate(QZUserRegistSelectedPlatenumberCellDelegate *delegate) { delegate_ = delegate; }
    QZUserRegistSelectedPlatenumberCellDelegate *delegate() const { return delegate_.get(); }
    void setTheIndepath(const IndexPath &indexPath) { theIndepath_ = indexPath; }
    IndexPath theIndepath() const { return theIndepath_; }
    int selectedType() const { return selectedType_; }
    void setIsPersonalInfo(bool personal) { isPersonalInfo_ = personal; }
    bool isPersonalInfo() const { return isPersonalInfo_; }

    // Registration: row 6 the plate area, row 8 the taxi company.
    static void showUserRegistSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *cell,
                                                      const IndexPath &indexPath, const QVariantMap &dataSource);
    // Personal information: row 1 the plate area, row 3 the taxi company.
    static void showPersonalInfoSelectedPlatenumberCell(QZUserRegistSelectedPlatenumberCell *cell,
                                                        const IndexPath &indexPath, const QVariantMap &dataSource);

public slots:
    void tapSelectedPlatenumberView();

protected:
    void layoutSubviews() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillPlateArea(const QVariantMap &dataSource);
    void fillTaxiCompany(const QVariantMap &dataSource);
    void setPickerTitle(const QString &title);

    QWidget *selectedPlatenumberView_ = nullptr;
    QLabel *flagImageView_ = nullptr;
    QLabel *titleLabel_ = nullptr;
    QLabel *arrowImageView_ = nullptr;
    BoxView *inputContentBackgroundView_ = nullptr;
    TextField *inputContentTextField_ = nullptr;
    double pickerWidth_ = kPickerBoxExtraWidth;
    WeakDelegate<QZUserRegistSelectedPlatenumberCellDelegate> delegate_;
    IndexPath theIndepath_;
    int selectedType_ = 0;
    bool isPersonalInfo_ = false;
};
