#pragma once

// Runs one fuzz input on a thread with a 256 KiB stack, smaller than any
// thread the app runs on, so deep input that recurses too far crashes here.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <pthread.h>

namespace fuzzing {

inline void onSmallStack(void (*check)(const uint8_t *data, size_t size), const uint8_t *data, size_t size)
{
    struct Call {
        void (*check)(const uint8_t *, size_t);
        const uint8_t *data;
        size_t size;
    } call{check, data, size};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    auto run = [](void *arg) -> void * {
        const Call &c = *static_cast<const Call *>(arg);
        c.check(c.data, c.size);
        return nullptr;
    };
    if (pthread_create(&thread, &attr, run, &call) != 0)
        std::abort();
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace fuzzing
