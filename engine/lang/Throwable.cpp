/*
 * Formats an exception's text while the exception is being constructed.
 */
#include "engine/lang/Throwable.h"

namespace lang {

Throwable::Throwable(const Format& message) : m_message(message), m_text(message.format()) {}

}  // namespace lang
