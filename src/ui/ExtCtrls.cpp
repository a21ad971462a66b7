/*
 * Wraps QTimer and QProgressBar so the component's own fields hold the state. Each setter stores
 * its value and calls Update, which pushes the whole state to the Qt object.
 */
#include "ExtCtrls.h"

#include <algorithm>
#include <limits>

TTimer::TTimer(QObject* parent, const QString& name) : QObject(parent)
{
    setObjectName(name);
    connect(&m_timer, &QTimer::timeout, this, [this] { FireGuarded(OnTimer, this); });
    // The timer starts at once, because it is made enabled with 1000 ms.
    Update();
}

void TTimer::SetEnabled(bool on)
{
    // An unchanged value returns early, so setting it again does not restart the count.
    if (on == m_enabled)
        return;
    m_enabled = on;
    Update();
}

void TTimer::SetInterval(int ms)
{
    if (ms == m_interval)
        return;
    m_interval = ms;
    Update();
}

void TTimer::Update()
{
    // A zero or negative interval stops the timer even while Enabled.
    if (m_enabled && m_interval > 0)
        m_timer.start(m_interval);
    else
        m_timer.stop();
}

TProgressBar::TProgressBar(QWidget* parent, const QString& name) : QProgressBar(parent)
{
    setObjectName(name);
    setTextVisible(false);
    Update();
}

void TProgressBar::SetMin(int value)
{
    m_min = value;
    Update();
}

void TProgressBar::SetMax(int value)
{
    m_max = value;
    Update();
}

void TProgressBar::SetPosition(int value)
{
    m_position = value;
    Update();
}

void TProgressBar::Update()
{
    // Position stays within the range. A reversed range holds only Min and
    // shows an empty bar.
    const int top = std::max(m_min, m_max);
    m_position = std::clamp(m_position, m_min, top);
    // For example, Min 50 and Max 10 give a top of 50, Position 50 and the range 50..51: an empty
    // bar. The int maximum check keeps Min + 1 from overflowing.
    if (m_max < m_min && m_min < std::numeric_limits<int>::max())
        setRange(m_min, m_min + 1);
    else
        setRange(m_min, m_max);
    setValue(m_position);
}
