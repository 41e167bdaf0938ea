#include "UserDefaults.h"

#include "AppFolders.h"

#include <QFile>

namespace {
std::unique_ptr<UserDefaults> &instance()
{
    static std::unique_ptr<UserDefaults> defaults;
    return defaults;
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

QString UserDefaults::filePath() const { return settings_->fileName(); }
