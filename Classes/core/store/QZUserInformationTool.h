#pragma once

#include "QZUserInformationModel.h"

#include <optional>

// The one place that holds the logged-in driver, kept in "userInfo.data" between runs.
class QZUserInformationTool {
public:
    static QZUserInformationTool &shareQZUserInformationTool();

    // The current driver, or nullptr when logged out.
    const QZUserInformationModel *currentUserInfo() const { return current_ ? &*current_ : nullptr; }
    // Makes the record current and replaces the file. A failed write leaves the old file in place.
    void saveAccount(const QZUserInformationModel &model);
    void removeAccount();

    static QString filePath();
    // Reads the file again, as a new process would (tests).
    void reload();

private:
    QZUserInformationTool();
    std::optional<QZUserInformationModel> current_;
};
