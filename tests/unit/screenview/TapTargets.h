#pragma once

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QWidget>

// What the screen view's tests tap and type into, on the screen they show: a button that counts its
// clicks and a field that holds "keep".
struct TapTargets {
    QPointer<QPushButton> button;
    QPointer<QLineEdit> field;
    int clicks = 0;

    void placeOn(QWidget *root)
    {
        button = new QPushButton(QStringLiteral("tap me"), root);
        button->setGeometry(40, 100, 200, 60);
        button->show();
        clicks = 0;
        QObject::connect(button, &QPushButton::clicked, button, [this] { ++clicks; });
        field = new QLineEdit(QStringLiteral("keep"), root);
        field->setGeometry(40, 200, 200, 40);
        field->show();
    }
};
