#pragma once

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

// The one table of operations. The signature check, the dispatch, the request log and the list in
// operator/README.md all come from it; an operation is added by one entry here (Operations.cpp).
class Operations {
public:
    static const QList<Operation> &all();
    // nullptr when the server has no operation of that name.
    static const Operation *find(Operation::Server server, const QString &name);
};

} // namespace OuxunOperator
