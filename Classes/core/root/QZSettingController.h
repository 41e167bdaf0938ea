#pragma once

#include "QZBaseBackTableViewController.h"
#include "QZReceiveOederSettingModel.h"
#include "QZSettingOrderDistanceCell.h"
#include "QZSettingOrderReadingSpeedCell.h"
#include "QZSettingOrderTypeCell.h"
#include "QZUserInformationModel.h"

// The order-receiving settings: which orders to receive, the distance limit of immediate orders and
// how fast orders are read aloud. Every choice is stored at once, with all five settings of the
// driver; a new reading speed also goes to the speech queue at once.
class QZSettingController : public QZBaseBackTableViewController,
                            public QZSettingOrderTypeCellDelegate,
                            public QZSettingOrderDistanceCellDelegate,
                            public QZSettingOrderReadingSpeedCellDelegate {
    Q_OBJECT
public:
    static constexpr double kRowHeight = 64;
    static constexpr double kCollapsedRowHeight = 0.001;

    QZSettingController();

    const QZUserInformationModel &user_info() const { return user_info_; }
    const QZReceiveOederSettingModel &receiveOederSettingModel() const { return receiveOederSettingModel_; }

    int numberOfRowsInSection(TableView *tableView, int section) override;
    TableViewCell *cellForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    double heightForRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRowAtIndexPath(TableView *tableView, const IndexPath &indexPath) override;

    void settingOrderTypeCell(QZSettingOrderTypeCell *cell, int type) override;
    void settingOrderDistanceCell(QZSettingOrderDistanceCell *cell, int type) override;
    void settingOrderReadingSpeedCell(QZSettingOrderReadingSpeedCell *cell, int type) override;

protected:
    void initializeDataSource() override;
    void initializeAppearance() override;

private:
    void modifyUserReceiveOederSetting();
    bool appointmentOnly() const;

    QZUserInformationModel user_info_;
    QZReceiveOederSettingModel receiveOederSettingModel_;
};
