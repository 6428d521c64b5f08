#pragma once
// Helpers for tests that drive real windows: waiting on the event loop, the
// folder screenshots are kept in, and closing alerts nobody expected.

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QPointer>
#include <QTimer>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace guitest {

// Runs the event loop until `done` holds or `ms` milliseconds have passed.
inline bool runUntil(const std::function<bool()>& done, int ms = 5000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QApplication::processEvents(QEventLoop::AllEvents, 20);
        if (done())
            return true;
    }
    return false;
}

// Screenshots go to $DELVA_ARTEFACTS, else test-artefacts/ beside bin/.
inline std::filesystem::path artefactFolder()
{
    if (const char* a = std::getenv("DELVA_ARTEFACTS"); a && *a)
        return a;
    std::error_code ec;
    return std::filesystem::read_symlink("/proc/self/exe", ec).parent_path().parent_path() / "test-artefacts";
}

// A window nobody expected would wait for a click forever: after a few
// seconds it is closed and its texts kept for the test to report. `Ui` is
// anything with currentAlert() returning the alert shown, or null.
template <class Ui>
struct UnexpectedDialogs {
    std::vector<std::string> seen;
    QTimer timer;
    QElapsedTimer shownFor;
    QPointer<QDialog> current;
    explicit UnexpectedDialogs(Ui& ui)
    {
        timer.setInterval(100);
        QObject::connect(&timer, &QTimer::timeout, [this, &ui] {
            QDialog* d = ui.currentAlert();
            if (!d || !d->isVisible()) {
                current = nullptr;
                return;
            }
            if (d != current) {
                current = d;
                shownFor.start();
                return;
            }
            if (shownFor.elapsed() < 4000)
                return;
            std::string text;
            for (QLabel* l : d->findChildren<QLabel*>())
                text += l->text().toStdString() + " ";
            seen.push_back(text);
            d->reject();
        });
        timer.start();
    }
};

} // namespace guitest
