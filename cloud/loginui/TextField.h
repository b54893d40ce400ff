#pragma once

#include <functional>
#include <memory>
#include <string>

#include "cloud/loginui/Label.h"
#include "engine/pf/TextInput.h"
#include "engine/pf/TextInputObserver.h"

namespace qcs::ui {

// A text entry: a placeholder while empty, bullets for a secure entry, a
// right view (an icon) at its right edge. A tap gives it the focus, and with
// it the host's text input (typing and backspace); the window's return key
// reaches the focused field, which tells it as return or, when multi-line,
// breaks the line there. The whole text may be selected: typing then
// replaces it, a backspace deletes it. began / changed / ended / return are
// told through their callbacks. Main thread only.
class TextField : public View, private pf::TextInputObserver {
public:
    TextField();
    explicit TextField(const Rect& frame);
    ~TextField() override;

    const std::string& text() const { return m_text; }
    // Set by the program: no changed callback.
    void setText(const std::string& text);
    const std::string& placeholder() const { return m_placeholder; }
    void setPlaceholder(const std::string& text) { m_placeholder = text; }
    bool isSecure() const { return m_secure; }
    void setSecure(bool secure) { m_secure = secure; }
    // Longer entries are refused, in bytes; 0: no limit.
    void setMaxLength(size_t bytes) { m_maxLength = bytes; }
    void setFont(const std::string& name, int size);
    void setTextColor(uint32_t argb) { m_textColor = argb; }
    void setPlaceholderColor(uint32_t argb) { m_placeholderColor = argb; }
    // Single-line by default (return is told, the text keeps one line).
    bool isMultiline() const { return m_multiline; }
    void setMultiline(bool multiline) { m_multiline = multiline; }
    // The whole text selected (nothing for an empty text) until the next
    // edit or setText; it holds across a change of focus.
    void selectAll();
    bool isAllSelected() const { return m_allSelected; }

    void setRightView(const std::shared_ptr<View>& view);
    const std::shared_ptr<View>& rightView() const { return m_rightView; }

    std::function<void(TextField&)> onBegin;
    std::function<void(TextField&)> onChange;
    std::function<void(TextField&)> onEnd;
    std::function<void(TextField&)> onReturn;

    bool isFocused() const { return m_focused; }
    // Takes the focus (and the keyboard) from whichever field had it.
    void becomeFirstResponder();
    void resignFirstResponder();
    void handleReturn();

    // What is shown: the text, bullets for it, or the placeholder.
    std::string displayText() const;

    void layoutSubviews() override;
    void touchesEnded(const Touch& touch) override;
    void drawRect(Painter& painter, Point origin) override;

    // The field with the focus, if any.
    static TextField* focused();

private:
    bool acceptInput(const std::string& text, int lastCharacter) override;
    void onTextChanged(const std::string& text) override;

    std::string m_text, m_placeholder;
    bool m_secure = false;
    bool m_multiline = false;
    bool m_allSelected = false;
    size_t m_maxLength = 0;
    bool m_focused = false;
    std::string m_font = "OpenSans";
    int m_size = 17;
    uint32_t m_textColor = 0xFF000000u;
    uint32_t m_placeholderColor = 0xFF999999u;
    std::shared_ptr<View> m_rightView;
    lang::Ptr<pf::TextInput> m_input;
};

}  // namespace qcs::ui
