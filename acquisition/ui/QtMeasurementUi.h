#pragma once
// The measurement's windows as Qt dialogs: the message, waiting, question and
// stop-position alerts, "NEW PROFILE" and the error boxes.

#include "MeasurementUi.h"
#include "TonePlayer.h"

#include <QPointer>
#include <QString>

#include <vector>

#include <memory>
#include <vector>

class QDialog;
class QLabel;
class QWidget;

class QtMeasurementUi final : public MeasurementUi {
public:
    explicit QtMeasurementUi(QWidget* parent = nullptr);
    ~QtMeasurementUi() override;
    void setParent(QWidget* p) { m_parent = p; }
    // Where tones go (the sound card by default); null restores the default.
    void setTonePlayer(TonePlayer* p);

    void alert(const std::string& text) override;
    bool question(const std::string& text, const std::string& question) override;
    WaitResult waitingAlert(const std::string& text, const std::function<bool()>& tick) override;
    void waitingProgress(const std::string& text) override;
    StopChoice stopPositionAlert(const std::string& reason, const std::function<bool()>& retry) override;
    bool newProfile(const std::string& folder, const std::string& name,
                    const std::function<void()>& parameters) override;
    void errorBox(const std::string& text, const std::string& caption) override;
    // The alerts' beep: one tone of the asked pitch, the system bell without a card.
    void beep(int frequencyHz, int durationMs) override;
    // Over speed: a rising two-note chime, unlike any alert's single low tone.
    void informationSound() override;
    static const std::vector<Tone>& informationChime();
    void closeAlerts() override;

    // The alert shown now (tests press its buttons), or null.
    QDialog* currentAlert() const { return m_open.empty() ? nullptr : m_open.back().data(); }
    // The progress line of the open waiting alert.
    QString waitingProgressText() const;

private:
    int run(QDialog& d);
    QWidget* parent() const;

    QPointer<QWidget> m_parent;
    std::unique_ptr<AlsaTonePlayer> m_card;
    TonePlayer* m_tones;
    std::vector<QPointer<QDialog>> m_open; // the alerts shown, innermost last
    QPointer<QLabel> m_progress;
    QString m_progressText;
};
