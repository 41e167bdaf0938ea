/*
 * One shared store for the launch advertisement. It reads adInfo.data from the documents folder
 * when first built and keeps the record in memory. Saving writes a binary property list, and
 * removing deletes the file.
 */
#include "AdAccountTool.h"

#include "AppFolders.h"
#include "PropertyList.h"

#include <QFile>
#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcAdStore, "ouxun.ad", QtInfoMsg)

AdAccountTool &AdAccountTool::shareAdAccountTool()
{
    // The instance is built on the first call, so the file is read then.
    static AdAccountTool tool;
    return tool;
}

AdAccountTool::AdAccountTool() { reload(); }

QString AdAccountTool::filePath() { return AppFolders::documentPath(QStringLiteral("adInfo.data")); }

void AdAccountTool::reload()
{
    // The record is cleared first, so a missing or unreadable file leaves no advertisement.
    current_.reset();
    if (!QFile::exists(filePath()))
        return;
    const QVariant archive = PropertyList::readFile(filePath());
    AdAccount record;
    if (archive.metaType().id() == QMetaType::QVariantMap && record.fromMap(archive.toMap()))
        current_ = record;
    else
        qCWarning(lcAdStore) << "adInfo.data is unreadable: no advertisement";
}

void AdAccountTool::saveAdInfo(const AdAccount &record)
{
    // The record in memory changes even when the write fails, so it can differ from the file until
    // the next reload.
    current_ = record;
    if (!PropertyList::writeFile(filePath(), record.toMap(), PropertyList::Format::Binary))
        qCWarning(lcAdStore) << "adInfo.data could not be written";
}

void AdAccountTool::removeAdInfo()
{
    current_.reset();
    // Whether the removal succeeds is not checked.
    if (QFile::exists(filePath()))
        QFile::remove(filePath());
}
