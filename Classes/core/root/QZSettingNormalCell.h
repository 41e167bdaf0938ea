#pragma once

#include "TableView.h"

#include <QVariant>

class QLabel;

// A title row of the settings screen.
class QZSettingNormalCell : public TableViewCell {
    Q_OBJECT
public:
    explicit QZSettingNormalCell(const QString &reuseIdentifier = QStringLiteral("QZSettingNormalCell"));

    QLabel *theTitleLabel() const { return theTitleLabel_; }

    // The title of row 0, 2 or 4; any other row keeps the label as it is.
    void showSettingNormalCell(QZSettingNormalCell *cell, const IndexPath &indexPath, const QVariant &dataSource);

protected:
    void layoutSubviews() override;

private:
    QLabel *theTitleLabel_ = nullptr;
};
