/*
 * Shows operator messages and yes/no questions as modal Qt message boxes and sounds the
 * application beep. Each box is parented to the widget set on the object or, when none is set, to
 * the active window.
 */
#include "QtOperatorUi.h"

#include <QApplication>
#include <QMessageBox>

void QtOperatorUi::message(const std::string& text, const std::string& caption, Icon icon)
{
    QMessageBox::Icon qi = QMessageBox::NoIcon;
    switch (icon) {
    case Icon::Information: qi = QMessageBox::Information; break;
    case Icon::Warning: qi = QMessageBox::Warning; break;
    case Icon::Error: qi = QMessageBox::Critical; break;
    case Icon::Question: qi = QMessageBox::Question; break;
    // Icon::None keeps NoIcon, so the box shows no symbol.
    case Icon::None: break;
    }
    // activeWindow can be null, and then the box opens without a parent.
    QWidget* parent = m_parent ? m_parent : QApplication::activeWindow();
    QMessageBox box(qi, QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok, parent);
    box.exec();
}

bool QtOperatorUi::ask(const std::string& text, const std::string& caption)
{
    QWidget* parent = m_parent ? m_parent : QApplication::activeWindow();
    // Any answer other than Yes returns false.
    return QMessageBox::question(parent, QString::fromStdString(caption), QString::fromStdString(text),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes;
}

// Frequency and duration are ignored because QApplication::beep takes neither.
void QtOperatorUi::beep(int, int)
{
    QApplication::beep();
}
