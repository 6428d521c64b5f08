// Alerts to the operator and the report of a measurement error.

#include "CDELVA_Doc.h"

#include "KV_Ethernet.h"
#include "MeasurementUi.h"

void CDELVA_Doc::alert(const std::string& text, bool panelCalls)
{
    // The panel is marked busy only around the alert, and only when panelCalls is set.
    if (panelCalls)
        m_panel.busy();
    m_ui.alert(text);
    if (panelCalls)
        m_panel.free();
}

void CDELVA_Doc::measurementError(const std::string& text, int code, bool withBeep)
{
    abortMeasurement();
    m_panel.busy();
    if (withBeep)
        m_ui.beep(100, 100);
    // Only the first error's code and text are kept. Later errors are only counted.
    if (m_lastError == 0) {
        m_lastError = code;
        m_lastErrorText = text;
    }
    ++m_errorsReported;
    m_ui.alert(text);
}

void CDELVA_Doc::endErrorReport()
{
    m_panel.free();
    m_panel.stateType(2);
    m_remoteStartActive = false;
    m_link.RemoteStartAnswer(100, 10);
}
