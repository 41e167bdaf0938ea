#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

namespace OuxunOperator {

class OperatorStore;

// The operator's information pages for drivers: the questions and their answers under "/answer/",
// the service agreement "/driver_agreement.html", and a driver's statistics (orders and takings from
// the store). Phone-width HTML, with working links between them.
class InfoPages {
public:
    static QByteArray questionsPage();
    // "/answer/<n>.html"; nothing for a question that does not exist.
    static std::optional<QByteArray> answerPage(int number);
    static QByteArray agreementPage();
    // The figures of one driver; nothing when the store knows no such driver.
    static std::optional<QByteArray> statisticsPage(const OperatorStore &store, qint64 driverId, qint64 nowMs);
};

} // namespace OuxunOperator
