#include "UserDefaults.h"

#include "AppFolders.h"

#include <QFile>
#include <QThreadPool>

namespace {
std::unique_ptr<UserDefaults> &instance()
{
    static std::unique_ptr<UserDefaults> defaults;
    return defaults;
}

// One writer thread, so that background writes reach the file in the order they were asked for.
QThreadPool &writer()
{
    static QThreadPool *pool = [] {
        auto *p = new QThreadPool;
        p->setMaxThreadCount(1);
        return p;
    }();
    return *pool;
}
} // namespace

UserDefaults::UserDefaults()
{
    const QString path = AppFolders::ensure(AppFolders::library() + QStringLiteral("/Preferences"))
        + QStringLiteral("/userDefaults.ini");
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
}

UserDefaults &UserDefaults::standard()
{
    auto &d = instance();
    if (!d)
        d.reset(new UserDefaults());
    return *d;
}

void UserDefaults::reopen()
{
    auto &d = instance();
    if (d)
        d->settings_->sync();
    d.reset(new UserDefaults());
}

QVariant UserDefaults::value(const QString &key) const { return settings_->value(key); }

QString UserDefaults::string(const QString &key) const
{
    const QVariant v = settings_->value(key);
    return v.isValid() ? v.toString() : QString();
}

bool UserDefaults::contains(const QString &key) const { return settings_->contains(key); }

void UserDefaults::setValue(const QString &key, const QVariant &value) { settings_->setValue(key, value); }

void UserDefaults::remove(const QString &key) { settings_->remove(key); }

bool UserDefaults::synchronize()
{
    settings_->sync();
    QFile::setPermissions(settings_->fileName(), QFile::ReadOwner | QFile::WriteOwner);
    return settings_->status() == QSettings::NoError;
}

std::shared_future<bool> UserDefaults::storeInBackground(const QString &key, const QVariant &value)
{
    settings_->setValue(key, value);
    auto done = std::make_shared<std::promise<bool>>();
    std::shared_future<bool> result = done->get_future().share();
    const QString path = settings_->fileName();
    writer().start([done, path, key, value] {
        QSettings file(path, QSettings::IniFormat);
        file.setValue(key, value);
        file.sync();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        done->set_value(file.status() == QSettings::NoError);
    });
    return result;
}

QString UserDefaults::filePath() const { return settings_->fileName(); }
