/*
 * Holds the gain curve as values in 0 .. 1 plus one selected index, and turns mouse and keyboard
 * input into edits of them. Press picks a point through PointAt's hit squares, Drag rewrites that
 * point's value until Release ends the press, and Apply moves the selection or steps the selected
 * value. SetValues should come first, since Drag and Apply index m_values with the selection.
 */
#include "CCustomGainEditor.h"

#include <algorithm>
#include <cmath>

void CCustomGainEditor::SetValues(const std::vector<float>& values)
{
    m_values = values;
    // Pulls the old selection into the new list, so a shorter list cannot leave it past the end;
    // an empty list gives 0.
    m_selected = std::clamp(m_selected, 0, std::max(static_cast<int>(m_values.size()) - 1, 0));
}

void CCustomGainEditor::PointAt(int i, int width, int height, int& x, int& y) const
{
    const int left = 6, top = 4;
    const int w = width - 12, h = height - 8;
    const int n = static_cast<int>(m_values.size());
    // The value sets the horizontal position and the index the vertical one: with width 112 the
    // curve area is 100 wide, so a value of 0.25 lands at x = 6 + 25 = 31.
    x = left + static_cast<int>(std::trunc(w * m_values[i]));
    y = top + (n > 1 ? i * h / (n - 1) : 0);
}

bool CCustomGainEditor::Press(int x, int y, int width, int height)
{
    for (int i = 0; i < static_cast<int>(m_values.size()); ++i) {
        int px = 0, py = 0;
        PointAt(i, width, height, px, py);
        // Each point owns a 7 by 7 square; where squares overlap, the lower index wins.
        if (x >= px - 3 && x <= px + 3 && y >= py - 3 && y <= py + 3) {
            m_selected = i;
            m_pressed = true;
            return true;
        }
    }
    return false;
}

bool CCustomGainEditor::Drag(int x, int width)
{
    if (!m_pressed || m_values.empty() || width <= 0)
        return false;
    const float v = std::clamp(static_cast<float>(x) / width, 0.0f, 1.0f);
    if (v == m_values[m_selected])
        return false;
    m_values[m_selected] = v;
    return true;
}

bool CCustomGainEditor::Release()
{
    const bool was = m_pressed;
    m_pressed = false;
    return was;
}

bool CCustomGainEditor::Apply(Command cmd)
{
    if (m_values.empty())
        return false;
    const int last = static_cast<int>(m_values.size()) - 1;
    float& v = m_values[m_selected];
    const float old = v;
    switch (cmd) {
    case Lower:
        v = std::max(0.0f, v - 0.1f);
        break;
    case Raise:
        v = std::min(1.0f, v + 0.1f);
        break;
    case Previous:
        m_selected = std::max(0, m_selected - 1);
        // Moving the selection leaves every value as it was, so nothing is reported as changed.
        return false;
    case Next:
        m_selected = std::min(last, m_selected + 1);
        return false;
    case Zero:
        v = 0.0f;
        break;
    case One:
        v = 1.0f;
        break;
    // PageUp and PageDown land here and change nothing.
    default:
        return false;
    }
    return v != old;
}
