#pragma once

#include <functional>

#include "platform/window.h"

class AudioMonitorGUI;

namespace ui {

// Carries out a call on the UI thread and waits for it; on the UI thread it runs directly.
// An exception thrown by the call is rethrown to the caller.
void onUiThread(const std::function<void()>& call);

// The main window as the rest of the program reaches it: every operation goes through
// onUiThread to gui and its root.
class QtWindow : public platform::Window {
public:
    explicit QtWindow(AudioMonitorGUI& gui) : gui_(gui) {}
    void log(const std::string& message, const std::string& tag = "info") override;
    void update_status(const std::string& status, const std::string& color) override;
    void show_default_image() override;
    void show_micOn_image() override;
    void show_dialer_image() override;
    void show_dispo_image() override;
    void minimise() override;
    void restore() override;
    void keepOnTop() override;

private:
    AudioMonitorGUI& gui_;
};

}  // namespace ui
