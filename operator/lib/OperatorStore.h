#pragma once

#include <QSqlDatabase>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <memory>

class QSqlQuery;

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

    // Opens the database (an empty path means in memory) and brings its schema up to date. A file
    // written by a newer build, or one that is no database, is refused and left unchanged.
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

    // The schema as steps: step n (schemaSteps()[n - 1]) brings a file from version n - 1 to n.
    static const QList<QStringList> &schemaSteps();
    static int schemaVersion();

private:
    bool upgrade(int from);
    // The statement for `sql` with `values` bound, ready to run; null, with the reason, when the SQL
    // does not prepare.
    QSqlQuery *statement(const QString &sql, const QVariantList &values, QString *error) const;

    QString connectionName_;
    // Prepared once per connection and reused: parsing a statement costs more than a look-up by key.
    mutable QHash<QString, std::shared_ptr<QSqlQuery>> statements_;
    mutable QString lastError_;
    qint64 lastInsertId_ = 0;
};

} // namespace OuxunOperator
