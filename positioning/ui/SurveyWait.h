#pragma once
// The pause between survey readings: the window keeps painting, the
// operator's clicks wait.
#include <QEventLoop>
#include <QTimer>

inline void surveyWait(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}
