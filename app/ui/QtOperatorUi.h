/*
 * Adapts the OperatorUi interface to Qt. The parent widget can be given at construction or later
 * through setParent, and null means the active window is used.
 */
#pragma once
// Operator messages as modal Qt message boxes.

#include "OperatorUi.h"

class QWidget;

class QtOperatorUi : public OperatorUi {
public:
    explicit QtOperatorUi(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* parent) { m_parent = parent; }

    void message(const std::string& text, const std::string& caption, Icon icon) override;
    bool ask(const std::string& text, const std::string& caption) override;
    void beep(int frequencyHz, int durationMs) override;

private:
    QWidget* m_parent;
};
