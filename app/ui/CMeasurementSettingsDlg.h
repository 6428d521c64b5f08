#pragma once
// "MEASUREMENT SETTINGS": sliders for samples, frequency steps and stacks,
// read-only derived values, interval and antenna separation.

#include "MeasurementSettingsLogic.h"

#include <QDialog>

#include <functional>

class CDELVA_App;
class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;

class CMeasurementSettingsDlg : public QDialog {
    Q_OBJECT
public:
    CMeasurementSettingsDlg(MeasurementSettingsLogic& logic, CDELVA_App& app, QWidget* parent = nullptr);

    // The trace test, when the program has one: gets samples, stacks, signal
    // position and frequency steps; may change samples and signal position.
    using TraceTest = std::function<bool(int& samples, int stacks, int& signalPosition, int steps)>;
    static void setTraceTest(TraceTest t);

    QSlider* samplesSlider() const { return m_samples; }
    QSlider* frequencySlider() const { return m_frequency; }
    QSlider* stacksSlider() const { return m_stacks; }
    QLabel* samplesValue() const { return m_samplesValue; }
    QLabel* stepsValue() const { return m_stepsValue; }
    QLabel* stacksValue() const { return m_stacksValue; }
    QLabel* frequencyValue() const { return m_frequencyValue; }
    QLabel* windowValue() const { return m_windowValue; }
    QLabel* intervalLabel() const { return m_intervalLabel; }
    QLabel* intervalUnit() const { return m_intervalUnit; }
    QLineEdit* intervalEdit() const { return m_interval; }
    QLineEdit* separationEdit() const { return m_separation; }
    QPushButton* testButton() const { return m_test; }

    void done(int r) override;

private:
    void refresh();
    void onTest();

    MeasurementSettingsLogic& m_logic;
    CDELVA_App& m_app;
    QSlider* m_samples;
    QSlider* m_frequency;
    QSlider* m_stacks;
    QLabel* m_samplesValue;
    QLabel* m_stepsValue;
    QLabel* m_stacksValue;
    QLabel* m_frequencyValue;
    QLabel* m_windowValue;
    QLabel* m_signalValue;
    QLabel* m_intervalLabel;
    QLabel* m_intervalUnit;
    QLineEdit* m_interval;
    QLineEdit* m_separation;
    QPushButton* m_test;
};
