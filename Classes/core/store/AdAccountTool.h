#pragma once

#include "AdAccount.h"

#include <optional>

// The one place that holds the launch advertisement, kept in "adInfo.data" (a binary property list
// of the record's 14 texts) between runs.
class AdAccountTool {
public:
    // Made on first use, when it reads the file (an absent or unreadable file: no advertisement).
    static AdAccountTool &shareAdAccountTool();

    // The stored advertisement, or nullptr.
    const AdAccount *currentAdInfo() const { return current_ ? &*current_ : nullptr; }
    // Makes the record current and replaces the file.
    void saveAdInfo(const AdAccount &record);
    // No advertisement; the file goes when there is one.
    void removeAdInfo();

    static QString filePath();
    // Reads the file again, as a new process would (tests).
    void reload();

private:
    AdAccountTool();
    std::optional<AdAccount> current_;
};
