#include "OperatorStore.h"

#include "Characters.h"

#include <QAtomicInteger>
#include <QFile>
#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>

Q_LOGGING_CATEGORY(lcStore, "ouxun.operator.store")

namespace OuxunOperator {

const QList<QStringList> &OperatorStore::schemaSteps()
{
    // Step n brings a file from version n - 1 to version n; the version a file is at is SQLite's
    // user_version. A file made before the versions were counted reads as version 0 but already holds
    // version 1's tables, so step 1 creates only what is missing.
    //
    // A later change is one more step at the end, never an edit of an earlier one, for example
    //     {"ALTER TABLE drivers ADD COLUMN draw_pwd_hash TEXT"},
    static const QList<QStringList> steps = {
        {
            "CREATE TABLE IF NOT EXISTS settings(key TEXT PRIMARY KEY, value TEXT)",
            "CREATE TABLE IF NOT EXISTS drivers("
            " id INTEGER PRIMARY KEY, mobile TEXT NOT NULL UNIQUE, name TEXT, sex TEXT, head_img TEXT,"
            " driving_licence TEXT, tc_name TEXT, simple_name TEXT, car_num TEXT, area TEXT, car_type TEXT,"
            " check_bz TEXT, check_head TEXT, device_type TEXT, type TEXT, city_id INTEGER, pop_code TEXT,"
            " pwd_salt BLOB, pwd_hash BLOB, token_hash TEXT, device_id TEXT, apns_token TEXT,"
            " wx_qr TEXT, alipay_qr TEXT,"
            " duty INTEGER NOT NULL DEFAULT 0, lat REAL, lng REAL, has_position INTEGER NOT NULL DEFAULT 0,"
            " report_city INTEGER NOT NULL DEFAULT 0, last_report_ms INTEGER NOT NULL DEFAULT 0,"
            " udp_host TEXT, udp_port INTEGER NOT NULL DEFAULT 0, online INTEGER NOT NULL DEFAULT 0,"
            " created_ms INTEGER)",
            "CREATE TABLE IF NOT EXISTS companies("
            " tc_name TEXT PRIMARY KEY, simple_name TEXT, name TEXT, city_id INTEGER)",
            "CREATE TABLE IF NOT EXISTS orders("
            " id INTEGER PRIMARY KEY, order_type INTEGER NOT NULL, state INTEGER NOT NULL, city_id INTEGER,"
            " start_lat INTEGER, start_lng INTEGER, end_lat INTEGER, end_lng INTEGER,"
            " start_addr TEXT, end_addr TEXT, use_time TEXT, create_time TEXT, money REAL NOT NULL DEFAULT 0,"
            " passenger_words TEXT, prefix_bd TEXT, sound_url TEXT, sound_type INTEGER,"
            " pay REAL, extra_price REAL, x_total_fee REAL, pay_mode INTEGER,"
            " x_coupon_fee REAL, x_online_fee REAL, award_fee REAL,"
            " pays_online INTEGER NOT NULL DEFAULT 1, coupon REAL NOT NULL DEFAULT 0, award REAL NOT NULL DEFAULT 0,"
            " ycer_mobile TEXT, ycer_score INTEGER NOT NULL DEFAULT 0, ycer_bz TEXT, tcer_score INTEGER,"
            " tcer_id INTEGER NOT NULL DEFAULT 0, take_lat TEXT, take_lng TEXT, bd TEXT, assign TEXT,"
            " cancel_reason TEXT, target_driver INTEGER NOT NULL DEFAULT 0, updated_ms INTEGER)",
            "CREATE INDEX IF NOT EXISTS orders_by_driver ON orders(tcer_id, id)",
            "CREATE TABLE IF NOT EXISTS offers("
            " order_id INTEGER NOT NULL, driver_id INTEGER NOT NULL, message_id TEXT, assign INTEGER,"
            " PRIMARY KEY(order_id, driver_id))",
            "CREATE TABLE IF NOT EXISTS sms_codes("
            " mobile TEXT NOT NULL, code_hash TEXT NOT NULL, created_ms INTEGER NOT NULL, used INTEGER NOT NULL DEFAULT 0)",
            "CREATE TABLE IF NOT EXISTS ads("
            " id INTEGER PRIMARY KEY, city_id INTEGER NOT NULL, state INTEGER, start_time TEXT, end_time TEXT,"
            " content TEXT, name TEXT, obj_type TEXT, pic_url TEXT, pos_type INTEGER, title TEXT, url TEXT,"
            " duration INTEGER, version INTEGER)",
            "CREATE TABLE IF NOT EXISTS media("
            " area TEXT NOT NULL, path TEXT NOT NULL, mime TEXT NOT NULL, data BLOB NOT NULL, PRIMARY KEY(area, path))",
            "CREATE TABLE IF NOT EXISTS feedback("
    " id INTEGER PRIMARY KEY AUTOINCREMENT, mobile TEXT, device_type TEXT, city_id TEXT, content TEXT, created_ms INTEGER)",
    "CREATE TABLE IF NOT EXISTS push_queue("
            " id INTEGER PRIMARY KEY AUTOINCREMENT, token TEXT NOT NULL, payload TEXT NOT NULL,"
            " created_ms INTEGER, deliveries INTEGER NOT NULL DEFAULT 0, acked INTEGER NOT NULL DEFAULT 0)",
        },
        // Version 2: SMS codes are looked up by number and age at every code login and registration.
        {"CREATE INDEX IF NOT EXISTS sms_codes_by_mobile ON sms_codes(mobile, created_ms)"},
        // Version 3: real-name certification; the card numbers are kept masked only.
        {"ALTER TABLE drivers ADD COLUMN real_name TEXT", "ALTER TABLE drivers ADD COLUMN id_card_masked TEXT",
         "ALTER TABLE drivers ADD COLUMN bank_card_masked TEXT", "ALTER TABLE drivers ADD COLUMN certified_ms INTEGER"},
        // Version 4: the drivers' wallets. Amounts are whole fen; a paid order credits its driver once
        // (order_id is unique); drivers are found by their driving-licence number.
        {
            "CREATE TABLE IF NOT EXISTS wallet_log("
            " id INTEGER PRIMARY KEY AUTOINCREMENT, driver_id INTEGER NOT NULL, money_fen INTEGER NOT NULL,"
            " state INTEGER NOT NULL, account_des TEXT NOT NULL, order_id INTEGER UNIQUE, create_time TEXT,"
            " created_ms INTEGER)",
            "CREATE INDEX IF NOT EXISTS wallet_log_by_driver ON wallet_log(driver_id, id)",
            "CREATE TABLE IF NOT EXISTS wallets("
            " driver_id INTEGER PRIMARY KEY, bank_card TEXT, draw_mobile TEXT, draw_pwd_salt BLOB, draw_pwd_hash BLOB)",
            "CREATE INDEX IF NOT EXISTS drivers_by_licence ON drivers(driving_licence)",
        },
        // Version 5: guessing is limited. An SMS code counts its wrong tries and remembers the address
        // that asked for it (codes are limited per number and per address, and removed once expired);
        // the login and withdrawal passwords count their wrong tries and lock for a while.
        {
            "ALTER TABLE sms_codes ADD COLUMN failures INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE sms_codes ADD COLUMN peer TEXT",
            "CREATE INDEX IF NOT EXISTS sms_codes_by_peer ON sms_codes(peer, created_ms)",
            "CREATE INDEX IF NOT EXISTS sms_codes_by_age ON sms_codes(created_ms)",
            "ALTER TABLE drivers ADD COLUMN pwd_failures INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE drivers ADD COLUMN pwd_locked_until_ms INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE wallets ADD COLUMN draw_pwd_failures INTEGER NOT NULL DEFAULT 0",
            "ALTER TABLE wallets ADD COLUMN draw_pwd_locked_until_ms INTEGER NOT NULL DEFAULT 0",
        },
    };
    return steps;
}

int OperatorStore::schemaVersion() { return int(schemaSteps().size()); }

namespace {

QAtomicInteger<int> connectionCounter;

} // namespace

OperatorStore::OperatorStore()
    : connectionName_(QStringLiteral("ouxun-operator-%1").arg(connectionCounter.fetchAndAddRelaxed(1)))
{
}

OperatorStore::~OperatorStore() { close(); }

bool OperatorStore::open(const QString &path, QString *error)
{
    close();
    const QString name = path.isEmpty() ? QStringLiteral(":memory:") : path;
    auto fail = [&](const QString &reason) {
        if (error)
            *error = reason;
        close();
        return false;
    };
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName_);
        db.setDatabaseName(name);
        if (!db.open())
            return fail(QStringLiteral("cannot open the database %1: %2").arg(name, db.lastError().text()));
    }
    // Read before anything is written: a file this program cannot use is left as it is.
    const QVariant stored = scalar(QStringLiteral("PRAGMA user_version"));
    if (!stored.isValid())
        return fail(QStringLiteral("cannot read the database %1 (%2); it was left unchanged").arg(name, lastError_));
    const int version = stored.toInt();
    if (version > schemaVersion()) {
        return fail(QStringLiteral("the database %1 has schema version %2, newer than this ouxun-operator reads (%3);"
                                   " it was left unchanged: use a newer build or another --data file")
                        .arg(name)
                        .arg(version)
                        .arg(schemaVersion()));
    }
    if (version < schemaVersion() && !upgrade(version))
        return fail(QStringLiteral("cannot bring the database %1 from schema version %2 to %3: %4; it was left unchanged")
                        .arg(name)
                        .arg(version)
                        .arg(schemaVersion())
                        .arg(lastError_));
    exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    if (!path.isEmpty()) {
        // The file holds password and token hashes: for its owner only (the write-ahead log and its
        // index, made below, take the file's permissions).
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // Nearly every datagram, report and request writes a row. With a rollback journal each write
        // waits for the disk several times, and the next answer waits with it (milliseconds, far more
        // on a busy disk). A write-ahead log that goes to the disk at its checkpoints keeps the file
        // whole whenever this process stops; only a crash of the machine may lose the last writes.
        exec(QStringLiteral("PRAGMA journal_mode = WAL"));
        exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }
    return true;
}

bool OperatorStore::upgrade(int from)
{
    // All steps in one transaction: a step that fails leaves the file at the version it had.
    QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
    if (!db.transaction()) {
        lastError_ = db.lastError().text();
        return false;
    }
    for (int step = from; step < schemaVersion(); ++step) {
        for (const QString &statement : schemaSteps().at(step)) {
            if (!exec(statement)) {
                db.rollback();
                return false;
            }
        }
    }
    // PRAGMA takes no bound values; the number is ours.
    if (!exec(QStringLiteral("PRAGMA user_version = %1").arg(schemaVersion())) || !db.commit()) {
        lastError_ = lastError_.isEmpty() ? db.lastError().text() : lastError_;
        db.rollback();
        return false;
    }
    if (from > 0)
        qCInfo(lcStore).noquote() << QStringLiteral("database upgraded from schema version %1 to %2").arg(from).arg(schemaVersion());
    return true;
}

void OperatorStore::close()
{
    statements_.clear(); // before the connection goes: they belong to it
    if (!QSqlDatabase::contains(connectionName_))
        return;
    {
        QSqlDatabase db = QSqlDatabase::database(connectionName_, false);
        db.close();
    }
    QSqlDatabase::removeDatabase(connectionName_);
}

bool OperatorStore::isOpen() const
{
    return QSqlDatabase::contains(connectionName_) && QSqlDatabase::database(connectionName_, false).isOpen();
}

QSqlQuery *OperatorStore::statement(const QString &sql, const QVariantList &values, QString *error) const
{
    std::shared_ptr<QSqlQuery> &query = statements_[sql];
    if (!query) {
        auto prepared = std::make_shared<QSqlQuery>(QSqlDatabase::database(connectionName_, false));
        prepared->setForwardOnly(true);
        if (!prepared->prepare(sql)) {
            *error = prepared->lastError().text();
            statements_.remove(sql);
            return nullptr;
        }
        query = std::move(prepared);
    }
    for (int i = 0; i < values.size(); ++i) {
        const QVariant &value = values.at(i);
        // Text is kept as it came, but half an emoji is kept as "�", never joined into another character.
        if (value.typeId() == QMetaType::QString)
            query->bindValue(i, Characters::withLoneSurrogatesReplaced(value.toString()));
        else
            query->bindValue(i, value);
    }
    return query.get();
}

bool OperatorStore::exec(const QString &sql, const QVariantList &values)
{
    QSqlQuery *query = statement(sql, values, &lastError_);
    if (!query) {
        qCWarning(lcStore) << "SQL prepare failed:" << lastError_ << sql;
        return false;
    }
    const bool ok = query->exec();
    if (!ok) {
        lastError_ = query->lastError().text();
        qCWarning(lcStore) << "SQL failed:" << lastError_ << sql;
    } else {
        lastInsertId_ = query->lastInsertId().toLongLong();
    }
    query->finish(); // a statement left running would hold up a commit
    return ok;
}

QList<QVariantMap> OperatorStore::rows(const QString &sql, const QVariantList &values) const
{
    QList<QVariantMap> result;
    QString error;
    QSqlQuery *query = statement(sql, values, &error);
    if (!query) {
        qCWarning(lcStore) << "SQL prepare failed:" << error << sql;
        return result;
    }
    if (!query->exec()) {
        qCWarning(lcStore) << "SQL failed:" << query->lastError().text() << sql;
        query->finish();
        return result;
    }
    const QSqlRecord columns = query->record();
    QStringList names;
    for (int i = 0; i < columns.count(); ++i)
        names.append(columns.fieldName(i));
    while (query->next()) {
        QVariantMap row;
        for (int i = 0; i < names.size(); ++i)
            row.insert(names.at(i), query->value(i));
        result.append(row);
    }
    query->finish();
    return result;
}

QVariantMap OperatorStore::row(const QString &sql, const QVariantList &values) const
{
    const QList<QVariantMap> all = rows(sql, values);
    return all.isEmpty() ? QVariantMap() : all.first();
}

QVariant OperatorStore::scalar(const QString &sql, const QVariantList &values) const
{
    QSqlQuery *query = statement(sql, values, &lastError_);
    if (!query)
        return QVariant();
    QVariant value;
    if (!query->exec())
        lastError_ = query->lastError().text();
    else if (query->next())
        value = query->value(0);
    query->finish();
    return value;
}

QString OperatorStore::setting(const QString &key, const QString &fallback) const
{
    const QVariant value = scalar(QStringLiteral("SELECT value FROM settings WHERE key = ?"), {key});
    return value.isValid() ? value.toString() : fallback;
}

void OperatorStore::setSetting(const QString &key, const QString &value)
{
    exec(QStringLiteral("INSERT INTO settings(key, value) VALUES(?, ?) "
                        "ON CONFLICT(key) DO UPDATE SET value = excluded.value"),
         {key, value});
}

} // namespace OuxunOperator
