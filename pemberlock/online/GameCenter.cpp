#include "pemberlock/online/GameCenter.h"

GameCenter::GameCenter(framework::App*, GameLua*, gr::Context* context) {
    if (context) m_orientation = context->getOrientation();
}
