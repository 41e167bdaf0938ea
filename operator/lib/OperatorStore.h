#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace OuxunOperator {

// The operator's SQLite database: drivers, companies, orders and their offers, SMS codes, the launch
// advertisement, settings, media files and the push queue. One connection per server; a file for the
// demo, ":memory:" for tests. Every statement binds its values.
class OperatorStore {
public:
    OperatorStore();
    ~OperatorStore();
    OperatorStore(const OperatorStore &) = delete;
    OperatorStore &operator=(const OperatorStore &) = delete;

    // Opens (and creates the schema of) the database; an empty path means in memory.
    bool open(const QString &path, QString *error);
    void close();
    bool isOpen() const;

    // Runs one statement with positional ("?") values. False (and a log line) on an SQL error.
    bool exec(const QString &sql, const QVariantList &values = {});
    // Rows of a query, each a map from column name to value.
    QList<QVariantMap> rows(const QString &sql, const QVariantList &values = {}) const;
    // The first row, or an empty map.
    QVariantMap row(const QString &sql, const QVariantList &values = {}) const;
    // The first column of the first row, or an invalid value.
    QVariant scalar(const QString &sql, const QVariantList &values = {}) const;
    // The rowid of the last insert.
    qint64 lastInsertId() const { return lastInsertId_; }

    // Key-value settings ("max_version", the last message id, ...).
    QString setting(const QString &key, const QString &fallback = QString()) const;
    void setSetting(const QString &key, const QString &value);

    QString lastError() const { return lastError_; }

private:
    QString connectionName_;
    QString lastError_;
    qint64 lastInsertId_ = 0;
};

} // namespace OuxunOperator
