#include "platform/win32/system.h"

#include <windows.h>

#include <memory>
#include <stdexcept>

#include "platform/win32/text.h"

namespace platform::win32 {
namespace {

DWORD WINAPI runBody(LPVOID arg) {
    std::unique_ptr<std::function<void()>> body(static_cast<std::function<void()>*>(arg));
    (*body)();
    return 0;
}

}  // namespace

void Win32Threads::startDetached(std::size_t stackBytes, std::function<void()> body) {
    auto* heapBody = new std::function<void()>(std::move(body));
    // The size is a reservation: the pages are committed only as the stack grows.
    HANDLE thread = CreateThread(nullptr, stackBytes, runBody, heapBody, STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
    if (thread == nullptr) {
        delete heapBody;
        throw std::runtime_error(lastError("CreateThread"));
    }
    CloseHandle(thread);
}

}  // namespace platform::win32
