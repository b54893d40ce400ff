/*
 * Ties the queue, its dispatcher and the log listener into one session that can be started and
 * stopped repeatedly. Events enter the queue through the listener while it is registered with the
 * engine's analytics, and the dispatcher takes them out.
 */
#include "cloud/analytics/SessionManager.h"

#include "cloud/analytics/AnalyticsLogListener.h"
#include "cloud/analytics/EventDispatcher.h"
#include "cloud/analytics/EventQueue.h"
#include "cloud/core/Identity.h"
#include "engine/lang/Analytics.h"
#include "engine/pf/DeviceID.h"

namespace qcs::analytics {

SessionManager::SessionManager(Identity* identity, int flushIntervalMillis, uint32_t maxStoredBytes)
    : m_queue(new EventQueue(30)),
      m_dispatcher(new EventDispatcher(identity, m_queue.get(), flushIntervalMillis, maxStoredBytes)),
      m_listener(new AnalyticsLogListener(m_queue.get())) {}

SessionManager::~SessionManager() {
    if (m_started) stopSession();
    // Goes before the queue, whose plain pointer it was given; stopSession has already
    // unregistered it.
    m_listener.reset();
    m_dispatcher = nullptr;
    m_queue = nullptr;
}

void SessionManager::startSession() {
    if (m_started) return;
    lang::analytics::addListener(m_listener.get());
    m_dispatcher->start();
    m_started = true;
    lang::Ptr<pf::DeviceID> device(new pf::DeviceID());
    std::map<std::string, std::string> ids = device->getPlatformIDs();
    // Logged only after the listener has joined, so this event reaches the queue too.
    if (!ids.empty()) lang::analytics::log("PlatformIDs", ids);
}

void SessionManager::stopSession() {
    if (!m_started) return;
    // Unregistered before the stop, so the queue is cut off from new events when the dispatcher is
    // told to write it out.
    lang::analytics::removeListener(m_listener.get());
    m_dispatcher->stop();
    m_started = false;
}

EventQueue* SessionManager::getQueue() const { return m_queue.get(); }

EventDispatcher* SessionManager::getDispatcher() const { return m_dispatcher.get(); }

}  // namespace qcs::analytics
