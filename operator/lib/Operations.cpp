/*
 * Holds the single static table of operations the operator answers. Each entry maps a name and
 * server to its signed parameter list and to a handler that forwards request values to
 * BusinessApi, AccountService, OrderBook or WalletService. OperationCall gives handlers read
 * access to the decoded form, yielding empty text or nullptr for what is absent. A second table
 * bounds the length of kept fields, and refusalOfOverlongField checks a whole form against it.
 * find() looks an operation up by server and name with a linear scan over the first table.
 */
#include "Operations.h"

#include "AccountService.h"
#include "BusinessApi.h"
#include "Characters.h"
#include "OrderBook.h"
#include "WalletService.h"
#include "WireForm.h"

namespace OuxunOperator {

// Handlers pass the "" of an absent parameter straight on to the services rather than checking for
// it.
QString OperationCall::value(const char *name) const { return form.value(QLatin1String(name)); }

const UploadedFile *OperationCall::file(const char *field) const
{
    // The loop does not stop at the first match, so when several files share a field name the last
    // one is returned.
    const UploadedFile *found = nullptr;
    for (const UploadedFile &candidate : form.files) {
        if (candidate.fieldName == QLatin1String(field))
            found = &candidate;
    }
    return found;
}

// The table is built once, on the first call, and kept for the program's life, so the pointers
// find() returns stay valid. Each entry fills Operation in member order: name, server, signed
// fields, handler; Tc/toStatPage gives {} as its handler and answers with a page instead. Handlers
// also read parameters outside the signed list, such as apns_token, take_lat or city_id; these
// arrive unsigned and are "" when left out.
const QList<Operation> &Operations::all()
{
    using C = const OperationCall &;
    // The literal values some operations sign ("0", "10", "1", "") travel as parameters too, so every
    // signed value is read from the request itself.
    static const QList<Operation> table = {
        {"Ad/getAdForCity", Operation::Api, {"city_id", "pos_type", "obj_type"},
         [](C c) { return c.api.advertisements(c.value("city_id"), c.value("pos_type"), c.value("obj_type"), c.host); }},
        {"More/update", Operation::Api, {"device_type"}, [](C c) { return c.api.appVersion(c.host); }},
        {"Tc/tokenLogin", Operation::Api, {"mobile", "token", "device_id"},
         [](C c) { return c.accounts.tokenLogin(c.value("mobile"), c.value("token"), c.value("device_id"), c.value("apns_token")); }},
        {"Tc/login", Operation::Api, {"mobile", "pwd", "device_id"},
         [](C c) { return c.accounts.login(c.value("mobile"), c.value("pwd"), c.value("device_id")); }},
        {"Yc/sendMsg", Operation::Api, {"mobile"}, [](C c) { return c.accounts.sendSmsCode(c.value("mobile"), c.peer); }},
        {"Tc/validate2", Operation::Api, {"mobile", "device_type", "device_id", "vcode", "pop_code"},
         [](C c) { return c.accounts.validateSmsLogin(c.value("mobile"), c.value("device_id"), c.value("vcode")); }},
        {"Tc/fullReg1", Operation::Api,
         {"mobile", "device_type", "device_id", "vcode", "pop_code", "name", "tc_name", "driving_licence", "card", "car_num"},
         [](C c) {
             // Registration takes the whole form rather than the signed list, so extra fields
             // reach registerDriver too. A name sent twice keeps its last value, since
             // QHash::insert replaces.
             QHash<QString, QString> fields;
             for (const auto &field : c.form.fields)
                 fields.insert(field.first, field.second);
             return c.accounts.registerDriver(fields);
         }},
        {"Tc/setPwd", Operation::Api, {"id", "pwd"},
         [](C c) { return c.accounts.setLoginPassword(c.value("id"), c.value("pwd")); }},
        {"Tc/changePwd", Operation::Api, {"id", "oldpwd", "newpwd"},
         [](C c) { return c.accounts.changeLoginPassword(c.value("id"), c.value("oldpwd"), c.value("newpwd")); }},
        {"Tc/forgetPwd", Operation::Api, {"mobile", "vcode", "newpwd"},
         [](C c) { return c.accounts.resetLoginPassword(c.value("mobile"), c.value("vcode"), c.value("newpwd")); }},
        {"Tc/reg", Operation::Api, {"id", "name", "tc_name", "driving_licence", "card", "car_num"},
         [](C c) {
             return c.accounts.updateProfile(c.value("id"), c.value("name"), c.value("tc_name"),
                                             c.value("driving_licence"), c.value("car_num"), c.value("city_id"));
         }},
        {"Tc/Certification", Operation::Api, {"id", "card", "vcode", "cardID"},
         [](C c) {
             // The name passed to certify is read from the form without being among the signed
             // fields.
             return c.accounts.certify(c.value("id"), c.value("card"), c.value("vcode"), c.value("name"),
                                       c.value("cardID"));
         }},
        {"Tc/getCompanysByCity", Operation::Api, {"city_id"}, [](C c) { return c.accounts.companies(c.value("city_id")); }},
        {"Tc/uploadCodeImg", Operation::Api, {"type", "id"},
         [](C c) { return c.accounts.uploadPaymentCode(c.value("id"), c.value("type"), c.file("file")); }},
        {"Order/getOrderByIdAndState", Operation::Api, {"order_id", "state"},
         [](C c) { return c.orders.getByIdAndState(c.value("order_id"), c.value("state")); }},
        {"Order/takeOrder4", Operation::Api, {"order_id", "tcer_id", "bd"},
         [](C c) {
             // The driver's position and the assign flag come from unsigned parameters; the bounds
             // on take_lat, take_lng and assign still apply to them.
             return c.orders.take(c.value("order_id"), c.value("tcer_id"), c.value("bd"), c.value("take_lat"),
                                  c.value("take_lng"), c.value("assign"));
         }},
        {"Order/getOrderById", Operation::Api, {"order_id"}, [](C c) { return c.orders.getById(c.value("order_id")); }},
        {"Order/startHaul2", Operation::Api, {"order_id"}, [](C c) { return c.orders.startHaul(c.value("order_id")); }},
        {"Order/endHaul", Operation::Api, {"order_id"},
         [](C c) { return c.orders.endHaul(c.value("order_id"), c.value("pay"), c.value("extra_price")); }},
        {"Order/pay", Operation::Api, {"order_id"}, [](C c) { return c.orders.payCash(c.value("order_id"), false); }},
        {"Order/pay1", Operation::Api, {"order_id"}, [](C c) { return c.orders.payCash(c.value("order_id"), true); }},
        {"Order/evalOrderByTcer", Operation::Api, {"order_id", "ycer_score"},
         [](C c) { return c.orders.rateByDriver(c.value("order_id"), c.value("ycer_score"), c.value("ycer_bz")); }},
        {"Order/cancelOrderByTcer", Operation::Api, {"order_id", "reason"},
         [](C c) { return c.orders.cancelByDriver(c.value("order_id"), c.value("reason")); }},
        {"Order/getCurrentOrderByTcer", Operation::Api, {"tcer_id"}, [](C c) { return c.orders.current(c.value("tcer_id")); }},
        {"Order/getNoTakeOrderByTcer", Operation::Api, {"lng", "lat"},
         [](C c) { return c.orders.hall(c.value("lng"), c.value("lat"), c.value("city_id")); }},
        {"Order/getHistoryOrderByTcer", Operation::Api, {"tcer_id", "min_id"},
         [](C c) { return c.orders.history(c.value("tcer_id"), c.value("min_id")); }},
        {"Pay/getLeftMoneyByTcer2", Operation::Api, {"driving_licence"},
         [](C c) { return c.wallet.balance(c.value("driving_licence")); }},
        {"Pay/getAccountLog", Operation::Api, {"driving_licence", "min_id"},
         [](C c) { return c.wallet.accountLog(c.value("driving_licence"), c.value("min_id")); }},
        {"Pay/drawByTcerForUnionPay", Operation::Api, {"driving_licence", "money", "draw_pwd"},
         [](C c) { return c.wallet.drawToBankCard(c.value("driving_licence"), c.value("money"), c.value("draw_pwd")); }},
        {"Pay/drawByTcer", Operation::Api, {"driving_licence", "money", "alipay_card", "draw_mode", "draw_pwd"},
         [](C c) {
             // draw_mode passes through as text. The Alipay account's length is left to
             // drawToAlipay's own refusal.
             return c.wallet.drawToAlipay(c.value("driving_licence"), c.value("money"), c.value("alipay_card"),
                                          c.value("draw_mode"), c.value("draw_pwd"));
         }},
        {"Pay/sendBankcardVcode", Operation::Api, {"driving_licence"},
         [](C c) { return c.wallet.sendBankCardCode(c.value("driving_licence"), c.peer); }},
        {"Pay/setBankCard", Operation::Api, {"driving_licence", "vcode", "bank_card"},
         [](C c) { return c.wallet.setBankCard(c.value("driving_licence"), c.value("vcode"), c.value("bank_card")); }},
        {"Pay/setTcerDrawPwd2", Operation::Api, {"driving_licence", "draw_mobile", "vcode", "draw_pwd"},
         [](C c) {
             return c.wallet.setDrawPassword(c.value("driving_licence"), c.value("draw_mobile"), c.value("vcode"),
                                             c.value("draw_pwd"));
         }},
        {"Pay/changeTcerDrawPwd2", Operation::Api, {"driving_licence", "draw_mobile", "vcode", "draw_pwd"},
         [](C c) {
             // Setting and changing the draw password share the same signed fields and argument
             // order; only the service method differs.
             return c.wallet.changeDrawPassword(c.value("driving_licence"), c.value("draw_mobile"), c.value("vcode"),
                                                c.value("draw_pwd"));
         }},
        {"Tc/toStatPage", Operation::Api, {"tcer_id"}, {}, [](C c) { return c.api.statisticsPage(c.value("tcer_id")); }},
        {"More/feedForCity", Operation::Api, {"mobile", "device_type"},
         [](C c) { return c.api.feedback(c.value("mobile"), c.value("device_type"), c.value("content"), c.value("city_id")); }},
        {"Share/shareForCity", Operation::Api, {"city_id", "obj_type", "type"},
         [](C c) { return c.api.shareData(c.value("driver_id"), c.value("city_id"), c.value("pop_code"), c.host); }},
        {"markIOSOffline", Operation::Location, {},
         [](C c) { return c.accounts.markOffline(c.value("id"), c.value("apns_token")); }},
    };
    return table;
}

// Each field name appears once in this list. Counts are characters as FieldBound defines them,
// e.g. a car_num of 16 characters passes and one of 17 is refused.
const QList<FieldBound> &Operations::fieldBounds()
{
    // Feedback's "content" (2000) and the Alipay account (100) keep the refusals of their operations.
    static const QList<FieldBound> bounds = {
        {"name", 30, "姓名"},                 // Chinese names are 2 to 4 characters, transcribed ones longer
        {"tc_name", 32, "公司代码"},          // "BJ0001"
        {"driving_licence", 32, "证件号"},    // an ID-card number has 18 characters, a driving permit 12 to 18
        {"card", 32, "身份证号"},
        {"cardID", 32, "银行卡号"},           // 16 or 19 digits
        {"car_num", 16, "车牌号"},            // "京A12345", 8 characters for a new-energy plate
        {"mobile", 20, "手机号"},
        {"draw_mobile", 20, "手机号"},
        {"device_id", 128, "设备标识"},       // the app's installation id is a UUID of 36 characters
        {"apns_token", 128, "推送标识"},      // 64 hexadecimal digits
        {"device_type", 16, "设备类型"},      // "10"
        {"city_id", 16, "城市"},
        {"pwd", 64, "密码"},
        {"oldpwd", 64, "密码"},
        {"newpwd", 64, "密码"},
        {"draw_pwd", 64, "提现密码"},         // six digits
        {"reason", 200, "取消原因"},
        {"ycer_bz", 200, "评价内容"},
        {"take_lat", 32, "位置"},
        {"take_lng", 32, "位置"},
        {"assign", 8, "订单参数"},            // "0" or "1"
    };
    return bounds;
}

// Every field of the form is checked against every bound, whatever the operation. The refusal is
// for the first overlong value in form order, and a field name without a bound is never checked.
QJsonObject Operations::refusalOfOverlongField(const DecodedForm &form)
{
    for (const auto &[name, value] : form.fields) {
        // For example, a name of 16 emoji is 32 UTF-16 units, above 30, so it is counted, and its
        // 16 characters pass. A name of 30 units or fewer is never counted.
        for (const FieldBound &bound : fieldBounds()) {
            // No more UTF-16 units than the bound is no more characters either: most values are counted
            // no further.
            if (value.size() > bound.maxChars && name == QLatin1String(bound.field)
                && Characters::count(value) > bound.maxChars) {
                // The message fills in the bound's label and limit, under error code
                // kOverlongField.
                return AccountService::error(
                    kOverlongField, QStringLiteral("%1过长，最多%2个字").arg(QString::fromUtf8(bound.label)).arg(bound.maxChars));
            }
        }
    }
    // Emptiness is how the caller tells acceptance from a refusal.
    return {};
}

// The same name under the other server is no match, so "markIOSOffline" is found only for
// Location.
const Operation *Operations::find(Operation::Server server, const QString &name)
{
    for (const Operation &operation : all()) {
        if (operation.server == server && operation.name == name)
            return &operation;
    }
    return nullptr;
}

} // namespace OuxunOperator
