#pragma once

#include <windows.h>

namespace platform::win32 {

// A kernel handle (a process, a token, a snapshot) closed however the owner leaves; neither
// null nor INVALID_HANDLE_VALUE is closed. Moves, never copies.
struct Handle {
    HANDLE value = nullptr;

    Handle() = default;
    explicit Handle(HANDLE handle) : value(handle) {}
    Handle(Handle&& other) noexcept : value(other.value) { other.value = nullptr; }
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            close();
            value = other.value;
            other.value = nullptr;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { close(); }

    bool valid() const { return value != nullptr && value != INVALID_HANDLE_VALUE; }

private:
    void close() {
        if (valid()) CloseHandle(value);
        value = nullptr;
    }
};

}  // namespace platform::win32
