/*
 * configureBasicattributes applies the app's table look and must be called after construction; the
 * constructor only builds the TableView.
 */
#include "QZBaseTableView.h"

#include "LookValues.h"

QZBaseTableView::QZBaseTableView(Style style, QWidget *parent) : TableView(style, parent) {}

void QZBaseTableView::configureBasicattributes()
{
    setBackgroundColor(Look::tableBackground());
    setTableFooterView(Look::emptyFooterView());
    setSeparatorColor(Look::tableSeparator());
    setSeparatorInset(Look::zeroInsets());
    setContentInset(QMarginsF(0, 0, 0, Look::tableBottomInset));
    setLayoutMargins(Look::zeroInsets());
}
