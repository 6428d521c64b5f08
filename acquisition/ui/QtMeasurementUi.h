#pragma once
// The measurement's windows as Qt dialogs: the message, waiting, question and
// stop-position alerts, "NEW PROFILE" and the error boxes.

#include "MeasurementUi.h"

#include <QPointer>

class QDialog;
class QWidget;

class QtMeasurementUi final : public MeasurementUi {
public:
    explicit QtMeasurementUi(QWidget* parent = nullptr) : m_parent(parent) {}
    void setParent(QWidget* p) { m_parent = p; }

    void alert(const std::string& text) override;
    bool question(const std::string& text, const std::string& question) override;
    WaitResult waitingAlert(const std::string& text, const std::function<bool()>& tick) override;
    StopChoice stopPositionAlert(const std::string& reason, const std::function<bool()>& retry) override;
    bool newProfile(const std::string& folder, const std::string& name,
                    const std::function<void()>& parameters) override;
    void errorBox(const std::string& text, const std::string& caption) override;
    void beep(int frequencyHz, int durationMs) override;
    void closeAlerts() override;

    // The alert shown now (tests press its buttons), or null.
    QDialog* currentAlert() const { return m_current; }

private:
    int run(QDialog& d);
    QWidget* parent() const;

    QPointer<QWidget> m_parent;
    QPointer<QDialog> m_current;
};
