#include "engine/lang/Mutex.h"

namespace lang {

// Results of the POSIX calls are not examined: with a valid attribute object
// initialisation cannot fail short of running out of memory.
Mutex::MutexImpl::MutexImpl() {
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

Mutex::MutexImpl::~MutexImpl() {
    pthread_mutex_destroy(&mutex);
}

Mutex::Mutex() : m_impl(new MutexImpl) {}

}  // namespace lang
