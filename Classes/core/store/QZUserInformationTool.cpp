/*
 * Keeps the logged-in driver in memory and mirrors it to a binary property list. The constructor
 * loads the file once, on first use of the shared instance.
 */
#include "QZUserInformationTool.h"

#include "AppFolders.h"
#include "PropertyList.h"

#include <QFile>

QZUserInformationTool &QZUserInformationTool::shareQZUserInformationTool()
{
    static QZUserInformationTool tool;
    return tool;
}

QZUserInformationTool::QZUserInformationTool() { reload(); }

QString QZUserInformationTool::filePath() { return AppFolders::documentPath(QStringLiteral("userInfo.data")); }

void QZUserInformationTool::reload()
{
    // Cleared first, so a missing file, or one that is not a complete driver record, leaves the
    // tool logged out.
    current_.reset();
    const QVariant archive = PropertyList::readFile(filePath());
    QZUserInformationModel model;
    if (archive.metaType().id() == QMetaType::QVariantMap && model.fromMap(archive.toMap()))
        current_ = model;
}

void QZUserInformationTool::saveAccount(const QZUserInformationModel &model)
{
    current_ = model;
    PropertyList::writeFile(filePath(), model.toMap(), PropertyList::Format::Binary);
}

void QZUserInformationTool::removeAccount()
{
    current_.reset();
    QFile::remove(filePath());
}
