#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace OuxunOperator {

class AccountService;
class BusinessApi;
class OrderBook;
class WalletService;
struct DecodedForm;
struct UploadedFile;

// What one request hands to its operation's handler.
struct OperationCall {
    const DecodedForm &form;
    const QString &host;  // the API server as the client reached it ("127.0.0.1:8080"), for addresses in replies
    const QString &peer;  // the client's address ("127.0.0.1"), for limits per client
    BusinessApi &api;
    AccountService &accounts;
    OrderBook &orders;
    WalletService &wallet;

    QString value(const char *name) const;           // "" when absent
    const UploadedFile *file(const char *field) const;  // nullptr when absent
};

// One operation of the operator: where it is reached, which parameters it signs, and what answers it.
struct Operation {
    enum Server {
        Api,       // POST /taxi/index.php/Mobile/<name> on the business API server, always signed
        Location,  // POST /<name> on the location server's HTTP port, never signed
    };
    QString name;              // "Order/takeOrder4"
    Server server = Api;
    QStringList signedFields;  // Api: the parameters whose values are signed, in signing order
    // The complete reply ("error", "errormsg" and the rest, or a bare array for lists).
    std::function<QJsonValue(const OperationCall &)> handler;
    // A page instead of a reply: reached by GET with its parameters in the query (signed all the same),
    // answered with the HTML this returns; empty for a page that does not exist.
    std::function<QByteArray(const OperationCall &)> page = {};
};

// The longest value the operator takes for a field it keeps (or hashes): a request with a longer one
// is refused with error kOverlongField, before its operation runs, so that nothing of it is stored.
// Each bound leaves room for any real driver's data (names, plates, card numbers, device ids).
struct FieldBound {
    const char *field;   // "car_num"
    int maxChars;        // characters (code points: an emoji is one, as the driver counts it)
    const char *label;   // how the refusal names it: "车牌号"
};

// The one table of operations. The signature check, the dispatch, the request log and the list in
// operator/README.md all come from it; an operation is added by one entry here (Operations.cpp).
class Operations {
public:
    static const QList<Operation> &all();
    // nullptr when the server has no operation of that name.
    static const Operation *find(Operation::Server server, const QString &name);

    // The bounds of the fields the operations keep, wherever they come; and the reply that refuses a
    // form with a value above its bound ("车牌号过长，最多16个字"), an empty object when every value fits.
    static const QList<FieldBound> &fieldBounds();
    static QJsonObject refusalOfOverlongField(const DecodedForm &form);
    static constexpr int kOverlongField = 9004;
};

} // namespace OuxunOperator
