#pragma once

#include "TableView.h"

#include <QPointer>
#include <QVariantMap>
#include <span>

class BoxView;
class QLabel;
class TextField;

// A form row of the account screens: an icon and one text field in a bordered box. The screen makes
// itself the field's owner of edits (tag row + 10) and fills the row with the fill operation of its
// form; a fill sets only what its table lists for the row.
class QZUserRegistNormalCell : public TableViewCell {
    Q_OBJECT
public:
    static QString identifier() { return QStringLiteral("QZUserRegistNormalCell"); }
    // A pooled cell of the table, or a new one; no selection highlight.
    static QZUserRegistNormalCell *cellForTableView(TableView *tableView);

    explicit QZUserRegistNormalCell(const QString &reuseIdentifier = identifier());

    BoxView *showContentView() const { return showContentView_; }
    QLabel *flagImageView() const { return flagImageView_; }
    TextField *inputContentTextField() const { return inputContentTextField_; }

    // One row of a form's table: what its fill sets.
    struct FormRow;

    // Registration rows 0, 2, 3, 4 and 7.
    static void showUserRegistNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                         const QVariantMap &dataSource);
    // Change-password rows 0 to 2 (all three masked).
    static void showModifyPasswordNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                             const QVariantMap &dataSource);
    // Personal-information rows 0 and 2 (row 2 read-only on grey 228).
    static void showPersonalInfoNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                           const QVariantMap &dataSource);
    // Withdrawal-password rows 0, 2 and 3.
    static void showSetWithdrawalPasswordNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                                    const QVariantMap &dataSource);

    // The permit row's placeholder for a plate area: Beijing (or none yet) asks for the permit or
    // service-card number, elsewhere for the ID-card number.
    static QString permitPlaceholder(const QVariantMap &dataSource);
    // The text a form value shows: its text form, or "" when it counts as empty.
    static QString formText(const QVariantMap &dataSource, const QString &key);

protected:
    void layoutSubviews() override;

private:
    // Fills `cell` as `rows` lists row `row`; false when the table has no such row (the cell is left as it is).
    static bool fill(QZUserRegistNormalCell *cell, std::span<const FormRow> rows, int row, const QVariantMap &dataSource);

    BoxView *showContentView_ = nullptr;
    QLabel *flagImageView_ = nullptr;
    TextField *inputContentTextField_ = nullptr;
};
