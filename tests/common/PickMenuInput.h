#pragma once
// Driving the pick menu through the X server (XTEST) from a test, the same in
// the radargram and the plan view.

#include "XTestInput.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QString>
#include <QTimer>

#include <functional>

namespace guitest {

// Runs `step` from the event loop, also from inside a menu's or dialog's own
// loop, until it says it is done.
inline void whenReady(std::function<bool()> step)
{
    auto* t = new QTimer;
    t->setInterval(50);
    QObject::connect(t, &QTimer::timeout, [t, step] {
        if (step()) {
            t->stop();
            t->deleteLater();
        }
    });
    t->start();
}

// The pick menu's entry `text`, clicked once the menu is up.
inline void chooseFromPickMenu(const QString& text, bool& done)
{
    whenReady([text, &done] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible() || menu->objectName() != QLatin1String("PickMenu"))
            return false;
        for (QAction* a : menu->actions())
            if (a->text() == text) {
                const QPoint at = menu->mapToGlobal(menu->actionGeometry(a).center());
                xinput::click(at.x(), at.y());
                done = true;
                return true;
            }
        return false;
    });
}

} // namespace guitest
