/*
 * Supplies the empty text for responses that do not override toString.
 */
#include "cloud/social/Response.h"

namespace social {

std::string Response::toString() const {
    return std::string();
}

}  // namespace social
