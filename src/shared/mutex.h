// The library's mutex and condition variable: thin wrappers over the POSIX
// ones that carry clang's thread-safety attributes, so that a field read or
// written outside the lock its declaration names fails a -Wthread-safety
// build. Other compilers see plain classes.
#ifndef FERROW_SHARED_MUTEX_H
#define FERROW_SHARED_MUTEX_H

#include <pthread.h>

#if defined(__clang__)
#define FERROW_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#else
#define FERROW_THREAD_ANNOTATION(attribute)
#endif

#define FERROW_CAPABILITY(name) FERROW_THREAD_ANNOTATION(capability(name))
#define FERROW_SCOPED_CAPABILITY FERROW_THREAD_ANNOTATION(scoped_lockable)
#define FERROW_GUARDED_BY(lock) FERROW_THREAD_ANNOTATION(guarded_by(lock))
#define FERROW_REQUIRES(...) FERROW_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define FERROW_ACQUIRE(...) FERROW_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define FERROW_RELEASE(...) FERROW_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define FERROW_TRY_ACQUIRE(...) FERROW_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define FERROW_EXCLUDES(...) FERROW_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define FERROW_ACQUIRED_AFTER(...) FERROW_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))

namespace ferrow {

class ConditionVariable;

class FERROW_CAPABILITY("mutex") Mutex {
public:
    // A mutex that is held for less time than a sleep and a wake-up take
    // spins briefly before it sleeps, where the C library offers that.
    enum class Holds { anyTime, briefly };

    explicit Mutex(Holds holds = Holds::anyTime) {
#ifdef PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP
        if (holds == Holds::briefly) {
            const pthread_mutex_t adaptive = PTHREAD_ADAPTIVE_MUTEX_INITIALIZER_NP;
            mutex_ = adaptive;
        }
#else
        (void)holds;
#endif
    }
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void lock() FERROW_ACQUIRE() { pthread_mutex_lock(&mutex_); }
    void unlock() FERROW_RELEASE() { pthread_mutex_unlock(&mutex_); }
    bool tryLock() FERROW_TRY_ACQUIRE(true) { return pthread_mutex_trylock(&mutex_) == 0; }

private:
    friend class ConditionVariable;
    pthread_mutex_t mutex_ = PTHREAD_MUTEX_INITIALIZER;
};

class ConditionVariable {
public:
    ConditionVariable() = default;
    ConditionVariable(const ConditionVariable&) = delete;
    ConditionVariable& operator=(const ConditionVariable&) = delete;

    // Releases `mutex` while it waits; holds it again on return.
    void wait(Mutex& mutex) FERROW_REQUIRES(mutex) { pthread_cond_wait(&condition_, &mutex.mutex_); }
    // The same, until `deadline` on the system's clock (CLOCK_REALTIME) at
    // the latest; false once it has passed.
    bool waitUntil(Mutex& mutex, const timespec& deadline) FERROW_REQUIRES(mutex) {
        return pthread_cond_timedwait(&condition_, &mutex.mutex_, &deadline) == 0;
    }
    void signal() { pthread_cond_signal(&condition_); }
    void broadcast() { pthread_cond_broadcast(&condition_); }

private:
    pthread_cond_t condition_ = PTHREAD_COND_INITIALIZER;
};

// Holds a mutex for the lifetime of the guard.
class FERROW_SCOPED_CAPABILITY MutexGuard {
public:
    explicit MutexGuard(Mutex& mutex) FERROW_ACQUIRE(mutex) : mutex_(mutex) { mutex_.lock(); }
    ~MutexGuard() FERROW_RELEASE() { mutex_.unlock(); }
    MutexGuard(const MutexGuard&) = delete;
    MutexGuard& operator=(const MutexGuard&) = delete;

private:
    Mutex& mutex_;
};

}  // namespace ferrow

#endif  // FERROW_SHARED_MUTEX_H
