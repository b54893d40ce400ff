/*
 * Connects keyboard events to a text field. Activation fills the field, registers an event handler
 * with the current main loop and asks for the keyboard; typed events then become field edits,
 * which the delegate passes to the observer. g_active names the one active input, and deactivation
 * undoes all of this except the observer.
 */
#include "engine/pf/TextInput.h"

#include <SDL.h>

#include "engine/framework/linux/MainLoop.h"
#include "engine/pf/Keyboard.h"

namespace pf {

namespace {

TextInput::TextInputImpl* g_active = nullptr;

}  // namespace

TextInput::TextInputImpl::TextInputImpl() : m_textField(new TextField), m_delegate(new TextFieldDelegate) {
    m_textField->delegate = m_delegate.get();
    m_delegate->setTextField(m_textField.get());
}

TextInput::TextInputImpl::~TextInputImpl() {
    if (isActive()) deactivate();
    // The field's delegate is a plain pointer and must not dangle if the field is still held
    // elsewhere.
    m_textField->delegate = nullptr;
}

bool TextInput::TextInputImpl::isActive() const {
    return g_active == this;
}

bool TextInput::TextInputImpl::activate(const std::string& text, TextInputObserver* observer) {
    // The old input hides the keyboard before this one shows it.
    if (g_active && g_active != this) g_active->deactivate();
    g_active = this;
    m_delegate->setString(text);
    m_delegate->setObserver(observer);
    m_textField->inView = true;
    // Activating again while active keeps the handler already registered, so events are not
    // handled twice; 0 means none.
    if (!m_handler) {
        m_loop = framework::MainLoop::getCurrent();
        if (m_loop) m_handler = m_loop->addEventHandler([this](const SDL_Event& e) { handleEvent(&e); });
    }
    m_textField->hasKeyboard = Keyboard::get()->show();
    return m_textField->hasKeyboard;
}

void TextInput::TextInputImpl::deactivate() {
    if (m_textField->hasKeyboard) Keyboard::get()->hide();
    m_textField->hasKeyboard = false;
    // setText bypasses the delegate, so the observer does not hear the field being emptied.
    m_textField->setText(u"");
    m_textField->inView = false;
    // Only a loop that is still the current one can be told; one that is gone
    // took its handlers with it.
    if (m_handler && m_loop && framework::MainLoop::getCurrent() == m_loop) m_loop->removeEventHandler(m_handler);
    m_handler = 0;
    m_loop = nullptr;
    if (g_active == this) g_active = nullptr;
}

void TextInput::TextInputImpl::handleEvent(const void* sdlEvent) {
    const SDL_Event& e = *static_cast<const SDL_Event*>(sdlEvent);
    if (!isActive() || !m_textField->inView) return;
    if (e.type == SDL_TEXTINPUT) {
        m_textField->insert(e.text.text);
    } else if (e.type == SDL_KEYDOWN && e.key.keysym.sym == SDLK_BACKSPACE) {
        m_textField->deleteBackward();
    }
}

TextInput::TextInput() : impl(new TextInputImpl) {}

TextInput::~TextInput() {
    if (impl->isActive()) impl->deactivate();
}

bool TextInput::activate(const std::string& text, TextInputObserver* observer) {
    return impl->activate(text, observer);
}

void TextInput::deactivate() {
    impl->deactivate();
}

std::string TextInput::getString() {
    return impl->getString();
}

TextInput::TextInputImpl* TextInput::getActive() {
    return g_active;
}

}  // namespace pf
