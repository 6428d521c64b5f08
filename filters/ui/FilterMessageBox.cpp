/*
 * Sends filter warnings to a handler that can be replaced. With none set, they go to a message box
 * over the active window, or to stderr when no QApplication runs. SetFilterMessageHandler returns
 * the previous handler so a caller can restore it, and setting null brings back the default.
 */
#include "FilterMessage.h"

#include <QApplication>
#include <QMessageBox>
#include <QString>

#include <cstdio>

namespace {
void MessageBoxHandler(const std::string& text, const std::string& caption)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Both strings are decoded as local 8-bit text before display.
        QMessageBox::warning(QApplication::activeWindow(), QString::fromLocal8Bit(caption.c_str()),
                             QString::fromLocal8Bit(text.c_str()));
        return;
    }
    // No GUI (a command-line client): the operator still gets the text.
    std::fprintf(stderr, "%s: %s\n", caption.c_str(), text.c_str());
}

FilterMessageHandler g_handler = nullptr;
} // namespace

void ShowFilterWarning(const std::string& text, const std::string& caption)
{
    (g_handler ? g_handler : &MessageBoxHandler)(text, caption);
}

FilterMessageHandler SetFilterMessageHandler(FilterMessageHandler handler)
{
    FilterMessageHandler old = g_handler;
    g_handler = handler;
    return old;
}
