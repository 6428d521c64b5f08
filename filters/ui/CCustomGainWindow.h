#pragma once
#include "CCustomGainEditor.h"

#include <QWidget>

// Gain-curve editor: drag the points with the mouse or use the keyboard
// commands; every change is reported with valuePicked.
class CCustomGainWindow : public QWidget {
    Q_OBJECT
public:
    explicit CCustomGainWindow(QWidget* parent = nullptr);
    void SetValues(const std::vector<float>& values);
    const std::vector<float>& Values() const { return m_editor.Values(); }
    int Selected() const { return m_editor.Selected(); }
    void Command(CCustomGainEditor::Command cmd);

signals:
    void valuePicked();

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void focusInEvent(QFocusEvent*) override { update(); }
    void focusOutEvent(QFocusEvent*) override { update(); }

private:
    CCustomGainEditor m_editor;
};
