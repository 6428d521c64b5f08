#pragma once
// The measurement's windows as Qt dialogs: the message, waiting, question and
// stop-position alerts, "NEW PROFILE" and the error boxes.

#include "MeasurementUi.h"
#include "TonePlayer.h"

#include <QPointer>

#include <memory>
#include <vector>

class QDialog;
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
    QDialog* currentAlert() const { return m_current; }

private:
    int run(QDialog& d);
    QWidget* parent() const;

    QPointer<QWidget> m_parent;
    QPointer<QDialog> m_current;
    std::unique_ptr<AlsaTonePlayer> m_card;
    TonePlayer* m_tones;
};
