/*
 * Declares the features dialog. It owns its FeaturesLogic but only refers to the position source
 * and operator interface, so both must outlive it. The accessors hand the logic, widgets and line
 * timer to code that drives the dialog without clicks.
 */
#pragma once
// "Point and Linear Features": points measured as three readings, lines
// sampled every 500 ms, a small plan view, saved per tie-in group.

#include "Features.h"

#include <QDialog>

#include <filesystem>
#include <functional>

class OperatorUi;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

class CFeaturesDlg : public QDialog {
    Q_OBJECT
public:
    CFeaturesDlg(SurveyPositionSource& source, OperatorUi& ui, const FeatureCodes& codes,
                 std::filesystem::path currentFolder, std::filesystem::path exportFolder, int group,
                 QWidget* parent = nullptr);

    FeaturesLogic& logic() { return m_logic; }
    QComboBox* pointCodes() const { return m_pointCodes; }
    QComboBox* lineCodes() const { return m_lineCodes; }
    QPushButton* setPointButton() const { return m_setPoint; }
    QPushButton* startLineButton() const { return m_startLine; }
    QPushButton* stopLineButton() const { return m_stopLine; }
    QPushButton* selectButton() const { return m_select; }
    QPushButton* deleteButton() const { return m_delete; }
    QLineEdit* selectionField() const { return m_selection; }
    QTimer* lineTimer() const { return m_timer; }
    QWidget* planView() const { return m_plan; }
    // setPoint receives this when a point is measured. The constructor sets it to surveyWait.
    std::function<void(int)> wait;

    void done(int r) override;

private:
    void onSetPoint();
    void onStartLine();
    void onStopLine();
    void refreshSelection();

    // Declared before the widgets so it is built first; the constructor opens it before filling
    // the combo boxes from its codes.
    FeaturesLogic m_logic;
    SurveyPositionSource& m_source;
    OperatorUi& m_ui;
    std::filesystem::path m_current, m_export;
    QComboBox* m_pointCodes;
    QComboBox* m_lineCodes;
    QPushButton* m_setPoint;
    QPushButton* m_startLine;
    QPushButton* m_stopLine;
    QPushButton* m_select;
    QPushButton* m_delete;
    QLineEdit* m_selection;
    QLabel* m_lineState;
    QTimer* m_timer;
    QWidget* m_plan;
    // Set by the first done(), so the stop-and-save runs only once.
    bool m_saved = false;
};
