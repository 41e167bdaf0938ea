/*
 * Test doubles for screen controllers. ProbeOf derives from any controller base and appends each
 * lifecycle hook it sees to a log that several probes can share, so a test can compare the order
 * of steps across screens. It also records whether the data source was set up before the
 * appearance. BackProbe and BackTableProbe also count back-button taps and then let their base
 * handle them.
 */
#pragma once

#include "QZBaseBackTableViewController.h"
#include "QZBaseBackViewController.h"

#include <QStringList>

// Screens that write their steps into a shared log, as "<name>:<step>".
template <class Base>
class ProbeOf : public Base {
public:
    ProbeOf(QString name, QStringList *log) : name_(std::move(name)), log_(log) { Base::setTitle(name_); }
    QString name_;
    // Not owned: the list must outlive the probe, since every hook appends to it.
    QStringList *log_;
    bool dataReady = false;
    bool appearanceSawData = false;
    int backTaps = 0;

protected:
    void note(const QString &step) { log_->append(name_ + QLatin1Char(':') + step); }
    void initializeDataSource() override
    {
        dataReady = true;
        note(QStringLiteral("data"));
    }
    void initializeAppearance() override
    {
        Base::initializeAppearance();
        appearanceSawData = dataReady;
        note(QStringLiteral("appearance"));
    }
    void viewWillAppear(bool) override { note(QStringLiteral("willAppear")); }
    void viewDidAppear(bool) override { note(QStringLiteral("didAppear")); }
    void viewWillDisappear(bool) override { note(QStringLiteral("willDisappear")); }
    void viewDidDisappear(bool) override { note(QStringLiteral("didDisappear")); }
};

using Probe = ProbeOf<QZBaseViewController>;

class BackProbe : public ProbeOf<QZBaseBackViewController> {
public:
    using ProbeOf::ProbeOf;
    void clickBackBtn() override
    {
        ++backTaps;
        QZBaseBackViewController::clickBackBtn();
    }
};

class BackTableProbe : public ProbeOf<QZBaseBackTableViewController> {
public:
    using ProbeOf::ProbeOf;
    void clickBackBtn() override
    {
        ++backTaps;
        QZBaseBackTableViewController::clickBackBtn();
    }
};
