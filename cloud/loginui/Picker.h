#pragma once

#include <functional>
#include <string>
#include <vector>

#include "cloud/loginui/View.h"

namespace qcs::ui {

// Wheels of rows side by side (day, month, year ...), each with one row
// selected. Dragging a wheel up or down by whole row heights moves its
// selection that many rows (clamped to its rows); a tap above or below the
// middle row moves it one. Each change made by a touch is told through
// onSelect; selectRow by the program is not. Main thread only.
class Picker : public View {
public:
    Picker();
    explicit Picker(const Rect& frame);

    void setComponents(std::vector<std::vector<std::string>> components);
    size_t numberOfComponents() const { return m_rows.size(); }
    const std::vector<std::string>& rows(size_t component) const { return m_rows.at(component); }
    // The selected row, -1 for a component without rows or out of range.
    int selectedRow(size_t component) const;
    // Clamped to the component's rows; nothing for a component out of range.
    void selectRow(size_t component, int row);

    float rowHeight() const { return m_rowHeight; }
    void setRowHeight(float height) { m_rowHeight = height > 1 ? height : 1; }
    void setFont(const std::string& name, int size);
    void setTextColor(uint32_t argb) { m_textColor = argb; }

    std::function<void(Picker&, size_t component, int row)> onSelect;

    // The wheel under x of the picker's own coordinates (-1: none).
    int componentAt(float x) const;

    void touchesBegan(const Touch& touch) override;
    void touchesEnded(const Touch& touch) override;
    void touchesCancelled(const Touch& touch) override;
    void drawRect(Painter& painter, Point origin) override;

private:
    std::vector<std::vector<std::string>> m_rows;
    std::vector<int> m_selected;
    float m_rowHeight = 32;
    std::string m_font = "OpenSans";
    int m_size = 18;
    uint32_t m_textColor = 0xFF000000u;
    int m_dragComponent = -1;
    Point m_dragStart;
};

}  // namespace qcs::ui
