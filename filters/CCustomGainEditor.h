#pragma once
#include <vector>

// The gain-curve editor without its window: points, selection, hit squares,
// dragging and the keyboard commands.
class CCustomGainEditor {
public:
    enum Command { Lower = 32772, Raise = 32773, Previous = 32774, Next = 32775, Zero = 32776, One = 32777,
                   PageUp = 32778, PageDown = 32779 };

    void SetValues(const std::vector<float>& values);
    const std::vector<float>& Values() const { return m_values; }
    int Selected() const { return m_selected; }

    // Point i inside a client area of width x height (curve area inset 6, 4).
    void PointAt(int i, int width, int height, int& x, int& y) const;
    // Button-down: selects the first point whose square holds (x, y).
    bool Press(int x, int y, int width, int height);
    // Move while pressed: value = x / width within 0 .. 1. True when it changed.
    bool Drag(int x, int width);
    // Button-up: true when a press was in progress (the dialog is then told).
    bool Release();
    // Keyboard commands; true when the values changed.
    bool Apply(Command cmd);

private:
    std::vector<float> m_values;
    int m_selected = 0;
    bool m_pressed = false;
};
