#pragma once
// Shared pieces of the map widget tests.
#include "CMapView.h"
#include "LocalTileServer.h"
#include "MemorySettingsStore.h"
#include "TempDir.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QThread>

#include <functional>

namespace maptest {

// Runs the event loop until `done` holds or `ms` have passed.
inline bool runUntil(const std::function<bool()>& done, int ms = 10000, QWidget* repaint = nullptr)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > ms)
            return false;
        if (repaint)
            repaint->update();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline QColor pixel(QWidget& w, int x, int y) { return w.grab().toImage().pixelColor(x, y); }

// The middle of tile (z, x, y) as a position.
inline GeoPoint tileMiddle(int z, int x, int y)
{
    return tilemath::fromWorld({(x + 0.5) * tilemath::kTileSize, (y + 0.5) * tilemath::kTileSize}, z);
}

const QColor kBackground(0xe4, 0xe2, 0xde);

} // namespace maptest
