#include "platform/posix/system.h"

#include <pthread.h>

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>

namespace platform::posix {
namespace {

void* runBody(void* arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return nullptr;
}

}  // namespace

void PosixThreads::startDetached(std::size_t stackBytes, std::function<void()> body) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, stackBytes);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    auto* heapBody = new std::function<void()>(std::move(body));
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, runBody, heapBody);
    pthread_attr_destroy(&attr);
    if (rc != 0) {
        delete heapBody;
        throw std::runtime_error(std::string("pthread_create: ") + std::strerror(rc));
    }
}

}  // namespace platform::posix
