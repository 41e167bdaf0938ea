#pragma once

#include "TableView.h"

#include <QVariantMap>

class QLabel;
class TextField;

// A row of the certification form: a title column and a text field. The title column is as wide
// as the title in the system font 13, so that the fields of the form line up.
class QZCertificationNormalCell : public TableViewCell {
    Q_OBJECT
public:
    static QString identifier() { return QStringLiteral("QZCertificationNormalCell"); }
    static QZCertificationNormalCell *cellForTableView(TableView *tableView);
    static constexpr double kTitleFontSize = 13;

    explicit QZCertificationNormalCell(const QString &reuseIdentifier = identifier());

    QLabel *titleLabel() const { return titleLabel_; }
    TextField *inputTextField() const { return inputTextField_; }
    double titleLabelConstraintWidth() const { return titleWidth_; }

    // Rows 0 to 2 of the form: the legal name, the ID-card number, the bank-card number.
    static void showCertificationNormalCell(QZCertificationNormalCell *cell, const IndexPath &indexPath,
                                            const QVariantMap &dataSource);

    // One row of the form: what its fill sets.
    struct FormRow {
        int row;
        const char *title;
        const char *placeholder;
        bool digits;       // the numbers-and-punctuation keyboard
        const char *key;   // what it shows of the form
    };
    // The form's four rows (the code row is the last).
    static const FormRow *formRow(int row);
    // The form key of a field's tag (row + 10), or "".
    static QString keyForTag(int tag);

protected:
    void layoutSubviews() override;
    virtual int fieldRightInset() const { return 15; }
    // Sets the title (measured as `measured`), the placeholder, keyboard and text of a row.
    void fill(const FormRow &row, const QString &measured, const QVariantMap &dataSource);

private:
    QLabel *titleLabel_ = nullptr;
    TextField *inputTextField_ = nullptr;
    double titleWidth_ = 0;
};
