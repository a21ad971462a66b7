#pragma once
// Timer and progress bar.

#include "Components.h"

#include <QObject>
#include <QProgressBar>
#include <QTimer>

// A timer firing OnTimer every Interval milliseconds while Enabled.
class TTimer : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool Enabled READ Enabled WRITE SetEnabled)
    Q_PROPERTY(int Interval READ Interval WRITE SetInterval)
    Q_PROPERTY(int Tag READ Tag WRITE SetTag)
public:
    // Made enabled with an interval of 1000 ms, as timers are by default.
    explicit TTimer(QObject* parent = nullptr, const QString& name = QString());

    bool Enabled() const { return m_enabled; }
    void SetEnabled(bool on);
    int Interval() const { return m_interval; }
    // Changing the interval starts the count again; 0 stops the timer.
    void SetInterval(int ms);
    int Tag() const { return m_tag; }
    void SetTag(int tag) { m_tag = tag; }

    TNotifyEvent OnTimer;

private:
    void Update();

    QTimer m_timer;
    bool m_enabled = true;
    int m_interval = 1000;
    int m_tag = 0;
};

// A progress bar. Min, Max and Position are kept as set; Position is held
// within Min..Max. A Max below Min is accepted and shows an empty bar (it
// does not fail, so a worker that sets a reversed range keeps running).
class TProgressBar : public QProgressBar {
    Q_OBJECT
    TW_CONTROL_PROPERTIES
    Q_PROPERTY(int Min READ Min WRITE SetMin)
    Q_PROPERTY(int Max READ Max WRITE SetMax)
    Q_PROPERTY(int Position READ Position WRITE SetPosition)
    Q_PROPERTY(int Step READ Step WRITE SetStep)
public:
    explicit TProgressBar(QWidget* parent = nullptr, const QString& name = QString());

    int Min() const { return m_min; }
    void SetMin(int value);
    int Max() const { return m_max; }
    void SetMax(int value);
    int Position() const { return m_position; }
    void SetPosition(int value);
    int Step() const { return m_step; }
    void SetStep(int value) { m_step = value; }
    void StepIt() { SetPosition(m_position + m_step); }

private:
    void Update();

    int m_min = 0;
    int m_max = 100;
    int m_position = 0;
    int m_step = 10;
};
